// The legacy thumbnail classifier's training result behind a selector byte:
// even, its stored form; odd, the older form of per-class sample lists. What
// loads must store and load again with the same classes, each with as many
// images.
#include "FuzzSupport.h"
#include "classifiers/LegacyThumbnailImageClassifier.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <climits>
#include <cstdlib>

namespace {

bool sameClasses(const Image::CThumbnailImageTrainingResult& a, const Image::CThumbnailImageTrainingResult& b)
{
    const BObj::CArray<Image::CClassImages>& first = a.GetClasses();
    const BObj::CArray<Image::CClassImages>& second = b.GetClasses();
    if(first.Size() != second.Size()) {
        return false;
    }
    for(int i = 0; i < first.Size(); ++i) {
        if(first[i].ClassId != second[i].ClassId || first[i].Images.Size() != second[i].Images.Size()) {
            return false;
        }
    }
    return true;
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
        if(!sameClasses(again, pattern)) {
            std::abort();
        }
    });
    return 0;
}
