// A whole TARF retrieval index folder opened by
// "Image.Analysis.ImageRetrievalIndexBasedOnTarfs": the bytes hold its six
// files in the order below, each but the last after a 4-byte length. A
// folder that opens answers its catalogue queries; with its tables sorted or
// indexed and at most 256 items it is searched for all similar pairs and
// every image of a pair is looked up, as the duplicate search does. A folder
// that does not open must be refused as bad data (or found incomplete).
#include "FuzzSupport.h"
#include "retrieval/ImageRetrievalIndexBasedOnTarfs.h"
#include "lsh/InvertedLshIndexState.h"
#include "brioobj/Factory.h"
#include <climits>
#include <string>

namespace {

// Pairs of more postings take long, not wrong.
constexpr int64_t MaxSearchedItems = 256;

void Use(Image::IImageRetrievalIndex& index, const std::string& folder)
{
    BObj::CArray<int> images;
    index.GetImageIndices(images);
    for(const int image : images) {
        static_cast<void>(index.GetImageStringId(image));
    }
    static_cast<void>(index.GetUniqueImagesCount());
    const bool ready = index.AreIndexTablesSorted() || index.IsIndexBuilt();
    if(ready && Image::ReadInvertedLshIndexState(Fuzz::Utf16Path(folder + "/aux_inv.dat")).ItemsCount <=
                    MaxSearchedItems) {
        const BObj::CPtr<Image::IMatchedImagesPairs> pairs = index.FindAllSimilarPairs(nullptr);
        for(auto pair = pairs->GetNextImagesPair(); pair.ThisImageId != 0xFFFFFFFFu;
            pair = pairs->GetNextImagesPair()) {
            static_cast<void>(index.GetImageStringId(static_cast<int>(pair.ThisImageId)));
            static_cast<void>(index.GetImageStringId(static_cast<int>(pair.OtherImageId)));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if(size > INT_MAX) {
        return 0;
    }
    const std::string folder = Fuzz::WriteScratchFolder(
        "tarf-index", data, size,
        {"tarfDetectorParams.dat", "tarfHashKeys.dat", "imagesStringIds.dat", "imagesHashesIds.dat", "aux_inv.dat",
         "inverted_lsh_index.dat"});
    Fuzz::RunGuarded([&] {
        const auto index =
            BObj::CreateObject<Image::IImageRetrievalIndex>(u"Image.Analysis.ImageRetrievalIndexBasedOnTarfs");
        if(index->Open(Fuzz::Utf16Path(folder))) {
            try {
                Use(*index, folder);
            } catch(...) {
                index->Close();
                throw;
            }
            index->Close();
        }
    });
    return 0;
}
