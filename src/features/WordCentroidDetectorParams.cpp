#include "features/WordCentroidDetectorParams.h"
#include "brioobj/Archive.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"

namespace Image {

namespace {

constexpr const char16_t* FilterTypeNames[] = {u"GaussianBlur", u"MorphoFilters"};

} // namespace

class CWordCentroidDetectorParams : public IWordCentroidDetectorParams {
public:
    // The detector has no point limit.
    int GetMaxPointsCount() const override { BObj::GenerateInternalError(__FILE__, __LINE__); }
    void SetMaxPointsCount(int) override { BObj::GenerateInternalError(__FILE__, __LINE__); }
    TWordCentroidFilterType GetFilterType() const override { return filterType; }
    void SetFilterType(TWordCentroidFilterType type) override { filterType = type; }
    int GetFilterSize() const override { return filterSize; }
    void SetFilterSize(int size) override { filterSize = size; }

    // Version 0: the filter type by name (case is ignored on load), the
    // filter size (int). An unknown name is bad data; storing a type outside
    // the enumeration is an internal error.
    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        if(archive.IsStoring()) {
            BObjAssert(filterType == WCFT_GaussianBlur || filterType == WCFT_MorphoFilters);
            archive << BObj::CUnicodeString(FilterTypeNames[filterType]);
            archive << filterSize;
            return;
        }
        BObj::CUnicodeString name;
        archive >> name;
        int type = -1;
        for(int i = 0; i < 2; ++i) {
            if(name.CompareNoCase(FilterTypeNames[i]) == 0) {
                type = i;
            }
        }
        if(type < 0) {
            archive.GenerateBadArchive();
        }
        int size = 0;
        archive >> size;
        filterType = static_cast<TWordCentroidFilterType>(type);
        filterSize = size;
    }

private:
    TWordCentroidFilterType filterType = WCFT_MorphoFilters;
    int filterSize = -1;
};

BOBJ_REGISTER_CLASS(CWordCentroidDetectorParams, u"Image.Analysis.WordCentroidDetectorParams");

} // namespace Image
