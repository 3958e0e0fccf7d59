// A stored official-document pattern, as the host reads its pattern file
// (BObj::ReadObjectFile: the plain or the checked form, nothing after it),
// cast to the pattern. What loads stores and loads again, and the finder
// searches a small drawn page for it, with and without the adjustment of
// its estimate; a found page has four corners.
#include "FuzzPages.h"
#include "FuzzSupport.h"
#include "logos/OfficialDocumentFinder.h"
#include "logos/OfficialDocumentPattern.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    Image::SetImageFilePixelLimit(4 << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::UseHostFile<Image::IOfficialDocumentPattern>(data, size, u"fuzz.pattern",
        [](Image::IOfficialDocumentPattern& pattern) {
            Fuzz::CheckStoresAndReloads(pattern);
            static const BObj::CPtr<Image::IImage> page = Fuzz::GrayPage();
            const auto finder =
                BObj::CreateObject<Image::IOfficialDocumentFinder>(Image::OfficialDocumentFinderClassName);
            for(const bool adjust : {true, false}) {
                Image::COfficialDocumentFinderSettings settings;
                settings.AdjustModel = adjust;
                settings.MaxPointsCount = 400;
                const BObj::CPtr<Image::ICropHypothesis> found = finder->Find(page.Ptr(), &pattern, settings);
                if(found != nullptr) {
                    for(int i = 0; i < 4; ++i) {
                        found->GetCorner(i);
                    }
                }
            }
        });
    return 0;
}
