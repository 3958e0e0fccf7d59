// The hulls, the convex point test and the convex set operations give
// bit-identical results to the straightforward formulation: the hulls are
// compared with a reference kept here (a normalised line built for every
// comparison), the set operations with digests recorded from that
// formulation on the same generated inputs.
#include "GeometryTestSupport.h"
#include "geometry/ConvexHull.h"
#include "geometry/ConvexPolygons.h"
#include "geometry/FloatLine.h"
#include "geometry/IntegerArithmetic.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

using namespace Zentrope::Geometry;
using namespace Zentrope::IntegerArithmetic;
using BObj::CPoint;
using GeometryTest::PointsOf;

namespace {

// Reference hulls.

// The stable bottom-up merge sort of the hull constructors.
template<class T, class TLess>
void MergeSort(std::vector<T>& items, TLess less)
{
    const int count = static_cast<int>(items.size());
    std::vector<T> buffer(items.size());
    std::vector<T>* source = &items;
    std::vector<T>* target = &buffer;
    for(int width = 1; width < count; width *= 2) {
        for(int low = 0; low < count; low += 2 * width) {
            const int middle = std::min(low + width, count);
            const int high = std::min(low + 2 * width, count);
            int left = low;
            int right = middle;
            int out = low;
            while(left < middle && right < high) {
                (*target)[out++] = less((*source)[right], (*source)[left]) ? (*source)[right++] : (*source)[left++];
            }
            while(left < middle) {
                (*target)[out++] = (*source)[left++];
            }
            while(right < high) {
                (*target)[out++] = (*source)[right++];
            }
        }
        std::swap(source, target);
    }
    if(source != &items) {
        items = *source;
    }
}

template<class TPoint, class TLess, class TSame, class TKeeps>
std::vector<TPoint> ReferenceHull(std::vector<TPoint> points, TLess makeOrder, TSame same, TKeeps keeps)
{
    if(points.empty()) {
        return points;
    }
    TPoint pivot = points[0];
    for(const TPoint& p : points) {
        if(p.y < pivot.y || (p.y == pivot.y && p.x < pivot.x)) {
            pivot = p;
        }
    }
    MergeSort(points, makeOrder(pivot));
    for(int i = static_cast<int>(points.size()) - 1; i >= 1; --i) {
        if(same(points[i], points[i - 1])) {
            points.erase(points.begin() + i);
        }
    }
    while(points.size() > 1 && same(points.back(), points.front())) {
        points.pop_back();
    }
    if(points.size() < 3) {
        return points;
    }
    size_t top = 1;
    for(size_t k = 2; k < points.size(); ++k) {
        const TPoint q = points[k];
        while(top >= 1 && !keeps(points[top - 1], points[top], q)) {
            --top;
        }
        points[++top] = q;
    }
    points.resize(top + 1);
    return points;
}

std::vector<CFPoint> ReferenceFloatHull(const std::vector<CFPoint>& points)
{
    const auto order = [](const CFPoint& pivot) {
        return [pivot](const CFPoint& u, const CFPoint& v) {
            if(IsSamePoint(v, pivot)) {
                return false;
            }
            const double s = CFloatLine(pivot, v).GetSignedDistance(u);
            if(std::fabs(s) <= Tolerance) {
                return GetDistance(u, pivot) < GetDistance(v, pivot);
            }
            return s < 0;
        };
    };
    return ReferenceHull(points, order, [](const CFPoint& p, const CFPoint& q) { return IsSamePoint(p, q); },
        [](const CFPoint& p1, const CFPoint& p2, const CFPoint& q) {
            return CFloatLine(p1, p2).GetSignedDistance(q) > Tolerance;
        });
}

// The integer hull with the line constants in 32 bits: right wherever they
// do not overflow.
std::vector<CPoint> ReferenceIntegerHull(const std::vector<CPoint>& points)
{
    const auto order = [](const CPoint& pivot) {
        return [pivot](const CPoint& u, const CPoint& v) {
            if(v == pivot) {
                return false;
            }
            const int constant = Sub32(Mul32(v.y, pivot.x), Mul32(v.x, pivot.y));
            const std::int64_t s = Mul64(Sub32(v.x, pivot.x), u.y) + Mul64(Sub32(pivot.y, v.y), u.x) + constant;
            if(s != 0) {
                return s < 0;
            }
            return GetDistance(u, pivot) < GetDistance(v, pivot);
        };
    };
    return ReferenceHull(points, order, [](const CPoint& p, const CPoint& q) { return p == q; },
        [](const CPoint& p1, const CPoint& p2, const CPoint& q) {
            const int a = Sub32(p1.y, p2.y);
            const int b = Sub32(p2.x, p1.x);
            const int c = Sub32(Mul32(p1.x, p2.y), Mul32(p2.x, p1.y));
            return Mul64(a, q.x) + Mul64(b, q.y) + c > 0;
        });
}

// Generated inputs: the raw outputs of mt19937_64 are fixed by the standard,
// and the points are made from them with exact or correctly rounded
// arithmetic only, so the inputs are the same on every platform.
class CGenerator {
public:
    explicit CGenerator(std::uint64_t seed) : random(seed) {}

    // In [0, 1).
    double Unit() { return static_cast<double>(random() >> 11) * 0x1p-53; }
    double Between(double low, double high) { return low + (high - low) * Unit(); }
    int Below(int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); }

    // A point set of one of several kinds, many of them degenerate.
    std::vector<CFPoint> PointSet()
    {
        static constexpr double scales[] = {1e-9, 1e-6, 1e-3, 1, 100, 1e4, 1e7, 1e10};
        const double scale = scales[Below(8)];
        const double centreY = Between(-2, 2) * scale;
        const CFPoint centre(Between(-2, 2) * scale, centreY);
        const int count = 1 + Below(Below(8) == 0 ? 1000 : 40);
        std::vector<CFPoint> points;
        switch(Below(7)) {
        case 0: // uniform in a square
            for(int k = 0; k < count; ++k) {
                const double y = centre.y + Between(-1, 1) * scale;
                points.emplace_back(centre.x + Between(-1, 1) * scale, y);
            }
            break;
        case 1: // on a circle, a few inside
            for(int k = 0; k < count; ++k) {
                const double r = Below(5) == 0 ? Unit() : 1.0;
                const CFPoint c = OnCircle(Between(-1, 1));
                points.emplace_back(centre.x + r * c.x * scale, centre.y + r * c.y * scale);
            }
            break;
        case 2: // a small integer grid: duplicates and collinear points
        {
            const int spread = 1 + Below(4);
            for(int k = 0; k < count; ++k) {
                const int y = Below(spread + 1);
                points.emplace_back(Below(spread + 1), y);
            }
            break;
        }
        case 3: // on one line, some pushed off it by less than the tolerance or a little more
        {
            const CFPoint d = OnCircle(Between(-1, 1));
            for(int k = 0; k < count; ++k) {
                const double t = Between(-1, 1) * scale;
                const double off = Below(3) == 0 ? Between(-2e-8, 2e-8) : 0.0;
                points.emplace_back(centre.x + t * d.x - off * d.y, centre.y + t * d.y + off * d.x);
            }
            break;
        }
        case 4: // clusters of points that coincide within the tolerance
            for(int k = 0; k < count; ++k) {
                const double x = Below(3) * scale;
                const double y = Below(3) * scale;
                const double dy = Between(-6e-9, 6e-9);
                points.emplace_back(x + Between(-6e-9, 6e-9), y + dy);
            }
            break;
        case 5: // axis-parallel rectangle corners with repeats
        {
            const double w = (1 + Below(5)) * scale;
            const double h = (1 + Below(5)) * scale;
            for(int k = 0; k < count; ++k) {
                const double y = centre.y + Below(2) * h;
                points.emplace_back(centre.x + Below(2) * w, y);
            }
            break;
        }
        default: // integer coordinates of one magnitude
            for(int k = 0; k < count; ++k) {
                const double y = std::floor(Between(-1, 1) * scale);
                points.emplace_back(std::floor(Between(-1, 1) * scale), y);
            }
            break;
        }
        return points;
    }

    // Integer points within 32-bit line constants: every coordinate of
    // magnitude below 32,768.
    std::vector<CPoint> IntegerPointSet()
    {
        const int spread = Below(4) == 0 ? 3 : (Below(2) == 0 ? 100 : 32767);
        const int count = 1 + Below(Below(8) == 0 ? 1000 : 40);
        std::vector<CPoint> points;
        const bool collinear = Below(4) == 0;
        const int dy = Below(7) - 3;
        const CPoint d(Below(7) - 3, dy);
        for(int k = 0; k < count; ++k) {
            if(collinear) {
                const int t = Below(2 * std::min(spread, 4000) + 1) - std::min(spread, 4000);
                points.emplace_back(d.x * t, d.y * t);
            } else {
                const int y = Below(2 * spread + 1) - spread;
                points.emplace_back(Below(2 * spread + 1) - spread, y);
            }
        }
        return points;
    }

private:
    std::mt19937_64 random;

    // The rational point ((1 - t²) / (1 + t²), 2t / (1 + t²)) of the unit
    // circle, either half.
    CFPoint OnCircle(double t)
    {
        const double d = 1 + t * t;
        const CFPoint p((1 - t * t) / d, 2 * t / d);
        return Below(2) == 0 ? p : CFPoint(-p.x, -p.y);
    }
};

// FNV-1a over 64-bit words.
class CDigest {
public:
    void Add(std::uint64_t word)
    {
        for(int k = 0; k < 8; ++k) {
            value = (value ^ ((word >> (8 * k)) & 0xFF)) * 0x100000001B3ull;
        }
    }
    void Add(double d) { Add(std::bit_cast<std::uint64_t>(d)); }
    void Add(const CFPolygon& polygon)
    {
        Add(static_cast<std::uint64_t>(polygon.GetCount()));
        for(const CFPoint& p : polygon.GetPoints()) {
            Add(p.x);
            Add(p.y);
        }
    }
    std::uint64_t Value() const { return value; }

private:
    std::uint64_t value = 0xCBF29CE484222325ull;
};

constexpr std::uint64_t InternalErrorMark = 0xE11E11E11E11E11Eull;

template<class TOperation>
void AddResult(CDigest& digest, TOperation operation)
{
    try {
        operation();
    } catch(const BObj::CInternalError&) {
        digest.Add(InternalErrorMark);
    }
}

CFPolygon Hull(const std::vector<CFPoint>& points)
{
    return CFPolygon(points.data(), static_cast<int>(points.size()));
}

// The polygons of the recorded runs: the reference hulls, which raise an
// internal error where those runs met one.
CFPolygon RecordedHull(const std::vector<CFPoint>& points)
{
    const std::vector<CFPoint> hull = ReferenceFloatHull(points);
    return CFPolygon::FromPoints(hull.data(), static_cast<int>(hull.size()));
}

std::vector<CFPoint> Shifted(const CFPolygon& polygon, double dx, double dy)
{
    std::vector<CFPoint> points;
    for(const CFPoint& p : polygon.GetPoints()) {
        points.emplace_back(p.x + dx, p.y + dy);
    }
    return points;
}

// The second polygon of a pair: independent, a shifted copy (often by the
// width, so that they touch along a side or at a vertex), a copy scaled about
// its vertex 0, or the same polygon.
CFPolygon Partner(CGenerator& generator, const CFPolygon& first)
{
    const CFloatRect& box = first.GetBoundingRect();
    const double w = box.right - box.left;
    const double h = box.bottom - box.top;
    switch(generator.Below(5)) {
    case 0:
        return RecordedHull(generator.PointSet());
    // Draws are taken one statement at a time, second coordinate first, so
    // that every compiler makes the same inputs (argument order is unspecified).
    case 1:
    {
        const double dy = h * generator.Below(3) / 2;
        return RecordedHull(Shifted(first, w * generator.Below(3) / 2, dy));
    }
    case 2:
    {
        const double dy = generator.Between(-1, 1) * h;
        return RecordedHull(Shifted(first, generator.Between(-1, 1) * w, dy));
    }
    case 3:
    {
        const CFPoint o = first.GetPoint(0);
        const double k = generator.Between(0.1, 1.5);
        std::vector<CFPoint> points;
        for(const CFPoint& p : first.GetPoints()) {
            points.emplace_back(o.x + (p.x - o.x) * k, o.y + (p.y - o.y) * k);
        }
        return RecordedHull(points);
    }
    default:
        return first;
    }
}

struct CSetDigests {
    std::uint64_t intersection;
    std::uint64_t unionOutline;
    std::uint64_t overlapRatio;
    std::uint64_t overlaps;
    std::uint64_t pointTests;
};

CSetDigests ComputeSetDigests(int pairs)
{
    CGenerator generator(20261228);
    CDigest intersection;
    CDigest unionOutline;
    CDigest overlapRatio;
    CDigest overlaps;
    CDigest pointTests;
    int done = 0;
    while(done < pairs) {
        CFPolygon a;
        CFPolygon b;
        try {
            a = RecordedHull(generator.PointSet());
            if(a.GetCount() < 3) {
                continue;
            }
            b = Partner(generator, a);
        } catch(const BObj::CInternalError&) {
            continue;
        }
        if(b.GetCount() < 3) {
            continue;
        }
        ++done;
        AddResult(intersection, [&] { intersection.Add(IntersectConvexPolygons(a, b)); });
        AddResult(unionOutline, [&] {
            CConvexPolygonIntersector intersector(a, b);
            BObj::CArray<CFPolygon> united;
            intersector.Union(united);
            unionOutline.Add(static_cast<std::uint64_t>(united.Size()));
            for(const CFPolygon& polygon : united) {
                unionOutline.Add(polygon);
            }
        });
        AddResult(overlapRatio, [&] { overlapRatio.Add(GetIntersectionOverUnion(a, b)); });
        AddResult(overlaps, [&] { overlaps.Add(static_cast<std::uint64_t>(DoConvexPolygonsIntersect(a, b))); });
        for(int k = 0; k < b.GetCount(); k += 1 + b.GetCount() / 8) {
            const CFPoint& p = b.GetPoint(k);
            const CFPoint& q = b.GetPoint((k + 1) % b.GetCount());
            for(const CFPoint& probe : {p, CFPoint((p.x + q.x) / 2, (p.y + q.y) / 2)}) {
                pointTests.Add(static_cast<std::uint64_t>(IsPointInConvexPolygon(probe, a, true)));
                pointTests.Add(static_cast<std::uint64_t>(IsPointInConvexPolygon(probe, a, false)));
            }
        }
    }
    return {intersection.Value(), unionOutline.Value(), overlapRatio.Value(), overlaps.Value(), pointTests.Value()};
}

} // namespace

// The hull, or no points when it raises an internal error.
template<class THull>
auto HullOrNothing(THull hull)
{
    try {
        return hull();
    } catch(const BObj::CInternalError&) {
        return decltype(hull())();
    }
}

// Where the reference raises an internal error or ends on a vertex that
// coincides with its neighbour (coincident points that the tolerance order
// did not sort together), the hull is still made of input points whose
// neighbours lie apart.
TEST(ConvexResults, FloatHullMatchesTheReference)
{
    CGenerator generator(7);
    int mended = 0;
    for(int round = 0; round < 6000; ++round) {
        const std::vector<CFPoint> points = generator.PointSet();
        const std::vector<CFPoint> expected = HullOrNothing([&] { return ReferenceFloatHull(points); });
        std::vector<CFPoint> hull;
        ASSERT_NO_THROW(hull = PointsOf(Hull(points))) << "round " << round;
        if(!expected.empty() && GeometryTest::HasApartNeighbours(expected)) {
            ASSERT_EQ(hull, expected) << "round " << round;
        } else {
            ++mended;
            ASSERT_TRUE(GeometryTest::IsMadeOf(hull, points)) << "round " << round;
            ASSERT_TRUE(GeometryTest::HasApartNeighbours(hull)) << "round " << round;
        }
    }
    EXPECT_GT(mended, 0);
}

// Fans of points whose angular gaps around the pivot put them a few
// tolerances off each other's rays, some near the pivot's horizontal on
// either side: the sort by exact angles must decide only where the
// tolerance order agrees with it.
TEST(ConvexResults, FloatHullMatchesTheReferenceNearTheTolerance)
{
    CGenerator generator(13);
    for(int round = 0; round < 3000; ++round) {
        const double scale = std::ldexp(1.0, generator.Below(30) - 12);
        const CFPoint pivot(generator.Between(-1, 1) * scale, generator.Between(-1, 1) * scale);
        const int count = 2 + generator.Below(60);
        std::vector<CFPoint> points{pivot};
        double angle = generator.Below(2) == 0 ? 0.0 : 3.14159 - count * 1e-6;
        for(int k = 0; k < count; ++k) {
            const double radius = scale * generator.Between(0.5, 2);
            angle += Tolerance * generator.Between(2, 12) / radius;
            if(generator.Below(8) == 0) {
                angle = generator.Between(0, 3.14159);
            }
            points.emplace_back(pivot.x + radius * std::cos(angle), pivot.y + radius * std::sin(angle));
        }
        std::swap(points[0], points[generator.Below(count + 1)]);
        const std::vector<CFPoint> expected = HullOrNothing([&] { return ReferenceFloatHull(points); });
        if(!expected.empty() && GeometryTest::HasApartNeighbours(expected)) {
            ASSERT_EQ(PointsOf(Hull(points)), expected) << "round " << round;
        }
    }
}

TEST(ConvexResults, IntegerHullMatchesTheReferenceWithinItsRange)
{
    CGenerator generator(11);
    for(int round = 0; round < 3000; ++round) {
        const std::vector<CPoint> points = generator.IntegerPointSet();
        const CPolygon hull(ConvexHull, points.data(), static_cast<int>(points.size()));
        ASSERT_EQ(PointsOf(hull), ReferenceIntegerHull(points)) << "round " << round;
    }
}

TEST(ConvexResults, SetOperationsMatchTheRecordedDigests)
{
    const CSetDigests digests = ComputeSetDigests(2500);
    EXPECT_EQ(digests.intersection, 0x59A2CB475EE7B4ADull);
    EXPECT_EQ(digests.unionOutline, 0xB8BB5BB86C0A5350ull);
    EXPECT_EQ(digests.overlapRatio, 0x4F98C7BC78AF08E6ull);
    EXPECT_EQ(digests.overlaps, 0xC17B110ABE023B25ull);
    EXPECT_EQ(digests.pointTests, 0xFDD98F3AC3060B65ull);
}

// The side test without square roots answers as the normalised line does,
// also for points at the tolerance's edge and at every scale.
TEST(ConvexResults, SideTestAnswersAsTheLine)
{
    CGenerator generator(5);
    static constexpr double scales[] = {1e-12, 1e-9, 1e-6, 1e-3, 1, 1e3, 1e6, 1e9, 1e12};
    for(int round = 0; round < 20000; ++round) {
        const double scale = scales[generator.Below(9)];
        const CFPoint p1(generator.Between(-1, 1) * scale, generator.Between(-1, 1) * scale);
        const CFPoint p2(generator.Between(-1, 1) * scale, generator.Between(-1, 1) * scale);
        if(IsSamePoint(p1, p2)) {
            EXPECT_THROW(CFloatLineSideTest(p1, p2).GetSide(p1), BObj::CInternalError);
            continue;
        }
        const CFloatLine line(p1, p2);
        const CFloatLineSideTest test(p1, p2);
        // Points along the line pushed off it by about the tolerance.
        const double t = generator.Between(-2, 2);
        const double off = Tolerance * generator.Between(-1.5, 1.5) * (generator.Below(4) == 0 ? 1e6 : 1);
        const CFPoint along(p1.x + t * (p2.x - p1.x), p1.y + t * (p2.y - p1.y));
        const CFPoint q(along.x + off * line.A(), along.y + off * line.B());
        ASSERT_EQ(test.GetSide(q), line.GetSide(q)) << "round " << round;
    }
}

