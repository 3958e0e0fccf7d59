/*
 * Wraps common image operations so that a caller needs no parameter objects of its own. Each image
 * operation creates its parameters by name, fills them in and runs the matching transformer
 * through ApplyTransformer or the CreateAlgorithm and ApplyAlgorithm pair. The result starts as a
 * null pointer that the transformer fills.
 */
#include "toolset/ImageHelpers.h"
#include "toolset/ModuleServices.h"
#include "image/PerspectiveRemoval.h"
#include "brioobj/Factory.h"

namespace Image {

BObj::CPtr<IRegion> CreateRegion()
{
    BObj::CPtr<IRegion> region = BObj::CreateObject<IRegion>(u"Image.Region");
    BObjAssert(region != nullptr);
    return region;
}

BObj::CPtr<IRegion> CreateRectRegion(const BObj::CRect& rect)
{
    BObj::CPtr<IRegion> region = CreateRegion();
    region->SetRect(rect);
    return region;
}

BObj::CPtr<IImage> CutImageRect(IImage* source, const BObj::CRect& rect, BObj::IObject* converter)
{
    const BObj::CPtr<ICutRectParams> params = BObj::CreateObject<ICutRectParams>(u"Image.CutRectParams");
    BObjAssert(params != nullptr);
    params->SetRect(rect);
    BObj::CPtr<IImage> result;
    // The converter travels in the callback argument of the transformer.
    ApplyTransformer(result, source, u"Image.CutRectTransformer", params.Ptr(), converter);
    return result;
}

BObj::CPtr<IImage> RotateImage(IImage* source, const BObj::rational& angle, const CImageCreationParams* fill,
                               BObj::IObject* converter)
{
    const BObj::CPtr<IImageRotationParams> params = BObj::CreateObject<IImageRotationParams>(u"Image.RotationParams");
    BObjAssert(params != nullptr);
    params->SetAngle(angle);
    // Without a fill description the setter is not called, so the parameters keep their default
    // colour.
    if(fill != nullptr) {
        params->SetFillColor(fill->Blue, fill->Green, fill->Red);
    }
    BObj::CPtr<IImage> result;
    ApplyTransformer(result, source, u"Image.RotationalImageTransformer", params.Ptr(), converter);
    return result;
}

BObj::CPtr<IImage> StraightenQuadrangle(IImage* image, const CQuadrangle& quadrangle)
{
    BObjAssert(image != nullptr);
    const BObj::CPtr<IPerspectiveRemovalParams> params =
        BObj::CreateObject<IPerspectiveRemovalParams>(u"Image.PerspectiveRemovalParams");
    BObjAssert(params != nullptr);
    params->SetInterpolate(true);
    params->SetEstimateAspectRatio(true);
    CFloatPoint corners[4];
    for(int i = 0; i < 4; ++i) {
        // The integer corners are passed on as doubles, in the quadrangle's own order from 0 to 3.
        corners[i] =
            CFloatPoint{static_cast<double>(quadrangle.GetPoint(i).x), static_cast<double>(quadrangle.GetPoint(i).y)};
    }
    params->SetQuadrangle(corners, true);
    BObj::CPtr<IImage> result;
    // Asked only after the quadrangle is set, and before any transformer is created. A refused
    // quadrangle is an ordinary outcome here, so callers must test the result for null.
    if(!params->IsValid()) {
        return result;
    }
    BObj::CPtr<IAlgorithm> algorithm;
    CreateAlgorithm(algorithm, u"Image.PerspectiveRemovalTransformer", params.Ptr());
    ApplyAlgorithm(result, image, algorithm.Ptr(), nullptr);
    return result;
}

} // namespace Image
