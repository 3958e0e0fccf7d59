// The quality assessment front end: regions outside the page, missing
// images, the choice of glare detector, and a whole assessment of a rendered
// text page and of its blurred copy with estimators trained here over a
// sharpness feature of the real measurement.
#include "GlareTestNetworks.h"
#include "support/ErrorChecks.h"
#include "support/ModelFolder.h"
#include "support/TestImages.h"
#include "TextPageRenderer.h"
#include "assessment/ImageQualityAssessment.h"
#include "assessment/QualityAssessmentContextCollector.h"
#include "assessment/QualityFeaturesEstimator.h"
#include "vexml/GradientBoost.h"
#include "vexml/Linear.h"
#include "vexml/Problem.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <fstream>
#include <string>
#include <vector>

using namespace Image;

namespace {

BObj::CPtr<IImageQualityAssesment> Assessment()
{
    return BObj::CreateObject<IImageQualityAssesment>(u"Image.Analysis.QualityAssessment");
}

// The one feature that both trained estimators look at, so training and assessment depend on
// nothing else of the page.
constexpr TQualityFeature SharpnessFeature = BQF_SharpnessVariance;

// A rendered text page as a gray image of darkness, blurred by a Gaussian of
// the sigma when it is above 0.
BObj::CPtr<IImage> TextPage(int pixelSize, double sigma)
{
    const RegionTests::CTextPage page = RegionTests::RenderTextPage(480, 320, pixelSize, RegionTests::FindPageFont());
    // The matrix uses the page's own bytes without copying them, and the const_cast is there
    // because its constructor takes a plain pointer. The blur writes into the clone, so the
    // rendered page stays as it was.
    cv::Mat brightness(page.Height, page.Width, CV_8UC1, const_cast<std::uint8_t*>(page.Pixels.data()));
    cv::Mat shown = brightness.clone();
    if(sigma > 0) {
        // With an empty kernel size OpenCV works the size out from sigma.
        cv::GaussianBlur(brightness, shown, cv::Size(0, 0), sigma);
    }
    // Turns brightness into darkness: white paper of 255 becomes 0.
    return TestSupport::MakeGrayImage(page.Width, page.Height,
                                      [&](int x, int y) { return 255 - shown.at<std::uint8_t>(y, x); });
}

// The sharpness feature of the page, as the assessment measures it.
float PageSharpness(IImage* page, const CQualityCollectorSettings& settings)
{
    CQualityAssessmentContextCollector collector(settings);
    // The collector must have gone through the page before the calculator reads the feature from
    // it.
    EXPECT_TRUE(collector.Collect(page));
    CQualityFeatures features{};
    CQualityAssessmentFeaturesCalculator(collector).CalculatePageFeatures(features);
    return features[SharpnessFeature];
}

// An estimator over the sharpness feature alone. The model may be null when just the collector
// settings are wanted, as at the start of SaveTrainedEstimators.
BObj::CPtr<CQualityFeaturesEstimator> Estimator(BObj::IObject* model)
{
    BObj::CPtr<CQualityFeaturesEstimator> estimator(new CQualityFeaturesEstimator);
    estimator->FeatureIndexes.Add(SharpnessFeature);
    estimator->VerdictThresholds.Add(0.8f);
    estimator->VerdictThresholds.Add(0.5f);
    estimator->VerdictThresholds.Add(0.2f);
    // The page test expects this number back as the BlockSize of its result.
    estimator->CollectorBlockSize = 16;
    estimator->CollectorEdgeLevelPercent = 50;
    estimator->CollectorMaxInkPercent = 50;
    estimator->Model = model;
    return estimator;
}

void SaveEstimator(const TestSupport::CModelFolder& models, const std::string& name, BObj::IObject* estimator)
{
    // The archive is closed and gone before the buffer is read, so the file on disk gets the
    // complete object.
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(estimator);
        archive.Close();
    }
    // An ofstream creates no folders, so Image.Patterns must already stand under the model root.
    std::ofstream(models.Root() + "/Image.Patterns/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.GetBuffer()), file.GetLength());
    // Comes after the write, so that a manager made later finds the new file.
    ReleaseAnalysisPatternsManager();
}

// The page estimator learns badness 0 for sharp training pages and 1 for
// blurred ones (text of other sizes than the assessed page's); the block
// estimator is a plain logistic classifier over the same feature.
void SaveTrainedEstimators(const TestSupport::CModelFolder& models)
{
    // The training pages are measured with the settings that the saved estimators carry, so that
    // the feature has the same scale in training and in assessment.
    const CQualityCollectorSettings settings = Estimator(nullptr)->GetCollectorSettings();
    // Both problems have one feature; the second also has two classes, 0 for sharp and 1 for
    // blurred.
    VexML::CMemoryRegressionProblem pages(1);
    VexML::CMemoryProblem blocks(1, 2);
    // Four text sizes, each sharp and blurred, give eight points of equal weight. The size
    // assessed later, 22, lies between the trained 20 and 26.
    for(const int pixelSize : {16, 20, 26, 30}) {
        for(const double sigma : {0.0, 2.5}) {
            VexML::CFloatVector point(1);
            point.SetAt(0, PageSharpness(TextPage(pixelSize, sigma).Ptr(), settings));
            pages.Add(point, 1.0, sigma > 0 ? 1.0 : 0.0);
            blocks.Add(point.GetDesc(), 1.0, sigma > 0 ? 1 : 0);
        }
    }
    VexML::CGradientBoost::CParams boost;
    boost.IterationsCount = 60;
    // Each of the 60 rounds adds its tree's answer scaled by 0.3, so the prediction nears the
    // targets in small steps.
    boost.LearningRate = 0.3f;
    boost.MaxTreeDepth = 2;
    const BObj::CPtr<VexML::IRegressionModel> regression = VexML::CGradientBoost(boost).TrainRegression(pages);
    VexML::CLinear::CParams linear;
    linear.Function = VexML::CLinear::EF_LogReg;
    const BObj::CPtr<VexML::IModel> classifier = VexML::CLinear(linear).Train(blocks);
    SaveEstimator(models, "DIQClassifier.imodel", Estimator(regression.Ptr()).Ptr());
    SaveEstimator(models, "DIQBlockClassifier.imodel", Estimator(classifier.Ptr()).Ptr());
}

// The corners go round from the top left: corner 0 keeps its default, and a 480 x 320 page sets
// the others to (480, 0), (480, 320) and (0, 320).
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
    // No model is read: nothing of the page is measured.
    const TestSupport::CModelFolder models("quality-front-models");
    const BObj::CPtr<IImage> page = TestSupport::MakeGrayImage(100, 80, [](int, int) { return 0; });
    // The first three touch the page's edge or corner without sharing a pixel, since right and
    // bottom are one past the last pixel. The fourth lies wholly to the left, and the fifth is
    // inside the page but has no width.
    const BObj::CRect outside[] = {
        {100, 0, 200, 80}, {0, 80, 100, 160}, {-50, -50, 0, 0}, {-10, 10, -1, 70}, {20, 20, 20, 60},
    };
    for(const BObj::CRect& rect : outside) {
        // The answer must be the same whether or not glare is asked for.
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
        // The name shows that the front end itself refuses the null image, before a detector or
        // collector gets it.
        EXPECT_EQ("ImageQualityAssessment", TestSupport::InternalErrorSource(call));
    }
}

TEST(ImageQualityAssessmentTest, GlareMapComesFromTheChosenDetector)
{
    const GlareTest::CGlareModels models;
    // Just the image network is saved at first, so the two calls below can tell which detector the
    // flag chooses.
    models.SaveImageNetwork(0, GlareTest::Metaparams(0.5f).Ptr());
    const BObj::CPtr<IImage> page = GlareTest::HalvesPage(50, 200);
    CGlareMap fromImage;
    Assessment()->DetectGlare(page.Ptr(), fromImage, true);
    CGlareMap expected;
    // The detector run directly gives the expected map, so the front end must pass its result on
    // unchanged.
    CCanGlareDetector().Detect(page.Ptr(), expected);
    EXPECT_EQ(GlareTest::Plain(expected), GlareTest::Plain(fromImage));
    // The features network is not there yet.
    CGlareMap fromFeatures;
    // With the flag false the call must fail here; it may not fall back to the image network,
    // which is there.
    EXPECT_ANY_THROW(Assessment()->DetectGlare(page.Ptr(), fromFeatures, false));
    models.SaveFeaturesNetwork(0, GlareTest::Metaparams(0.5f).Ptr());
    Assessment()->DetectGlare(page.Ptr(), fromFeatures, false);
    ASSERT_EQ(4, fromFeatures.Size());
    EXPECT_NEAR(1.0f, fromFeatures[3][0], 1e-4);
}

TEST(ImageQualityAssessmentTest, SharpPageIsJudgedBetterThanItsBlurredCopy)
{
    // The training pages are rendered with this font too, so the test is skipped before any
    // training.
    if(RegionTests::FindPageFont().empty()) {
        GTEST_SKIP() << "no DejaVu font installed";
    }
    const TestSupport::CModelFolder models("quality-front-models");
    // The estimators have to be in the folder before the first assessment, which reads them.
    SaveTrainedEstimators(models);
    const BObj::CPtr<IImage> sharp = TextPage(22, 0);
    const BObj::CPtr<IImage> blurred = TextPage(22, 2.5);
    CQualityAssessmentResult sharpResult;
    CQualityAssessmentResult blurredResult;
    Assessment()->Assess(sharp.Ptr(), WholePage(sharp.Ptr()), sharpResult);
    Assessment()->Assess(blurred.Ptr(), WholePage(blurred.Ptr()), blurredResult);
    // Verdicts run the other way from quality: a smaller verdict value is the better one, so the
    // sharp page must have the lower verdict and the higher quality.
    EXPECT_LT(sharpResult.Verdict, blurredResult.Verdict);
    EXPECT_GT(sharpResult.Quality, blurredResult.Quality);
    EXPECT_LT(sharpResult.Verdict, SCV_ManyErrors);
    EXPECT_EQ(16, sharpResult.BlockSize);
    EXPECT_FALSE(sharpResult.Blocks.IsEmpty());

    // The region's answer is the block assessment's, without the network
    // quality (whose model is not there).
    const CQualityRegionResult region =
        Assessment()->AssessRegion(sharp.Ptr(), BObj::CRect(0, 0, 480, 320), false);
    // The rectangle covers the whole 480 x 320 page, so the region's quality must equal the page's
    // exactly, not just nearly.
    EXPECT_TRUE(region.IsAcceptable);
    EXPECT_EQ(sharpResult.Quality, region.Quality);
    CQualityAssessmentParams withNetwork = WholePage(sharp.Ptr());
    // Once the network quality is asked for, its absent model is an error and not passed over in
    // silence.
    withNetwork.UseNetworkQuality = true;
    CQualityAssessmentResult networkResult;
    EXPECT_ANY_THROW(Assessment()->Assess(sharp.Ptr(), withNetwork, networkResult));
}
