/*
 * Computes the size a segmentation network takes and brings images to it by stretching, by
 * rotation or by a chain of such steps. A compound coordinates converter, when given, travels
 * through every step. Parameters have to be set before a step with parameters runs, and a chain
 * needs at least one member.
 */
#include "cnn/ImagePreprocessors.h"
#include "frame/RequiredObject.h"
#include "toolset/ModuleServices.h"
#include "image/Algorithm.h"
#include "brioobj/Factory.h"
#include <algorithm>

namespace Image::Cnn {

namespace {

// Half away from zero.
int roundHalfAway(double value)
{
    // The cast cuts towards zero, so half is added with the sign of the value: 2.5 becomes 3 and
    // -2.5 becomes -3.
    return static_cast<int>(value > 0 ? value + 0.5 : value - 0.5);
}

} // namespace

BObj::CSize ComputeTargetSize(const BObj::CSize& size, int maxSize, int multiple)
{
    BObjAssert(size.cx >= 1 && size.cy >= 1 && maxSize >= 1 && multiple >= 1);
    const int w = size.cx;
    const int h = size.cy;
    const int m = std::max(w, h);
    // With a maximum of 512 and a multiple of 32, an image of 1000 x 600 has ratio 0.512; 600
    // scales to 307.2, which is 9.6 multiples, rounded to 10, so the target is 512 x 320.
    if(m > maxSize) {
        const double ratio = static_cast<double>(maxSize) / m;
        if(w < h) {
            const int q = roundHalfAway(w * ratio / multiple);
            return BObj::CSize(multiple * std::max(1, q), maxSize);
        }
        const int q = roundHalfAway(h * ratio / multiple);
        return BObj::CSize(maxSize, multiple * std::max(1, q));
    }
    // Integer division rounds down, but a side shorter than one multiple grows to it: with a
    // multiple of 32, 100 x 20 becomes 96 x 32.
    return BObj::CSize(multiple * std::max(1, w / multiple), multiple * std::max(1, h / multiple));
}

BObj::CPtr<IImage> CSemanticSegmentationPreprocessor::Preprocess(IImage* image, ICompoundCoordinatesConverter* converter)
{
    BObjAssert(image != nullptr);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const BObj::CSize size(info->GetWidth(), info->GetHeight());
    BObjAssert(params != nullptr);
    const BObj::CSize target = ComputeTargetSize(size, params->GetMaxSize(), params->GetSizeMultiple());
    // No pixels change here, yet the identity step is still appended, so the compound converter
    // has an entry for this step too.
    if(target == size) {
        if(converter != nullptr) {
            const BObj::CPtr<ICoordinatesConvertersCreator> creator =
                CreateRequiredObject<ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
            const BObj::CPtr<ICoordinatesConverter> identity = creator->CreateIdentityConverter(size);
            converter->AppendStep(identity.Ptr());
        }
        return BObj::CPtr<IImage>(image);
    }
    // Resolution scales with its own side, as the two factors can differ: 300 at a width going
    // from 1000 to 512 gives 153, the fraction being dropped. The product is taken in 64 bits,
    // since it could overflow an int.
    const long long resX = static_cast<long long>(info->GetHorizontalResolution()) * target.cx / size.cx;
    const long long resY = static_cast<long long>(info->GetVerticalResolution()) * target.cy / size.cy;
    BObj::CPtr<IImage> result;
    StretchImageToSize(result, image, target, static_cast<int>(resX), static_cast<int>(resY), 0, converter);
    return result;
}

BObj::CPtr<IImage> CImageRotationPreprocessor::Preprocess(IImage* image, ICompoundCoordinatesConverter* converter)
{
    BObjAssert(image != nullptr && params != nullptr);
    const BObj::CPtr<IImageRotationParams> rotation = CreateRequiredObject<IImageRotationParams>(u"Image.RotationParams");
    rotation->SetAngle(params->Angle);
    BObj::CPtr<IImage> result;
    ApplyTransformer(result, image, u"Image.RotationalImageTransformer", rotation.Ptr(), converter);
    return result;
}

void CImageCompoundPreprocessor::Add(IImagePreprocessor* preprocessor)
{
    BObjAssert(preprocessor != nullptr);
    preprocessors.Add(BObj::CPtr<IImagePreprocessor>(preprocessor));
}

BObj::CPtr<IImage> CImageCompoundPreprocessor::Preprocess(IImage* image, ICompoundCoordinatesConverter* converter)
{
    // An empty chain is an internal error, not a pass-through.
    BObjAssert(image != nullptr && !preprocessors.IsEmpty());
    BObj::CPtr<IImage> current(image);
    for(const BObj::CPtr<IImagePreprocessor>& preprocessor : preprocessors) {
        // Each member works on the result of the one before, while all share one converter, so its
        // steps line up with the order of processing.
        current = preprocessor->Preprocess(current.Ptr(), converter);
    }
    return current;
}

} // namespace Image::Cnn
