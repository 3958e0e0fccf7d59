#include "math/KDTree.h"
#include "math/XorShiftRandom.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <vector>

using namespace Image;
using BObj::CPoint;
using BObj::CRect;

namespace {

struct CNodeRow {
    CPoint Point;
    int Lower;
    int Upper;
    friend bool operator==(const CNodeRow&, const CNodeRow&) = default;
};

std::ostream& operator<<(std::ostream& out, const CNodeRow& row)
{
    return out << "{(" << row.Point.x << ", " << row.Point.y << "), " << row.Lower << ", " << row.Upper << "}";
}

BObj::CArray<CPoint> toArray(const std::vector<CPoint>& points)
{
    BObj::CArray<CPoint> array;
    for(const CPoint& point : points) {
        array.Add(point);
    }
    return array;
}

std::vector<CNodeRow> nodesOf(const CKDTree<CPoint>& tree)
{
    std::vector<CNodeRow> rows;
    for(int i = 0; i < tree.Size(); ++i) {
        rows.push_back(CNodeRow{tree.GetItem(i), tree.GetLower(i), tree.GetUpper(i)});
    }
    return rows;
}

// Points with many repeated coordinates, drawn by a generator separate from the tree's.
std::vector<CPoint> randomPoints(int count, int range, BObj::UINT64 seed)
{
    CXorShiftRandom random(seed);
    std::vector<CPoint> points;
    for(int i = 0; i < count; ++i) {
        const int x = random.NextInt(0, range - 1);
        const int y = random.NextInt(0, range - 1);
        points.emplace_back(x, y);
    }
    return points;
}

// Checks the split rule and the pre-order layout of every subtree under
// `node`, whose points must lie in [minX, maxX] x [minY, maxY]; returns the
// subtree's height.
int checkSubtree(const CKDTree<CPoint>& tree, int node, int depth, long long minX, long long maxX, long long minY,
    long long maxY)
{
    if(node < 0) {
        return 0;
    }
    const CPoint& p = tree.GetItem(node);
    EXPECT_TRUE(minX <= p.x && p.x <= maxX && minY <= p.y && p.y <= maxY) << node;
    const int lower = tree.GetLower(node);
    if(lower >= 0) {
        EXPECT_EQ(node + 1, lower);
    }
    if(tree.GetUpper(node) >= 0) {
        EXPECT_GT(tree.GetUpper(node), std::max(node, lower));
    }
    const bool onX = depth % 2 == 0;
    const long long c = onX ? p.x : p.y;
    const int lowerHeight = checkSubtree(tree, lower, depth + 1, minX, onX ? c - 1 : maxX, minY, onX ? maxY : c - 1);
    const int upperHeight =
        checkSubtree(tree, tree.GetUpper(node), depth + 1, onX ? c : minX, maxX, onX ? minY : c, maxY);
    return 1 + std::max(lowerHeight, upperHeight);
}

// Exact for any two int points (the sum can pass 2^64).
__int128 squared(const CPoint& a, const CPoint& b)
{
    const __int128 dx = static_cast<__int128>(a.x) - b.x;
    const __int128 dy = static_cast<__int128>(a.y) - b.y;
    return dx * dx + dy * dy;
}

} // namespace

// Up to 20 points the sample is every point, so the split value is the plain
// median of the axis values whatever the generator draws.
TEST(KDTreeTest, BuildSplitsAtTheMedianAndStoresNodesInPreOrder)
{
    struct CCase {
        const char* Name;
        std::vector<CPoint> Points;
        std::vector<CNodeRow> Nodes;
    };
    const CCase cases[] = {
        {"one point", {{7, 8}}, {{{7, 8}, -1, -1}}},
        {"two points, the larger x is the median", {{5, 0}, {3, 0}}, {{{5, 0}, 1, -1}, {{3, 0}, -1, -1}}},
        {"five points on both axes", {{0, 0}, {1, 5}, {2, 2}, {3, 9}, {4, 4}},
            {{{2, 2}, 1, 3}, {{1, 5}, 2, -1}, {{0, 0}, -1, -1}, {{3, 9}, 4, -1}, {{4, 4}, -1, -1}}},
        // The first point equal to the split value is the node, the others go up.
        {"equal points form an upper chain", {{1, 1}, {1, 1}, {1, 1}},
            {{{1, 1}, -1, 1}, {{1, 1}, -1, 2}, {{1, 1}, -1, -1}}},
        {"equal x keep their given order", {{4, 3}, {4, 1}, {2, 0}, {4, 2}},
            {{{4, 3}, 1, 2}, {{2, 0}, -1, -1}, {{4, 2}, 3, -1}, {{4, 1}, -1, -1}}},
    };
    for(const CCase& c : cases) {
        CKDTree<CPoint> tree;
        CXorShiftRandom random(42);
        tree.Build(toArray(c.Points), random);
        EXPECT_EQ(c.Nodes, nodesOf(tree)) << c.Name;
    }
}

TEST(KDTreeTest, BuildOfManyPointsIsBalancedReproducibleAndReplacesTheTree)
{
    const std::vector<CPoint> points = randomPoints(2000, 1000, 5);
    CKDTree<CPoint> tree;
    tree.Add(CPoint(1, 1));
    CXorShiftRandom random(42);
    tree.Build(toArray(points), random);
    ASSERT_EQ(static_cast<int>(points.size()), tree.Size());
    // A median of 20 samples keeps the height near log2(2000) = 11.
    EXPECT_LE(checkSubtree(tree, 0, 0, INT_MIN, INT_MAX, INT_MIN, INT_MAX), 24);

    CKDTree<CPoint> again;
    CXorShiftRandom sameSeed(42);
    again.Build(toArray(points), sameSeed);
    EXPECT_EQ(nodesOf(tree), nodesOf(again));
    EXPECT_EQ(random.GetState(), sameSeed.GetState());

    // The generator carries on: the next build draws other samples but obeys the same rules.
    again.Build(toArray(points), sameSeed);
    EXPECT_NE(nodesOf(tree), nodesOf(again));
    EXPECT_LE(checkSubtree(again, 0, 0, INT_MIN, INT_MAX, INT_MIN, INT_MAX), 24);

    again.Build(BObj::CArray<CPoint>(), sameSeed);
    EXPECT_TRUE(again.IsEmpty());
    BObj::CArray<CPoint> found;
    again.FindInRect(CRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), found);
    EXPECT_TRUE(found.IsEmpty());
    EXPECT_EQ("KDTree", TestSupport::InternalErrorSource([&again] { again.FindNearest(CPoint(0, 0)); }));
}

TEST(KDTreeTest, RectangleQueriesOfBuiltAndGrownTreesMatchTheScan)
{
    // Edges: left and top inclusive, right and bottom exclusive.
    CKDTree<CPoint> small;
    CXorShiftRandom random(42);
    small.Build(toArray({{10, 10}, {20, 10}, {10, 20}, {20, 20}, {15, 15}}), random);
    BObj::CArray<CPoint> edges;
    small.FindInRect(CRect(10, 10, 20, 20), edges);
    ASSERT_EQ(2, edges.Size());
    EXPECT_EQ(CPoint(15, 15), edges[0]);
    EXPECT_EQ(CPoint(10, 10), edges[1]);

    const std::vector<CPoint> points = randomPoints(700, 300, 11);
    CKDTree<CPoint> built;
    built.Build(toArray(points), random);
    CKDTree<CIndexedPoint> grown;
    for(int i = 0; i < static_cast<int>(points.size()); ++i) {
        grown.Add(CIndexedPoint{points[static_cast<std::size_t>(i)], i});
    }
    CXorShiftRandom queries(3);
    for(int q = 0; q < 200; ++q) {
        const int left = queries.NextInt(-20, 310);
        const int top = queries.NextInt(-20, 310);
        const int right = left + queries.NextInt(1, 80);
        const int bottom = top + queries.NextInt(1, 80);
        const CRect rect(left, top, right, bottom);
        std::vector<int> expected;
        for(int i = 0; i < static_cast<int>(points.size()); ++i) {
            const CPoint& p = points[static_cast<std::size_t>(i)];
            if(left <= p.x && p.x < right && top <= p.y && p.y < bottom) {
                expected.push_back(i);
            }
        }
        BObj::CArray<CIndexedPoint> fromGrown;
        grown.FindInRect(rect, fromGrown);
        std::vector<int> got;
        for(const CIndexedPoint& item : fromGrown) {
            got.push_back(item.Index);
        }
        std::sort(got.begin(), got.end());
        EXPECT_EQ(expected, got) << q;

        BObj::CArray<CPoint> fromBuilt;
        built.FindInRect(rect, fromBuilt);
        std::vector<std::pair<int, int>> builtPoints;
        std::vector<std::pair<int, int>> expectedPoints;
        for(const CPoint& p : fromBuilt) {
            builtPoints.emplace_back(p.x, p.y);
        }
        for(const int i : expected) {
            expectedPoints.emplace_back(points[static_cast<std::size_t>(i)].x, points[static_cast<std::size_t>(i)].y);
        }
        std::sort(builtPoints.begin(), builtPoints.end());
        std::sort(expectedPoints.begin(), expectedPoints.end());
        EXPECT_EQ(expectedPoints, builtPoints) << q;
    }
    EXPECT_EQ("KDTree", TestSupport::InternalErrorSource([&built] {
        BObj::CArray<CPoint> found;
        built.FindInRect(CRect(5, 0, 5, 10), found);
    }));
}

TEST(KDTreeTest, NearestPointMatchesTheScan)
{
    struct CCase {
        const char* Name;
        std::vector<CPoint> Points;
        std::vector<CPoint> Queries;
    };
    std::vector<CPoint> queries = randomPoints(150, 440, 9);
    for(CPoint& q : queries) {
        q.Offset(-20, -20);
    }
    const CCase cases[] = {
        {"random points with repeats", randomPoints(600, 400, 21), queries},
        {"one point", {{3, 4}}, {{3, 4}, {-100, 50}, {INT_MIN, INT_MAX}}},
        {"points on a line", {{0, 0}, {0, 5}, {0, 10}, {0, 15}, {0, 20}}, {{7, 6}, {-3, 19}, {0, 12}}},
        // Distances beyond 32 bits and points on the int limits.
        {"extreme coordinates", {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MAX, INT_MIN}, {0, 0}, {1, -1}},
            {{INT_MAX, INT_MAX}, {INT_MAX - 1, INT_MIN + 5}, {INT_MIN, 0}, {2, -2}, {-1000000000, -1000000000}}},
    };
    for(const CCase& c : cases) {
        CKDTree<CPoint> built;
        CXorShiftRandom random(42);
        built.Build(toArray(c.Points), random);
        CKDTree<CPoint> grown;
        for(const CPoint& p : c.Points) {
            grown.Add(p);
        }
        for(const CPoint& q : c.Queries) {
            __int128 best = squared(c.Points[0], q);
            for(const CPoint& p : c.Points) {
                best = std::min(best, squared(p, q));
            }
            EXPECT_TRUE(best == squared(built.FindNearest(q), q)) << c.Name << " (" << q.x << ", " << q.y << ")";
            EXPECT_TRUE(best == squared(grown.FindNearest(q), q)) << c.Name << " (" << q.x << ", " << q.y << ")";
        }
    }
}
