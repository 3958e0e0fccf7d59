// The quality assessment front end: regions outside the page, missing
// images, the choice of glare detector, and a whole assessment of a rendered
// text page and of its blurred copy with estimators trained over a
// sharpness feature of the real measurement (QualityEstimatorTraining.h).
#include "GlareTestNetworks.h"
#include "QualityEstimatorTraining.h"
#include "QualityTestModels.h"
#include "support/ErrorChecks.h"
#include "support/ModelFolder.h"
#include "support/TestImages.h"
#include "pagequality/ImageQualityAssessment.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <functional>

using namespace Image;

namespace {

BObj::CPtr<IImageQualityAssesment> Assessment()
{
    return BObj::CreateObject<IImageQualityAssesment>(u"Image.Analysis.QualityAssessment");
}

CQualityAssessmentParams WholePage(IImage* image)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    CQualityAssessmentParams params;
    params.Quadrangle[1] = BObj::CPoint(info->GetWidth(), 0);
    params.Quadrangle[2] = BObj::CPoint(info->GetWidth(), info->GetHeight());
    params.Quadrangle[3] = BObj::CPoint(0, info->GetHeight());
    return params;
}

} // namespace

TEST(ImageQualityAssessmentTest, RegionOutsideThePageIsNotAcceptable)
{
    const TestSupport::CModelFolder models("quality-front-models");
    const BObj::CPtr<IImage> page = TestSupport::MakeGrayImage(100, 80, [](int, int) { return 0; });
    const BObj::CRect outside[] = {
        {100, 0, 200, 80}, {0, 80, 100, 160}, {-50, -50, 0, 0}, {-10, 10, -1, 70}, {20, 20, 20, 60},
    };
    // The page estimator is read first: without its model file even a region
    // with nothing to measure fails, as every other assessment does.
    for(const BObj::CRect& rect : outside) {
        EXPECT_ANY_THROW(Assessment()->AssessRegion(page.Ptr(), rect, false)) << rect.left << ", " << rect.top;
    }
    QualityTest::SaveEstimator(
        models, "DIQClassifier.imodel",
        AssessmentTest::MakeEstimator(BQF_TextBlocksRatio, AssessmentTest::TrainOneMinusRegression().Ptr()).Ptr());
    for(const BObj::CRect& rect : outside) {
        for(const bool glare : {false, true}) {
            const CQualityRegionResult result = Assessment()->AssessRegion(page.Ptr(), rect, glare);
            EXPECT_FALSE(result.IsAcceptable) << rect.left << ", " << rect.top;
            EXPECT_EQ(0.0f, result.Quality);
        }
    }
}

TEST(ImageQualityAssessmentTest, MissingImagesAreInternalErrors)
{
    const BObj::CPtr<IImageQualityAssesment> assessment = Assessment();
    CQualityAssessmentResult result;
    CGlareMap map;
    const std::function<void()> calls[] = {
        [&] { assessment->Assess(nullptr, CQualityAssessmentParams(), result); },
        [&] { assessment->AssessRegion(nullptr, BObj::CRect(0, 0, 10, 10), false); },
        [&] { assessment->DetectGlare(nullptr, map, true); },
        [&] { assessment->DetectGlare(nullptr, map, false); },
    };
    for(const auto& call : calls) {
        EXPECT_EQ("ImageQualityAssessment", TestSupport::InternalErrorSource(call));
    }
}

TEST(ImageQualityAssessmentTest, GlareMapComesFromTheChosenDetector)
{
    const GlareTest::CGlareModels models;
    models.SaveImageNetwork(0, GlareTest::Metaparams(0.5f).Ptr());
    const BObj::CPtr<IImage> page = GlareTest::HalvesPage(50, 200);
    CGlareMap fromImage;
    Assessment()->DetectGlare(page.Ptr(), fromImage, true);
    CGlareMap expected;
    CCanGlareDetector().Detect(page.Ptr(), expected);
    EXPECT_EQ(GlareTest::Plain(expected), GlareTest::Plain(fromImage));
    // The features network is not there yet.
    CGlareMap fromFeatures;
    EXPECT_ANY_THROW(Assessment()->DetectGlare(page.Ptr(), fromFeatures, false));
    models.SaveFeaturesNetwork(0, GlareTest::Metaparams(0.5f).Ptr());
    Assessment()->DetectGlare(page.Ptr(), fromFeatures, false);
    ASSERT_EQ(4, fromFeatures.Size());
    EXPECT_NEAR(1.0f, fromFeatures[3][0], 1e-4);
}

TEST(ImageQualityAssessmentTest, SharpPageIsJudgedBetterThanItsBlurredCopy)
{
    if(RegionTests::FindPageFont().empty()) {
        GTEST_SKIP() << "no DejaVu font installed";
    }
    const TestSupport::CModelFolder models("quality-front-models");
    QualityTest::SaveTrainedEstimators(models);
    const BObj::CPtr<IImage> sharp = QualityTest::TextPage(22, 0);
    const BObj::CPtr<IImage> blurred = QualityTest::TextPage(22, 2.5);
    CQualityAssessmentResult sharpResult;
    CQualityAssessmentResult blurredResult;
    Assessment()->Assess(sharp.Ptr(), WholePage(sharp.Ptr()), sharpResult);
    Assessment()->Assess(blurred.Ptr(), WholePage(blurred.Ptr()), blurredResult);
    EXPECT_LT(sharpResult.Verdict, blurredResult.Verdict);
    EXPECT_GT(sharpResult.Quality, blurredResult.Quality);
    EXPECT_LT(sharpResult.Verdict, SCV_ManyErrors);
    EXPECT_EQ(16, sharpResult.BlockSize);
    EXPECT_FALSE(sharpResult.Blocks.IsEmpty());

    // The region's answer is the block assessment's, without the network
    // quality (whose model is not there).
    const CQualityRegionResult region =
        Assessment()->AssessRegion(sharp.Ptr(), BObj::CRect(0, 0, 480, 320), false);
    EXPECT_TRUE(region.IsAcceptable);
    EXPECT_EQ(sharpResult.Quality, region.Quality);
    CQualityAssessmentParams withNetwork = WholePage(sharp.Ptr());
    withNetwork.UseNetworkQuality = true;
    CQualityAssessmentResult networkResult;
    EXPECT_ANY_THROW(Assessment()->Assess(sharp.Ptr(), withNetwork, networkResult));
}
