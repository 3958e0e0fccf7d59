/*
 * Hands the area, wrapped in a parameter object created by name, to the inversion transformer
 * together with the source and the accumulator; no pixel is touched here.
 */
#include "textdetect/ImageOperations.h"
#include "toolset/ModuleServices.h"
#include "image/Algorithm.h"
#include "brioobj/Factory.h"

namespace Image {

void InvertImage(BObj::CPtr<IImage>& result, IImage* source, const BObj::CRect* area, BObj::IObject* accumulator)
{
    const BObj::CPtr<IInversionParams> params = BObj::CreateObject<IInversionParams>(u"Image.InversionParams");
    params->SetArea(area);
    ApplyTransformer(result, source, u"Image.InversionTransformer", params.Ptr(), accumulator);
}

} // namespace Image
