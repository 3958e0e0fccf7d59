// The passport hypothesis post-classifier: a spread straightened by the
// two-pages crop, scored by a real network with fixed scores, less its
// margin, with the converter back to the source.
#include "PassportNetworks.h"
#include "iddocs/PassportCropHypothesis.h"
#include "iddocs/PassportHypothesisClassifier.h"
#include "support/ErrorChecks.h"
#include "cnnservices/KeyValueMetaparams.h"
#include "image/PerspectiveRemoval.h"
#include <gtest/gtest.h>
#include <array>
#include <cmath>

using namespace Image;
using TestSupport::InternalErrorSource;

namespace {

using TCorners = std::array<BObj::CPoint, 4>;

// Page 0 above page 1 on a 400 x 500 source, sharing the edge at y = 250.
const TCorners UpperPage = {BObj::CPoint(50, 50), BObj::CPoint(350, 50), BObj::CPoint(350, 250), BObj::CPoint(50, 250)};
// Corners run clockwise from the top left in both pages, so corners 3 and 2 of the upper page are
// corners 0 and 1 of this one. Each page is 300 x 200.
const TCorners LowerPage = {BObj::CPoint(50, 250), BObj::CPoint(350, 250), BObj::CPoint(350, 450), BObj::CPoint(50, 450)};

// The remainders keep the channels within a byte on an image wider and higher than 256. The size
// has to agree with the one StraightenedSize passes to the transformer.
BObj::CPtr<IImage> Source()
{
    return CnnTest::ColorImage(400, 500, [](int x, int y) { return CnnTest::TPixel{x % 256, y % 256, 128}; });
}

BObj::CPtr<IPassportCropHypothesis> Spread(const TCorners& first, const TCorners& second)
{
    const BObj::CPtr<IPassportCropHypothesis> spread =
        BObj::CreateObject<IPassportCropHypothesis>(u"Image.Analysis.PassportCropHypothesis");
    const TCorners* pages[] = {&first, &second};
    for(int page = 0; page < 2; ++page) {
        const BObj::CPtr<ICropHypothesis> crop = BObj::CreateObject<ICropHypothesis>(u"Image.CropHypothesis");
        for(int c = 0; c < 4; ++c) {
            crop->SetCorner(c, (*pages[page])[c]);
        }
        crop->SetConfidence(0.9);
        spread->SetPageCrop(page, crop.Ptr());
    }
    return spread;
}

// The value is passed as text, which lets a test store an offset that doesn't parse as a number.
BObj::CPtr<Cnn::CKeyValueMetaparams> Offset(const char16_t* value)
{
    return BObj::CPtr<Cnn::CKeyValueMetaparams>(new Cnn::CKeyValueMetaparams({{u"Offset", value}}));
}

BObj::CPtr<IPassportHypothesisClassifier> CreateClassifier()
{
    return BObj::CreateObject<IPassportHypothesisClassifier>(u"Image.Analysis.PassportHypothesisClassifier");
}

// The size the two-pages crop gives the spread with the margin.
BObj::CSize StraightenedSize(const IPassportCropHypothesis& spread, double margin)
{
    // Works out the expected size by running the two-pages transformer directly, so the tests
    // compare against its answer and not a hard-coded one. The arrangement is fixed to one page
    // above the other, which suits UpperPage with LowerPage but not a spread of side-by-side
    // pages.
    const auto params = BObj::CreateObject<ITwoPagesCropParams>(u"Image.TwoPagesCropParams");
    params->SetMargin(margin);
    params->SetArrangement(TPA_OneAboveTheOther);
    BObj::CPoint corners[4];
    spread.GetPageCrop(0)->GetCorners(corners);
    params->SetFirstPage(corners);
    spread.GetPageCrop(1)->GetCorners(corners);
    params->SetSecondPage(corners);
    params->SetPageAspectRatio(std::sqrt(2.0));
    const auto transformer = BObj::CreateObject<ITwoPagesCropTransformer>(u"Image.TwoPagesCropTransform");
    return transformer->GetOutputSize(BObj::CSize(400, 500), params.Ptr());
}

} // namespace

// The cases fit this rule: class 2 when score 2 is the first largest, otherwise class 0 when score
// 0 exceeds 0.001, otherwise class 1. So {0.2, 0.5, 0.3} gives 0 although score 1 is the largest,
// and 0.0005 in its place gives 1. The last case sits exactly on the threshold and must not pass
// it. As a float, 0.001f is slightly greater than the double 0.001, so that case depends on the
// comparison being made in single precision.
TEST(PassportPostClassifierTest, VerdictOfTheScores)
{
    struct CCase {
        std::vector<float> Scores;
        int Class;
    };
    const CCase cases[] = {
        {{0.2f, 0.5f, 0.3f}, 0},
        {{0.0005f, 0.9f, 0.0995f}, 1},
        {{0.3f, 0.3f, 0.4f}, 2},
        // The first of two equal largest scores wins, and p0 > 0.001.
        {{0.4f, 0.2f, 0.4f}, 0},
        {{0.001f, 0.5f, 0.499f}, 1},
    };
    const BObj::CPtr<IImage> source = Source();
    const BObj::CPtr<IPassportCropHypothesis> spread = Spread(UpperPage, LowerPage);
    for(const CCase& test : cases) {
        const TestSupport::CModelFolder folder("passport-post");
        PassportTest::SaveFixedScores(folder, PassportPostClassifierModelName, test.Scores, Offset(u"0.1").Ptr());
        const BObj::CPtr<IPassportHypothesisClassificationResult> result =
            CreateClassifier()->Classify(source.Ptr(), spread.Ptr());
        ASSERT_NE(nullptr, result);
        EXPECT_EQ(test.Class, result->GetClass()) << test.Scores[0] << " " << test.Scores[1] << " " << test.Scores[2];
        EXPECT_NE(nullptr, result->GetImage());
        EXPECT_NE(nullptr, result->GetCoordinatesConverter());
    }
}

TEST(PassportPostClassifierTest, MarginIsCutAndPointsMapBackToTheSource)
{
    // The cut is equally wide on all four sides: 70 here, which is 0.1 of the mean side (800 +
    // 600) / 2 = 700, and leaves 660 x 460. A zero offset leaves the whole image.
    EXPECT_EQ(BObj::CRect(70, 70, 730, 530), PassportInnerArea(BObj::CSize(800, 600), 0.1));
    EXPECT_EQ(BObj::CRect(0, 0, 800, 600), PassportInnerArea(BObj::CSize(800, 600), 0));

    const TestSupport::CModelFolder folder("passport-post");
    PassportTest::SaveFixedScores(folder, PassportPostClassifierModelName, {0.2f, 0.5f, 0.3f}, Offset(u"0.1").Ptr());
    const BObj::CPtr<IPassportCropHypothesis> spread = Spread(UpperPage, LowerPage);
    const BObj::CPtr<IPassportHypothesisClassificationResult> result =
        CreateClassifier()->Classify(Source().Ptr(), spread.Ptr());
    // The margin here, the offset in the next line and the one saved with the model are the same
    // 0.1. Change them together, or the expected size no longer describes the classifier's output.
    const BObj::CSize straightened = StraightenedSize(*spread, 0.1);
    const BObj::CRect inner = PassportInnerArea(straightened, 0.1);
    const BObj::CPtr<IImageInfo> info = result->GetImage()->GetInfo();
    EXPECT_EQ(inner.Size(), BObj::CSize(info->GetWidth(), info->GetHeight()));

    // The margin is cut as a share of the straightened image, margin
    // included: the cut's corners lie a little outside the spread's, its
    // centre on the spread's centre.
    struct CCorner {
        double X, Y;
        BObj::CPoint Source;
        double Tolerance;
    };
    // Held as doubles so that the halves used for the centre aren't truncated when a side is odd.
    const double w = info->GetWidth();
    const double h = info->GetHeight();
    // The cut image's corners are paired clockwise with the spread's outer corners: the top two
    // come from the upper page, the bottom two from the lower. The centre (200, 250) is the middle
    // of x 50 to 350 and y 50 to 450. It gets the tight tolerance of 2, because an equal cut on
    // opposite sides doesn't move it, while the corners are allowed 25.
    const CCorner corners[] = {{0, 0, UpperPage[0], 25}, {w, 0, UpperPage[1], 25}, {w, h, LowerPage[2], 25},
        {0, h, LowerPage[3], 25}, {w / 2, h / 2, BObj::CPoint(200, 250), 2}};
    for(const CCorner& corner : corners) {
        // Copies are needed because the converter overwrites its arguments, turning a point of the
        // cut image into a source point in place.
        double x = corner.X;
        double y = corner.Y;
        result->GetCoordinatesConverter()->ConvertFloatPointBack(x, y);
        EXPECT_NEAR(corner.Source.x, x, corner.Tolerance) << corner.X << " " << corner.Y;
        EXPECT_NEAR(corner.Source.y, y, corner.Tolerance) << corner.X << " " << corner.Y;
    }
}

// Class 2 alone doesn't tell a refused spread from one the network scored as class 2, which does
// come with an image and a converter. Code that uses either of them has to check for null first.
TEST(PassportPostClassifierTest, RefusedSpreadIsClassTwoWithoutImage)
{
    const TestSupport::CModelFolder folder("passport-post");
    // The network would say 0; it never runs.
    PassportTest::SaveFixedScores(folder, PassportPostClassifierModelName, {0.9f, 0.05f, 0.05f}, Offset(u"0.1").Ptr());
    // Page 1 collapsed to a point is no convex quadrangle.
    const TCorners point = {BObj::CPoint(60, 300), BObj::CPoint(60, 300), BObj::CPoint(60, 300), BObj::CPoint(60, 300)};
    const BObj::CPtr<IPassportHypothesisClassificationResult> result =
        CreateClassifier()->Classify(Source().Ptr(), Spread(UpperPage, point).Ptr());
    EXPECT_EQ(2, result->GetClass());
    EXPECT_EQ(nullptr, result->GetImage());
    EXPECT_EQ(nullptr, result->GetCoordinatesConverter());
}

TEST(PassportPostClassifierTest, RefusesBadArgumentsMetaparametersAndOutputs)
{
    const BObj::CPtr<IImage> source = Source();
    const BObj::CPtr<IPassportCropHypothesis> spread = Spread(UpperPage, LowerPage);
    struct CCase {
        const char* Name;
        std::vector<float> Scores;
        // Held by the base interface so that one table can carry key-value metaparameters,
        // segmentation metaparameters or none. With null, SaveFixedScores leaves the
        // metaparameters unset.
        BObj::CPtr<BObj::IObject> Metaparameters;
    };
    // Each case breaks one thing: the first has a valid offset but one score too many, the others
    // have three scores and unusable metaparameters. "0.1x" starts with a valid number, so a
    // parser that stops at the first bad character and ignores the rest would let it through.
    const CCase cases[] = {
        {"four scores", {0.1f, 0.2f, 0.3f, 0.4f}, Offset(u"0.1").Ptr()},
        {"offset not a number", {0.1f, 0.2f, 0.7f}, Offset(u"0.1x").Ptr()},
        {"no offset", {0.1f, 0.2f, 0.7f}, BObj::CPtr<BObj::IObject>(new Cnn::CKeyValueMetaparams)},
        {"segmentation metaparameters", {0.1f, 0.2f, 0.7f},
            BObj::CPtr<BObj::IObject>(new Cnn::CSegmentationMetaParameters)},
        {"no metaparameters", {0.1f, 0.2f, 0.7f}, nullptr},
    };
    for(const CCase& test : cases) {
        const TestSupport::CModelFolder folder("passport-post");
        PassportTest::SaveFixedScores(folder, PassportPostClassifierModelName, test.Scores, test.Metaparameters.Ptr());
        // Creation and classification share the lambda, so the check holds whichever of the two
        // raises the error.
        EXPECT_NE("", InternalErrorSource([&] { CreateClassifier()->Classify(source.Ptr(), spread.Ptr()); }))
            << test.Name;
    }
    // This model is valid, with three scores and a readable offset, so the null argument is the
    // only thing left to cause an error below.
    const TestSupport::CModelFolder folder("passport-post");
    PassportTest::SaveFixedScores(folder, PassportPostClassifierModelName, {0.1f, 0.2f, 0.7f}, Offset(u"0.1").Ptr());
    EXPECT_NE("", InternalErrorSource([&] { CreateClassifier()->Classify(nullptr, spread.Ptr()); }));
    EXPECT_NE("", InternalErrorSource([&] { CreateClassifier()->Classify(source.Ptr(), nullptr); }));
}
