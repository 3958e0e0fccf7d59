#include "forms/FixedFormsImages.h"
#include "toolset/ModuleServices.h"
#include "image/ImageServices.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <cmath>

namespace Image::FixedForms {

namespace {

// floor((2 a + b) / (2 b)) for b > 0: the nearest integer of a / b, halves up.
long long nearest(long long a, long long b)
{
    const long long n = 2 * a + b;
    const long long d = 2 * b;
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

int atLeastMultiple(long long v, const CWorkingSizeRules& rules)
{
    return static_cast<int>(std::max<long long>(rules.SizeMultiple, RoundToMultiple(v, rules.SizeMultiple)));
}

BObj::CPtr<IImagesCreator> imagesCreator()
{
    const BObj::CPtr<IImagesCreator> creator = BObj::CreateObject<IImagesCreator>(u"Image.ImagesCreator");
    BObjAssert(creator != nullptr);
    return creator;
}

} // namespace

long long RoundToMultiple(long long v, int multiple)
{
    BObjAssert(multiple >= 1);
    const long long s = v >= 1 ? v + multiple / 2 : v - multiple / 2;
    return s - s % multiple;
}

BObj::CSize WorkingSizeAtHeight(int width, int height, int workingHeight, const CWorkingSizeRules& rules)
{
    BObjAssert(width >= 1 && height >= 1 && workingHeight >= 1);
    const long long h = workingHeight;
    const long long w = atLeastMultiple(nearest(h * width, height), rules);
    const long long limitArea = static_cast<long long>(rules.SizeLimit1) * rules.SizeLimit2;
    if(w * h <= limitArea) {
        return BObj::CSize(static_cast<int>(w), static_cast<int>(h));
    }
    // r1 = shorter limit / shorter side, r2 = longer limit / longer side.
    const long long n1 = std::min(rules.SizeLimit1, rules.SizeLimit2);
    const long long d1 = std::min(w, h);
    const long long n2 = std::max(rules.SizeLimit1, rules.SizeLimit2);
    const long long d2 = std::max(w, h);
    const bool first = n1 * d2 <= n2 * d1;
    const long long n = first ? n1 : n2;
    const long long d = first ? d1 : d2;
    return BObj::CSize(atLeastMultiple(nearest(w * n, d), rules), atLeastMultiple(nearest(h * n, d), rules));
}

BObj::CSize SizeOf(IImage* image)
{
    BObjAssert(image != nullptr);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

BObj::CPtr<IImage> StretchKeepingResolution(IImage* image, const BObj::CSize& size, bool always)
{
    const BObj::CSize own = SizeOf(image);
    if(!always && own == size) {
        return BObj::CPtr<IImage>(image);
    }
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const int horizontal = static_cast<int>(static_cast<long long>(info->GetHorizontalResolution()) * size.cx / own.cx);
    const int vertical = static_cast<int>(static_cast<long long>(info->GetVerticalResolution()) * size.cy / own.cy);
    BObj::CPtr<IImage> stretched;
    StretchImageToSize(stretched, image, size, horizontal, vertical, 0, nullptr);
    return stretched;
}

BObj::CPtr<IImage> StretchBack(IImage* result, IImage* original)
{
    BObjAssert(result != nullptr);
    const BObj::CSize size = SizeOf(original);
    const BObj::CPtr<IImageInfo> info = original->GetInfo();
    BObj::CPtr<IImage> stretched;
    StretchImageToSize(stretched, result, size, info->GetHorizontalResolution(), info->GetVerticalResolution(), 0,
        nullptr);
    return stretched;
}

std::vector<float> BlobValues(const VexML::CDnnBlob& blob)
{
    std::vector<float> values(static_cast<std::size_t>(blob.GetDataSize()));
    blob.CopyTo(values.data());
    return values;
}

BYTE ScaledOutput(float v)
{
    const float scaled = 255.0f * v;
    if(std::isnan(scaled)) {
        return 0;
    }
    return static_cast<BYTE>(std::trunc(std::min(255.0f, std::max(0.0f, scaled))));
}

BObj::CPtr<IImage> MakeMask(const BObj::CSize& size, const std::function<BYTE(int x, int y)>& value)
{
    BObj::CPtr<IImage> mask;
    imagesCreator()->CreateImage(mask, size.cx, size.cy, 0, IK_Gray, ICF_Writable);
    const BObj::CPtr<IGrayImageWriter> writer = BObj::CheckedCast<IGrayImageWriter>(mask->GetWriter());
    for(int y = 0; y < size.cy; ++y) {
        BYTE* line = writer->GetLine(y);
        for(int x = 0; x < size.cx; ++x) {
            line[x] = value(x, y);
        }
        writer->ReleaseLine(y);
    }
    return mask;
}

BObj::CPtr<IImage> MaskedCopy(IImage* image, IImage* mask, const std::function<bool(BYTE)>& keep)
{
    const BObj::CSize size = SizeOf(mask);
    BObjAssert(SizeOf(image) == size);
    BObj::CPtr<IImage> colour;
    ApplyTransformer(colour, image, u"Image.ColorityConversionToRGBTransformer", nullptr, nullptr);
    const BObj::CPtr<IRGBImageReader> source = BObj::CheckedCast<IRGBImageReader>(colour->GetReader());
    const BObj::CPtr<IGrayImageReader> maskReader = BObj::CheckedCast<IGrayImageReader>(mask->GetReader());
    BObj::CPtr<IImage> result;
    imagesCreator()->CreateColorImage(result, size.cx, size.cy, 0, CImageCreationParams{}, IK_Color, ICF_Writable);
    const BObj::CPtr<IRGBImageWriter> writer = BObj::CheckedCast<IRGBImageWriter>(result->GetWriter());
    for(int y = 0; y < size.cy; ++y) {
        const BYTE* maskLine = maskReader->GetLine(y);
        const BYTE* sourceLine = source->GetLine(y);
        BYTE* target = writer->GetLine(y);
        for(int x = 0; x < size.cx; ++x) {
            if(keep(maskLine[x])) {
                std::copy(sourceLine + 3 * x, sourceLine + 3 * x + 3, target + 3 * x);
            }
        }
        maskReader->ReleaseLine(y);
        source->ReleaseLine(y);
        writer->ReleaseLine(y);
    }
    return result;
}

} // namespace Image::FixedForms
