/*
 * Works out a network's input size for an image and stretches the image to it, or hands back the
 * same image when nothing changes. Preprocess takes the target and the multiple from the
 * parameters, which must be set before the call, and leaves the arithmetic to
 * PassportCropResizedSize.
 */
#include "iddocs/PassportCropResizePreprocessor.h"
#include "iddocs/IDReaderHelpers.h"
#include "geometry/Numeric.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>

namespace Image {

namespace {

// The nearest multiple of `multiple`, halves away from zero.
int roundToMultiple(int value, int multiple)
{
    const int half = multiple / 2;
    const int shifted = value > 0 ? value + half : value - half;
    return shifted - shifted % multiple;
}

// For 1000 by 700, target 512 and multiple 32, the shorter side scales to 358.4, rounds to 358 and
// then to 352.
int scaledSide(int side, int target, int longerSide, int multiple)
{
    const int scaled = roundToMultiple(Zentrope::Round(side * (static_cast<double>(target) / longerSide)), multiple);
    return std::max(scaled, multiple);
}

} // namespace

BObj::CSize PassportCropResizedSize(const BObj::CSize& size, int target, int multiple)
{
    BObjAssert(target >= 1 && multiple >= 1 && size.cx >= 1 && size.cy >= 1);
    // The longer side becomes the target as given, without rounding to the multiple.
    if(size.cx <= size.cy) {
        return BObj::CSize(scaledSide(size.cx, target, size.cy, multiple), target);
    }
    return BObj::CSize(target, scaledSide(size.cy, target, size.cx, multiple));
}

BObj::CPtr<IImage> CPassportCropResizePreprocessor::Preprocess(IImage* image, ICompoundCoordinatesConverter* converter)
{
    BObjAssert(image != nullptr && params != nullptr);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const BObj::CSize size(info->GetWidth(), info->GetHeight());
    const BObj::CSize newSize = PassportCropResizedSize(size, params->GetMaxSize(), params->GetSizeMultiple());
    if(newSize != size) {
        BObj::CPtr<IImage> result;
        // Each resolution follows its side: 300 on a width of 1000 stretched to 500 becomes 150.
        StretchImageToSize(result, image, newSize, info->GetHorizontalResolution() * newSize.cx / size.cx,
            info->GetVerticalResolution() * newSize.cy / size.cy, 0, converter);
        return result;
    }
    if(converter != nullptr) {
        IDReader::AppendIdentityStep(*converter, size);
    }
    return BObj::CPtr<IImage>(image);
}

BOBJ_REGISTER_CLASS(CPassportCropResizePreprocessor, u"Image.Analysis.PassportCropResizePreprocessor");

} // namespace Image
