// A whole TARF retrieval index folder opened by
// "Image.Analysis.ImageRetrievalIndexBasedOnTarfs": the bytes hold its seven
// files in the order below, each but the last after a 4-byte length, sealed
// with the manifest an index writes last (so that the readers of the files
// are reached; the manifest's own reader has a target of its own). A
// folder that opens answers its catalogue queries; with its tables sorted or
// indexed and at most 256 items it is searched for all similar pairs and
// every image of a pair is looked up, as the duplicate search does. A folder
// that does not open must be refused as bad data (or found incomplete).
#include "FuzzSupport.h"
#include "retrieval/ImageRetrievalIndexBasedOnTarfs.h"
#include "retrieval/IndexFolderManifest.h"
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
        {"tarfDetectorParams.dat", "tarfHashKeys.dat", "imagesStringIds.dat", "imagesHashesIds.dat", "imagesExtents.dat",
         "aux_inv.dat", "inverted_lsh_index.dat"});
    Image::WriteIndexManifest(Fuzz::Utf16Path(folder), u"Image.Analysis.ImageRetrievalIndexBasedOnTarfs",
                              {u"tarfDetectorParams.dat", u"tarfHashKeys.dat", u"imagesStringIds.dat",
                               u"imagesHashesIds.dat", u"imagesExtents.dat", u"inverted_lsh_index.dat", u"aux_inv.dat"});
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
