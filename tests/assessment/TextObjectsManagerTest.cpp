/*
 * Checks how text shapes become the lists of horizontal and vertical quadrangles: which are kept,
 * how margins widen them, how long ones are cut and in what order they come. CTextObjectsManager
 * does its work in the constructor, so a test fills an array of shapes, constructs a manager and
 * reads its lists. Cutting, lengthening and the aspect ratio are also tested as functions of their
 * own. Expected corners taken from a manager include the margins, 3 pixels on each side for a box
 * 20 high.
 */
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "assessment/TextObjectsManager.h"
#include <gtest/gtest.h>
#include <vector>

using namespace Image;

namespace {

using Corners = std::vector<BObj::CPoint>;

Zentrope::Geometry::CPolygon polygonOf(const Corners& corners)
{
    return Zentrope::Geometry::CPolygon(corners.data(), static_cast<int>(corners.size()));
}

// Corners go from the top left by way of the top right. The far ones lie at left + width and top +
// height, so box(10, 10, 100, 30) reaches the point (110, 40).
CTextObjectShape box(int left, int top, int width, int height, std::optional<bool> vertical = std::nullopt)
{
    const int right = left + width;
    const int bottom = top + height;
    return {polygonOf({{left, top}, {right, top}, {right, bottom}, {left, bottom}}), vertical};
}

Corners cornersOf(const Zentrope::Geometry::CPolygon& polygon)
{
    Corners corners;
    for(int i = 0; i < polygon.GetCount(); ++i) {
        corners.push_back(polygon.GetPoint(i));
    }
    return corners;
}

// The image has one gray level throughout, as the expected results come from the shapes alone.
BObj::CPtr<IImage> page()
{
    return TestSupport::MakeGrayImage(800, 600, [](int, int) { return 255; });
}

// The distance between the quadrangle's least and greatest x.
int spanX(const CQuadrangle& quadrangle)
{
    // The bounding rectangle's right is one past the greatest x: corners at 0 and 200 give right
    // 201 and a span of 200.
    return quadrangle.GetBoundingRect().right - 1 - quadrangle.GetBoundingRect().left;
}

} // namespace

TEST(TextObjectsManagerTest, FilterKeepsElongatedConvexQuadranglesOnly)
{
    struct CCase {
        const char* What;
        CTextObjectShape Object;
        bool Kept;
    };
    // The limits are strict: elongation must be above 2 and the smaller side above 4. Both shapes
    // with shuffled corners cross themselves as given but are the 100 x 30 box, so the manager has
    // to put corners in order before it judges them.
    const CCase cases[] = {
        {"100 x 30: elongation 3.33, smaller side 30", box(10, 10, 100, 30), true},
        {"100 x 60: elongation 1.67", box(10, 10, 100, 60), false},
        {"100 x 4: smaller side 4", box(10, 10, 100, 4), false},
        {"60 x 5: smaller side above 4", box(10, 10, 60, 5), true},
        {"50 x 25: elongation exactly 2", box(10, 10, 50, 25), false},
        {"corners given in another order", {polygonOf({{110, 40}, {10, 10}, {110, 10}, {10, 40}}), true}, true},
        {"a self-crossing order", {polygonOf({{10, 10}, {110, 40}, {110, 10}, {10, 40}}), false}, true},
        {"five corners", {polygonOf({{10, 10}, {60, 5}, {110, 10}, {110, 40}, {10, 40}}), false}, false},
        {"collinear corners", {polygonOf({{0, 0}, {100, 0}, {200, 0}, {300, 0}}), false}, false},
    };
    for(const CCase& c : cases) {
        BObj::CArray<CTextObjectShape> objects;
        objects.Add(c.Object);
        const CTextObjectsManager manager(objects, page().Ptr());
        // The sum is tested because a case's flag may send its shape to either list.
        EXPECT_EQ(c.Kept ? 1 : 0, manager.HorizontalQuads.Size() + manager.VerticalQuads.Size()) << c.What;
    }
}

TEST(TextObjectsManagerTest, NothingKeptLeavesBothListsEmptyAndTheCentreAtZero)
{
    // One array is empty; in the other 100 x 60 fails by its elongation of 1.67 and 10 x 3 by its
    // smaller side.
    for(const BObj::CArray<CTextObjectShape>& objects :
        {BObj::CArray<CTextObjectShape>{}, BObj::CArray<CTextObjectShape>{box(300, 300, 100, 60), box(0, 0, 10, 3)}}) {
        const CTextObjectsManager manager(objects, page().Ptr());
        EXPECT_TRUE(manager.HorizontalQuads.IsEmpty());
        EXPECT_TRUE(manager.VerticalQuads.IsEmpty());
        // The centre comes from the kept boxes and not from the image, whose own middle would be
        // (400, 300).
        EXPECT_EQ(BObj::CPoint(0, 0), manager.GetPageCenter());
    }
}

TEST(TextObjectsManagerTest, VerticalFlagSplitsTheListsAndMarginsGoAcrossTheLines)
{
    BObj::CArray<CTextObjectShape> objects;
    objects.Add(box(0, 0, 100, 20, false));
    objects.Add(box(200, 100, 20, 100, true));
    objects.Add(box(300, 0, 100, 30)); // no flag: horizontal
    const CTextObjectsManager manager(objects, page().Ptr());
    ASSERT_EQ(2, manager.HorizontalQuads.Size());
    ASSERT_EQ(1, manager.VerticalQuads.Size());
    // Sides 3 and 1 (20 long) grow by 3 at both ends; sides 0 and 2 stay.
    bool found = false;
    // The lists are sorted by importance, so the box is found by its left edge; `found` makes the
    // test fail if no box matches.
    for(const CQuadrangle& quadrangle : manager.HorizontalQuads) {
        if(quadrangle.GetBoundingRect().left == 0) {
            EXPECT_EQ((Corners{{0, -3}, {100, -3}, {100, 23}, {0, 23}}), cornersOf(quadrangle));
            found = true;
        }
    }
    EXPECT_TRUE(found);
    // A vertical box gets its margins on sides 0 and 2.
    EXPECT_EQ((Corners{{197, 100}, {223, 100}, {223, 200}, {197, 200}}), cornersOf(manager.VerticalQuads[0]));
    // page() returned a temporary that is gone by now, so the manager must hold the image itself.
    EXPECT_NE(nullptr, manager.PageImage.Ptr());
}

TEST(TextObjectsManagerTest, LongBoxesAreCutWithTheMedianElongationOfTheirList)
{
    // Pieces of a 400 x 20 box for the median 5: 100 long, advancing by 90,
    // count 400 / 90 rounded up = 5; the last runs to the box's end.
    const BObj::CArray<CQuadrangle> pieces = CutLongQuadrangle(polygonOf({{0, 0}, {400, 0}, {400, 20}, {0, 20}}), 5.0);
    ASSERT_EQ(5, pieces.Size());
    for(int i = 0; i < 4; ++i) {
        EXPECT_EQ((Corners{{90 * i, 0}, {90 * i + 100, 0}, {90 * i + 100, 20}, {90 * i, 20}}), cornersOf(pieces[i]));
    }
    EXPECT_EQ((Corners{{360, 0}, {400, 0}, {400, 20}, {360, 20}}), cornersOf(pieces[4]));
    // A vertical box is cut along its height.
    const BObj::CArray<CQuadrangle> down = CutLongQuadrangle(polygonOf({{0, 0}, {20, 0}, {20, 400}, {0, 400}}), 5.0);
    ASSERT_EQ(5, down.Size());
    EXPECT_EQ((Corners{{0, 90}, {20, 90}, {20, 190}, {0, 190}}), cornersOf(down[1]));

    // Kept boxes of elongations 3, 5 and 8 give the median 5: the long box
    // gives four pieces of elongation 5 and its last 40 x 20 piece is dropped.
    BObj::CArray<CTextObjectShape> objects;
    // The 400 x 20 box has elongation 20 and is left out of the median. The box of elongation 8 is
    // above the median too but stays whole, so the list holds 3 boxes and 4 pieces.
    objects.Add(box(10, 10, 90, 30));
    objects.Add(box(10, 100, 100, 20));
    objects.Add(box(10, 200, 160, 20));
    objects.Add(box(10, 300, 400, 20));
    const CTextObjectsManager manager(objects, page().Ptr());
    ASSERT_EQ(7, manager.HorizontalQuads.Size());
    int pieces100 = 0;
    for(const CQuadrangle& quadrangle : manager.HorizontalQuads) {
        // Top 297 is the long box's 300 less its margin of 3, which tells its pieces from the
        // other boxes.
        pieces100 += quadrangle.GetBoundingRect().top == 297 && spanX(quadrangle) == 100 ? 1 : 0;
    }
    EXPECT_EQ(4, pieces100);
}

TEST(TextObjectsManagerTest, AListOfOnlyLongBoxesUsesTheMedianTen)
{
    // 400 x 20 with the median 10: pieces 200 long advancing by 180; the
    // third (40 x 20) is too square and dropped.
    BObj::CArray<CTextObjectShape> objects;
    // No shorter box gives a median here, so 10 is used: 10 * 20 = 200. The third piece starts at
    // 360 and has elongation exactly 2, which the filter refuses.
    objects.Add(box(100, 100, 400, 20));
    const CTextObjectsManager manager(objects, page().Ptr());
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
    BObj::CArray<CTextObjectShape> objects;
    objects.Add(box(0, 0, 100, 30));
    objects.Add(box(600, 500, 100, 30));
    objects.Add(box(300, 250, 100, 30));
    const CTextObjectsManager manager(objects, page().Ptr());
    // Half of 0 + 701 and of -5 + 536, both rounded down. The box added last has its middle
    // exactly there, so coming first shows that the list was sorted.
    EXPECT_EQ(BObj::CPoint(350, 265), manager.GetPageCenter());
    ASSERT_EQ(3, manager.HorizontalQuads.Size());
    EXPECT_EQ(300, manager.HorizontalQuads[0].GetBoundingRect().left);

    BObj::CArray<CTextObjectShape> mixed;
    // The centre here is (150, 150). The 300 x 20 box lies about 140 away from it and the last box
    // about 22, yet the large one leads; the two equal small boxes then follow by distance.
    mixed.Add(box(0, 0, 60, 20));
    mixed.Add(box(0, 280, 300, 20));
    mixed.Add(box(100, 150, 60, 20));
    const CTextObjectsManager ordered(mixed, page().Ptr());
    ASSERT_EQ(3, ordered.HorizontalQuads.Size());
    EXPECT_EQ(300, spanX(ordered.HorizontalQuads[0]));
    EXPECT_EQ(100, ordered.HorizontalQuads[1].GetBoundingRect().left);
}

TEST(TextObjectsManagerTest, SegmentLengtheningRoundsTheMargin)
{
    struct CCase {
        BObj::CPoint P, Q;
        BObj::CPoint ExpectedP, ExpectedQ;
    };
    // The margin is 0.15 of the length, rounded to whole pixels before it is laid along the
    // segment. From (0, 0) to (30, 40) the length is 50, so 7.5 becomes 8 and the offset (4.8,
    // 6.4) becomes (5, 6). Equal points have no direction and must stay put.
    const CCase cases[] = {
        {{0, 20}, {0, 0}, {0, 23}, {0, -3}},    // 3 pixels at each end
        {{0, 0}, {3, 0}, {0, 0}, {3, 0}},       // 0.45 rounds to 0: unchanged
        {{0, 0}, {4, 0}, {-1, 0}, {5, 0}},      // 0.6 rounds to 1
        {{5, 5}, {5, 5}, {5, 5}, {5, 5}},       // no length
        {{0, 0}, {30, 40}, {-5, -6}, {35, 46}}, // r = 8 along (0.6, 0.8)
    };
    for(const CCase& c : cases) {
        // LengthenSegment changes both points in place, so it gets copies and the case keeps its
        // input.
        BObj::CPoint p = c.P;
        BObj::CPoint q = c.Q;
        LengthenSegment(p, q, 0.15);
        EXPECT_EQ(c.ExpectedP, p);
        EXPECT_EQ(c.ExpectedQ, q);
    }
}

TEST(TextObjectsManagerTest, RectAspectRatioAndBadInput)
{
    // Width and height are plain differences here, 100 and 50. A rectangle without height has no
    // ratio and is an internal error.
    EXPECT_DOUBLE_EQ(2.0, GetRectAspectRatio(BObj::CRect(10, 20, 110, 70)));
    EXPECT_NE("", TestSupport::InternalErrorSource([] { GetRectAspectRatio(BObj::CRect(10, 20, 110, 20)); }));
    // A null page is refused even when there are no shapes to look at.
    EXPECT_EQ("TextObjectsManager", TestSupport::InternalErrorSource([] {
                  const CTextObjectsManager manager(BObj::CArray<CTextObjectShape>{}, nullptr);
              }));
}
