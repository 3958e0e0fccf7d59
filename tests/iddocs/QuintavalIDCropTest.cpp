// The several-cards crop end to end, over the test models of
// QuintavalCropModels.h: touching cards cut apart, the lists of the
// thresholds, and the failures.
#include "QuintavalCropModels.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <vector>

using namespace Image;
using QuintavalTest::CCardPair;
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
    // Without the network the crop cannot be made.
    TestSupport::CModelFolder empty("quintaval-id-crop-empty");
    EXPECT_THROW(Crop(), BObj::CFileException);
}
