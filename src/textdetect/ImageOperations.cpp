#include "textdetect/ImageOperations.h"
#include "toolset/ModuleServices.h"
#include "image/Algorithm.h"
#include "brioobj/Factory.h"

namespace Image {

BObj::CPtr<IImage> StretchImage(IImage* image, double factor, int mode, BObj::IObject* progress)
{
    const BObj::CPtr<IStretchParams> params = BObj::CreateObject<IStretchParams>(u"Image.StretchParams");
    params->SetFactor(factor);
    params->SetMode(mode);
    BObj::CPtr<IAlgorithm> algorithm;
    CreateAlgorithm(algorithm, u"Image.StretchTransformer", params.Ptr());
    BObj::CPtr<IImage> result;
    ApplyAlgorithm(result, image, algorithm.Ptr(), progress);
    return result;
}

void InvertImage(BObj::CPtr<IImage>& result, IImage* source, const BObj::CRect* area, BObj::IObject* accumulator)
{
    const BObj::CPtr<IInversionParams> params = BObj::CreateObject<IInversionParams>(u"Image.InversionParams");
    params->SetArea(area);
    BObj::CPtr<IAlgorithm> algorithm;
    CreateAlgorithm(algorithm, u"Image.InversionTransformer", params.Ptr());
    ApplyAlgorithm(result, source, algorithm.Ptr(), accumulator);
}

} // namespace Image
