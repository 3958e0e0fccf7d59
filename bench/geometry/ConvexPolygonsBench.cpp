// Convex intersection, intersection over union and hull construction on
// polygons of 4 to 1,000 vertices.
#include "geometry/ConvexPolygons.h"
#include "geometry/Polygon.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace Zentrope::Geometry;

namespace {

// n points on a circle in a shuffled order: every point is a hull vertex.
std::vector<CFPoint> CirclePoints(int n, double radius, const CFPoint& centre, double phase, unsigned seed)
{
    std::vector<CFPoint> points;
    for(int k = 0; k < n; ++k) {
        // With k below n the full turn is never reached, so no point repeats: for n = 4 and phase
        // 0.1 the angles are about 0.10, 1.67, 3.24 and 4.81.
        const double angle = phase + 2 * std::numbers::pi * k / n;
        points.emplace_back(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
    }
    // The fixed seed gives every run the same order, so timings compare like with like.
    std::shuffle(points.begin(), points.end(), std::mt19937(seed));
    return points;
}

CFPolygon RegularPolygon(int n, double radius, const CFPoint& centre, double phase)
{
    // The points arrive shuffled, so the polygon constructor has to find their order; callers do
    // this before their timed loops.
    const std::vector<CFPoint> points = CirclePoints(n, radius, centre, phase, 1);
    return CFPolygon(points.data(), n);
}

void VertexCounts(benchmark::internal::Benchmark* benchmark)
{
    for(int n : {4, 8, 16, 64, 256, 1000}) {
        benchmark->Arg(n);
    }
}

void IntersectOverlapping(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // The centres lie about 47 apart, between the radii's difference (10) and sum (190), so the
    // outlines cross and neither polygon contains the other.
    const CFPolygon a = RegularPolygon(n, 100, CFPoint(0, 0), 0.1);
    const CFPolygon b = RegularPolygon(n, 90, CFPoint(40, 25), 0.37);
    for(auto _ : state) {
        benchmark::DoNotOptimize(IntersectConvexPolygons(a, b));
    }
    state.SetComplexityN(n);
}
BENCHMARK(IntersectOverlapping)->Apply(VertexCounts)->Complexity();

void IntersectNested(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const CFPolygon outer = RegularPolygon(n, 100, CFPoint(0, 0), 0.1);
    // The inner polygon reaches at most 5.8 + 20 = 25.8 from the origin, while even the 4-vertex
    // outer one has its edges 70.7 away, so no edges meet at any n.
    const CFPolygon inner = RegularPolygon(n, 20, CFPoint(5, -3), 0.2);
    for(auto _ : state) {
        benchmark::DoNotOptimize(IntersectConvexPolygons(outer, inner));
    }
    state.SetComplexityN(n);
}
BENCHMARK(IntersectNested)->Apply(VertexCounts)->Complexity();

void IntersectionOverUnion(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // Same pair as in IntersectOverlapping, so the two timings can be compared at each n.
    const CFPolygon a = RegularPolygon(n, 100, CFPoint(0, 0), 0.1);
    const CFPolygon b = RegularPolygon(n, 90, CFPoint(40, 25), 0.37);
    for(auto _ : state) {
        benchmark::DoNotOptimize(GetIntersectionOverUnion(a, b));
    }
    state.SetComplexityN(n);
}
BENCHMARK(IntersectionOverUnion)->Apply(VertexCounts)->Complexity();

void FloatHull(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<CFPoint> points = CirclePoints(n, 100, CFPoint(3, 4), 0.1, 7);
    for(auto _ : state) {
        // Hull construction is the timed work here, from the same shuffled points in each
        // iteration.
        benchmark::DoNotOptimize(CFPolygon(points.data(), n));
    }
    state.SetComplexityN(n);
}
BENCHMARK(FloatHull)->Apply(VertexCounts)->Complexity();

void IntegerHull(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<BObj::CPoint> points;
    // The large radius keeps every point a hull vertex after rounding: at n = 1000 a vertex stands
    // about 1.97 beyond the chord of its neighbours, and rounding can take away at most about
    // 1.41.
    for(const CFPoint& p : CirclePoints(n, 100000, CFPoint(0, 0), 0.1, 7)) {
        points.emplace_back(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    }
    for(auto _ : state) {
        benchmark::DoNotOptimize(CPolygon(ConvexHull, points.data(), n));
    }
    state.SetComplexityN(n);
}
BENCHMARK(IntegerHull)->Apply(VertexCounts)->Complexity();

} // namespace
