// A whole geometric-hash retrieval index folder opened by
// "Image.Analysis.ImageRetrievalIndexBasedOnGeometricHash": the bytes hold
// "geometricHashKeys.dat" and "imagesStringIds.dat" each after a 4-byte
// length, then "imagesHashesIds.dat", sealed with the manifest an index
// writes last (its own reader has a target of its own). A folder that opens answers its
// catalogue queries and, with at most 64 images, is searched against itself
// with every image of a pair looked up; closed, it opens again with the same
// images. A folder that does not open must be refused as bad data.
#include "FuzzSupport.h"
#include "retrieval/ImageRetrievalIndexBasedOnGeometricHash.h"
#include "retrieval/IndexFolderManifest.h"
#include "brioobj/Factory.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int MaxSearchedImages = 64;

[[noreturn]] void Finding(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::abort();
}

BObj::CArray<int> Use(Image::IImageRetrievalIndex& index)
{
    BObj::CArray<int> images;
    index.GetImageIndices(images);
    for(const int image : images) {
        static_cast<void>(index.GetImageStringId(image));
    }
    static_cast<void>(index.GetUniqueImagesCount());
    if(images.Size() <= MaxSearchedImages && index.IsIndexBuilt()) {
        const BObj::CPtr<Image::IMatchedImagesPairs> pairs = index.FindSimilarPairs(&index, nullptr);
        for(auto pair = pairs->GetNextImagesPair(); pair.ThisImageId != 0xFFFFFFFFu;
            pair = pairs->GetNextImagesPair()) {
            static_cast<void>(index.GetImageStringId(static_cast<int>(pair.ThisImageId)));
            static_cast<void>(index.GetImageStringId(static_cast<int>(pair.OtherImageId)));
        }
    }
    return images;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if(size > INT_MAX) {
        return 0;
    }
    const std::string folder = Fuzz::WriteScratchFolder(
        "geometric-hash-index", data, size, {"geometricHashKeys.dat", "imagesStringIds.dat", "imagesHashesIds.dat"});
    Image::WriteIndexManifest(Fuzz::Utf16Path(folder), u"Image.Analysis.ImageRetrievalIndexBasedOnGeometricHash",
                              {u"geometricHashKeys.dat", u"imagesStringIds.dat", u"imagesHashesIds.dat"});
    Fuzz::RunGuarded([&] {
        const auto index =
            BObj::CreateObject<Image::IImageRetrievalIndex>(u"Image.Analysis.ImageRetrievalIndexBasedOnGeometricHash");
        if(!index->Open(Fuzz::Utf16Path(folder))) {
            Finding("a folder with every file does not open");
        }
        const BObj::CArray<int> images = Use(*index);
        index->Close();
        if(!index->Open(Fuzz::Utf16Path(folder))) {
            Finding("a closed index does not open again");
        }
        BObj::CArray<int> again;
        index->GetImageIndices(again);
        index->Close();
        if(!(again == images)) {
            Finding("a closed index opens again with other images");
        }
    });
    return 0;
}
