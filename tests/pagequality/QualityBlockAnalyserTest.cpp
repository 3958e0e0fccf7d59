// The quality block analyser over estimators trained here and read from
// model files: the region cut, block results in whole-image coordinates,
// scores and their flags, the borrowed glare and network engines.
#include "QualityTestModels.h"
#include "support/ErrorChecks.h"
#include "support/ModelFolder.h"
#include "support/TestImages.h"
#include "pagequality/QualityBlockAnalyser.h"
#include "brioobj/Archive.h"
#include "brioobj/File.h"
#include <gtest/gtest.h>
#include <functional>

using namespace Image;

namespace {

// Gray values count darkness here, so paper is the low number and ink the high one.
constexpr int Paper = 0;
constexpr int Ink = 200;
// The assessed region: 42 x 26 pixels at (10, 5), a grid of 5 x 3 blocks of 8
// inside its one-pixel margins; ink all around it.
const BObj::CRect Region(10, 5, 52, 31);

// The three kinds lead to the three block outcomes tested below: no dynamic range, a high score
// and a low score.
enum TBlockKind { Blank, Bars, Square };

// Thin bars (every ink pixel on the boundary) or a 5 x 5 square (16 of 25).
int BlockPixel(TBlockKind kind, int x, int y)
{
    switch(kind) {
    case Bars:
        // Each bar is two pixels wide, so every ink pixel touches paper. Columns 0 and 7 stay
        // paper, which keeps bars of neighbouring blocks apart. Ink fills 32 of 64 pixels, 50
        // percent, under the 60 percent maximum that MakeEstimator sets.
        return x == 1 || x == 2 || x == 5 || x == 6 ? Ink : Paper;
    case Square:
        // The inner 3 x 3 pixels touch no paper, which leaves 25 - 9 = 16 on the boundary.
        return x >= 1 && x <= 5 && y >= 1 && y <= 5 ? Ink : Paper;
    default:
        return Paper;
    }
}

BObj::CPtr<IImage> Page(const std::function<TBlockKind(int column, int row)>& kind)
{
    return TestSupport::MakeGrayImage(64, 40, [&](int x, int y) {
        // With ink everywhere outside, a cut that is off by even a little brings foreign ink into
        // the margin or the blocks.
        if(!Region.PtInRect(BObj::CPoint(x, y))) {
            return Ink;
        }
        // Removes the region's origin and its margin: page pixel (11, 6) becomes (0, 0), the first
        // pixel of the first block.
        const int rx = x - Region.left - 1;
        const int ry = y - Region.top - 1;
        // The margin must be caught before the divisions: -1 / 8 is 0 in C++, so the left margin
        // would pass for column 0, and x = 51 would ask for a column 5 that the grid does not
        // have.
        if(rx < 0 || ry < 0 || rx >= 40 || ry >= 24) {
            return Paper;
        }
        // Page pixel (20, 15) gives rx = ry = 9, hence block column 1, row 1 and pixel (1, 1)
        // inside it.
        return BlockPixel(kind(rx / 8, ry / 8), rx % 8, ry % 8);
    });
}

// The corners come in mixed order, top right first. The positions expected below hold only if the
// analyser works out the rectangle from all the corners instead of taking corner 0 for the top
// left.
CQualityAssessmentParams RegionParams()
{
    CQualityAssessmentParams params;
    params.Quadrangle[0] = BObj::CPoint(Region.right, Region.top);
    params.Quadrangle[1] = BObj::CPoint(Region.left, Region.bottom);
    params.Quadrangle[2] = BObj::CPoint(Region.right, Region.bottom);
    params.Quadrangle[3] = BObj::CPoint(Region.left, Region.top);
    return params;
}

// The page estimator answers 1 - (text block share), so the quality is
// about that share; the block estimator favours blocks whose ink is all
// boundary.
class QualityBlockAnalyserTest : public testing::Test {
protected:
    TestSupport::CModelFolder folder{"quality-models"};

    void SetUp() override
    {
        // The model predicts badness and the analyser reports its complement: with 10 of 15 blocks
        // text, the model answers about 0.33 and the quality is about 0.67.
        save("DIQClassifier.imodel",
             AssessmentTest::MakeEstimator(BQF_TextBlocksRatio, AssessmentTest::TrainOneMinusRegression().Ptr()));
        // The bound must separate the two drawn kinds: bars have a boundary share of 1, squares 16
        // / 25 = 0.64. The default bound of 0.5 would put both on the same side.
        save("DIQBlockClassifier.imodel",
             AssessmentTest::MakeEstimator(BQF_Perimeter, AssessmentTest::TrainAboveBoundClassifier(0.82f).Ptr()));
    }

    CQualityAssessmentResult Analysed(const BObj::CPtr<IImage>& image, const CQualityAssessmentParams& params,
                                      CQualityAnalyserEngines engines = {})
    {
        CQualityAssessmentResult result;
        // Neither -1 is a result any test expects, so a field that Analyse leaves unwritten shows
        // up.
        result.Verdict = -1;
        result.Quality = -1;
        CQualityBlockAnalyser(std::move(engines)).Analyse(image.Ptr(), params, result);
        return result;
    }

private:
    void save(const std::string& name, const BObj::CPtr<CQualityFeaturesEstimator>& estimator)
    {
        {
            // The archive is declared after the file and so destroyed before it. The inner scope
            // ends both before the manager is released, so a later analysis meets a complete model
            // file.
            BObj::CFile file(folder.PathOf(name), BObj::CFile::ModeWrite | BObj::CFile::ModeCreate);
            BObj::CArchive archive(file, BObj::CArchive::Storing);
            archive.WriteObject(estimator.Ptr());
        }
        ReleaseAnalysisPatternsManager();
    }
};

} // namespace

TEST_F(QualityBlockAnalyserTest, BlocksAreScoredAndPlacedInTheWholeImage)
{
    // Row 0 thin bars, row 1 squares, row 2 blank.
    const CQualityAssessmentResult result =
        Analysed(Page([](int, int row) { return row == 0 ? Bars : (row == 1 ? Square : Blank); }), RegionParams());
    EXPECT_EQ(8, result.BlockSize);
    ASSERT_EQ(15, result.Blocks.Size());
    for(int i = 0; i < 15; i++) {
        const CQualityBlockResult& block = result.Blocks[i];
        // Blocks are listed row by row: index 7 is column 2, row 1.
        const int column = i % 5;
        const int row = i / 5;
        // Positions count from the image's corner, not the region's: block 7 lies at (27, 14),
        // although it is at (17, 9) within the cut.
        EXPECT_EQ(BObj::CPoint(Region.left + 1 + 8 * column, Region.top + 1 + 8 * row), block.Position) << i;
        if(row == 0) {
            EXPECT_EQ(QBF_Measured | QBF_Text, block.Flags) << i;
            EXPECT_GE(block.Score, 90) << i;
        } else if(row == 1) {
            EXPECT_EQ(QBF_Measured | QBF_Text | QBF_LowScore, block.Flags) << i;
            EXPECT_LT(block.Score, 10) << i;
        } else {
            // A block without contrast is not measured at all, so neither the measured nor the
            // text flag may appear and the score stays 0.
            EXPECT_EQ(QBF_LowDynamicRange, block.Flags) << i;
            EXPECT_EQ(0, block.Score) << i;
        }
    }
    // Two thirds of the blocks are text.
    EXPECT_NEAR(10.0f / 15, result.Quality, 0.05f);
    // 0.67 lies between the thresholds 0.8 and 0.5, and the tolerance above cannot carry it out of
    // that band.
    EXPECT_EQ(SCV_GoodWithPossibleErrors, result.Verdict);
}

TEST_F(QualityBlockAnalyserTest, PageQualityGivesTheVerdict)
{
    const struct {
        TBlockKind Kind;
        float Quality;
        int Verdict;
    } cases[] = {
        {Bars, 1.0f, SCV_Good},
        {Blank, 0.0f, SCV_TotalyBad},
    };
    for(const auto& test : cases) {
        const CQualityAssessmentResult result = Analysed(Page([&](int, int) { return test.Kind; }), RegionParams());
        EXPECT_NEAR(test.Quality, result.Quality, 0.05f);
        // Boosted trees may answer slightly outside 0 to 1, and GetVerdict raises an error for
        // such a quality, so the value has to be limited before it is judged.
        EXPECT_GE(result.Quality, 0.0f);
        EXPECT_LE(result.Quality, 1.0f);
        EXPECT_EQ(test.Verdict, result.Verdict);
    }
}

TEST_F(QualityBlockAnalyserTest, RegionsWithoutABlockLeaveTheEmptyResult)
{
    const BObj::CPtr<IImage> page = Page([](int, int) { return Bars; });
    // The last rectangle is 9 pixels wide; its two margins leave 7, one short of a block of 8,
    // however tall it is.
    const struct {
        const char* Name;
        BObj::CRect Rect;
    } cases[] = {
        {"outside", BObj::CRect(100, 100, 200, 150)},
        {"left of the image", BObj::CRect(-50, 0, -1, 40)},
        {"too small", BObj::CRect(10, 5, 19, 40)},
    };
    for(const auto& test : cases) {
        CQualityAssessmentParams params;
        params.Quadrangle[0] = test.Rect.TopLeft();
        params.Quadrangle[1] = BObj::CPoint(test.Rect.right, test.Rect.top);
        params.Quadrangle[2] = test.Rect.BottomRight();
        params.Quadrangle[3] = BObj::CPoint(test.Rect.left, test.Rect.bottom);
        const CQualityAssessmentResult result = Analysed(page, params);
        // The -1 values set by Analysed must be gone: an empty region overwrites the result
        // instead of leaving it as it was.
        EXPECT_EQ(SCV_TotalyBad, result.Verdict) << test.Name;
        EXPECT_EQ(0.0f, result.Quality) << test.Name;
        EXPECT_EQ(0, result.Blocks.Size()) << test.Name;
        EXPECT_EQ(0, result.BlockSize) << test.Name;
    }
    // A null image is a broken precondition and raises an internal error, unlike an empty region,
    // which is a normal outcome.
    EXPECT_EQ("QualityAssessment.BlockAnalyser", TestSupport::InternalErrorSource([&] {
                  CQualityAssessmentResult result;
                  CQualityBlockAnalyser().Analyse(nullptr, RegionParams(), result);
              }));
}

// The page estimator is read before the region is looked at: a region with
// nothing to measure needs its model file as any other does, but not the
// block estimator's.
TEST(QualityBlockAnalyserOrderTest, PageEstimatorIsReadBeforeTheRegionIsLookedAt)
{
    // No fixture here, because its SetUp would store both model files and the first call must find
    // none.
    const TestSupport::CModelFolder folder("quality-order-models");
    const BObj::CPtr<IImage> page = Page([](int, int) { return Bars; });
    CQualityAssessmentParams outside;
    outside.Quadrangle[0] = BObj::CPoint(100, 100);
    outside.Quadrangle[1] = BObj::CPoint(200, 100);
    outside.Quadrangle[2] = BObj::CPoint(200, 150);
    outside.Quadrangle[3] = BObj::CPoint(100, 150);
    CQualityAssessmentResult result;
    // One analyser serves both calls, so it must recover from the failed first one, and its
    // collector can be inspected at the end.
    CQualityBlockAnalyser analyser;
    EXPECT_ANY_THROW(analyser.Analyse(page.Ptr(), outside, result));

    {
        // Only the page estimator is stored. The second call succeeding shows that the block
        // estimator is not read for an empty region.
        BObj::CFile file(folder.PathOf("DIQClassifier.imodel"), BObj::CFile::ModeWrite | BObj::CFile::ModeCreate);
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(
            AssessmentTest::MakeEstimator(BQF_TextBlocksRatio, AssessmentTest::TrainOneMinusRegression().Ptr())
                .Ptr());
    }
    ReleaseAnalysisPatternsManager();
    result.Verdict = -1;
    result.Quality = -1;
    result.BlockSize = -1;
    analyser.Analyse(page.Ptr(), outside, result);
    EXPECT_EQ(SCV_TotalyBad, result.Verdict);
    EXPECT_EQ(0.0f, result.Quality);
    EXPECT_EQ(0, result.Blocks.Size());
    EXPECT_EQ(0, result.BlockSize);
    // Nothing was collected with the estimator's settings.
    ASSERT_NE(nullptr, analyser.GetCollector());
    EXPECT_EQ(0, analyser.GetCollector()->GetBlocksCount());
    // The block size comes from the stored estimator, so the collector was set up although the
    // region gave it nothing to collect.
    EXPECT_EQ(8, analyser.GetCollector()->GetSettings().BlockSize);
}

TEST_F(QualityBlockAnalyserTest, GlareAndNetworkQualityComeFromTheirEngines)
{
    CQualityAssessmentParams params = RegionParams();
    params.DetectGlare = true;
    params.UseNetworkQuality = true;
    CQualityAnalyserEngines engines;
    int networkCalls = 0;
    // The engine receives the cut region, 42 pixels wide, not the page of 64. Its answer is the
    // quality itself, with no complement taken; the page model would give about 1 for these bars,
    // so 0.3 can only come from here.
    engines.NetworkQuality = [&](IImage* image) {
        networkCalls++;
        EXPECT_EQ(Region.Width(), image->GetInfo()->GetWidth());
        return 0.3f;
    };
    // The mask has one entry per collected block, in the same row by row order as the result's
    // blocks.
    engines.GlareMask = [](const CQualityAssessmentContextCollector& collector) {
        std::vector<bool> mask(static_cast<std::size_t>(collector.GetBlocksCount()), false);
        mask[1] = true; // column 1, row 0
        mask[7] = true; // column 2, row 1
        return mask;
    };
    const CQualityAssessmentResult result = Analysed(Page([](int, int) { return Bars; }), params, engines);
    EXPECT_EQ(1, networkCalls);
    EXPECT_FLOAT_EQ(0.3f, result.Quality);
    // 0.3 exceeds only the last threshold, 0.2.
    EXPECT_EQ(SCV_ManyErrors, result.Verdict);
    ASSERT_EQ(15, result.Blocks.Size());
    for(int i = 0; i < 15; i++) {
        // Glare is added to the other flags; a glaring block stays measured and text.
        const bool glare = i == 1 || i == 7;
        EXPECT_EQ(QBF_Measured | QBF_Text | (glare ? QBF_Glare : 0), result.Blocks[i].Flags) << i;
    }

    // Asked for without the engine: a broken precondition.
    EXPECT_EQ("QualityAssessment.BlockAnalyser",
              TestSupport::InternalErrorSource([&] { Analysed(Page([](int, int) { return Bars; }), params); }));
}

TEST(QualityBlockScoreTest, ScoresTruncateTheProbabilityInPercent)
{
    // 0.099 is 9.9 percent and gives 9 where rounding would give 10; likewise 0.999 stays at 99.
    const std::pair<float, int> cases[] = {{0.099f, 9}, {0.1f, 10}, {0.0f, 0}, {0.5f, 50}, {0.999f, 99}, {1.0f, 100}};
    for(const auto& [probability, score] : cases) {
        EXPECT_EQ(score, QualityBlockScore(probability)) << probability;
    }
}
