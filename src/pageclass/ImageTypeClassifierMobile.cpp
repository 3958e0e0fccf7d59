/*
 * Classifies a phone picture by running the text network first and the type network only if the
 * text verdict asks for it. Classify builds the two preprocessed images and hands them to
 * ClassifyPreprocessed, which checks their sizes, loads the networks of the chosen version, runs
 * them and finally applies the thresholds. The thresholds and the model version persist between
 * calls, so they are to be set before classifying. The two runners are members too, and each call
 * gives them new networks and inputs.
 */
#include "pageclass/ImageTypeClassifierMobile.h"
#include "pageclass/TypeClassifierPreprocessor.h"
#include "cnn/Runner.h"
#include "modelstore/PatternsManager.h"
#include "brioobj/Registration.h"
#include <algorithm>

namespace Image::ImageType {

namespace {

BObj::CSize sizeOf(IImage& image)
{
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

// The main output of the last run, which must hold exactly N values.
template<std::size_t N>
std::array<float, N> readOutput(const Cnn::CRunner& runner)
{
    const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob();
    BObjAssert(output != nullptr && output->GetDataSize() == static_cast<int>(N));
    std::array<float, N> values{};
    output->CopyTo(values.data(), static_cast<int>(N));
    return values;
}

// The index of the largest value, the first on ties.
template<std::size_t N>
int largest(const std::array<float, N>& values)
{
    return static_cast<int>(std::max_element(values.begin(), values.end()) - values.begin());
}

// Until thresholds are set they are all zero, and since a winner is demoted only when its
// threshold is greater than its score, no winner with a score of zero or more is demoted.
class CClassifierMobile : public IClassifierMobile {
public:
    void SetTextThresholds(const std::array<float, MobileTextClassesCount>& thresholds) override
    {
        textThresholds = thresholds;
    }
    void SetTypeThresholds(const std::array<float, MobileTypesCount>& thresholds) override
    {
        typeThresholds = thresholds;
    }
    void SetModelVersion(int version) override;
    CImageTypeMobileResult ClassifyPreprocessed(IImage* main, IImage* crop) override;
    CImageTypeMobileResult Classify(IImage* image) override;

private:
    int modelVersion = 0;
    Cnn::CImageRunner typeRunner;
    Cnn::CImageRunner textRunner;
    std::array<float, MobileTypesCount> typeThresholds{};
    std::array<float, MobileTextClassesCount> textThresholds{};

    const CMobileModels& loadNetworks();
};

BOBJ_REGISTER_CLASS(CClassifierMobile, ClassifierMobileClassName);

void CClassifierMobile::SetModelVersion(int version)
{
    // Other bad versions, such as 3 or -1, are stored here and stopped by the range check in
    // loadNetworks.
    BObjAssert(version != 2);
    modelVersion = version;
}

const CMobileModels& CClassifierMobile::loadNetworks()
{
    // The version indexes the two-entry table directly, so it must be checked first.
    BObjAssert(modelVersion == 0 || modelVersion == 1);
    const CMobileModels& models = MobileModels[modelVersion];
    const BObj::CPtr<CImageAnalysisPatternsManager> manager = GetAnalysisPatternsManager();
    const BObj::CPtr<Cnn::IStorage> typeNetwork = manager->GetCnnStorage<Cnn::IStorage>(models.TypeNetwork);
    const BObj::CPtr<Cnn::IStorage> textNetwork = manager->GetCnnStorage<Cnn::IStorage>(models.TextNetwork);
    // Both networks are checked before either runner is touched, so a missing one does not leave
    // the runners with networks of different versions.
    BObjAssert(typeNetwork != nullptr && textNetwork != nullptr);
    typeRunner.SetStorage(typeNetwork.Ptr());
    textRunner.SetStorage(textNetwork.Ptr());
    return models;
}

CImageTypeMobileResult CClassifierMobile::ClassifyPreprocessed(IImage* main, IImage* crop)
{
    BObjAssert(main != nullptr && crop != nullptr);
    BObjAssert(sizeOf(*crop) == CreateDefaultCropParams()->CropSize);
    BObjAssert(sizeOf(*main) == CreateDefaultResizeParams()->FrameSize);
    CImageTypeMobileResult result;
    const CMobileModels& models = loadNetworks();

    textRunner.SetInputImage(main, MobileTextImageInput);
    // The name of the crop input depends on the model version ("crop" or "central_crop"), so it
    // comes from the loaded table row.
    textRunner.SetInputImage(crop, models.TextCropInput);
    textRunner.Run(false);
    result.TextProbabilities = readOutput<MobileTextClassesCount>(textRunner);
    result.TextClass = largest(result.TextProbabilities);

    // For text classes 0 and 1 the type stays MobileTypeNotRun and its probabilities stay zero.
    if(result.TextClass == MobileTextRunsTypes) {
        typeRunner.SetDefaultInputImage(main);
        typeRunner.Run(false);
        result.TypeProbabilities = readOutput<MobileTypesCount>(typeRunner);
        result.Type = largest(result.TypeProbabilities);
    }
    // MobileTypeNotRun is 9, which would index past the eight thresholds, so that case must skip
    // the check.
    if(result.Type != MobileTypeNotRun) {
        const std::size_t type = static_cast<std::size_t>(result.Type);
        // A score equal to its threshold passes. With threshold 0.6, a winner at 0.55 gives type
        // 8, while TypeProbabilities keeps the scores, so the winner can still be found.
        if(typeThresholds[type] > result.TypeProbabilities[type]) {
            result.Type = MobileTypeBelowThreshold;
        }
    }
    // After the type stage: a demoted text class has still run the type network.
    const std::size_t text = static_cast<std::size_t>(result.TextClass);
    // Class 2 at 0.5 against a threshold of 0.7 is reported as class 1, yet Type still holds the
    // type stage's answer. Class 1 below its own threshold stays 1.
    if(textThresholds[text] > result.TextProbabilities[text]) {
        result.TextClass = MobileTextDemoted;
    }
    return result;
}

CImageTypeMobileResult CClassifierMobile::Classify(IImage* image)
{
    BObjAssert(image != nullptr);
    const BObj::CSize size = sizeOf(*image);
    const BObj::CSize frame = CreateDefaultResizeParams()->FrameSize;
    // True when image and frame have opposite orientations. With the 216 x 384 frame, 4000 x 3000
    // is turned and 3000 x 4000 is not; a square image is never turned.
    const bool turn = (size.cx > size.cy && frame.cy > frame.cx) || (size.cx < size.cy && frame.cx > frame.cy);
    // The crop branch is told about the turn explicitly, while the main branch receives only the
    // image. Both must end in the same orientation, because the text network sees them together.
    const BObj::CPtr<IImage> crop = PreprocessCropBranch(image, turn);
    const BObj::CPtr<IImage> main = PreprocessMainBranch(image);
    IClassifierMobile& classifier = *this;
    return classifier.ClassifyPreprocessed(main.Ptr(), crop.Ptr());
}

} // namespace

} // namespace Image::ImageType
