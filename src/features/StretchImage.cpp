/*
 * Resizes an image by passing the factor and the mode, in a parameter object made for the one
 * call, to the image module's stretch transformer.
 */
#include "features/StretchImage.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Factory.h"

namespace Image {

BObj::CPtr<IImage> StretchImage(IImage* image, double factor, int mode, BObj::IObject* callback)
{
    const BObj::CPtr<IStretchParams> params = BObj::CreateObject<IStretchParams>(u"Image.StretchParams");
    params->SetFactor(factor);
    params->SetMode(mode);
    BObj::CPtr<IImage> result;
    ApplyTransformer(result, image, u"Image.StretchTransformer", params.Ptr(), callback);
    return result;
}

} // namespace Image
