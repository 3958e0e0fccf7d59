// The legacy thumbnail classifier's training result behind a selector byte:
// even, its stored form; odd, the older form of per-class sample lists. What
// loads must store and load again with as many classes and images.
#include "FuzzSupport.h"
#include "classifiers/LegacyThumbnailImageClassifier.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <climits>
#include <cstdlib>

namespace {

int imagesOf(const Image::CThumbnailImageTrainingResult& pattern)
{
    int images = 0;
    for(const Image::CClassImages& entry : pattern.GetClasses()) {
        images += entry.Images.Size();
    }
    return images;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if(size < 1 || size > INT_MAX) {
        return 0;
    }
    Fuzz::RunGuarded([&] {
        BObj::CMemoryFile in(data + 1, static_cast<int>(size - 1));
        in.SetFileName(u"fuzz.pattern");
        Image::CThumbnailImageTrainingResult pattern;
        {
            BObj::CArchive archive(in, BObj::CArchive::Loading);
            if(data[0] % 2 == 0) {
                pattern.Serialize(archive);
            } else {
                pattern.ReadLegacyArchive(archive);
            }
        }
        BObj::CMemoryFile out;
        {
            BObj::CArchive archive(out, BObj::CArchive::Storing);
            pattern.Serialize(archive);
        }
        out.Seek(0, BObj::CBaseFile::Begin);
        Image::CThumbnailImageTrainingResult again;
        BObj::CArchive archive(out, BObj::CArchive::Loading);
        again.Serialize(archive);
        if(again.GetClasses().Size() != pattern.GetClasses().Size() || imagesOf(again) != imagesOf(pattern)) {
            std::abort();
        }
    });
    return 0;
}
