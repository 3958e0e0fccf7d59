// The passport crop hypothesis (`ReadObject`, cast to the hypothesis): a
// hypothesis that loads has every page's corners and confidence read; when
// its two pages lie near a small gray image, the spread and each page are
// cut from it with converters; then it is stored and loaded again.
#include "FuzzSupport.h"
#include "iddocs/PassportCropHypothesis.h"
#include "image/ImageServices.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <climits>
#include <cstdlib>

namespace {

// Pages whose corners lie farther out are not cut (the cut's size follows the corners).
constexpr int CutReach = 256;

bool nearTheImage(const Image::ICropHypothesis& page)
{
    for(int c = 0; c < 4; ++c) {
        const BObj::CPoint corner = page.GetCorner(c);
        if(corner.x < -CutReach || corner.x > CutReach || corner.y < -CutReach || corner.y > CutReach) {
            return false;
        }
    }
    return true;
}

BObj::CPtr<Image::ICompoundCoordinatesConverter> newConverter()
{
    return BObj::CreateObject<Image::ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
}

void cut(const Image::CPassportCropHypothesis& spread)
{
    const BObj::CPtr<Image::IImageServices> services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    BObj::CPtr<Image::IImage> image;
    services->CreateGrayImage(image, 48, 32, 0, Image::ICF_Writable);
    spread.CutSpread(image.Ptr(), newConverter().Ptr());
    for(int i = 0; i < 2; ++i) {
        Fuzz::RunGuarded([&] { spread.CutPage(image.Ptr(), i, newConverter().Ptr()); });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::UseStoredObject<Image::CPassportCropHypothesis>(
        data, size, u"fuzz.spread", [](Image::CPassportCropHypothesis& spread) {
            bool cuttable = spread.GetPageCount() == 2;
            for(int i = 0; i < spread.GetPageCount(); ++i) {
                const BObj::CPtr<const Image::ICropHypothesis> page = spread.GetPageCrop(i);
                if(page == nullptr) {
                    cuttable = false;
                    continue;
                }
                page->GetConfidence();
                cuttable = cuttable && nearTheImage(*page);
            }
            if(cuttable) {
                cut(spread);
            }
            Fuzz::CheckStoresAndReloads(spread);
        });
    return 0;
}
