/*
 * Checks integer rectangles whose right and bottom edges lie just outside the covered area, first
 * for size, centre and point membership, then for intersection, union and inclusion. The second
 * test runs a table of rectangle pairs through both set operations. Results are compared as whole
 * rectangles, so a refused operation is also checked for what it leaves behind.
 */
#include "brioobj/Rect.h"
#include <gtest/gtest.h>
#include <climits>

using namespace BObj;

TEST(Rect, MeasuresWithExclusiveRightAndBottom)
{
    const CRect r(2, 3, 7, 5);
    EXPECT_EQ(r.Width(), 5);
    EXPECT_EQ(r.Height(), 2);
    EXPECT_EQ(r.Area(), 10);
    EXPECT_EQ(r.HalfPerimeter(), 7);
    EXPECT_EQ(r.TopLeft(), CPoint(2, 3));
    EXPECT_EQ(r.BottomRight(), CPoint(7, 5));
    EXPECT_EQ(r.CenterPoint(), CPoint(4, 4));
    EXPECT_TRUE(r.PtInRect(CPoint(6, 4)));
    EXPECT_FALSE(r.PtInRect(CPoint(7, 4)));
    EXPECT_TRUE(CRect(1, 1, 1, 5).IsRectEmpty());
    // 65536 * 65536 is 2^32, so the product has to be formed in 64 bits.
    EXPECT_EQ(CRect(0, 0, 65536, 65536).Area(), INT64(1) << 32);
    // INT_MAX - 1 + INT_MAX overflows an int, so the edges can't simply be added in 32 bits. The
    // exact middle, INT_MAX - 0.5, rounds down.
    EXPECT_EQ(CRect(INT_MAX - 1, 0, INT_MAX, 2).CenterPoint(), CPoint(INT_MAX - 1, 1));

    CRect window(10, 10, 21, 21);
    window.DeflateRect(1);
    EXPECT_EQ(window, CRect(11, 11, 20, 20));
    window.InflateRect(2, 3);
    EXPECT_EQ(window, CRect(9, 8, 22, 23));
}

TEST(Rect, IntersectionUnionAndInclusion)
{
    struct CCase { CRect a; CRect b; bool intersects; CRect intersection; CRect unionRect; };
    const CCase cases[] = {
        {CRect(0, 0, 4, 4), CRect(2, 2, 6, 6), true, CRect(2, 2, 4, 4), CRect(0, 0, 6, 6)},
        {CRect(0, 0, 4, 4), CRect(4, 0, 8, 4), false, CRect(), CRect(0, 0, 8, 4)}, // touching edges share no pixel
        {CRect(0, 0, 4, 4), CRect(9, 9, 9, 12), false, CRect(), CRect(0, 0, 4, 4)}, // an empty one adds nothing
    };
    for(const CCase& c : cases) {
        // Starts non-empty, so the disjoint cases show that a failed intersection resets its
        // target.
        CRect intersection(1, 1, 2, 2);
        EXPECT_EQ(intersection.IntersectRect(c.a, c.b), c.intersects);
        EXPECT_EQ(intersection, c.intersection);
        CRect unionRect;
        EXPECT_TRUE(unionRect.UnionRect(c.a, c.b));
        EXPECT_EQ(unionRect, c.unionRect);
    }
    CRect none(5, 5, 6, 6);
    EXPECT_FALSE(none.UnionRect(CRect(), CRect(3, 3, 3, 3)));
    EXPECT_EQ(none, CRect());

    const CRect outer(0, 0, 10, 10);
    EXPECT_TRUE(outer.IncludesRect(CRect(0, 0, 10, 10)));
    EXPECT_TRUE(outer.IncludesRect(CRect(2, 3, 4, 5)));
    EXPECT_FALSE(outer.IncludesRect(CRect(2, 3, 11, 5)));
}
