// The k-d tree of points (src/math/KDTree.h) on 20,000 random points: its
// balanced build and 1,000 square queries of side 120, beside OpenCV's
// randomised k-d tree (one tree, exact search) answering the same squares
// by a radius search over their circumscribed circles filtered to the
// squares, and beside a plain scan of all points.
#include "math/KDTree.h"
#include "math/XorShiftRandom.h"
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/flann.hpp>
#include <cmath>
#include <vector>

namespace {

// Times building a k-d tree and counting the points inside many squares, against a FLANN index and
// a linear scan. All benchmarks read one constant workload, generated once from a fixed seed, so
// they see the same points and squares. The build benchmarks time construction alone; the query
// benchmarks build their tree before the loop and add up the hits, which keeps the searches from
// being optimised away.
constexpr int PointsCount = 20000;
constexpr int QueriesCount = 1000;
constexpr int Range = 4000;
constexpr int HalfSide = 60;

// Row i of Matrix holds the same point as Points[i]. The FLANN query relies on this order when it
// uses a returned row number as an index into Points.
struct CWorkload {
    BObj::CArray<BObj::CPoint> Points;
    std::vector<BObj::CRect> Squares;
    cv::Mat Matrix;

    CWorkload() : Matrix(PointsCount, 2, CV_32F)
    {
        Image::CXorShiftRandom random(7);
        for(int i = 0; i < PointsCount; ++i) {
            const int x = random.NextInt(0, Range - 1);
            const int y = random.NextInt(0, Range - 1);
            Points.Add(BObj::CPoint(x, y));
            Matrix.at<float>(i, 0) = static_cast<float>(x);
            Matrix.at<float>(i, 1) = static_cast<float>(y);
        }
        for(int q = 0; q < QueriesCount; ++q) {
            const int x = random.NextInt(0, Range - 1);
            const int y = random.NextInt(0, Range - 1);
            // Squares near the border reach outside the point range: a centre at x = 10 spans -50
            // to 70. An inner square holds about 20000 * 120 * 120 / (4000 * 4000) = 18 points.
            Squares.emplace_back(x - HalfSide, y - HalfSide, x + HalfSide, y + HalfSide);
        }
    }
};

// The data is made on the first call. Callers fetch it before their timed loop, so generating it
// is not measured.
const CWorkload& workload()
{
    static const CWorkload data;
    return data;
}

bool inSquare(const BObj::CRect& r, int x, int y)
{
    // Half-open on both axes: for a square from 40 to 160, x = 40 is inside and x = 160 is not,
    // which leaves 120 whole coordinates per side.
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

void BuildOurs(benchmark::State& state)
{
    const CWorkload& w = workload();
    for(auto _ : state) {
        // Seeded anew in each iteration, so every build starts from the same random state and does
        // comparable work.
        Image::CXorShiftRandom random(42);
        Image::CKDTree<BObj::CPoint> tree;
        tree.Build(w.Points, random);
        benchmark::DoNotOptimize(tree.Size());
    }
}

void BuildPeer(benchmark::State& state)
{
    const CWorkload& w = workload();
    for(auto _ : state) {
        cv::flann::Index index(w.Matrix, cv::flann::KDTreeIndexParams(1), cvflann::FLANN_DIST_L2);
        benchmark::DoNotOptimize(&index);
    }
}

void QueriesOurs(benchmark::State& state)
{
    const CWorkload& w = workload();
    Image::CXorShiftRandom random(42);
    Image::CKDTree<BObj::CPoint> tree;
    tree.Build(w.Points, random);
    BObj::CArray<BObj::CPoint> found;
    long long total = 0;
    for(auto _ : state) {
        for(const BObj::CRect& square : w.Squares) {
            // Emptied before each query, so the size added below cannot include points of an
            // earlier square.
            found.DeleteAll();
            tree.FindInRect(square, found);
            total += found.Size();
        }
    }
    benchmark::DoNotOptimize(total);
}

void QueriesPeer(benchmark::State& state)
{
    const CWorkload& w = workload();
    cv::flann::Index index(w.Matrix, cv::flann::KDTreeIndexParams(1), cvflann::FLANN_DIST_L2);
    // The squared radius of the circumscribed circle (flann's L2 radius is squared).
    const double radius = 2.0 * HalfSide * HalfSide;
    // With a limit on the checks the tree search is approximate and may miss points; without one
    // it visits every branch that can hold a hit.
    const cv::flann::SearchParams exact(cvflann::FLANN_CHECKS_UNLIMITED);
    // Room for every point, matching the result limit passed to the search, so the returned count
    // cannot run past the buffers. They are reused, and just the first n entries belong to the
    // current square.
    std::vector<int> indices(PointsCount);
    std::vector<float> distances(PointsCount);
    long long total = 0;
    for(auto _ : state) {
        for(const BObj::CRect& square : w.Squares) {
            const std::vector<float> centre{(square.left + square.right) / 2.0f, (square.top + square.bottom) / 2.0f};
            // The squared radius is 2 * 60 * 60 = 7200, the squared distance from centre to
            // corner. The circle has about 1.57 times the area of the square, so roughly a third
            // of the hits are dropped by the test below.
            const int n = index.radiusSearch(centre, indices, distances, radius, PointsCount, exact);
            for(int i = 0; i < n; ++i) {
                const BObj::CPoint& p = w.Points[indices[static_cast<std::size_t>(i)]];
                total += inSquare(square, p.x, p.y) ? 1 : 0;
            }
        }
    }
    benchmark::DoNotOptimize(total);
}

void QueriesScan(benchmark::State& state)
{
    const CWorkload& w = workload();
    long long total = 0;
    for(auto _ : state) {
        for(const BObj::CRect& square : w.Squares) {
            for(const BObj::CPoint& p : w.Points) {
                // Runs 1000 * 20000 = 20 million times per iteration, with no early exit.
                total += inSquare(square, p.x, p.y) ? 1 : 0;
            }
        }
    }
    benchmark::DoNotOptimize(total);
}

} // namespace

BENCHMARK(BuildOurs)->Name("k-d tree build of 20000 points/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BuildPeer)->Name("k-d tree build of 20000 points/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(QueriesOurs)->Name("1000 squares of side 120 in 20000 points/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(QueriesPeer)->Name("1000 squares of side 120 in 20000 points/peer")->Unit(benchmark::kMillisecond);
// The same function as two lines above, registered again so that the scan has a partner under a
// matching name.
BENCHMARK(QueriesOurs)->Name("1000 squares of side 120 in 20000 points, scan/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(QueriesScan)->Name("1000 squares of side 120 in 20000 points, scan/peer")->Unit(benchmark::kMillisecond);
