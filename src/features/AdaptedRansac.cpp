#include "features/AdaptedRansac.h"
#include "math/ProjectiveEquations.h"
#include "features/ProjectiveFit.h"
#include "image/CoordinatesConverter.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace Image {

namespace {

constexpr int SampleSize = 4;
constexpr int MinMatchesCount = SampleSize + 1;
constexpr BObj::UINT64 SamplingSeed = 35;
// Rounds of refitting a model to its inliers, each of which must bring more.
constexpr int RefinementRounds = 10;
constexpr int RefinementIterations = 50;
// Transfer errors beyond this (pixels) weigh less in the refinement.
constexpr double RefinementRobustScale = 2.0;

// One xorshift step, then a position below n from the state's low 31 bits.
int drawPosition(BObj::UINT64& state, int n)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<int>(((state & 0x7FFFFFFFu) * static_cast<BObj::UINT64>(n)) >> 31);
}

// Whether the points lie strictly closer than the limit; squares are
// compared, since this runs for every candidate against every inlier.
bool isCloser(double dx, double dy, double limit)
{
    return limit > 0 && dx * dx + dy * dy < limit * limit;
}

bool isCloser(const CFloatPoint& a, const CFloatPoint& b, double limit)
{
    return isCloser(a.x - b.x, a.y - b.y, limit);
}

BObj::CPoint roundedPoint(const CFloatPoint& p)
{
    return BObj::CPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
}

// lround of the value clamped to the int range, for a finite value: the
// truncation, moved one away from zero when the rest is half or more (the
// rest is exact, the value and its truncation being less than 1 apart).
int roundToInt(double value)
{
    const double clamped = std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX));
    const auto truncated = static_cast<long long>(clamped);
    const double rest = clamped - static_cast<double>(truncated);
    return static_cast<int>(truncated + (rest >= 0.5 ? 1 : 0) - (rest <= -0.5 ? 1 : 0));
}

// The iterations after which a sample of all inliers has been drawn with the
// confidence, `inliers` of `count` matches being inliers; every iteration
// without a confidence.
int requiredIterations(double confidence, int inliers, int count)
{
    if(!(confidence > 0) || count <= 0) {
        return INT_MAX;
    }
    const double allInliers = std::pow(std::min(1.0, static_cast<double>(inliers) / count), SampleSize);
    const double missed = std::log1p(-allInliers);
    if(!(missed < 0)) {
        return INT_MAX;
    }
    if(std::isinf(missed)) {
        return 1;
    }
    const double required = std::ceil(std::log1p(-std::min(confidence, 1.0)) / missed);
    return required < INT_MAX ? std::max(1, static_cast<int>(required)) : INT_MAX;
}

BObj::CPtr<ICoordinatesConvertersCreator> createConvertersCreator()
{
    auto creator = BObj::CreateObject<ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
    BObjAssert(creator != nullptr);
    return creator;
}

void checkMatches(const BObj::CArray<CFeaturePointWithDescriptor>& firstPoints,
                  const BObj::CArray<CFeaturePointWithDescriptor>& secondPoints,
                  const BObj::CArray<CPointMatch>& matches)
{
    for(const CPointMatch& m : matches) {
        BObjAssert(m.First >= 0 && m.First < firstPoints.Size() && m.Second >= 0 && m.Second < secondPoints.Size());
    }
}

// The accepted inliers' points of one image in cells of at least the spacing,
// so that a candidate is compared only with the inliers of the 3 x 3 cells
// around its own: any point closer than the spacing lies there.
class CSpacingGrid {
public:
    void Reset(const std::vector<CFloatPoint>& points, double spacing)
    {
        active = spacing > 0;
        limit = spacing;
        clear();
        if(!active || points.empty()) {
            return;
        }
        left = right = points.front().x;
        top = bottom = points.front().y;
        for(const CFloatPoint& p : points) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
        // At most about a million cells: a tiny spacing takes larger cells.
        cellSize = std::max(spacing, std::sqrt((right - left + 1) * (bottom - top + 1) / double(1 << 20)));
        columns = static_cast<int>((right - left) / cellSize) + 1;
        rows = static_cast<int>((bottom - top) / cellSize) + 1;
        heads.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), -1);
    }

    // Whether some point added since the last Clear lies strictly closer than the spacing.
    bool IsCrowded(const CFloatPoint& p) const
    {
        if(!active || entries.empty()) {
            return false;
        }
        const int column = columnOf(p.x);
        const int row = rowOf(p.y);
        for(int r = std::max(row - 1, 0); r <= std::min(row + 1, rows - 1); ++r) {
            for(int c = std::max(column - 1, 0); c <= std::min(column + 1, columns - 1); ++c) {
                for(int e = heads[static_cast<std::size_t>(r) * columns + c]; e >= 0; e = entries[e].Next) {
                    if(isCloser(p, entries[e].Point, limit)) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    void Add(const CFloatPoint& p)
    {
        if(!active) {
            return;
        }
        const std::size_t cell = static_cast<std::size_t>(rowOf(p.y)) * columns + columnOf(p.x);
        entries.push_back(CEntry{p, heads[cell]});
        heads[cell] = static_cast<int>(entries.size()) - 1;
        touched.push_back(cell);
    }

    void Clear()
    {
        for(const std::size_t cell : touched) {
            heads[cell] = -1;
        }
        touched.clear();
        entries.clear();
    }

private:
    struct CEntry {
        CFloatPoint Point;
        int Next;
    };
    bool active = false;
    double limit = 0;
    double left = 0, right = 0, top = 0, bottom = 0;
    double cellSize = 1;
    int columns = 0;
    int rows = 0;
    std::vector<int> heads;
    std::vector<CEntry> entries;
    std::vector<std::size_t> touched;

    void clear()
    {
        heads.clear();
        entries.clear();
        touched.clear();
    }
    // Clamped into the grid: clamping never separates two points by more than one cell.
    int columnOf(double x) const
    {
        return std::clamp(static_cast<int>(std::floor((x - left) / cellSize)), 0, columns - 1);
    }
    int rowOf(double y) const { return std::clamp(static_cast<int>(std::floor((y - top) / cellSize)), 0, rows - 1); }
};

} // namespace

bool CIntegerProjectiveTransfer::Set(const double* matrix, const BObj::CSize& firstSize, const BObj::CSize& secondSize)
{
    if(firstSize.cx < 1 || firstSize.cy < 1 || secondSize.cx < 1 || secondSize.cy < 1) {
        return false;
    }
    const double* a = matrix;
    const double c0 = a[4] * a[8] - a[5] * a[7];
    const double c1 = a[5] * a[6] - a[3] * a[8];
    const double c2 = a[3] * a[7] - a[4] * a[6];
    const double det = a[0] * c0 + a[1] * c1 + a[2] * c2;
    double scale = 0;
    for(int k = 0; k < 9; ++k) {
        scale = std::max(scale, std::fabs(a[k]));
    }
    if(!std::isfinite(det) || std::fabs(det) <= 1e-14 * scale * scale * scale) {
        return false;
    }
    std::copy(matrix, matrix + 9, forward.begin());
    backward[0] = c0 / det;
    backward[1] = (a[2] * a[7] - a[1] * a[8]) / det;
    backward[2] = (a[1] * a[5] - a[2] * a[4]) / det;
    backward[3] = c1 / det;
    backward[4] = (a[0] * a[8] - a[2] * a[6]) / det;
    backward[5] = (a[2] * a[3] - a[0] * a[5]) / det;
    backward[6] = c2 / det;
    backward[7] = (a[1] * a[6] - a[0] * a[7]) / det;
    backward[8] = (a[0] * a[4] - a[1] * a[3]) / det;
    return true;
}

double CIntegerProjectiveTransfer::SquaredError(const CFloatPoint& p, const CFloatPoint& q) const
{
    const auto squaredDistance = [](const std::array<double, 9>& m, const CFloatPoint& from, const CFloatPoint& to) {
        const double w = m[6] * from.x + m[7] * from.y + m[8];
        const double dx = (m[0] * from.x + m[1] * from.y + m[2]) / w - to.x;
        const double dy = (m[3] * from.x + m[4] * from.y + m[5]) / w - to.y;
        const double d = dx * dx + dy * dy;
        return std::isfinite(d) ? d : HUGE_VAL;
    };
    return std::max(squaredDistance(forward, p, q), squaredDistance(backward, q, p));
}

bool CIntegerProjectiveTransfer::apply(const std::array<double, 9>& m, BObj::CPoint& point)
{
    const double x = point.x;
    const double y = point.y;
    const double w = m[6] * x + m[7] * y + m[8];
    const double nx = (m[0] * x + m[1] * y + m[2]) / w;
    const double ny = (m[3] * x + m[4] * y + m[5]) / w;
    if(!(std::fabs(w) > 1e-300) || !std::isfinite(nx) || !std::isfinite(ny)) {
        return false;
    }
    point = BObj::CPoint(roundToInt(nx), roundToInt(ny));
    return true;
}

// The matches' points, their rounded forms and the spacing grids, made once
// per estimation; Collect gives the inliers of one model.
class CAdaptedRansac::CInlierSearch {
public:
    CInlierSearch(const CAdaptedRansacSettings& settings, const BObj::CArray<CFeaturePointWithDescriptor>& firstPoints,
                  const BObj::CArray<CFeaturePointWithDescriptor>& secondPoints,
                  const BObj::CArray<CPointMatch>& newMatches) :
        maxDistance(settings.InlierMaxDistance), matches(newMatches)
    {
        const std::size_t n = static_cast<std::size_t>(matches.Size());
        first.reserve(n);
        second.reserve(n);
        roundedFirst.reserve(n);
        roundedSecond.reserve(n);
        for(const CPointMatch& m : matches) {
            first.push_back(firstPoints[m.First].Point.Position);
            second.push_back(secondPoints[m.Second].Point.Position);
            roundedFirst.push_back(roundedPoint(first.back()));
            roundedSecond.push_back(roundedPoint(second.back()));
        }
        firstGrid.Reset(first, settings.InlierMinSpacing);
        secondGrid.Reset(second, settings.InlierMinSpacing);
    }

    // The matches, in order and except the excluded positions, that the
    // transfer carries within the distance both ways and that keep the
    // spacing from the inliers before them. Gives up (false) as soon as the
    // inliers can no longer outnumber `toBeat`.
    bool Collect(const CIntegerProjectiveTransfer& transfer, const int* excluded, int excludedCount, int toBeat,
                 BObj::CArray<CPointMatch>& inliers)
    {
        inliers.DeleteAll();
        firstGrid.Clear();
        secondGrid.Clear();
        const int n = matches.Size();
        int left = n - excludedCount;
        for(int position = 0; position < n; ++position) {
            if(std::find(excluded, excluded + excludedCount, position) != excluded + excludedCount) {
                continue;
            }
            if(inliers.Size() + left <= toBeat) {
                return false;
            }
            --left;
            // The transfer first: it rejects most candidates at once, and
            // both tests must pass whichever runs first.
            const std::size_t k = static_cast<std::size_t>(position);
            BObj::CPoint carriedP = roundedFirst[k];
            if(!transfer.Forward(carriedP) ||
               !isCloser(second[k].x - carriedP.x, second[k].y - carriedP.y, maxDistance)) {
                continue;
            }
            BObj::CPoint carriedQ = roundedSecond[k];
            if(!transfer.Back(carriedQ) ||
               !isCloser(first[k].x - carriedQ.x, first[k].y - carriedQ.y, maxDistance)) {
                continue;
            }
            if(secondGrid.IsCrowded(second[k]) || firstGrid.IsCrowded(first[k])) {
                continue;
            }
            firstGrid.Add(first[k]);
            secondGrid.Add(second[k]);
            inliers.Add(matches[position]);
        }
        return inliers.Size() > toBeat;
    }

    // The truncated symmetric transfer cost of a model over every match:
    // the sum of min(e, InlierMaxDistance) squared, e the larger of the two
    // transfer distances of the match's points (the limit itself where the
    // model carries a point to infinity).
    double Cost(const CIntegerProjectiveTransfer& transfer) const
    {
        const double limit = maxDistance * maxDistance;
        double cost = 0;
        for(std::size_t k = 0; k < first.size(); ++k) {
            cost += std::min(transfer.SquaredError(first[k], second[k]), limit);
        }
        return cost;
    }

    const CFloatPoint& First(int position) const { return first[static_cast<std::size_t>(position)]; }
    const CFloatPoint& Second(int position) const { return second[static_cast<std::size_t>(position)]; }

private:
    double maxDistance;
    const BObj::CArray<CPointMatch>& matches;
    std::vector<CFloatPoint> first;
    std::vector<CFloatPoint> second;
    std::vector<BObj::CPoint> roundedFirst;
    std::vector<BObj::CPoint> roundedSecond;
    CSpacingGrid firstGrid;
    CSpacingGrid secondGrid;
};

CAdaptedRansac::CAdaptedRansac(const CAdaptedRansacSettings& newSettings) : settings(newSettings)
{
    BObjAssert(settings.SampleMinDistance > 0);
}

CAdaptedRansac::~CAdaptedRansac() = default;

void CAdaptedRansac::Estimate(const BObj::CArray<CFeaturePointWithDescriptor>& firstPoints,
                              const BObj::CArray<CFeaturePointWithDescriptor>& secondPoints,
                              const BObj::CArray<CPointMatch>& matches, const BObj::CSize& newFirstSize,
                              const BObj::CSize& newSecondSize)
{
    firstSize = newFirstSize;
    secondSize = newSecondSize;
    BObjAssert(matches.Size() >= MinMatchesCount);
    checkMatches(firstPoints, secondPoints, matches);
    // The models are scored by the image layer's projective converter
    // arithmetic (CIntegerProjectiveTransfer); the creator is still asked for,
    // so that a module without it fails here as it would while scoring.
    createConvertersCreator();
    CInlierSearch search(settings, firstPoints, secondPoints, matches);
    BObj::UINT64 state = SamplingSeed;
    BObj::CArray<CPointMatch> inliers;
    CIntegerProjectiveTransfer transfer;
    int iterationsCount = settings.IterationsCount;
    for(int iteration = 0; iteration < iterationsCount; ++iteration) {
        if(!drawSampleModel(state, firstPoints, secondPoints, matches)) {
            continue;
        }
        // A matrix the converter cannot invert has no inliers.
        if(!transfer.Set(currentModel.data(), firstSize, secondSize)) {
            continue;
        }
        if(search.Collect(transfer, sample.GetPtr(), sample.Size(), bestInliers.Size(), inliers)) {
            bestModel = currentModel;
            bestInliers = inliers;
            iterationsCount = std::min(iterationsCount,
                                       requiredIterations(settings.Confidence, inliers.Size() + SampleSize, matches.Size()));
        }
    }
    sample.DeleteAll();
    firstSamplePoints.DeleteAll();
    secondSamplePoints.DeleteAll();
}

void CAdaptedRansac::GetResult(double* model, BObj::CArray<CPointMatch>& inliers) const
{
    std::copy(bestModel.begin(), bestModel.end(), model);
    inliers = bestInliers;
}

// Draws four distinct matches and fits the current model to them; false when
// the sample is degenerate or gives no non-singular model.
bool CAdaptedRansac::drawSampleModel(BObj::UINT64& state, const BObj::CArray<CFeaturePointWithDescriptor>& firstPoints,
                                     const BObj::CArray<CFeaturePointWithDescriptor>& secondPoints,
                                     const BObj::CArray<CPointMatch>& matches)
{
    sample.DeleteAll();
    firstSamplePoints.DeleteAll();
    secondSamplePoints.DeleteAll();
    while(sample.Size() < SampleSize) {
        int position = drawPosition(state, matches.Size());
        while(std::find(sample.begin(), sample.end(), position) != sample.end()) {
            position = drawPosition(state, matches.Size());
        }
        sample.Add(position);
    }
    for(const int position : sample) {
        firstSamplePoints.Add(firstPoints[matches[position].First].Point);
        secondSamplePoints.Add(secondPoints[matches[position].Second].Point);
    }
    if(isDegenerate(firstSamplePoints) || isDegenerate(secondSamplePoints)) {
        return false;
    }
    BuildProjectiveTransformEquations(firstSamplePoints, secondSamplePoints, equations);
    if(!SolveProjectiveEquations(equations, parameters)) {
        return false;
    }
    ProjectiveMatrixFromParameters(parameters, currentModel.data());
    return IsProjectiveMatrixNonSingular(currentModel.data());
}

bool CAdaptedRansac::isDegenerate(const BObj::CArray<CFeaturePoint>& points) const
{
    for(int i = 0; i < points.Size(); ++i) {
        for(int j = i + 1; j < points.Size(); ++j) {
            if(isCloser(points[i].Position, points[j].Position, settings.SampleMinDistance)) {
                return true;
            }
        }
    }
    return false;
}

void RefineProjectiveModel(const CAdaptedRansacSettings& settings,
                           const BObj::CArray<CFeaturePointWithDescriptor>& firstPoints,
                           const BObj::CArray<CFeaturePointWithDescriptor>& secondPoints,
                           const BObj::CArray<CPointMatch>& matches, const BObj::CSize& firstSize,
                           const BObj::CSize& secondSize, double* model, BObj::CArray<CPointMatch>& inliers)
{
    if(matches.IsEmpty() || inliers.Size() < SampleSize) {
        return;
    }
    checkMatches(firstPoints, secondPoints, matches);
    checkMatches(firstPoints, secondPoints, inliers);
    CAdaptedRansac::CInlierSearch search(settings, firstPoints, secondPoints, matches);
    BObj::CArray<CFeaturePoint> first;
    BObj::CArray<CFeaturePoint> second;
    BObj::CArray<CPointMatch> found;
    CIntegerProjectiveTransfer transfer;
    if(!transfer.Set(model, firstSize, secondSize)) {
        return;
    }
    double cost = search.Cost(transfer);
    for(int round = 0; round < RefinementRounds && inliers.Size() >= SampleSize; ++round) {
        first.DeleteAll();
        second.DeleteAll();
        for(const CPointMatch& m : inliers) {
            first.Add(firstPoints[m.First].Point);
            second.Add(secondPoints[m.Second].Point);
        }
        double refined[9] = {};
        if(!FitProjectiveMatrix(first, second, refined)) {
            return;
        }
        RefineProjectiveMatrix(first, second, RefinementIterations, RefinementRobustScale, refined);
        if(!IsProjectiveMatrixNonSingular(refined) || !transfer.Set(refined, firstSize, secondSize)) {
            return;
        }
        // The count of inliers within the loose distance hardly tells two
        // close models apart: the refit must lower the cost.
        const double refinedCost = search.Cost(transfer);
        if(!(refinedCost < cost)) {
            return;
        }
        // Every match is a candidate now, those of the sample too.
        search.Collect(transfer, nullptr, 0, -1, found);
        if(found.Size() < SampleSize) {
            return;
        }
        const bool changed = !std::equal(found.begin(), found.end(), inliers.begin(), inliers.end(),
                                         [](const CPointMatch& a, const CPointMatch& b) {
                                             return a.First == b.First && a.Second == b.Second;
                                         });
        std::copy(refined, refined + 9, model);
        inliers = found;
        cost = refinedCost;
        if(!changed) {
            return;
        }
    }
}

} // namespace Image
