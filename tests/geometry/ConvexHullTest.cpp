// Convex hulls in canonical form and point location in polygons.
#include "GeometryTestSupport.h"
#include "geometry/ConvexHull.h"
#include "geometry/FloatLine.h"
#include "geometry/IntegerArithmetic.h"
#include <algorithm>
#include <cmath>
#include <utility>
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

// Shapes spanning more than 46,340 pixels away from the origin: the line
// terms outgrow 32 bits.
TEST(ConvexHull, IntegerHullAtLargeCoordinates)
{
    const int o = 70000;
    const int side = 100000;
    EXPECT_EQ(PointsOf(IntegerHull({CPoint(o + side / 2, o + side / 2), CPoint(o, o + side), CPoint(o + side, o),
                  CPoint(o + side / 2, o), CPoint(o, o), CPoint(o + side, o + side), CPoint(o, o + side / 3)})),
        (std::vector<CPoint>{CPoint(o, o), CPoint(o + side, o), CPoint(o + side, o + side), CPoint(o, o + side)}));
    const int m = 2000000000;
    EXPECT_EQ(PointsOf(IntegerHull({CPoint(0, 0), CPoint(m, m), CPoint(-m, m), CPoint(0, -m), CPoint(m, -m),
                  CPoint(-m, -m), CPoint(m, 0)})),
        (std::vector<CPoint>{CPoint(-m, -m), CPoint(m, -m), CPoint(m, m), CPoint(-m, m)}));
    EXPECT_EQ(PointsOf(IntegerHull({CPoint(m, m - 2), CPoint(-m, -m), CPoint(0, -1)})),
        (std::vector<CPoint>{CPoint(-m, -m), CPoint(m, m - 2)}));
    // Rounding hands its points to the same hull.
    const CFPolygon large = GeometryTest::MakeFPolygon(
        {{o + 0.4, o + 0.4}, {o + side + 0.3, o - 0.2}, {o + side + 0.1, o + side}, {o, o + side - 0.4}});
    EXPECT_EQ(PointsOf(large.Round()),
        (std::vector<CPoint>{CPoint(o, o), CPoint(o + side, o), CPoint(o + side, o + side), CPoint(o, o + side)}));
}

// Random points over the whole coordinate range, checked exactly: every hull
// vertex is an input point and a strict left turn, and every input point lies
// on the left of or on every side.
TEST(ConvexHull, IntegerHullOverTheWholeRangeIsExact)
{
    using Zentrope::IntegerArithmetic::Cross128;
    const auto cross = [](const CPoint& a, const CPoint& b, const CPoint& c) {
        return Cross128(static_cast<long long>(b.x) - a.x, static_cast<long long>(b.y) - a.y,
            static_cast<long long>(c.x) - a.x, static_cast<long long>(c.y) - a.y);
    };
    std::mt19937 random(99);
    for(int round = 0; round < 200; ++round) {
        const int count = 1 + static_cast<int>(random() % 200);
        std::vector<CPoint> points;
        for(int k = 0; k < count; ++k) {
            points.emplace_back(static_cast<int>(random()), static_cast<int>(random()));
            if(round % 2 == 1) { // many points on a few lines
                points.back().y = points.back().x / (1 + static_cast<int>(random() % 3));
            }
        }
        const std::vector<CPoint> hull = PointsOf(IntegerHull(points));
        const size_t n = hull.size();
        for(size_t i = 0; i < n; ++i) {
            ASSERT_NE(std::find(points.begin(), points.end(), hull[i]), points.end());
            if(n >= 3) {
                ASSERT_GT(cross(hull[i], hull[(i + 1) % n], hull[(i + 2) % n]), 0) << "round " << round;
            }
            ASSERT_TRUE(hull[i].y > hull[0].y || (hull[i].y == hull[0].y && hull[i].x >= hull[0].x));
        }
        for(const CPoint& p : points) {
            for(size_t i = 0; n >= 2 && i < n; ++i) {
                ASSERT_GE(cross(hull[i], hull[(i + 1) % n], p), 0) << "round " << round;
            }
        }
    }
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

// Clusters of points that coincide within the tolerance at the corners and
// the side middles of the square (0, 0)-(2, 2). Coincident points need not
// sort next to each other, so the scan meets them on top of its stack.
TEST(ConvexHull, ClustersWithinTheTolerance)
{
    const std::vector<CFPoint> points = {{0.99999999942465989, 2.533390487477296e-09},
        {-5.6061719412148465e-09, -3.8567693061961869e-09}, {1.9999999970576134, -3.1971149349819634e-09},
        {2.0000000031314809, 1.9999999981807468}, {2.9116440087320682e-10, 2.000000005722625},
        {1.0000000037481487, 4.9795995427319034e-09}, {2.0000000017148394, 2.0000000059493401},
        {0.99999999527956374, 0.99999999648500737}, {-4.9732830593257808e-09, 0.99999999692908159},
        {1.0593154712126243e-09, -6.0390370791683552e-10}, {0.9999999977752938, -1.0741457278763187e-09},
        {2.0000000058232876, 2.0000000046454458}, {1.0000000001492972, 2.0000000011943602},
        {-3.0751882740740456e-09, 1.0000000054006366}, {2.0000000028311384, 4.8405137390884577e-09},
        {1.9999999964099007, -2.1293367662600789e-10}, {-5.8999542435909817e-09, 1.0000000045059561},
        {2.0000000040528745, -4.8822855692068777e-09}, {1.0000000059210861, 1.9999999989529389}};
    std::vector<CFPoint> hull;
    ASSERT_NO_THROW(hull = PointsOf(FloatHull(points)));
    EXPECT_TRUE(GeometryTest::IsMadeOf(hull, points));
    EXPECT_TRUE(GeometryTest::HasApartNeighbours(hull));
    ASSERT_GE(hull.size(), 4u);
    for(const CFPoint& corner : {CFPoint(0, 0), CFPoint(2, 0), CFPoint(2, 2), CFPoint(0, 2)}) {
        EXPECT_TRUE(std::any_of(hull.begin(), hull.end(), [&](const CFPoint& v) {
            return std::fabs(v.x - corner.x) + std::fabs(v.y - corner.y) <= 2 * Tolerance;
        })) << corner.x << ", " << corner.y;
    }
    for(size_t i = 0; i < hull.size(); ++i) {
        const CFloatLine side(hull[i], hull[(i + 1) % hull.size()]);
        for(const CFPoint& p : points) {
            EXPECT_GE(side.GetSignedDistance(p), -2 * Tolerance);
        }
    }
}

// Random clusters like those above, at several scales: never an internal
// error, and the hull is made of input points whose neighbours lie apart.
TEST(ConvexHull, RandomClustersWithinTheTolerance)
{
    std::mt19937_64 random(286);
    std::uniform_real_distribution<double> jitter(-6e-9, 6e-9);
    for(int round = 0; round < 2000; ++round) {
        const double scale = std::pow(10.0, static_cast<int>(random() % 7) - 3);
        const int count = 2 + static_cast<int>(random() % 60);
        std::vector<CFPoint> points;
        for(int k = 0; k < count; ++k) {
            points.emplace_back(static_cast<double>(random() % 3) * scale + jitter(random),
                static_cast<double>(random() % 3) * scale + jitter(random));
        }
        std::vector<CFPoint> hull;
        ASSERT_NO_THROW(hull = PointsOf(FloatHull(points))) << "round " << round;
        ASSERT_TRUE(GeometryTest::IsMadeOf(hull, points)) << "round " << round;
        ASSERT_TRUE(GeometryTest::HasApartNeighbours(hull)) << "round " << round;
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
    // A repeated vertex is a side of length 0 that never counts.
    const std::vector<CPoint> doubled{CPoint(0, 0), CPoint(4, 0), CPoint(4, 4), CPoint(4, 4), CPoint(0, 4)};
    EXPECT_TRUE(CPolygon(doubled.data(), 5).Contains(CPoint(1, 3)));
    EXPECT_FALSE(CPolygon(doubled.data(), 5).Contains(CPoint(-1, 4)));
}

// Rays through vertices and along sides: a vertex where the boundary only
// touches the ray's line, and a side lying on it, do not change the count.
TEST(RayTest, RaysThroughVerticesAndAlongSides)
{
    // A diamond: the rays y = 0 and y = 4 only touch it at (2, 0) and (2, 4).
    const std::vector<CPoint> diamond{CPoint(2, 0), CPoint(4, 2), CPoint(2, 4), CPoint(0, 2)};
    // A staircase: the side (4, 2)-(6, 2) lies on the ray y = 2, which passes
    // from inside to inside across it.
    const std::vector<CPoint> stairs{CPoint(0, 0), CPoint(4, 0), CPoint(4, 2), CPoint(6, 2), CPoint(6, 4), CPoint(0, 4)};
    // A spike: the ray y = 2 passes through the vertex (3, 2) of the side
    // pair (2, 0)-(3, 2)-(4, 0) that touches the line from below, and
    // through (5, 2) where the boundary crosses it.
    const std::vector<CPoint> spikes{CPoint(0, 0), CPoint(2, 0), CPoint(3, 2), CPoint(4, 0), CPoint(5, 2), CPoint(5, 4),
        CPoint(0, 4)};
    struct Case {
        const std::vector<CPoint>* polygon;
        CPoint p;
        bool inside;
    };
    const Case cases[] = {
        {&diamond, CPoint(-1, 0), false},
        {&diamond, CPoint(-1, 4), false},
        {&diamond, CPoint(1, 2), true},
        {&diamond, CPoint(-1, 2), false},
        {&diamond, CPoint(5, 2), false},
        {&stairs, CPoint(1, 2), true},
        {&stairs, CPoint(-1, 2), false},
        {&stairs, CPoint(7, 2), false},
        {&stairs, CPoint(5, 3), true},
        {&stairs, CPoint(5, 1), false},
        {&spikes, CPoint(1, 2), true},
        {&spikes, CPoint(4, 2), true},
        {&spikes, CPoint(6, 2), false},
        {&spikes, CPoint(-1, 2), false},
        {&spikes, CPoint(3, 1), false},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.p.x << ", " << c.p.y << ") in a polygon of "
                                          << c.polygon->size() << " vertices");
        const CPolygon polygon(c.polygon->data(), static_cast<int>(c.polygon->size()));
        EXPECT_EQ(polygon.Contains(c.p), c.inside);
        // Reversing the vertex order changes nothing.
        const std::vector<CPoint> reversed(c.polygon->rbegin(), c.polygon->rend());
        EXPECT_EQ(CPolygon(reversed.data(), static_cast<int>(reversed.size())).Contains(c.p), c.inside);
    }
}

// Points on the border: a crossing at the point itself counts, so points on
// sides facing -x lie outside and those on sides facing +x inside; along
// horizontal sides and at vertices the half-open rule decides (sides with
// the greater y belong to the polygon, those with the least y do not).
TEST(RayTest, PointsOnTheBorder)
{
    const std::vector<CPoint> square{CPoint(0, 0), CPoint(4, 0), CPoint(4, 4), CPoint(0, 4)};
    const CPolygon polygon(square.data(), 4);
    struct Case {
        CPoint p;
        bool inside;
    };
    const Case cases[] = {
        {CPoint(0, 2), false},
        {CPoint(4, 2), true},
        {CPoint(1, 0), false},
        {CPoint(3, 0), false},
        {CPoint(1, 4), true},
        {CPoint(3, 4), true},
        {CPoint(0, 0), false},
        {CPoint(4, 0), false},
        {CPoint(0, 4), false},
        {CPoint(4, 4), true},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.p.x << ", " << c.p.y << ")");
        EXPECT_EQ(polygon.Contains(c.p), c.inside);
    }
}

namespace {

// The winding number of a closed integer polygon around a point that does not
// lie on its border, by exact quadrant counting.
int WindingNumber(const std::vector<CPoint>& polygon, const CPoint& p)
{
    int winding = 0;
    for(size_t i = 0; i < polygon.size(); ++i) {
        const CPoint& a = polygon[i];
        const CPoint& b = polygon[(i + 1) % polygon.size()];
        const long long cross = (static_cast<long long>(a.x) - p.x) * (static_cast<long long>(b.y) - p.y)
            - (static_cast<long long>(a.y) - p.y) * (static_cast<long long>(b.x) - p.x);
        if(a.y <= p.y && b.y > p.y && cross > 0) {
            ++winding;
        } else if(a.y > p.y && b.y <= p.y && cross < 0) {
            --winding;
        }
    }
    return winding;
}

bool IsOnBorder(const std::vector<CPoint>& polygon, const CPoint& p)
{
    for(size_t i = 0; i < polygon.size(); ++i) {
        const CPoint& a = polygon[i];
        const CPoint& b = polygon[(i + 1) % polygon.size()];
        const long long cross = (static_cast<long long>(b.x) - a.x) * (static_cast<long long>(p.y) - a.y)
            - (static_cast<long long>(b.y) - a.y) * (static_cast<long long>(p.x) - a.x);
        if(cross == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y
            && p.y <= std::max(a.y, b.y)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Star-shaped polygons on a coarse grid, so that rays run through vertices
// and along sides all the time, at small and at large coordinates: every
// point off the border is inside exactly when the winding number is odd.
TEST(RayTest, AgreesWithTheWindingNumberOnGridPolygons)
{
    std::mt19937 random(77);
    int throughVertices = 0;
    for(int round = 0; round < 400; ++round) {
        const int offset = round % 2 == 0 ? 0 : 1'500'000'000;
        const int scale = round % 4 < 2 ? 1 : 20'000'000;
        const int n = 3 + static_cast<int>(random() % 12);
        std::vector<std::pair<double, CPoint>> byAngle;
        for(int k = 0; k < n; ++k) {
            const int x = static_cast<int>(random() % 9) - 4;
            const int y = static_cast<int>(random() % 9) - 4;
            if(x != 0 || y != 0) {
                byAngle.emplace_back(std::atan2(y, x), CPoint(offset + x * scale, offset + y * scale));
            }
        }
        std::sort(byAngle.begin(), byAngle.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<CPoint> polygon;
        for(const auto& [angle, p] : byAngle) {
            polygon.push_back(p);
        }
        if(polygon.size() < 3) {
            continue;
        }
        const CPolygon shape(polygon.data(), static_cast<int>(polygon.size()));
        for(int y = -5; y <= 5; ++y) {
            for(int x = -5; x <= 5; ++x) {
                const CPoint p(offset + x * scale, offset + y * scale);
                if(IsOnBorder(polygon, p)) {
                    continue;
                }
                for(const CPoint& v : polygon) {
                    throughVertices += v.y == p.y ? 1 : 0;
                }
                ASSERT_EQ(shape.Contains(p), WindingNumber(polygon, p) % 2 != 0)
                    << "round " << round << " point (" << x << ", " << y << ")";
            }
        }
    }
    EXPECT_GT(throughVertices, 1000);
}
