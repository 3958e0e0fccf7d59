#include "features/PlanarModel.h"
#include "math/LinearAlgebra.h"
#include "math/XorShiftRandom.h"
#include "brioobj/Errors.h"
#include "frame/SourceAssert.h"
#include <cfloat>
#include <cmath>
#include <unordered_set>
#include <utility>

namespace Image {

namespace {

// The internal errors of the planar model and its robust estimation name this source, under which
// their callers know them.
constexpr const char* PlanarModelSource = "RobustTransformationEstimation.PlanarModel";

using TMatrix = std::array<double, 9>;

CFPoint projectThrough(const TMatrix& h, const CFPoint& p)
{
    const double w = h[6] * p.x + h[7] * p.y + h[8];
    return {(h[0] * p.x + h[1] * p.y + h[2]) / w, (h[3] * p.x + h[4] * p.y + h[5]) / w};
}

double squaredDistance(const CFPoint& a, const CFPoint& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The larger of the forward and the backward squared transfer errors.
double squaredError(const CFPoint& p, const CFPoint& q, const TMatrix& h, const TMatrix& g)
{
    return std::max(squaredDistance(q, projectThrough(h, p)), squaredDistance(p, projectThrough(g, q)));
}

TMatrix similarityMatrix(double a, double b, double tx, double ty)
{
    return {a, -b, tx, b, a, ty, 0.0, 0.0, 1.0};
}

double squaredThreshold(int threshold)
{
    return static_cast<double>(static_cast<BObj::INT64>(threshold) * threshold);
}

// A set of pairs (i, j), i < j, of positions in the match list; the key
// holds both positions whole, so distinct pairs never collide.
class CPairSet {
public:
    bool Contains(int i, int j) const { return keys.contains(key(i, j)); }
    void Add(int i, int j) { keys.insert(key(i, j)); }

private:
    std::unordered_set<BObj::UINT64> keys;

    static BObj::UINT64 key(int i, int j)
    {
        return (static_cast<BObj::UINT64>(static_cast<BObj::DWORD>(i)) << 32) | static_cast<BObj::DWORD>(j);
    }
};

// Draws pairs until one is new to the set, adds it and returns it.
std::pair<int, int> drawNewPair(CXorShiftRandom& random, int n, CPairSet& pairs)
{
    for(;;) {
        int u = random.NextInt(0, n - 1);
        int v = random.NextInt(0, n - 1);
        if(u > v) {
            std::swap(u, v);
        }
        if(u != v && !pairs.Contains(u, v)) {
            pairs.Add(u, v);
            return {u, v};
        }
    }
}

// Calls try(i, j) once for each trial pair: pairs drawn at random when the
// trials are fewer than half of all pairs (in the order drawn), otherwise
// every pair in order but a drawn complement. Counts of pairs are 64-bit:
// n (n - 1) / 2 outgrows an int past 65,536 matches. Only the drawn pairs
// are kept, so the memory follows the draws, not the pairs tried.
template<class TTry>
void forEachTrialPair(int n, int maxTrials, TTry&& tryPair)
{
    const BObj::INT64 total = static_cast<BObj::INT64>(n) * (n - 1) / 2;
    const BObj::INT64 trials = std::min<BObj::INT64>(maxTrials, total);
    CXorShiftRandom random(42);
    CPairSet drawn;
    if(trials < total / 2) {
        for(BObj::INT64 t = 0; t < trials; ++t) {
            const auto [i, j] = drawNewPair(random, n, drawn);
            tryPair(i, j);
        }
        return;
    }
    for(BObj::INT64 t = 0; t < total - trials; ++t) {
        drawNewPair(random, n, drawn);
    }
    for(int i = 0; i + 1 < n; ++i) {
        for(int j = i + 1; j < n; ++j) {
            if(!drawn.Contains(i, j)) {
                tryPair(i, j);
            }
        }
    }
}

struct CSimilarity {
    double A = 0;
    double B = 0;
    double Tx = 0;
    double Ty = 0;
};

// The similarity carrying p1 to q1 and p2 to q2; false when p1 and p2 coincide.
bool similarityOfTwoMatches(const CFPoint& p1, const CFPoint& p2, const CFPoint& q1, const CFPoint& q2,
                            CSimilarity& result)
{
    const double dpx = p1.x - p2.x;
    const double dpy = p1.y - p2.y;
    const double dqx = q1.x - q2.x;
    const double dqy = q1.y - q2.y;
    const double d = dpx * dpx + dpy * dpy;
    if(std::fabs(d) < 1e-16) {
        return false;
    }
    result.A = (dqx * dpx + dqy * dpy) / d;
    result.B = (dqy * dpx - dpy * dqx) / d;
    result.Tx = q1.x - result.A * p1.x + result.B * p1.y;
    result.Ty = q1.y - result.B * p1.x - result.A * p1.y;
    return true;
}

void checkMatches(const BObj::CArray<CFPoint>& firstPoints, const BObj::CArray<CFPoint>& secondPoints,
                  const BObj::CArray<CPointMatch>& matches)
{
    for(const CPointMatch& m : matches) {
        AssertInSource(m.First >= 0 && m.First < firstPoints.Size() && m.Second >= 0 &&
                          m.Second < secondPoints.Size(), PlanarModelSource);
    }
}

} // namespace

CPlanarModel::CPlanarModel()
{
    const double identity[4] = {1.0, 0.0, 0.0, 0.0};
    SetParameters(identity);
}

CPlanarModel::CPlanarModel(const double* parameters)
{
    SetParameters(parameters);
}

void CPlanarModel::SetParameters(const double* parameters)
{
    const double s = parameters[0];
    const double angle = parameters[1];
    matrix = similarityMatrix(s * std::cos(angle), s * std::sin(angle), parameters[2], parameters[3]);
    inverse = LinearAlgebra::Invert3x3(matrix.data());
}

CFPoint CPlanarModel::Project(const CFPoint& point) const
{
    return projectThrough(matrix, point);
}

CFPoint CPlanarModel::ProjectBack(const CFPoint& point) const
{
    return projectThrough(inverse, point);
}

double EvaluatePlanarModelCost(const BObj::CArray<CFPoint>& firstPoints, const BObj::CArray<CFPoint>& secondPoints,
                               const BObj::CArray<CPointMatch>& matches, int threshold, const double* matrix)
{
    TMatrix h{};
    std::copy(matrix, matrix + 9, h.begin());
    const TMatrix g = LinearAlgebra::Invert3x3(matrix);
    const double t2 = squaredThreshold(threshold);
    double cost = 0.0;
    for(const CPointMatch& m : matches) {
        const double e2 = squaredError(firstPoints[m.First], secondPoints[m.Second], h, g);
        cost += t2 > e2 ? std::sqrt(e2) : static_cast<double>(threshold);
    }
    return cost;
}

bool EstimatePlanarModelRobustly(const BObj::CArray<CFPoint>& firstPoints, const BObj::CArray<CFPoint>& secondPoints,
                                 int threshold, int maxTrials, BObj::CArray<CPointMatch>& matches, double* parameters)
{
    const int n = matches.Size();
    if(n == 0) {
        return false;
    }
    checkMatches(firstPoints, secondPoints, matches);
    double best = DBL_MAX;
    CSimilarity bestModel;
    forEachTrialPair(n, maxTrials, [&](int i, int j) {
        AssertInSource(i < j, PlanarModelSource);
        const CPointMatch& m = matches[i];
        const CPointMatch& k = matches[j];
        if(m.First == k.First || m.Second == k.Second) {
            return;
        }
        CSimilarity candidate;
        if(!similarityOfTwoMatches(firstPoints[m.First], firstPoints[k.First], secondPoints[m.Second],
                                   secondPoints[k.Second], candidate)) {
            return;
        }
        const TMatrix h = similarityMatrix(candidate.A, candidate.B, candidate.Tx, candidate.Ty);
        if(LinearAlgebra::IsSingular3x3(h.data())) {
            return;
        }
        const double cost = EvaluatePlanarModelCost(firstPoints, secondPoints, matches, threshold, h.data());
        if(cost < best) {
            best = cost;
            bestModel = candidate;
        }
    });
    if(best == DBL_MAX) {
        return false;
    }

    const TMatrix h = similarityMatrix(bestModel.A, bestModel.B, bestModel.Tx, bestModel.Ty);
    const TMatrix g = LinearAlgebra::Invert3x3(h.data());
    const double t2 = squaredThreshold(threshold);
    BObj::CArray<CPointMatch> inliers;
    for(const CPointMatch& m : matches) {
        if(squaredError(firstPoints[m.First], secondPoints[m.Second], h, g) < t2) {
            inliers.Add(m);
        }
    }
    matches = std::move(inliers);
    parameters[0] = std::sqrt(bestModel.A * bestModel.A + bestModel.B * bestModel.B);
    parameters[1] = std::atan2(bestModel.B, bestModel.A);
    parameters[2] = bestModel.Tx;
    parameters[3] = bestModel.Ty;
    return true;
}

} // namespace Image
