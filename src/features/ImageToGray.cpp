#include "features/ImageToGray.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Factory.h"

namespace Image {

BObj::CPtr<IImage> ConvertImageToGray(IImage* image, BObj::IObject* callback)
{
    const BObj::CPtr<IColorityConversionParams> params =
        BObj::CreateObject<IColorityConversionParams>(u"Image.ColorityConversionParams");
    params->SetMode(0);
    BObj::CPtr<IAlgorithm> algorithm;
    CreateAlgorithm(algorithm, u"Image.ColorityConversionToGrayTransformer", params.Ptr());
    BObj::CPtr<IImage> result;
    ApplyAlgorithm(result, image, algorithm.Ptr(), callback);
    return result;
}

} // namespace Image
