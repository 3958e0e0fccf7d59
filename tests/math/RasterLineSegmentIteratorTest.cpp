// The 4-connected walk between two integer points.
#include "math/RasterLineSegmentIterator.h"
#include <gtest/gtest.h>
#include <climits>
#include <cstdlib>
#include <vector>

using Image::CRasterLineSegmentIterator;
using BObj::CPoint;

namespace {

// Start through end, by the first protocol.
std::vector<CPoint> Walk(CPoint from, CPoint to)
{
    CRasterLineSegmentIterator it(from, to);
    std::vector<CPoint> points;
    CPoint p = it.GetCurrentPoint();
    // The end point is still pushed, because the iterator is at the end but not yet finished. The
    // Next() after that steps past it, and the point it returns is dropped.
    while(!it.IsFinished()) {
        points.push_back(p);
        p = it.Next();
    }
    return points;
}

} // namespace

TEST(RasterLineSegmentIteratorTest, ExamplePaths)
{
    struct CCase {
        CPoint from;
        CPoint to;
        std::vector<CPoint> expected;
    };
    // On the 45-degree lines the first move is horizontal. Swapping x and y does not mirror a
    // path: the walk to (3, 1) makes its one vertical step last, while the walk to (1, 3) makes
    // its one horizontal step second.
    const CCase cases[] = {
        {{0, 0}, {3, 1}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}}},
        {{0, 0}, {1, 3}, {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {1, 3}}},
        {{0, 0}, {2, -2}, {{0, 0}, {1, 0}, {1, -1}, {2, -1}, {2, -2}}},
        {{0, 0}, {-3, 0}, {{0, 0}, {-1, 0}, {-2, 0}, {-3, 0}}},
        {{5, 2}, {5, 6}, {{5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6}}},
        {{0, 0}, {3, 3}, {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 2}, {3, 3}}},
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(Walk(c.from, c.to), c.expected) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
    }
}

TEST(RasterLineSegmentIteratorTest, EveryWalkIsFourConnectedAndReachesTheEnd)
{
    for(int dx = -6; dx <= 6; dx++) {
        for(int dy = -6; dy <= 6; dy++) {
            const CPoint from(10, -4);
            const CPoint to(10 + dx, -4 + dy);
            const std::vector<CPoint> points = Walk(from, to);
            ASSERT_EQ(static_cast<int>(points.size()), std::abs(dx) + std::abs(dy) + 1);
            ASSERT_EQ(points.back(), to);
            for(std::size_t i = 1; i < points.size(); i++) {
                // A sum of exactly 1 rules out both diagonal moves and repeated points.
                ASSERT_EQ(std::abs(points[i].x - points[i - 1].x) + std::abs(points[i].y - points[i - 1].y), 1);
            }
        }
    }
}

TEST(RasterLineSegmentIteratorTest, StepBeyondTheEndFinishesTheWalk)
{
    CRasterLineSegmentIterator it({0, 0}, {3, 1});
    // Three steps in x and one in y lead exactly to the end.
    for(int i = 0; i < 4; i++) {
        it.Next();
    }
    EXPECT_TRUE(it.IsAtEndPoint());
    EXPECT_FALSE(it.IsFinished());
    EXPECT_EQ(it.Next(), CPoint(4, 1));
    EXPECT_TRUE(it.IsFinished());
    // IsAtEndPoint turns false again past the end, so a loop that waits for it must look before
    // each further step.
    EXPECT_FALSE(it.IsAtEndPoint());
    EXPECT_THROW(it.Next(), BObj::CInternalError);
}

TEST(RasterLineSegmentIteratorTest, EqualPoints)
{
    CRasterLineSegmentIterator it({4, 7}, {4, 7});
    EXPECT_TRUE(it.IsAtEndPoint());
    EXPECT_FALSE(it.IsFinished());
    // Both steps are -1 for a zero distance and the tie moves vertically.
    EXPECT_EQ(it.Next(), CPoint(4, 6));
    EXPECT_TRUE(it.IsFinished());
    EXPECT_THROW(it.Next(), BObj::CInternalError);
}

TEST(RasterLineSegmentIteratorTest, SecondProtocolVisitsThePointsAfterTheStart)
{
    CRasterLineSegmentIterator it({0, 0}, {2, 1});
    std::vector<CPoint> points;
    // The check matters for equal points: the loop would step off the end at once, IsAtEndPoint
    // would be false, and the second Next would throw.
    if(!it.IsAtEndPoint()) {
        do {
            points.push_back(it.Next());
        } while(!it.IsAtEndPoint());
    }
    EXPECT_EQ(points, (std::vector<CPoint>{{1, 0}, {2, 0}, {2, 1}}));
}

TEST(RasterLineSegmentIteratorTest, EndsAtTheEdgesOfTheIntegerRange)
{
    // Ends more than 2^31 apart: the first steps follow the rule like any
    // other walk, without overflowing the distances or the error term.
    CRasterLineSegmentIterator wide({INT_MIN, 0}, {INT_MAX, 1});
    // The x distance is 2^32 - 1, which does not fit a signed 32-bit integer.
    EXPECT_EQ(wide.Next(), CPoint(INT_MIN + 1, 0));
    EXPECT_EQ(wide.Next(), CPoint(INT_MIN + 2, 0));
    CRasterLineSegmentIterator tall({0, INT_MAX}, {1, INT_MIN});
    EXPECT_EQ(tall.Next(), CPoint(0, INT_MAX - 1));

    // The step beyond an end at the edge of the range wraps and is not used.
    CRasterLineSegmentIterator corner({INT_MIN, INT_MIN}, {INT_MIN, INT_MIN});
    // Equal points step vertically, so x stays and y goes from INT_MIN to INT_MIN - 1, which wraps
    // to INT_MAX.
    EXPECT_EQ(corner.Next(), CPoint(INT_MIN, INT_MAX));
    EXPECT_TRUE(corner.IsFinished());
    EXPECT_EQ(Walk({INT_MAX - 2, 5}, {INT_MAX, 5}), (std::vector<CPoint>{{INT_MAX - 2, 5}, {INT_MAX - 1, 5}, {INT_MAX, 5}}));
}
