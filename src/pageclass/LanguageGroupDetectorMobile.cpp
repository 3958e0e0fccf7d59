/*
 * Detects the language groups of a document picture by scoring a grid of segments with one network
 * and merging the scores into a best and a second-best class. Detect drives the path: optional
 * cropping, splitting, one network run per segment, then AggregateMobileScores on the collected
 * vectors. The model, runner and score buffer are members reused by each call, whereas the answer
 * is copied into a separate result object. The splitting, cropping and merging steps are free
 * functions that use no detector state.
 */
#include "pageclass/LanguageGroupDetectorMobile.h"
#include "toolset/ImageHelpers.h"
#include "cnn/Runner.h"
#include "modelstore/PatternsManager.h"
#include "toolset/ModuleServices.h"
#include "image/Crops.h"
#include "image/PerspectiveRemoval.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <cmath>

namespace Image::LanguageGroup {

namespace {

constexpr int SegmentsPerSide = 3;
// The scores are scaled to a vector of length 1, so a best score of 0.99 leaves at most about
// sqrt(1 - 0.9801) = 0.14 for any other class.
constexpr float SureScore = 0.99f;
// Keeps the divisor above zero when all sums are 0.
constexpr float NormEpsilon = 1.1920929e-7f;

// An immutable holder: it copies the answer on construction, so it refers to nothing inside the
// detector.
class CDetectorResultsMobile : public IDetectionResultMobile {
public:
    explicit CDetectorResultsMobile(const CMobileAnswer& value) : answer(value) {}
    int GetFirstClass() const override { return answer.FirstClass; }
    int GetSecondClass() const override { return answer.SecondClass; }
    float GetFirstScore() const override { return answer.FirstScore; }
    float GetSecondScore() const override { return answer.SecondScore; }

private:
    const CMobileAnswer answer;
};

class CDetectorMobile : public IDetectorMobile {
public:
    BObj::CPtr<IDetectionResultMobile> Detect(IImage* image, const CMobileDetectionParams& params) override;

private:
    // One vector of MobileClassesCount scores per segment, refilled by each Detect call.
    BObj::CArray<BObj::CArray<float>> segmentScores;
    // Holds a reference to the storage that the runner receives as a plain pointer. It is declared
    // before the runner, so it is destroyed after it.
    BObj::CPtr<Cnn::IStorage> model;
    Cnn::CImageRunner runner;
};

BOBJ_REGISTER_CLASS(CDetectorMobile, DetectorMobileClassName);

BObj::CPtr<IDetectionResultMobile> CDetectorMobile::Detect(IImage* image, const CMobileDetectionParams& params)
{
    BObjAssert(image != nullptr);
    BObjAssert(params.Mode == 0);
    model = GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(MobileSegmentsModelName);
    BObjAssert(model != nullptr);
    runner.SetStorage(model.Ptr());
    // Without cropping the caller's image is only wrapped in a pointer, so both cases continue
    // alike.
    const BObj::CPtr<IImage> working = params.CropDocument ? CropDocument(image) : BObj::CPtr<IImage>(image);
    BObj::CArray<BObj::CPtr<IImage>> segments;
    SplitIntoSegments(working.Ptr(), segments);
    BObjAssert(!segments.IsEmpty());
    // Scores left from an earlier call would otherwise be added to this image's sums.
    segmentScores.DeleteAll();
    segmentScores.SetBufferSize(segments.Size());
    for(const BObj::CPtr<IImage>& segment : segments) {
        runner.SetDefaultInputImage(segment.Ptr());
        runner.Run(false);
        const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob();
        // The size is checked before the copy because CopyTo gets only a pointer to a buffer of
        // exactly MobileClassesCount floats.
        BObjAssert(output != nullptr && output->GetDataSize() == MobileClassesCount);
        BObj::CArray<float> scores;
        scores.SetSize(MobileClassesCount);
        output->CopyTo(scores.GetPtr());
        segmentScores.Add(std::move(scores));
    }
    return BObj::CPtr<IDetectionResultMobile>(new CDetectorResultsMobile(AggregateMobileScores(segmentScores)));
}

// The index of the largest value; a later one wins only when strictly greater.
int largest(const float (&values)[MobileClassesCount])
{
    int best = 0;
    for(int i = 1; i < MobileClassesCount; ++i) {
        if(values[i] > values[best]) {
            best = i;
        }
    }
    return best;
}

} // namespace

// Adds the vectors class by class, scales the sums to unit length and picks the winners. Sums of
// (3, 4, 0, 0, 0) have length 5 and become (0.6, 0.8, 0, 0, 0): class 1 is first with 0.8 and, as
// that is below 0.99, class 0 is second with 0.6.
CMobileAnswer AggregateMobileScores(const BObj::CArray<BObj::CArray<float>>& segmentScores)
{
    float sums[MobileClassesCount] = {};
    for(const BObj::CArray<float>& scores : segmentScores) {
        BObjAssert(scores.Size() == MobileClassesCount);
        for(int c = 0; c < MobileClassesCount; ++c) {
            sums[c] += scores[c];
        }
    }
    float squares = 0;
    for(const float sum : sums) {
        squares += sum * sum;
    }
    // A NaN in any sum reaches `squares`, and a comparison with NaN is false, so this assertion
    // catches it.
    BObjAssert(squares >= 0);
    const float norm = std::sqrt(squares) + NormEpsilon;
    for(float& sum : sums) {
        sum /= norm;
    }
    CMobileAnswer answer;
    answer.FirstClass = largest(sums);
    answer.FirstScore = sums[answer.FirstClass];
    if(answer.FirstScore >= SureScore) {
        return answer;
    }
    // Takes the winner out of the second search. Its score has to be stored in the answer before
    // this line overwrites it.
    sums[answer.FirstClass] = 0;
    const int second = largest(sums);
    // When class 4 comes second the answer keeps its defaults, class 4 with score 0, and the
    // computed score is dropped.
    if(second != MobileNoClass) {
        answer.SecondClass = second;
        answer.SecondScore = sums[second];
    }
    return answer;
}

void SplitIntoSegments(IImage* image, BObj::CArray<BObj::CPtr<IImage>>& segments)
{
    BObjAssert(image != nullptr && segments.IsEmpty());
    segments.SetBufferSize(SegmentsPerSide * SegmentsPerSide);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    // Integer division makes all nine segments the same size: an image of 1000 x 700 gives
    // segments of 333 x 233, and column 2 spans x from 666 to 999.
    const int width = info->GetWidth() / SegmentsPerSide;
    const int height = info->GetHeight() / SegmentsPerSide;
    for(int row = 0; row < SegmentsPerSide; ++row) {
        for(int column = 0; column < SegmentsPerSide; ++column) {
            const BObj::CRect rect(column * width, row * height, column * width + width, row * height + height);
            segments.Add(CutImageRect(image, rect, nullptr));
        }
    }
}

// Finds the four document corners with the fast crop, builds a projective transformation from them
// and applies it to the picture. Failing to create one of the helper objects or to get a
// hypothesis is an internal error; there is no fallback to the uncropped image.
BObj::CPtr<IImage> CropDocument(IImage* image)
{
    BObjAssert(image != nullptr);
    const BObj::CPtr<IFastCrop> crop = BObj::CreateObject<IFastCrop>(u"Image.FastCrop");
    const BObj::CPtr<IFastCropParams> params = BObj::CreateObject<IFastCropParams>(u"Image.FastCropParams");
    BObjAssert(crop != nullptr && params != nullptr);
    const BObj::CPtr<IFastCropHypothesis> hypothesis = crop->FindHypothesis(image, params.Ptr());
    BObjAssert(hypothesis != nullptr);
    const BObj::CPtr<IProjectiveTransformationParamsFactory> factory =
        BObj::CreateObject<IProjectiveTransformationParamsFactory>(u"Image.ProjectiveTransformationParamsFactory");
    BObjAssert(factory != nullptr);
    const double aspectRatio = hypothesis->GetAspectRatio();
    // A ratio of 0 is not passed on, so the factory is left without an explicit one.
    if(aspectRatio != 0) {
        factory->SetAspectRatio(aspectRatio);
    }
    BObj::CPoint corners[4];
    for(int i = 0; i < 4; ++i) {
        corners[i] = hypothesis->GetCorner(i);
    }
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    // The corners were found in this same image, so its own size goes with them.
    const BObj::CPtr<IAlgorithm> algorithm =
        factory->CreateAlgorithm(BObj::CSize(info->GetWidth(), info->GetHeight()), corners, true);
    BObj::CPtr<IImage> result;
    ApplyAlgorithm(result, image, algorithm.Ptr(), nullptr);
    return result;
}

} // namespace Image::LanguageGroup
