// Convex hulls and convex intersection beside the image library's hull and
// convex-convex intersection, on the same points.
#include "geometry/ConvexPolygons.h"
#include "geometry/Polygon.h"
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace Zentrope::Geometry;

namespace {

// Passed as the length with every point array in this file, so a list of another size can't be
// handed to the polygon constructors with it.
constexpr int PointCount = 1000;

// n points on a circle in a shuffled order: every point is a hull vertex.
std::vector<CFPoint> CirclePoints(int n, double radius, const CFPoint& centre, double phase, unsigned seed)
{
    std::vector<CFPoint> points;
    for(int k = 0; k < n; ++k) {
        // Dividing the circle by n and stopping at k = n - 1 keeps the start point from appearing
        // twice; 1000 points stand 0.36 degrees apart.
        const double angle = phase + 2 * std::numbers::pi * k / n;
        points.emplace_back(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
    }
    // The fixed seed gives both sides the same order, and shuffling denies the hull code points
    // already sorted along the outline.
    std::shuffle(points.begin(), points.end(), std::mt19937(seed));
    return points;
}

std::vector<cv::Point2f> ToPeer(const std::vector<CFPoint>& points)
{
    // cv::convexHull takes only 32-bit integer or float coordinates, hence the narrowing.
    std::vector<cv::Point2f> converted;
    for(const CFPoint& p : points) {
        converted.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    }
    return converted;
}

// The large radius keeps each point a hull vertex after rounding. With 1000 points a vertex stands
// about 100000 * (1 - cos 0.36°) = 1.97 units outside the chord of its neighbours, while rounding
// moves a point by at most 0.71. At radius 1000 the margin would be 0.02 and many vertices would
// be lost.
std::vector<BObj::CPoint> IntegerCirclePoints()
{
    std::vector<BObj::CPoint> points;
    for(const CFPoint& p : CirclePoints(PointCount, 100000, CFPoint(0, 0), 0.1, 7)) {
        points.emplace_back(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    }
    return points;
}

void FloatHullOurs(benchmark::State& state)
{
    const std::vector<CFPoint> points = CirclePoints(PointCount, 100, CFPoint(3, 4), 0.1, 7);
    for(auto _ : state) {
        benchmark::DoNotOptimize(CFPolygon(points.data(), PointCount));
    }
}
BENCHMARK(FloatHullOurs)->Name("Float convex hull 1000 points/ours");

void FloatHullPeer(benchmark::State& state)
{
    const std::vector<cv::Point2f> points = ToPeer(CirclePoints(PointCount, 100, CFPoint(3, 4), 0.1, 7));
    // Kept outside the loop, so later iterations can reuse its storage.
    std::vector<cv::Point2f> hull;
    for(auto _ : state) {
        cv::convexHull(points, hull);
        benchmark::DoNotOptimize(hull.data());
    }
}
BENCHMARK(FloatHullPeer)->Name("Float convex hull 1000 points/peer");

void IntegerHullOurs(benchmark::State& state)
{
    const std::vector<BObj::CPoint> points = IntegerCirclePoints();
    for(auto _ : state) {
        benchmark::DoNotOptimize(CPolygon(ConvexHull, points.data(), PointCount));
    }
}
BENCHMARK(IntegerHullOurs)->Name("Integer convex hull 1000 points/ours");

void IntegerHullPeer(benchmark::State& state)
{
    std::vector<cv::Point> points;
    for(const BObj::CPoint& p : IntegerCirclePoints()) {
        points.emplace_back(p.x, p.y);
    }
    std::vector<cv::Point> hull;
    for(auto _ : state) {
        cv::convexHull(points, hull);
        benchmark::DoNotOptimize(hull.data());
    }
}
BENCHMARK(IntegerHullPeer)->Name("Integer convex hull 1000 points/peer");

// Two overlapping 1000-gons, each the hull of points on a circle.
struct COverlappingPair {
    std::vector<CFPoint> first = CirclePoints(PointCount, 100, CFPoint(0, 0), 0.1, 1);
    // The centres lie about 47.2 apart, more than 100 - 90 and less than 100 + 90, so the outlines
    // cross and neither polygon contains the other.
    std::vector<CFPoint> second = CirclePoints(PointCount, 90, CFPoint(40, 25), 0.37, 1);
};

void IntersectionOurs(benchmark::State& state)
{
    const COverlappingPair pair;
    // Both polygons are built before the loop, which leaves only the intersection in the timing.
    const CFPolygon a(pair.first.data(), PointCount);
    const CFPolygon b(pair.second.data(), PointCount);
    for(auto _ : state) {
        benchmark::DoNotOptimize(IntersectConvexPolygons(a, b));
    }
}
BENCHMARK(IntersectionOurs)->Name("Convex intersection 1000-gons/ours");

void IntersectionPeer(benchmark::State& state)
{
    const COverlappingPair pair;
    std::vector<cv::Point2f> a;
    std::vector<cv::Point2f> b;
    // cv::intersectConvexConvex expects vertices in outline order and the pair is shuffled, so
    // hulls must be taken first.
    cv::convexHull(ToPeer(pair.first), a);
    cv::convexHull(ToPeer(pair.second), b);
    std::vector<cv::Point2f> intersection;
    for(auto _ : state) {
        benchmark::DoNotOptimize(cv::intersectConvexConvex(a, b, intersection, true));
    }
}
BENCHMARK(IntersectionPeer)->Name("Convex intersection 1000-gons/peer");

} // namespace
