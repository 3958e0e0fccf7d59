/*
 * Turns an image into FAST text objects with one run of the network. The scale is worked out
 * beforehand from an expected image size and text height, then applied by Detect to the image it
 * is given. One coordinates converter runs through the whole detection: preparing the working
 * image appends the step that was made, and the post-processor then receives the same converter
 * with the network's output. Preparation must therefore come before post-processing.
 */
#include "textdetect/FASTTextDetector.h"
#include "textdetect/FASTPostProcessor.h"
#include "textdetect/FASTTextMataparms.h"
#include "textdetect/FASTWorkingSize.h"
#include "cnn/Runner.h"
#include "modelstore/PatternsManager.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include <memory>

namespace Image {

namespace {

BObj::CPtr<Cnn::IStorage> loadStorage()
{
    const BObj::CPtr<Cnn::IStorage> storage =
        GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(FASTTextDetectorModelName);
    BObjAssert(storage != nullptr);
    return storage;
}

// value * scaled / whole rounded half away from zero in 32-bit integers.
int scaleResolution(int resolution, int scaled, int whole)
{
    // A resolution of 96 on a side going from 1000 to 736 pixels gives 70656, plus 500 is 71156,
    // and the division yields 71.
    const int product = resolution * scaled;
    return (product > 0 ? product + whole / 2 : product - whole / 2) / whole;
}

} // namespace

BObj::rational CFASTTextDetector::CalculateScale(const BObj::CSize& imageSize, int textHeight)
{
    const BObj::CPtr<Cnn::IStorage> storage = loadStorage();
    return CalculateFASTScale(imageSize, textHeight, RoundedTextHeight(GetFASTTextMetaparams(storage.Ptr())));
}

BObj::CPtr<IDetectedObjects> CFASTTextDetector::Detect(IImage* image)
{
    BObjAssert(image != nullptr);
    // The metaparameters belong to the storage and the post-processor is given their address, so
    // this pointer has to live until the result has been made.
    const BObj::CPtr<Cnn::IStorage> storage = loadStorage();
    const CFASTTextMataparms& metaparams = GetFASTTextMetaparams(storage.Ptr());
    const BObj::CPtr<ICompoundCoordinatesConverter> converter =
        BObj::CreateObject<ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    BObjAssert(converter != nullptr);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    BObjAssert(scale.Numerator() >= 1);
    const BObj::CSize scaled = ScaleSize(BObj::CSize(info->GetWidth(), info->GetHeight()), scale);
    // Each side is rounded on its own, so the proportions can shift a little: with stride 32, 1000
    // x 700 becomes 992 x 704.
    const BObj::CSize workingSize(RoundToStride(scaled.cx, metaparams.Stride),
                                  RoundToStride(scaled.cy, metaparams.Stride));
    BObjAssert(workingSize.cx >= 1 && workingSize.cy >= 1);
    const BObj::CPtr<IImage> workingImage = PrepareFASTWorkingImage(image, workingSize, converter.Ptr());

    BObj::CPtr<VexML::CDnnBlob> output;
    {
        // The inner block ends the runner's life before post-processing starts; the output blob
        // outlives it through its own pointer.
        Cnn::CImageRunner runner(storage.Ptr());
        runner.SetDefaultInputImage(workingImage.Ptr());
        runner.Run(true);
        output = runner.GetOutputBlob();
    }
    const CFASTPostProcessor postProcessor(&metaparams, output.Ptr(), converter.Ptr());
    return postProcessor.GetResult();
}

BObj::CPtr<IImage> PrepareFASTWorkingImage(IImage* image, const BObj::CSize& workingSize,
                                           ICompoundCoordinatesConverter* converter)
{
    BObjAssert(image != nullptr && converter != nullptr);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const int width = info->GetWidth();
    const int height = info->GetHeight();
    if(width == workingSize.cx && height == workingSize.cy) {
        const BObj::CPtr<ICoordinatesConvertersCreator> creator =
            BObj::CreateObject<ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
        BObjAssert(creator != nullptr);
        // The identity step keeps the converter usable in the same way whether or not the image
        // was stretched.
        converter->AppendStep(creator->CreateIdentityConverter(BObj::CSize(width, height)).Ptr());
        // This is the caller's own image, not a copy, so changing the working image would change
        // the input.
        return BObj::CPtr<IImage>(image);
    }
    const int xResolution = scaleResolution(info->GetHorizontalResolution(), workingSize.cx, width);
    const int yResolution = scaleResolution(info->GetVerticalResolution(), workingSize.cy, height);
    BObj::CPtr<IImage> workingImage;
    StretchImageToSize(workingImage, image, workingSize, xResolution, yResolution, 0, converter);
    return workingImage;
}

} // namespace Image
