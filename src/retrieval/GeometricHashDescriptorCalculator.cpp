/*
 * Describes each point of a layout by the shape its nearest neighbours form around it. SetPoints
 * must come first: it rounds the positions and builds the search tree from them.
 * CalculateDescriptors then finds each point's neighbours, walks through their subsets in
 * lexicographic order and has subsetKey turn each subset into packed codes, passing every
 * invariant through GeometricHashLevel and GeometricHashCode. Neighbours stay sorted by distance
 * throughout, so the position of a code in a key has the same meaning for every point.
 */
#include "retrieval/GeometricHashDescriptorCalculator.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

namespace Image {

BOBJ_REGISTER_CLASS(CGeometricHashDescriptorCalculator, u"Image.Analysis.GeometricHashDescriptorCalculator");

namespace {

using BObj::CPoint;
using BObj::INT64;

// The neighbour square grows by this many steps up to MaxSquareSteps.
constexpr int SquareGrowthSteps = 10;
// With a Step of 3 the search radius runs 30, 60 and so on up to 300.
constexpr int MaxSquareSteps = 100;
// The invariants' ranges: degrees of the angle (kind 1), area ratio (kind 0).
constexpr double AngleRange = 180.0;
constexpr double AreaRatioRange = 30.0;

int tupleSize(int kind)
{
    // The area ratio takes its origin from the tuple itself, hence five points; the angle is
    // measured at the centre, which is not part of the tuple.
    return kind == 0 ? 5 : 2;
}

// C(n, k), or -1 beyond the int range.
int binomial(int n, int k)
{
    INT64 result = 1;
    for(int i = 1; i <= k; ++i) {
        // The division is exact, because after step i the result is C(n - k + i, i). For k <= n
        // these values never fall, so passing the int range early means that the final value is
        // too large as well. C(7, 6) goes 2, 3, 4, 5, 6, 7.
        result = result * (n - k + i) / i;
        if(result > INT_MAX) {
            return -1;
        }
    }
    return static_cast<int>(result);
}

void checkParams(const CGeometricHashParams& params)
{
    BObjAssert(params.Kind == 0 || params.Kind == 1);
    // The sizes are compared before binomial is called, which relies on k <= n.
    BObjAssert(params.SubsetSize <= params.NeighboursCount);
    BObjAssert(tupleSize(params.Kind) <= params.SubsetSize);
    BObjAssert(params.Step >= 1);
    // Every descriptor holds C(N, M) strings of C(M, k) codes.
    const int strings = binomial(params.NeighboursCount, params.SubsetSize);
    const int codes = binomial(params.SubsetSize, tupleSize(params.Kind));
    // The defaults (N = 7, M = 6, kind 1) give 7 strings of 15 codes, so 105 codes a descriptor
    // and 8 bytes a string.
    BObjAssert(strings > 0 && codes > 0 && static_cast<INT64>(strings) * codes <= INT_MAX);
}

int roundHalfAwayFromZero(double value)
{
    BObjAssert(std::isfinite(value));
    // 2.5 becomes 3 and -2.5 becomes -3.
    const double rounded = value > 0 ? std::trunc(value + 0.5) : std::trunc(value - 0.5);
    // Clamped while still a double, because converting an out-of-range double to int is undefined.
    return static_cast<int>(std::clamp(rounded, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

int clampToInt(INT64 value)
{
    return static_cast<int>(std::clamp<INT64>(value, INT_MIN, INT_MAX));
}

INT64 squaredDistance(const CPoint& a, const CPoint& b)
{
    // Widened before subtracting, as the difference of two ints may not fit an int.
    const INT64 dx = static_cast<INT64>(a.x) - b.x;
    const INT64 dy = static_cast<INT64>(a.y) - b.y;
    return dx * dx + dy * dy;
}

// The next M-subset of 0..n-1 in lexicographic order; false after the last.
bool nextSubset(std::vector<int>& subset, int n)
{
    const int m = static_cast<int>(subset.size());
    int j = m - 1;
    // Position j can hold at most n - m + j. The scan finds the rightmost position that can still
    // grow; those after it restart just above it. For n = 4, the subset 0, 3 is followed by 1, 2.
    while(j >= 0 && subset[j] >= n - m + j) {
        --j;
    }
    if(j < 0) {
        return false;
    }
    ++subset[j];
    for(int t = j + 1; t < m; ++t) {
        subset[t] = subset[t - 1] + 1;
    }
    return true;
}

std::vector<int> firstSubset(int size)
{
    std::vector<int> subset(static_cast<std::size_t>(size));
    for(int i = 0; i < size; ++i) {
        subset[i] = i;
    }
    return subset;
}

// Kind 1: the angle at the centre between A and B in degrees, weighted by
// the ratio of the shorter to the longer distance.
double angleInvariant(const CPoint& centre, const CPoint& a, const CPoint& b)
{
    const double lengthA = std::sqrt(static_cast<double>(squaredDistance(centre, a)));
    const double lengthB = std::sqrt(static_cast<double>(squaredDistance(centre, b)));
    // A neighbour that coincides with the centre has no direction, and its zero length would end
    // up as a divisor below.
    if(lengthA == 0 || lengthB == 0) {
        return 0;
    }
    const double ax = static_cast<double>(a.x) - centre.x;
    const double ay = static_cast<double>(a.y) - centre.y;
    const double bx = static_cast<double>(b.x) - centre.x;
    const double by = static_cast<double>(b.y) - centre.y;
    const double cross = by * ax - bx * ay;
    const double dot = by * ay + bx * ax;
    // The absolute value drops the turning direction, so swapping A and B or mirroring the layout
    // gives the same angle.
    const double angle = std::abs(std::atan2(cross, dot)) * 180.0 / std::numbers::pi;
    // With the centre at the origin, A = (10, 0) and B = (0, 5) give 90 degrees times 0.5, so 45;
    // on the scale of 180 that is level 4 of 16.
    return std::min(lengthA / lengthB, lengthB / lengthA) * angle;
}

// The area of the triangle (origin, a, b).
double triangleArea(const CPoint& origin, const CPoint& a, const CPoint& b)
{
    const INT64 cross = (static_cast<INT64>(a.x) - origin.x) * (static_cast<INT64>(b.y) - origin.y) -
                        (static_cast<INT64>(b.x) - origin.x) * (static_cast<INT64>(a.y) - origin.y);
    return std::abs(0.5 * static_cast<double>(cross));
}

// Kind 0: T(1, 2) T(3, 4) / (T(1, 3) T(2, 4)) about p[0]; 0 when a divisor is 0.
double areaInvariant(const CPoint* p)
{
    const double t13 = triangleArea(p[0], p[1], p[3]);
    const double t24 = triangleArea(p[0], p[2], p[4]);
    // An area is 0 when two of the points coincide or all three lie on one line.
    if(t13 == 0 || t24 == 0) {
        return 0;
    }
    // Points 1 to 4 each occur once above and once below the line, so a common scale factor of the
    // areas cancels out.
    return triangleArea(p[0], p[1], p[2]) * triangleArea(p[0], p[3], p[4]) / (t13 * t24);
}

// The codes of every k-tuple of one neighbour subset, two a byte.
BObj::CArray<BObj::BYTE> subsetKey(const CPoint& centre, const CPoint* subsetPoints, int subsetSize, int kind)
{
    const int k = tupleSize(kind);
    BObj::CArray<BObj::BYTE> key;
    bool highHalf = false;
    CPoint tuple[5];
    std::vector<int> t = firstSubset(k);
    // The subset is never smaller than a tuple, so the first tuple always exists and the loop can
    // test at its end.
    do {
        for(int j = 0; j < k; ++j) {
            tuple[j] = subsetPoints[t[j]];
        }
        const double q = kind == 1 ? std::floor(CGeometricHashDescriptorCalculator::Levels *
                                                (angleInvariant(centre, tuple[0], tuple[1]) / AngleRange))
                                   : std::floor(CGeometricHashDescriptorCalculator::Levels *
                                                (areaInvariant(tuple) / AreaRatioRange));
        const BObj::BYTE code = GeometricHashCode(GeometricHashLevel(q));
        // Codes 1, 2 and 4 are packed as the bytes 0x21 and 0x04.
        if(highHalf) {
            key.Last() = static_cast<BObj::BYTE>(key.Last() | (code << 4));
        } else {
            key.Add(code);
        }
        highHalf = !highHalf;
    } while(nextSubset(t, subsetSize));
    return key;
}

} // namespace

int GeometricHashLevel(double scaledValue)
{
    // Both comparisons fail for a NaN. The lowest int that stands in for it has a low byte of 0
    // and so ends as level 0.
    const bool fits = scaledValue >= static_cast<double>(INT_MIN) && scaledValue <= static_cast<double>(INT_MAX);
    const int truncated = fits ? static_cast<int>(scaledValue) : INT_MIN;
    // A value of 16 is capped to 15 below, but 200 is read as -56, which the cap leaves alone and
    // which gets the code 0.
    const auto lowByte = static_cast<signed char>(static_cast<BObj::BYTE>(truncated & 0xFF));
    return std::min<int>(lowByte, CGeometricHashDescriptorCalculator::Levels - 1);
}

BObj::BYTE GeometricHashCode(int level)
{
    BObj::BYTE code = 0;
    for(int bit = 0; bit < 4; ++bit) {
        // A code does not identify its level: 3, 5 and 15 all have more than one bit and share the
        // code 0.
        if((level & (1 << bit)) == level) {
            code = static_cast<BObj::BYTE>(code | (1 << bit));
        }
    }
    return code;
}

void CGeometricHashDescriptorCalculator::SetPoints(const BObj::CArray<CFeaturePoint>& featurePoints)
{
    BObj::CArray<CPoint> rounded;
    for(const CFeaturePoint& point : featurePoints) {
        rounded.Add(CPoint(roundHalfAwayFromZero(point.Position.x), roundHalfAwayFromZero(point.Position.y)));
    }
    points = std::move(rounded);
    // The tree and the point array must describe the same set, since the neighbour search compares
    // counts with the array but looks points up in the tree.
    tree.Build(points, random);
}

bool CGeometricHashDescriptorCalculator::findNeighbours(const CPoint& centre, const CGeometricHashParams& params,
    BObj::CArray<CPoint>& neighbours) const
{
    const int n = params.NeighboursCount;
    // The point itself is in the array too, so 7 neighbours need at least 8 points.
    if(n >= points.Size()) {
        return false;
    }
    BObj::CArray<CPoint> found;
    const INT64 growth = static_cast<INT64>(SquareGrowthSteps) * params.Step;
    const INT64 maxRadius = static_cast<INT64>(MaxSquareSteps) * params.Step;
    // The count includes the centre, hence more than n. The square decides who is considered: at
    // radius 10 a point at offset (9, 9) can be taken although one at (11, 0) is nearer.
    for(INT64 radius = growth; found.Size() <= n; radius += growth) {
        if(radius > maxRadius) {
            return false;
        }
        // Each larger square is searched afresh and contains the previous one, so keeping the old
        // finds would count points twice.
        found.DeleteAll();
        tree.FindInRect(BObj::CRect(clampToInt(centre.x - radius), clampToInt(centre.y - radius),
                            clampToInt(centre.x + radius), clampToInt(centre.y + radius)),
            found);
    }
    // Nearest first; equally distant points by y, then x, so that the order
    // depends on the layout alone and not on the tree's shape.
    std::vector<CPoint> sorted(found.begin(), found.end());
    std::sort(sorted.begin(), sorted.end(), [&centre](const CPoint& a, const CPoint& b) {
        const INT64 da = squaredDistance(a, centre);
        const INT64 db = squaredDistance(b, centre);
        return da != db ? da < db : (a.y != b.y ? a.y < b.y : a.x < b.x);
    });
    // The first is the centre itself (or a duplicate of it, which is the same).
    neighbours.DeleteAll();
    for(int i = 1; i <= n; ++i) {
        neighbours.Add(sorted[static_cast<std::size_t>(i)]);
    }
    return true;
}

int CGeometricHashDescriptorCalculator::CalculateDescriptors(const CGeometricHashParams& params,
    BObj::CArray<CGeometricHashDescriptor>& descriptors)
{
    checkParams(params);
    // Tested after the parameters, so broken ones are an error even without points.
    if(points.IsEmpty()) {
        return 0;
    }
    BObj::CArray<CPoint> neighbours;
    std::vector<CPoint> subsetPoints(static_cast<std::size_t>(params.SubsetSize));
    for(const CPoint& centre : points) {
        if(!findNeighbours(centre, params, neighbours)) {
            // Skipped points leave no gap, so a descriptor's index need not be its point's index;
            // Centre tells which point it belongs to.
            continue;
        }
        CGeometricHashDescriptor descriptor;
        descriptor.Centre = centre;
        std::vector<int> subset = firstSubset(params.SubsetSize);
        do {
            for(int j = 0; j < params.SubsetSize; ++j) {
                // Subset indices ascend, so the chosen points stay nearest first.
                subsetPoints[static_cast<std::size_t>(j)] = neighbours[subset[static_cast<std::size_t>(j)]];
            }
            descriptor.Keys.Add(subsetKey(centre, subsetPoints.data(), params.SubsetSize, params.Kind));
        } while(nextSubset(subset, params.NeighboursCount));
        descriptors.Add(std::move(descriptor));
    }
    return points.Size();
}

} // namespace Image
