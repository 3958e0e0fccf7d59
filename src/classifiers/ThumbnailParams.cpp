#include "classifiers/ThumbnailParams.h"
#include "brioobj/Archive.h"
#include "brioobj/Registration.h"
#include <algorithm>

namespace Image {

namespace {

// A compact integer that must lie in 0..maximum; negative values count as
// too large.
void serializeBoundedValue(BObj::CArchive& archive, int& value, int maximum)
{
    if(archive.IsStoring()) {
        if(static_cast<unsigned>(value) > static_cast<unsigned>(maximum)) {
            archive.GenerateBadArchive();
        }
        archive.WriteSmallValue(value);
        return;
    }
    const int stored = archive.ReadSmallValue();
    if(static_cast<unsigned>(stored) > static_cast<unsigned>(maximum)) {
        archive.GenerateBadArchive();
    }
    value = stored;
}

} // namespace

CThumbnailClassificationResult::CThumbnailClassificationResult(int confidence, int classId)
    : Confidence(confidence), ClassId(classId)
{
    BObjAssert(confidence <= 100 && classId != -1);
}

void SortByConfidence(BObj::CArray<CThumbnailClassificationResult>& results)
{
    std::stable_sort(results.begin(), results.end(),
                     [](const CThumbnailClassificationResult& a, const CThumbnailClassificationResult& b) {
                         return a.Confidence > b.Confidence;
                     });
}

void SerializeThumbnailParams(BObj::CArchive& archive, CThumbnailParams& params)
{
    serializeBoundedValue(archive, params.SizeMode, TSM_ByResolution);
    archive.Serialize(params.Width);
    archive.Serialize(params.Height);
    archive.Serialize(params.Resolution);
}

void CThumbnailImageClassificationParams::Serialize(BObj::CArchive& archive)
{
    const int version = archive.SerializeVersion(1);
    serializeBoundedValue(archive, alignmentMode, TAM_FullSize);
    if(version >= 1) {
        archive.Serialize(useRotations);
    } else {
        useRotations = false;
    }
}

void CThumbnailImageClassifierTrainingParams::SetThumbnailParams(const CThumbnailParams& params)
{
    thumbnailParams = params;
    BObjAssert(params.IsValid());
}

void CThumbnailImageClassifierTrainingParams::SetMaxThumbnailsPerClass(int limit)
{
    BObjAssert(IsValidThumbnailLimit(limit));
    maxThumbnailsPerClass = limit;
}

void CThumbnailImageClassifierTrainingParams::Serialize(BObj::CArchive& archive)
{
    const int version = archive.SerializeVersion(1);
    SerializeThumbnailParams(archive, thumbnailParams);
    if(version >= 1) {
        archive.Serialize(maxThumbnailsPerClass);
    } else {
        maxThumbnailsPerClass = -1;
    }
    if(archive.IsLoading() && (!thumbnailParams.IsValid() || !IsValidThumbnailLimit(maxThumbnailsPerClass))) {
        archive.GenerateBadArchive();
    }
}

BOBJ_REGISTER_CLASS(CThumbnailImageClassificationParams, u"Image.ThumbnailImageClassificationParams");
BOBJ_REGISTER_CLASS(CThumbnailImageClassifierTrainingParams, u"Image.ThumbnailImageClassifierTrainingParams");

} // namespace Image
