// The several-cards crop end to end, over the test models of
// QuintavalCropModels.h: touching cards cut apart, the lists of the
// thresholds, and the failures.
#include "QuintavalCropModels.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace Image;
using QuintavalTest::CCardPair;
using QuintavalTest::SaveSegmentationNetwork;
using TestSupport::InternalErrorSource;

namespace {

class QuintavalIDCropTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        models = new TestSupport::CModelFolder("quintaval-id-crop");
        QuintavalTest::SaveModels(*models);
    }
    static void TearDownTestSuite()
    {
        delete models;
        models = nullptr;
    }

    static BObj::CPtr<IQuintavalIDCrop> Crop()
    {
        return BObj::CreateObject<IQuintavalIDCrop>(u"Image.Analysis.QuintavalIDCrop");
    }

    static TestSupport::CModelFolder* models;
};

TestSupport::CModelFolder* QuintavalIDCropTest::models = nullptr;

// A pair unlike the training ones.
const CCardPair TouchingCards{BObj::CRect(30, 40, 230, 190), BObj::CRect(230, 60, 390, 180)};

// The quadrangle's corners each lie within the tolerance of a corner of the rectangle.
bool IsNear(const CQuintavalQuadrangle& quadrangle, const BObj::CRect& rect, int tolerance)
{
    const BObj::CPoint corners[4] = {{rect.left, rect.top}, {rect.right, rect.top}, {rect.right, rect.bottom},
        {rect.left, rect.bottom}};
    for(const BObj::CPoint& corner : quadrangle.Corners) {
        bool near = false;
        for(const BObj::CPoint& c : corners) {
            near = near || (std::abs(corner.x - c.x) <= tolerance && std::abs(corner.y - c.y) <= tolerance);
        }
        if(!near) {
            return false;
        }
    }
    return true;
}

bool SameQuadrangles(const BObj::CArray<CQuintavalQuadrangle>& a, const BObj::CArray<CQuintavalQuadrangle>& b)
{
    if(a.Size() != b.Size()) {
        return false;
    }
    for(int i = 0; i < a.Size(); ++i) {
        for(int k = 0; k < 4; ++k) {
            if(a[i].Corners[k] != b[i].Corners[k]) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

TEST_F(QuintavalIDCropTest, TouchingCardsAreCutApart)
{
    const BObj::CPtr<IImage> image = TouchingCards.Render();
    BObj::CArray<BObj::CArray<CQuintavalQuadrangle>> lists;
    Crop()->CropVariants(image.Ptr(), lists);
    ASSERT_EQ(3, lists.Size());
    const BObj::CArray<CQuintavalQuadrangle>& atHalf = lists[0];
    ASSERT_EQ(2, atHalf.Size());
    const bool inOrder = IsNear(atHalf[0], TouchingCards.A, 6) && IsNear(atHalf[1], TouchingCards.B, 6);
    const bool swapped = IsNear(atHalf[1], TouchingCards.A, 6) && IsNear(atHalf[0], TouchingCards.B, 6);
    EXPECT_TRUE(inOrder || swapped);

    // Crop is the first variant, appended after what the caller holds.
    BObj::CArray<CQuintavalQuadrangle> quadrangles;
    quadrangles.Add(CQuintavalQuadrangle{});
    Crop()->Crop(image.Ptr(), quadrangles);
    ASSERT_EQ(3, quadrangles.Size());
    BObj::CArray<CQuintavalQuadrangle> appended;
    appended.Add(quadrangles[1]);
    appended.Add(quadrangles[2]);
    EXPECT_TRUE(SameQuadrangles(atHalf, appended));

    // Lists the caller already holds are resized to three and appended to.
    BObj::CArray<BObj::CArray<CQuintavalQuadrangle>> held;
    held.SetSize(5);
    held[1].Add(CQuintavalQuadrangle{});
    Crop()->CropVariants(image.Ptr(), held);
    ASSERT_EQ(3, held.Size());
    EXPECT_TRUE(SameQuadrangles(lists[0], held[0]));
    ASSERT_EQ(lists[1].Size() + 1, held[1].Size());
    EXPECT_TRUE(SameQuadrangles(lists[2], held[2]));
}

TEST_F(QuintavalIDCropTest, RefusesBadImagesAndMissingModels)
{
    const BObj::CPtr<IQuintavalIDCrop> crop = Crop();
    BObj::CArray<CQuintavalQuadrangle> quadrangles;
    EXPECT_NE("", InternalErrorSource([&] { crop->Crop(nullptr, quadrangles); }));
    // Unequal resolutions.
    BObj::CPtr<IImage> stretched;
    BObj::CreateObject<IImageServices>(u"Image.ImageServices")->CreateColorImage(stretched, 420, 240, 300, 200);
    EXPECT_NE("", InternalErrorSource([&] { crop->Crop(stretched.Ptr(), quadrangles); }));
    // A white image has no large blob, hence no candidate line.
    const BObj::CPtr<IImage> white = CCardPair{BObj::CRect(0, 0, 0, 0), BObj::CRect(0, 0, 0, 0)}.Render();
    EXPECT_NE("", InternalErrorSource([&] { crop->Crop(white.Ptr(), quadrangles); }));
    EXPECT_TRUE(quadrangles.IsEmpty());
    // Without its models the crop is made, but cannot run.
    TestSupport::CModelFolder empty("quintaval-id-crop-empty");
    const BObj::CPtr<IImage> cards = CCardPair{BObj::CRect(30, 40, 230, 190), BObj::CRect(230, 60, 390, 180)}.Render();
    EXPECT_THROW(Crop()->Crop(cards.Ptr(), quadrangles), BObj::CFileException);
    SaveSegmentationNetwork(empty);
    EXPECT_THROW(Crop()->Crop(cards.Ptr(), quadrangles), BObj::CFileException);
}

namespace {

// A classifier that cuts nothing: class 1 only for features far beyond
// those of any line.
BObj::CPtr<VexML::IModel> NeverCut()
{
    VexML::CMemoryProblem problem(QuintavalLineFeaturesCount, 2);
    for(int i = 0; i < 20; ++i) {
        problem.Add(VexML::CFloatVector(QuintavalLineFeaturesCount, 0.05f * (i % 10)), 1.0, 0);
        problem.Add(VexML::CFloatVector(QuintavalLineFeaturesCount, 50.0f + i), 1.0, 1);
    }
    VexML::CGradientBoost::CParams params;
    params.IterationsCount = 20;
    params.MaxTreeDepth = 2;
    VexML::CGradientBoost learner(params);
    return learner.Train(problem);
}

} // namespace

TEST(QuintavalIDCropPiecesTest, PiecesAreFilteredByAreaMeanProbabilityAndSides)
{
    // A working size of 420 x 240: pieces of at least 2016 pixels. A large
    // block below keeps the image from being without candidate lines.
    const BObj::CRect anchor(10, 150, 110, 230);
    struct CCase {
        const char* Name;
        BObj::CRect Piece;
        int Darkness;
        bool Kept;
    };
    const CCase cases[] = {
        {"dark", {10, 10, 110, 60}, 255, true},
        {"mean probability 165", {10, 10, 110, 60}, 165, true},
        {"mean probability 164", {10, 10, 110, 60}, 164, false},
        {"400 x 100", {10, 10, 410, 110}, 255, true},
        {"401 x 100", {10, 10, 411, 110}, 255, false},
        {"area at the minimum", {200, 10, 248, 52}, 255, true},
        {"area below the minimum", {200, 10, 247, 52}, 255, false},
    };
    const BObj::CPtr<VexML::IModel> classifier = NeverCut();
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto probability = TestSupport::MakeGrayImage(420, 240, [&](int x, int y) {
            const BObj::CPoint p(x, y);
            return c.Piece.PtInRect(p) ? c.Darkness : (anchor.PtInRect(p) ? 255 : 0);
        }, 300);
        CQuintavalIDCropContext context(probability.Ptr(), probability.Ptr(), classifier.Ptr());
        context.ClassifyCandidateLines();
        for(const double p : context.LineProbabilities()) {
            ASSERT_LT(p, 0.5);
        }
        BObj::CArray<CQuintavalQuadrangle> quadrangles;
        context.FindQuadrangles(0.5, quadrangles);
        bool pieceFound = false;
        for(const CQuintavalQuadrangle& q : quadrangles) {
            pieceFound = pieceFound || q.Corners[0].y < anchor.top;
        }
        EXPECT_EQ(c.Kept, pieceFound);
        EXPECT_EQ(c.Kept ? 2 : 1, quadrangles.Size());
    }
}

TEST_F(QuintavalIDCropTest, ALineAtTheThresholdIsNotCut)
{
    const BObj::CPtr<IImage> image = TouchingCards.Render();
    const CQuintavalIDCrop crop;
    const auto classifier = GetAnalysisPatternsManager()->GetQuintavalIDCropLinesClassifier<VexML::IModel>();
    CQuintavalIDCropContext context(QuintavalTest::Gray(*image).Ptr(),
        QuintavalTest::Gray(*crop.FindProbabilityImage(image.Ptr())).Ptr(), classifier.Ptr());
    context.ClassifyCandidateLines();
    double highest = 0.0;
    for(const double p : context.LineProbabilities()) {
        highest = std::max(highest, p);
    }
    ASSERT_GT(highest, 0.5);
    BObj::CArray<CQuintavalQuadrangle> uncut;
    BObj::CArray<CQuintavalQuadrangle> atHighest;
    BObj::CArray<CQuintavalQuadrangle> belowHighest;
    context.FindQuadrangles(1.0, uncut);
    context.FindQuadrangles(highest, atHighest);
    context.FindQuadrangles(std::nextafter(highest, 0.0), belowHighest);
    EXPECT_TRUE(SameQuadrangles(uncut, atHighest));
    EXPECT_FALSE(SameQuadrangles(uncut, belowHighest));
}
