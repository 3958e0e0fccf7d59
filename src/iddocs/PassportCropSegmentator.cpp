#include "iddocs/PassportCropSegmentator.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Factory.h"

namespace Image {

CPassportCropSegmentatorImpl::CPassportCropSegmentatorImpl() : segmentator(new Cnn::CImageSegmentator)
{
    transformationServices =
        BObj::CreateObject<IImageTransformationServices>(u"Image.ImageTransformationServices");
    BObjAssert(transformationServices != nullptr);
    CreateImageServices(imageServices);
}

BObj::CPtr<IPassportCropHypothesis> CPassportCropSegmentatorImpl::Crop(IImage* image, int mode)
{
    BObjAssert(image != nullptr);
    BObjAssert(mode >= PCM_Segmentation && mode <= PCM_ScanSegmentation);
    return nullptr;
}

} // namespace Image
