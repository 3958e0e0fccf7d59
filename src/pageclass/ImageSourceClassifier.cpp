/*
 * Turns a page image into a source verdict in two halves: the class methods gather features or
 * network inputs and run a model, and the free Decide functions apply the thresholds to what the
 * model answered. The Decide functions touch neither images nor models, so they can be called with
 * hand-made probabilities. Classify chains the three ClassifyBy steps and stops at the first
 * answer that settles the source. UnconfirmedDigital is the digital step's way of saying no, and
 * Classify turns it into Scan before returning.
 */
#include "pageclass/ImageSourceClassifier.h"
#include "pageclass/DigitalImageFeatures.h"
#include "pageclass/ExifFeatures.h"
#include "cnn/Runner.h"
#include "modelstore/PatternsManager.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"

namespace Image {

namespace {

BOBJ_REGISTER_CLASS(CImageSourceClassifier, ImageSourceClassifierClassName);

// The class number may come straight from the model (PreferredClass), so it is checked against the
// number of probabilities before it is used as an index.
float probabilityOf(const VexML::CClassificationResult& result, int classNumber)
{
    BObjAssert(classNumber >= 0 && classNumber < result.Probabilities.Size());
    return static_cast<float>(result.Probabilities[classNumber].GetValue());
}

VexML::CClassificationResult classifyWith(const char16_t* modelName, const VexML::CFloatVector& features)
{
    const BObj::CPtr<VexML::IModel> model = GetAnalysisPatternsManager()->GetModel<VexML::IModel>(modelName);
    BObjAssert(model != nullptr);
    VexML::CClassificationResult result;
    // A model that returns false is an internal error, so an unfilled result does not reach the
    // Decide functions.
    BObjAssert(model->Classify(features, result));
    return result;
}

} // namespace

CImageSourceClassificationResult DecideExifSource(const VexML::CClassificationResult& result)
{
    CImageSourceClassificationResult answer;
    answer.Confidence = probabilityOf(result, result.PreferredClass);
    // The minimum is a double, so the float is widened and compared in double precision. A
    // confidence of 0.95 gives Undefined with 0.95 kept and IsExifBased false; 0.97 gives Photo or
    // Scan.
    if(static_cast<double>(answer.Confidence) < ExifSourceMinConfidence) {
        answer.Source = TImageSource::Undefined;
        return answer;
    }
    answer.IsExifBased = true;
    answer.Source = result.PreferredClass == 0 ? TImageSource::Photo : TImageSource::Scan;
    return answer;
}

CImageSourceClassificationResult DecideNetworkSource(const CSourceNetworkProbabilities& probabilities)
{
    std::size_t best = 0;
    for(std::size_t i = 1; i < probabilities.size(); ++i) {
        // The strict comparison keeps the lower index on a tie: {0.4, 0.4, 0.2} picks index 0.
        if(probabilities[i] > probabilities[best]) {
            best = i;
        }
    }
    CImageSourceClassificationResult answer;
    // The cast relies on the network's outputs standing in the enum's order: 0 Photo, 1 Scan, 2
    // Digital.
    answer.Source = static_cast<TImageSource>(best);
    answer.Confidence = probabilities[best];
    // Only the source changes here. {0.85, 0.1, 0.05} becomes Scan with confidence 0.85, which is
    // still the Photo probability.
    if(answer.Source == TImageSource::Photo && answer.Confidence < NetworkPhotoMinConfidence) {
        answer.Source = TImageSource::Scan;
    }
    return answer;
}

CImageSourceClassificationResult DecideDigitalSource(const VexML::CClassificationResult& result)
{
    CImageSourceClassificationResult answer;
    answer.Confidence = probabilityOf(result, 1);
    // Both conditions are needed for Digital. If class 0 is preferred and class 1 has 0.3, the
    // answer is UnconfirmedDigital with confidence 0.3.
    const bool confirmed = result.PreferredClass == 1 && answer.Confidence >= DigitalSourceMinConfidence;
    answer.Source = confirmed ? TImageSource::Digital : UnconfirmedDigital;
    return answer;
}

CImageSourceClassificationResult CImageSourceClassifier::Classify(IImage* image, bool exifOnly) const
{
    const IDebugSourceClassifier& judges = *this;
    CImageSourceClassificationResult answer = judges.ClassifyByExif(image);
    // The numeric comparison relies on Undefined (3) coming after the real sources 0 to 2, so any
    // real source ends the cascade here.
    if(exifOnly || static_cast<int>(answer.Source) < static_cast<int>(TImageSource::Undefined)) {
        return answer;
    }
    answer = judges.ClassifyByCnn(image);
    // An Undefined from an image too small for the network also leaves here, so the caller can get
    // Undefined without asking for exifOnly.
    if(answer.Source != TImageSource::Digital) {
        return answer;
    }
    answer = judges.ClassifyByDigitalFeatures(image);
    // The confidence stays the digital model's probability of class 1, so a Scan made here can
    // carry a low value.
    if(answer.Source == UnconfirmedDigital) {
        answer.Source = TImageSource::Scan;
    }
    return answer;
}

CImageSourceClassificationResult CImageSourceClassifier::ClassifyByExif(IImage* image) const
{
    BObjAssert(image != nullptr);
    // This shortcut comes first, so a camera file needs neither EXIF features nor the EXIF model.
    if(IsDigitalCameraFile(image)) {
        return {TImageSource::Photo, 1.0f, true};
    }
    return DecideExifSource(classifyWith(ExifSourceModelName, CalculateExifFeatures(image)));
}

VexML::CFloatVector CImageSourceClassifier::CalculateExifFeatures(IImage* image) const
{
    BObjAssert(image != nullptr);
    return ExtractExifFeatures(image);
}

CImageSourceClassificationResult CImageSourceClassifier::ClassifyByCnn(IImage* image) const
{
    BObjAssert(image != nullptr);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    BObjAssert(info != nullptr);
    // RunNetwork does not check the size itself, so small images must be turned away before it.
    // One short side is enough: 1000 x 223 is Undefined.
    if(info->GetWidth() < SourceNetworkInputSide || info->GetHeight() < SourceNetworkInputSide) {
        return {TImageSource::Undefined, 1.0f, false};
    }
    return DecideNetworkSource(RunNetwork(image));
}

CSourceNetworkProbabilities CImageSourceClassifier::RunNetwork(IImage* image) const
{
    const CSourceNetworkInputs inputs = CreateCnnInputImages(image);
    // The storage is declared before the runner, so this reference is released only after the
    // runner is destroyed.
    const BObj::CPtr<Cnn::IStorage> storage =
        GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(SourceNetworkModelName);
    Cnn::CImageRunner runner(storage.Ptr());
    // Images and names are paired by index alone, so the preprocessor's output order must match
    // SourceNetworkInputNames.
    for(int i = 0; i < SourceNetworkInputsCount; ++i) {
        runner.SetInputImage(inputs[static_cast<std::size_t>(i)].Ptr(), SourceNetworkInputNames[i]);
    }
    runner.Run(false);
    const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob(SourceNetworkOutputName);
    CSourceNetworkProbabilities probabilities{};
    // The target array has a fixed size of three, so the blob's size must be checked before the
    // copy.
    BObjAssert(output != nullptr && output->GetDataSize() == static_cast<int>(probabilities.size()));
    output->CopyTo(probabilities.data(), static_cast<int>(probabilities.size()));
    return probabilities;
}

CSourceNetworkInputs CImageSourceClassifier::CreateCnnInputImages(IImage* image) const
{
    return BuildSourceClassifierInput(image);
}

BObj::CSize CImageSourceClassifier::GetCnnInputImageSize() const
{
    return BObj::CSize(SourceNetworkInputSide, SourceNetworkInputSide);
}

BObj::CSize CImageSourceClassifier::GetCropSize() const
{
    return BObj::CSize(SourceCropSide, SourceCropSide);
}

CImageSourceClassificationResult CImageSourceClassifier::ClassifyByDigitalFeatures(IImage* image) const
{
    BObjAssert(image != nullptr);
    return DecideDigitalSource(classifyWith(DigitalSourceModelName, CalculateDigitalFeatures(image)));
}

VexML::CFloatVector CImageSourceClassifier::CalculateDigitalFeatures(IImage* image) const
{
    BObjAssert(image != nullptr);
    CDigitalFeaturesExtractor extractor;
    return extractor.Extract(image);
}

} // namespace Image
