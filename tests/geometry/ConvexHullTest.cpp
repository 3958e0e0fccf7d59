// Convex hulls in canonical form and point location in polygons.
#include "GeometryTestSupport.h"
#include "geometry/ConvexHull.h"
#include <algorithm>
#include <random>
#include <vector>

using namespace Zentrope::Geometry;
using BObj::CPoint;
using GeometryTest::IsCanonicalConvex;
using GeometryTest::PointsOf;

namespace {

CFPolygon FloatHull(const std::vector<CFPoint>& points)
{
    return CFPolygon(points.data(), static_cast<int>(points.size()));
}

CPolygon IntegerHull(const std::vector<CPoint>& points)
{
    return CPolygon(ConvexHull, points.data(), static_cast<int>(points.size()));
}

} // namespace

TEST(ConvexHull, SquareWithCentreInEveryInputOrder)
{
    std::vector<CPoint> points{CPoint(0, 0), CPoint(0, 2), CPoint(1, 1), CPoint(2, 0), CPoint(2, 2)};
    const std::vector<CPoint> integerHull{CPoint(0, 0), CPoint(2, 0), CPoint(2, 2), CPoint(0, 2)};
    const std::vector<CFPoint> floatHull{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    int orders = 0;
    do {
        const std::vector<CFPoint> doubles(points.begin(), points.end());
        ASSERT_EQ(PointsOf(IntegerHull(points)), integerHull);
        ASSERT_EQ(PointsOf(FloatHull(doubles)), floatHull);
        ++orders;
    } while(std::next_permutation(points.begin(), points.end(),
        [](const CPoint& a, const CPoint& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }));
    EXPECT_EQ(orders, 120);
}

TEST(ConvexHull, DegenerateInputs)
{
    EXPECT_EQ(PointsOf(FloatHull({{0, 0}, {1, 0}, {2, 0}})), (std::vector<CFPoint>{{0, 0}, {2, 0}}));
    EXPECT_EQ(PointsOf(IntegerHull({CPoint(2, 0), CPoint(0, 0), CPoint(1, 0)})),
        (std::vector<CPoint>{CPoint(0, 0), CPoint(2, 0)}));
    EXPECT_EQ(PointsOf(FloatHull({{0, 0}, {0, 1e-9}})), (std::vector<CFPoint>{{0, 0}}));
    EXPECT_EQ(PointsOf(IntegerHull({CPoint(3, 3), CPoint(3, 3), CPoint(3, 3)})), (std::vector<CPoint>{CPoint(3, 3)}));
    // Duplicates and collinear points on every side disappear.
    EXPECT_EQ(PointsOf(IntegerHull({CPoint(0, 0), CPoint(1, 0), CPoint(2, 0), CPoint(2, 1), CPoint(2, 2), CPoint(1, 1),
                  CPoint(0, 2), CPoint(0, 1), CPoint(2, 2), CPoint(0, 0)})),
        (std::vector<CPoint>{CPoint(0, 0), CPoint(2, 0), CPoint(2, 2), CPoint(0, 2)}));
    EXPECT_TRUE(FloatHull({}).IsEmpty());
    const CPolygon none = IntegerHull({});
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_TRUE(none.IsBoundingRectValid());
    EXPECT_FALSE(IntegerHull({CPoint(1, 2)}).IsBoundingRectValid());
}

TEST(ConvexHull, RoundingMergesVertices)
{
    const CFPolygon small = GeometryTest::MakeFPolygon({{0.4, 0.4}, {0.6, 0.4}, {0.6, 0.6}, {0.4, 0.6}});
    EXPECT_EQ(PointsOf(small.Round()), (std::vector<CPoint>{CPoint(0, 0), CPoint(1, 0), CPoint(1, 1), CPoint(0, 1)}));
    const CFPolygon halves = GeometryTest::MakeFPolygon({{-0.5, -0.5}, {2.5, -0.5}, {2.5, 1.5}, {-0.5, 1.5}});
    EXPECT_EQ(PointsOf(halves.Round()), (std::vector<CPoint>{CPoint(-1, -1), CPoint(3, -1), CPoint(3, 2), CPoint(-1, 2)}));
}

// Random point sets: the hull is canonical, made of input points, and holds every input point.
TEST(ConvexHull, RandomPointsLieInTheirHull)
{
    std::mt19937 random(2024);
    for(int round = 0; round < 300; ++round) {
        const int count = 1 + static_cast<int>(random() % 60);
        const int spread = 1 + static_cast<int>(random() % (round % 3 == 0 ? 4 : 1000));
        std::uniform_int_distribution<int> coordinate(-spread, spread);
        std::vector<CPoint> points;
        for(int k = 0; k < count; ++k) {
            points.emplace_back(coordinate(random), coordinate(random));
        }
        // Small spreads give many duplicates and collinear points.
        const CPolygon hull = IntegerHull(points);
        const std::vector<CPoint> vertices = PointsOf(hull);
        ASSERT_TRUE(IsCanonicalConvex(vertices));
        const CFPolygon asDoubles(hull);
        std::vector<CFPoint> doubles;
        std::uniform_real_distribution<double> jitter(-0.25, 0.25);
        for(const CPoint& p : points) {
            ASSERT_NE(std::find(points.begin(), points.end(), p), points.end());
            ASSERT_TRUE(asDoubles.ContainsPoint(CFPoint(p))) << "round " << round;
            doubles.emplace_back(p.x * 1.37 + jitter(random), p.y * 0.91 + jitter(random));
        }
        for(const CPoint& v : vertices) {
            ASSERT_NE(std::find(points.begin(), points.end(), v), points.end());
        }
        const CFPolygon floatHull = FloatHull(doubles);
        ASSERT_TRUE(IsCanonicalConvex(PointsOf(floatHull)));
        for(const CFPoint& p : doubles) {
            ASSERT_TRUE(floatHull.ContainsPoint(p)) << "round " << round;
        }
    }
}

TEST(ConvexPointTest, BorderAndStrictness)
{
    const CFPolygon unit = FloatHull({{1, 1}, {0, 1}, {0, 0}, {1, 0}});
    struct Case {
        CFPoint p;
        bool withBorder;
        bool strict;
    };
    const Case cases[] = {
        {{0.5, 0.5}, true, true},
        {{0, 0}, true, false},      // vertex 0
        {{1, 1}, true, false},      // another vertex
        {{1, 0.5}, true, false},    // on a side
        {{0.5, 1}, true, false},    // on the top side
        {{0, 0.5}, true, false},    // on the closing side
        {{-1, 0.5}, false, false},
        {{0.5, -1e-7}, false, false},
        {{1.5, 0.5}, false, false},
        {{0.5, 1 + 1e-7}, false, false},
        {{0.5, 1 + 1e-9}, true, false}, // within the tolerance of the border
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.p.x << ", " << c.p.y << ")");
        EXPECT_EQ(unit.ContainsPoint(c.p), c.withBorder);
        EXPECT_EQ(IsPointInConvexPolygon(c.p, unit, true), c.strict);
    }
    const CFPolygon point = FloatHull({{2, 3}});
    EXPECT_TRUE(point.ContainsPoint(CFPoint(2, 3)));
    EXPECT_FALSE(IsPointInConvexPolygon(CFPoint(2, 3), point, true));
    const CFPolygon segment = FloatHull({{0, 0}, {4, 2}});
    EXPECT_TRUE(segment.ContainsPoint(CFPoint(2, 1)));
    EXPECT_FALSE(segment.ContainsPoint(CFPoint(2, 1.1)));
    EXPECT_FALSE(CFPolygon().ContainsPoint(CFPoint(0, 0)));
}

TEST(RayTest, ConvexAndConcavePolygons)
{
    const CPolygon square(std::vector<CPoint>{CPoint(0, 0), CPoint(4, 0), CPoint(4, 4), CPoint(0, 4)}.data(), 4);
    EXPECT_TRUE(square.Contains(CPoint(1, 1)));
    EXPECT_FALSE(square.Contains(CPoint(5, 1)));
    EXPECT_FALSE(square.Contains(CPoint(-1, 1)));
    // A U shape: the gap between the arms lies outside; rays through
    // vertices and along the bottom side count once.
    const std::vector<CPoint> u{CPoint(0, 0), CPoint(6, 0), CPoint(6, 5), CPoint(4, 5), CPoint(4, 2), CPoint(2, 2),
        CPoint(2, 5), CPoint(0, 5)};
    const CPolygon shape(u.data(), static_cast<int>(u.size()));
    EXPECT_TRUE(shape.Contains(CPoint(1, 3)));
    EXPECT_FALSE(shape.Contains(CPoint(3, 3)));
    EXPECT_TRUE(shape.Contains(CPoint(5, 3)));
    EXPECT_TRUE(shape.Contains(CPoint(1, 1)));
    EXPECT_FALSE(shape.Contains(CPoint(7, 1)));
    EXPECT_TRUE(shape.Contains(CPoint(3, 1)));
    // The ray y = 2 runs through the vertices (4, 2) and (2, 2) and along the side between them.
    EXPECT_TRUE(shape.Contains(CPoint(1, 2)));
    EXPECT_TRUE(shape.Contains(CPoint(5, 2)));
    EXPECT_FALSE(shape.Contains(CPoint(7, 2)));
    EXPECT_FALSE(CPolygon().Contains(CPoint(0, 0)));
    // A side whose ends coincide where the ray meets it is a degenerate line.
    const std::vector<CPoint> doubled{CPoint(0, 0), CPoint(4, 0), CPoint(4, 4), CPoint(4, 4), CPoint(0, 4)};
    EXPECT_THROW(CPolygon(doubled.data(), 5).Contains(CPoint(1, 4)), BObj::CInternalError);
}
