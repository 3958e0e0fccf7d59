// A stored logo pattern, as the host keeps it: one object stored by class
// name, cast to the logo pattern. What loads must store and load again with
// the same feature type, points and name.
#include "FuzzSupport.h"
#include "logos/LogoPattern.h"
#include "image/ImageServices.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"

namespace {

BObj::CPtr<Image::ILogoPattern> reload(const BObj::CMemoryFile& stored)
{
    const BObj::CPtr<BObj::IObject> object =
        Fuzz::ReadStoredObject(stored.GetBuffer(), static_cast<std::size_t>(stored.GetLength()), u"fuzz.stored");
    return BObj::CPtr<Image::ILogoPattern>(dynamic_cast<Image::ILogoPattern*>(object.Ptr()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    // The stored picture's size within the limit still takes its memory: keep runs small.
    Image::SetImageFilePixelLimit(4 << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::UseStoredObject<Image::ILogoPattern>(data, size, u"fuzz.pattern", [](Image::ILogoPattern& pattern) {
        BObj::CMemoryFile out;
        {
            BObj::CArchive archive(out, BObj::CArchive::Storing);
            archive.WriteObject(&pattern);
        }
        BObj::CPtr<Image::ILogoPattern> again;
        try {
            again = reload(out);
        } catch(const BObj::CException&) {
            std::fprintf(stderr, "a loaded logo pattern does not store and load again\n");
            std::abort();
        }
        if(again == nullptr || again->GetFeatureType() != pattern.GetFeatureType() ||
           again->GetFeaturePoints().Size() != pattern.GetFeaturePoints().Size() || again->GetName() != pattern.GetName()) {
            std::fprintf(stderr, "a reloaded logo pattern differs\n");
            std::abort();
        }
    });
    return 0;
}
