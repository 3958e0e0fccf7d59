/*
 * Builds small sets of text boxes with known corners, hands them with a blank page to
 * CTextObjectsManager, and compares the resulting quadrangles with coordinates worked out by hand.
 * The expectations follow a box through the manager: too square or too thin shapes drop out, very
 * long ones are cut by the median elongation, the vertical flag picks the list, margins widen the
 * box across its line, and importance sets the order. CutLongQuadrangle, LengthenSegment,
 * GetRectAspectRatio and CopyTextObjects are also called directly, so a wrong number can be traced
 * to one step. The tests share no state beyond the helper functions.
 */
#include "FixedTextObject.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "pageclass/TextObjectsManager.h"
#include <gtest/gtest.h>
#include <vector>

using namespace Image;
using AssessmentTest::Collection;
using AssessmentTest::TextObject;

namespace {

using Corners = std::vector<BObj::CPoint>;

Zentrope::Geometry::CPolygon polygonOf(const Corners& corners)
{
    return Zentrope::Geometry::CPolygon(corners.data(), static_cast<int>(corners.size()));
}

// Corners run from the top left through top right and bottom right to bottom left, so side 0 is
// the top, 1 the right, 2 the bottom and 3 the left. The margin expectations rely on this
// numbering. Right and bottom are corner coordinates, not the last pixel inside: a box at 10 that
// is 100 wide has corners at x = 10 and x = 110.
BObj::CPtr<IDetectedObject> box(int left, int top, int width, int height, std::optional<bool> vertical = std::nullopt)
{
    const int right = left + width;
    const int bottom = top + height;
    return TextObject(polygonOf({{left, top}, {right, top}, {right, bottom}, {left, bottom}}), vertical);
}

// Keeps the polygon's own corner order, so comparisons also check which corner comes first, not
// just the outline.
Corners cornersOf(const Zentrope::Geometry::CPolygon& polygon)
{
    Corners corners;
    for(int i = 0; i < polygon.GetCount(); ++i) {
        corners.push_back(polygon.GetPoint(i));
    }
    return corners;
}

BObj::CPtr<IImage> page()
{
    return TestSupport::MakeGrayImage(800, 600, [](int, int) { return 255; });
}

// The distance between the quadrangle's least and greatest x.
int spanX(const CQuadrangle& quadrangle)
{
    // The bounding rectangle ends one past the greatest x, hence the 1 taken off: corners at 10
    // and 110 give the rectangle 10 to 111 and the span 100.
    return quadrangle.GetBoundingRect().right - 1 - quadrangle.GetBoundingRect().left;
}

} // namespace

TEST(TextObjectsManagerTest, FilterKeepsElongatedConvexQuadranglesOnly)
{
    struct CCase {
        const char* What;
        BObj::CPtr<IDetectedObject> Object;
        bool Kept;
    };
    // Both limits are strict: an elongation of exactly 2 and a smaller side of exactly 4 are
    // rejected. The two shuffled cases use the corner points of the plain 100 x 30 box, so
    // acceptance must not depend on the order in which corners arrive.
    const CCase cases[] = {
        {"100 x 30: elongation 3.33, smaller side 30", box(10, 10, 100, 30), true},
        {"100 x 60: elongation 1.67", box(10, 10, 100, 60), false},
        {"100 x 4: smaller side 4", box(10, 10, 100, 4), false},
        {"60 x 5: smaller side above 4", box(10, 10, 60, 5), true},
        {"50 x 25: elongation exactly 2", box(10, 10, 50, 25), false},
        {"corners given in another order", TextObject(polygonOf({{110, 40}, {10, 10}, {110, 10}, {10, 40}}), true),
         true},
        {"a self-crossing order", TextObject(polygonOf({{10, 10}, {110, 40}, {110, 10}, {10, 40}}), false), true},
        {"five corners", TextObject(polygonOf({{10, 10}, {60, 5}, {110, 10}, {110, 40}, {10, 40}}), false), false},
        {"collinear corners", TextObject(polygonOf({{0, 0}, {100, 0}, {200, 0}, {300, 0}}), false), false},
    };
    for(const CCase& c : cases) {
        const CTextObjectsManager manager(Collection({c.Object}).Ptr(), page().Ptr());
        // The sizes are added because the flag decides which list receives the box, and two cases
        // carry one. Expecting exactly 1 also catches a box that is cut or listed twice.
        EXPECT_EQ(c.Kept ? 1 : 0, manager.HorizontalQuads.Size() + manager.VerticalQuads.Size()) << c.What;
    }
}

TEST(TextObjectsManagerTest, NothingKeptLeavesBothListsEmptyAndTheCentreAtZero)
{
    // Three ways to end up with nothing: no objects, boxes that fail the shape limits (elongation
    // 1.67, smaller side 3), and entries that are not text objects or are null.
    for(const BObj::CPtr<IDetectedObjects>& objects :
        {Collection({}), Collection({box(300, 300, 100, 60), box(0, 0, 10, 3)}),
         Collection({new AssessmentTest::CPlainObject, nullptr})}) {
        const CTextObjectsManager manager(objects.Ptr(), page().Ptr());
        EXPECT_TRUE(manager.HorizontalQuads.IsEmpty());
        EXPECT_TRUE(manager.VerticalQuads.IsEmpty());
        EXPECT_EQ(BObj::CPoint(0, 0), manager.GetPageCenter());
    }
}

TEST(TextObjectsManagerTest, VerticalFlagSplitsTheListsAndMarginsGoAcrossTheLines)
{
    const BObj::CPtr<IDetectedObjects> objects = CreateDetectedObjects();
    objects->Add(box(0, 0, 100, 20, false).Ptr());
    objects->Add(box(200, 100, 20, 100, true).Ptr());
    objects->Add(box(300, 0, 100, 30).Ptr()); // no flag: horizontal
    const CTextObjectsManager manager(objects.Ptr(), page().Ptr());
    ASSERT_EQ(2, manager.HorizontalQuads.Size());
    ASSERT_EQ(1, manager.VerticalQuads.Size());
    // Sides 3 and 1 (20 long) grow by 3 at both ends; sides 0 and 2 stay.
    bool found = false;
    // The list is ordered by importance, not by insertion, so the box is looked up by its left
    // edge.
    for(const CQuadrangle& quadrangle : manager.HorizontalQuads) {
        if(quadrangle.GetBoundingRect().left == 0) {
            // The margin is 0.15 of the 20 pixel side, which is 3. The top goes to -3, so margins
            // are not clipped to the page.
            EXPECT_EQ((Corners{{0, -3}, {100, -3}, {100, 23}, {0, 23}}), cornersOf(quadrangle));
            found = true;
        }
    }
    EXPECT_TRUE(found);
    // A vertical box gets its margins on sides 0 and 2.
    EXPECT_EQ((Corners{{197, 100}, {223, 100}, {223, 200}, {197, 200}}), cornersOf(manager.VerticalQuads[0]));
    EXPECT_NE(nullptr, manager.PageImage.Ptr());
}

TEST(TextObjectsManagerTest, LongBoxesAreCutWithTheMedianElongationOfTheirList)
{
    // Pieces of a 400 x 20 box for the median 5: 100 long, advancing by 90,
    // count 400 / 90 rounded up = 5; the last runs to the box's end.
    const BObj::CArray<CQuadrangle> pieces = CutLongQuadrangle(polygonOf({{0, 0}, {400, 0}, {400, 20}, {0, 20}}), 5.0);
    ASSERT_EQ(5, pieces.Size());
    for(int i = 0; i < 4; ++i) {
        // Neighbouring pieces overlap by 10 pixels, a tenth of their length. No margins appear
        // here because the cutting function is called directly, without the manager.
        EXPECT_EQ((Corners{{90 * i, 0}, {90 * i + 100, 0}, {90 * i + 100, 20}, {90 * i, 20}}), cornersOf(pieces[i]));
    }
    EXPECT_EQ((Corners{{360, 0}, {400, 0}, {400, 20}, {360, 20}}), cornersOf(pieces[4]));
    // A vertical box is cut along its height.
    const BObj::CArray<CQuadrangle> down = CutLongQuadrangle(polygonOf({{0, 0}, {20, 0}, {20, 400}, {0, 400}}), 5.0);
    ASSERT_EQ(5, down.Size());
    EXPECT_EQ((Corners{{0, 90}, {20, 90}, {20, 190}, {0, 190}}), cornersOf(down[1]));

    // Kept boxes of elongations 3, 5 and 8 give the median 5: the long box
    // gives four pieces of elongation 5 and its last 40 x 20 piece is dropped.
    const BObj::CPtr<IDetectedObjects> objects = CreateDetectedObjects();
    objects->Add(box(10, 10, 90, 30).Ptr());
    objects->Add(box(10, 100, 100, 20).Ptr());
    objects->Add(box(10, 200, 160, 20).Ptr());
    // Elongation 20 makes this the long box. It stays out of the median, and its last piece has an
    // elongation of exactly 2, which the strict limit rejects: 3 whole boxes and 4 pieces make 7.
    objects->Add(box(10, 300, 400, 20).Ptr());
    const CTextObjectsManager manager(objects.Ptr(), page().Ptr());
    ASSERT_EQ(7, manager.HorizontalQuads.Size());
    int pieces100 = 0;
    for(const CQuadrangle& quadrangle : manager.HorizontalQuads) {
        // Top 297 is the long box's 300 less the margin of 3, which tells its pieces from the
        // other 100 pixel box, whose top is 97.
        pieces100 += quadrangle.GetBoundingRect().top == 297 && spanX(quadrangle) == 100 ? 1 : 0;
    }
    EXPECT_EQ(4, pieces100);
}

TEST(TextObjectsManagerTest, AListOfOnlyLongBoxesUsesTheMedianTen)
{
    // 400 x 20 with the median 10: pieces 200 long advancing by 180; the
    // third (40 x 20) is too square and dropped.
    const BObj::CPtr<IDetectedObjects> objects = CreateDetectedObjects();
    // With the long box left out there is nothing to take a median from, so 10 is used instead.
    // The kept pieces start at x = 100 and x = 280.
    objects->Add(box(100, 100, 400, 20).Ptr());
    const CTextObjectsManager manager(objects.Ptr(), page().Ptr());
    ASSERT_EQ(2, manager.HorizontalQuads.Size());
    for(const CQuadrangle& quadrangle : manager.HorizontalQuads) {
        EXPECT_EQ(200, spanX(quadrangle));
    }
}

TEST(TextObjectsManagerTest, ListsAreOrderedByImportanceAroundThePageCentre)
{
    // Three equal boxes: the one nearest the centre of all boxes comes first
    // (the union with the margins is (0, -5, 701, 536));
    // a larger, more elongated box far away still outranks a small near one.
    const BObj::CPtr<IDetectedObjects> objects = CreateDetectedObjects();
    objects->Add(box(0, 0, 100, 30).Ptr());
    objects->Add(box(600, 500, 100, 30).Ptr());
    objects->Add(box(300, 250, 100, 30).Ptr());
    const CTextObjectsManager manager(objects.Ptr(), page().Ptr());
    // The 30 pixel sides grow by 4.5 rounded to 5, and the centre halves the union in whole
    // numbers: (0 + 701) / 2 = 350 and (-5 + 536) / 2 = 265. That is exactly the middle of the
    // third box.
    EXPECT_EQ(BObj::CPoint(350, 265), manager.GetPageCenter());
    ASSERT_EQ(3, manager.HorizontalQuads.Size());
    EXPECT_EQ(300, manager.HorizontalQuads[0].GetBoundingRect().left);

    const BObj::CPtr<IDetectedObjects> mixed = CreateDetectedObjects();
    mixed->Add(box(0, 0, 60, 20).Ptr());
    // The centre here is (150, 150). This box lies 140 pixels from it and the last one about 22,
    // yet elongation 15 and five times the area put this one first. It also stays whole, so 15 is
    // not yet long enough to be cut.
    mixed->Add(box(0, 280, 300, 20).Ptr());
    mixed->Add(box(100, 150, 60, 20).Ptr());
    const CTextObjectsManager ordered(mixed.Ptr(), page().Ptr());
    ASSERT_EQ(3, ordered.HorizontalQuads.Size());
    EXPECT_EQ(300, spanX(ordered.HorizontalQuads[0]));
    // The remaining two are equal in size, so distance to the centre decides between them.
    EXPECT_EQ(100, ordered.HorizontalQuads[1].GetBoundingRect().left);
}

TEST(TextObjectsManagerTest, SegmentLengtheningRoundsTheMargin)
{
    struct CCase {
        BObj::CPoint P, Q;
        BObj::CPoint ExpectedP, ExpectedQ;
    };
    const CCase cases[] = {
        {{0, 20}, {0, 0}, {0, 23}, {0, -3}},    // 3 pixels at each end
        {{0, 0}, {3, 0}, {0, 0}, {3, 0}},       // 0.45 rounds to 0: unchanged
        {{0, 0}, {4, 0}, {-1, 0}, {5, 0}},      // 0.6 rounds to 1
        {{5, 5}, {5, 5}, {5, 5}, {5, 5}},       // no length
        {{0, 0}, {30, 40}, {-5, -6}, {35, 46}}, // r = 8 along (0.6, 0.8)
    };
    for(const CCase& c : cases) {
        // LengthenSegment moves both ends in place, so it works on copies of the constant case. In
        // the slanted case 0.15 x 50 = 7.5 rounds to 8, and the shifts 4.8 and 6.4 then round to 5
        // and 6.
        BObj::CPoint p = c.P;
        BObj::CPoint q = c.Q;
        LengthenSegment(p, q, 0.15);
        EXPECT_EQ(c.ExpectedP, p);
        EXPECT_EQ(c.ExpectedQ, q);
    }
}

TEST(TextObjectsManagerTest, RectAspectRatioAndBadInput)
{
    EXPECT_DOUBLE_EQ(2.0, GetRectAspectRatio(BObj::CRect(10, 20, 110, 70)));
    // A rectangle of zero height has no ratio and must raise an internal error; which source it
    // names is left open.
    EXPECT_NE("", TestSupport::InternalErrorSource([] { GetRectAspectRatio(BObj::CRect(10, 20, 110, 20)); }));
    // The page image is required even when there are no boxes to process.
    EXPECT_EQ("TextObjectsManager", TestSupport::InternalErrorSource(
                                        [] { const CTextObjectsManager manager(Collection({}).Ptr(), nullptr); }));
    // A null collection is an error, unlike an empty one, which gives empty lists.
    EXPECT_EQ("TextObjectsManager",
              TestSupport::InternalErrorSource([] { const CTextObjectsManager manager(nullptr, page().Ptr()); }));
    EXPECT_EQ("TextObjectsManager", TestSupport::InternalErrorSource([] { CopyTextObjects(nullptr); }));
}

TEST(TextObjectsManagerTest, CopyKeepsClonesOfTheTextObjectsOnlyAndTheManagerLeavesTheCallersObjects)
{
    const BObj::CPtr<IDetectedObject> first = box(10, 10, 100, 30);
    // Too square for the manager's filter, yet CopyTextObjects must still clone it: copying
    // selects by type, not by shape.
    const BObj::CPtr<IDetectedObject> second = box(10, 100, 100, 60, true);
    const BObj::CPtr<IDetectedObjects> objects = Collection({new AssessmentTest::CPlainObject, first, nullptr, second});

    const BObj::CPtr<IDetectedObjects> copy = CopyTextObjects(objects.Ptr());
    ASSERT_EQ(2, copy->GetSize());
    for(int i = 0; i < 2; ++i) {
        const IDetectedObject* original = (i == 0 ? first : second).Ptr();
        const auto* clone = dynamic_cast<const AssessmentTest::CFixedTextObject*>(copy->GetAt(i));
        ASSERT_NE(nullptr, clone);
        EXPECT_NE(original, clone);
        EXPECT_EQ(cornersOf(dynamic_cast<const IDetectedTextObject*>(original)->GetPolygon()),
                  cornersOf(clone->GetPolygon()));
        // The point storage must be separate too. If a clone shared it, changing the clone's
        // corners would also move the caller's polygon.
        EXPECT_NE(&dynamic_cast<const AssessmentTest::CFixedTextObject*>(original)->StoredPolygon().GetPoints(),
                  &clone->StoredPolygon().GetPoints());
    }

    // The manager drops the too square second object from its own copy only.
    const CTextObjectsManager manager(objects.Ptr(), page().Ptr());
    EXPECT_EQ(1, manager.HorizontalQuads.Size());
    EXPECT_TRUE(manager.VerticalQuads.IsEmpty());
    // The caller's collection keeps its four entries, the plain object and the null included, with
    // the same objects in the same places.
    ASSERT_EQ(4, objects->GetSize());
    EXPECT_EQ(first.Ptr(), objects->GetAt(1));
    EXPECT_EQ(second.Ptr(), objects->GetAt(3));
}
