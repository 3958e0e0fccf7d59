/*
 * Classify straightens the spread a hypothesis describes, has a three-score network judge it and
 * returns the verdict with the inner part of that spread. The margin share read from the model's
 * metaparameters is used twice: as the margin put around the pages when the spread is made, and as
 * the border cut off again once the network has seen it. One converter goes through both steps,
 * crop first and cut second, and so ends up leading from the inner image back to the source. A
 * spread that the crop refuses skips the network and yields verdict 2 without image or converter.
 */
#include "iddocs/PassportHypothesisClassifier.h"
#include "frame/RequiredObject.h"
#include "iddocs/PassportOrientationClassifier.h"
#include "toolset/ImageHelpers.h"
#include "cnn/Runner.h"
#include "geometry/Numeric.h"
#include "modelstore/PatternsManager.h"
#include "textdetect/CRAFTDetector.h"
#include "cnnservices/KeyValueMetaparams.h"
#include "image/PerspectiveRemoval.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <charconv>
#include <cmath>
#include <string>

namespace Image {

namespace {

constexpr int ScoresCount = 3;
constexpr float LeastFirstScore = 0.001f;
// The fill of the two-pages crop: white outside the source and in the margin.
constexpr CTwoPagesFill SpreadFill{0xFFFFFF, TPF_FillOutside, 0xFFFFFF};

// The whole text must be a decimal number.
double parseOffset(const Cnn::IKeyValueMetaparams& metaparams)
{
    // The string is kept in a local because from_chars works on pointers into it. The parse
    // ignores the locale: "0.05" is read in full, while "0,05" stops at the comma and fails the
    // end check below.
    const std::string text = BObj::Utf16ToUtf8(metaparams.GetValue(u"Offset").View());
    double value = 0;
    const char* end = text.data() + text.size();
    const std::from_chars_result parsed = std::from_chars(text.data(), end, value);
    // Comparing the end pointer refuses trailing characters, and isfinite is needed because
    // from_chars also accepts "inf" and "nan".
    BObjAssert(!text.empty() && parsed.ec == std::errc() && parsed.ptr == end && std::isfinite(value));
    return value;
}

void pageCorners(const IPassportCropHypothesis& hypothesis, int page, BObj::CPoint (&corners)[4])
{
    const BObj::CPtr<const ICropHypothesis> crop = hypothesis.GetPageCrop(page);
    BObjAssert(crop != nullptr);
    for(int i = 0; i < 4; ++i) {
        corners[i] = crop->GetCorner(i);
    }
}

// The straightened spread, or null when the two-pages crop refuses it.
BObj::CPtr<IImage> prepareTwoPagesImage(IImage& image, const IPassportCropHypothesis& hypothesis, double offset,
    ICompoundCoordinatesConverter* converter)
{
    const auto params = CreateRequiredObject<ITwoPagesCropParams>(u"Image.TwoPagesCropParams");
    params->SetMargin(offset);
    params->SetFill(SpreadFill);
    params->SetArrangement(TPA_OneAboveTheOther);
    BObj::CPoint corners[4];
    pageCorners(hypothesis, 0, corners);
    params->SetFirstPage(corners);
    pageCorners(hypothesis, 1, corners);
    params->SetSecondPage(corners);
    // A fixed ratio of about 1.414, not measured from the hypothesis corners.
    params->SetPageAspectRatio(std::sqrt(2.0));

    const auto transformer = CreateRequiredObject<ITwoPagesCropTransformer>(u"Image.TwoPagesCropTransform");
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    // Asked before Transform so that unusable corners become a null return, which Classify reports
    // as a verdict instead of an error.
    if(!transformer->CanTransform(BObj::CSize(info->GetWidth(), info->GetHeight()), params.Ptr())) {
        return nullptr;
    }
    return transformer->Transform(&image, params.Ptr(), converter);
}

int classifyPreparedImage(Cnn::IStorage* storage, IImage* image)
{
    Cnn::CImageRunner runner(storage);
    runner.SetDefaultInputImage(image);
    runner.Run(false);
    const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob();
    // Checked before the copy, as the array below has room for exactly three scores.
    BObjAssert(output != nullptr && output->GetDataSize() == ScoresCount);
    float scores[ScoresCount];
    output->CopyTo(scores, ScoresCount);
    return PassportHypothesisVerdict(scores);
}

// The image less a margin of the offset's share of its half perimeter on every side.
BObj::CPtr<IImage> cutInnerArea(IImage* image, double offset, ICompoundCoordinatesConverter* converter)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    return CutImageRect(image, PassportInnerArea(BObj::CSize(info->GetWidth(), info->GetHeight()), offset), converter);
}

} // namespace

// The second score is never compared with the threshold: {0.002, 0.9, 0.098} gives 0 although p1
// is far larger, and {0.0005, 0.9, 0.0995} gives 1. A tie goes to the lower index, so {0.4, 0.2,
// 0.4} gives 0 and not 2.
int PassportHypothesisVerdict(const float (&scores)[3])
{
    if(LargestScoreIndex(scores, ScoresCount) == 2) {
        return 2;
    }
    return scores[0] > LeastFirstScore ? 0 : 1;
}

BObj::CRect PassportInnerArea(const BObj::CSize& size, double offset)
{
    BObj::CRect area(0, 0, size.cx, size.cy);
    // For a spread of 1000 x 1400 and an offset of 0.02 the margin is 2400 * 0.02 * 0.5 = 24,
    // which leaves (24, 24, 976, 1376).
    area.DeflateRect(Zentrope::Round(area.HalfPerimeter() * offset * 0.5));
    return area;
}

CPassportHypothesisClassificationResult::CPassportHypothesisClassificationResult(int verdict, IImage* image,
    ICompoundCoordinatesConverter* converter) :
    verdict(verdict), image(image), converter(converter)
{
    BObjAssert(verdict >= 0 && verdict < ScoresCount);
    // Because the two come as a pair, a caller need test only one of them for null.
    BObjAssert((image == nullptr) == (converter == nullptr));
}

BObj::CPtr<IPassportHypothesisClassificationResult> CPassportHypothesisClassifier::Classify(IImage* image,
    const IPassportCropHypothesis* hypothesis)
{
    BObjAssert(image != nullptr && hypothesis != nullptr);
    const BObj::CPtr<Cnn::IStorage> storage =
        GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(PassportPostClassifierModelName);
    BObjAssert(storage != nullptr);
    const auto* metaparams = dynamic_cast<const Cnn::IKeyValueMetaparams*>(storage->GetMetaparameters());
    BObjAssert(metaparams != nullptr);
    const auto converter = CreateCompoundCoordinatesConverter();

    const double offset = parseOffset(*metaparams);
    const BObj::CPtr<IImage> spread = prepareTwoPagesImage(*image, *hypothesis, offset, converter.Ptr());
    if(spread == nullptr) {
        // Verdict 2 alone does not tell whether the network ran; the null image does.
        return BObj::CPtr<IPassportHypothesisClassificationResult>(
            new CPassportHypothesisClassificationResult(2, nullptr, nullptr));
    }
    // The network gets the spread with its margin still on, so the cut has to come after this
    // call.
    const int verdict = classifyPreparedImage(storage.Ptr(), spread.Ptr());
    const BObj::CPtr<IImage> inner = cutInnerArea(spread.Ptr(), offset, converter.Ptr());
    return BObj::CPtr<IPassportHypothesisClassificationResult>(
        new CPassportHypothesisClassificationResult(verdict, inner.Ptr(), converter.Ptr()));
}

BOBJ_REGISTER_CLASS(CPassportHypothesisClassifier, u"Image.Analysis.PassportHypothesisClassifier");

} // namespace Image
