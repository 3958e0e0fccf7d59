#include "pageclass/SourceClassifierPreprocessor.h"
#include "toolset/ImageHelpers.h"
#include "features/ImageToGray.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Errors.h"

namespace Image {

namespace {

// Division rounding down: non-positive values move one step below before
// the truncating division.
int thirdOf(int value)
{
    return value > 0 ? value / 3 : (value - 2) / 3;
}

int halfOf(int value)
{
    return value > 0 ? value / 2 : (value - 1) / 2;
}

BObj::CRect cropAround(int centreX, int centreY)
{
    constexpr int half = SourceCropSide / 2;
    return BObj::CRect(centreX - half, centreY - half, centreX - half + SourceCropSide,
                       centreY - half + SourceCropSide);
}

} // namespace

std::array<BObj::CRect, SourceCropsCount> SourceClassifierCropRects(int width, int height)
{
    const int t = thirdOf(width);
    const int u = thirdOf(height);
    const int t2 = halfOf(t);
    const int u2 = halfOf(u);
    const int w2 = halfOf(width);
    const int h2 = halfOf(height);
    return {
        cropAround(t, u),   cropAround(2 * t, u),       cropAround(t, 2 * u),       cropAround(2 * t, 2 * u),
        cropAround(t2, u2), cropAround(2 * t + t2, u2), cropAround(t2, 2 * u + u2), cropAround(2 * t + t2, 2 * u + u2),
        cropAround(w2, h2), cropAround(w2, u2),
    };
}

CSourceNetworkInputs BuildSourceClassifierInput(IImage* image)
{
    BObjAssert(image != nullptr);
    BObj::CPtr<IImage> whole(image);
    if(image->GetKind() == IK_BlackWhite) {
        whole = ConvertImageToGray(image);
    }
    CSourceNetworkInputs inputs;
    StretchImageToSize(inputs[0], whole.Ptr(), BObj::CSize(SourceNetworkInputSide, SourceNetworkInputSide), 0, 0, 0,
                       nullptr);
    BObjAssert(inputs[0] != nullptr);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    BObjAssert(info != nullptr);
    const std::array<BObj::CRect, SourceCropsCount> crops =
        SourceClassifierCropRects(info->GetWidth(), info->GetHeight());
    for(int i = 0; i < SourceCropsCount; ++i) {
        inputs[static_cast<std::size_t>(i) + 1] = CutImageRect(image, crops[static_cast<std::size_t>(i)], nullptr);
    }
    return inputs;
}

} // namespace Image
