// Images and regions stored in archives by the image services: the first byte
// chooses an image (even) or a region (odd), the rest is the archive. What
// loads is stored and loaded again.
#include "FuzzSupport.h"
#include "image/ImageServices.h"
#include "image/Region.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <climits>

namespace {

using BObj::CPtr;

template<class TStore, class TLoad>
void StoreAndReload(TStore store, TLoad load)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        store(archive);
        archive.Flush();
    }
    file.SeekToBegin();
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    load(archive);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    // Stored sizes within the limit still take their memory: keep runs small.
    Image::SetImageFilePixelLimit(4 << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if(size < 1 || size > INT_MAX) {
        return 0;
    }
    Fuzz::RunGuarded([&] {
        const CPtr<Image::IImageServices> services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
        BObj::CMemoryFile in(data + 1, static_cast<int>(size - 1));
        in.SetFileName(u"fuzz.archive");
        BObj::CArchive archive(in, BObj::CArchive::Loading);
        if(data[0] % 2 == 0) {
            CPtr<Image::IImage> image;
            services->LoadImageFromArchive(image, archive);
            CPtr<Image::IImage> again;
            StoreAndReload([&](BObj::CArchive& a) { services->StoreImageToArchive(a, *image, data[0] % 4 == 0); },
                [&](BObj::CArchive& a) { services->LoadImageFromArchive(again, a); });
        } else {
            CPtr<Image::IRegion> region;
            services->LoadRegionFromArchive(region, archive);
            CPtr<Image::IRegion> again;
            StoreAndReload([&](BObj::CArchive& a) { services->StoreRegionToArchive(a, *region); },
                [&](BObj::CArchive& a) { services->LoadRegionFromArchive(again, a); });
        }
    });
    return 0;
}
