/*
 * Supplies the geometry of the lines tracker, from detected objects to the segments that its angle
 * maps are drawn from. The functions build on each other in a fixed order: fragments are made,
 * their main direction is found, they are split into two groups by it, each group is normalised,
 * and segments are collected from the normalised group. Bridges come last, since they need
 * clusters that were already found. Height and Length are measured once, when a fragment is made,
 * and later decide which fragments give segments.
 */
#include "textdetect/LinesTrackerTextFragment.h"
#include "geometry/Distance.h"
#include "geometry/Line2D.h"
#include "geometry/Numeric.h"
#include "geometry/Quadrangle.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace Image {

using Zentrope::Geometry::CFloatVector;
using Zentrope::Geometry::CPolygon;
using Zentrope::Geometry::CPolyline;
using Zentrope::Geometry::CSegment;

namespace {

// cos(pi/4): the border between the two orientation groups.
constexpr double OrientationCosine = 0.7071067811865476;
// The bins share a half turn, so each is 9 degrees wide.
constexpr int DirectionBinCount = 20;

double SideLength(const CPolygon& polygon, int side)
{
    const CSegment s = polygon.GetSide(side);
    return static_cast<double>(Zentrope::Geometry::GetDistance(s.first, s.second));
}

// The limit amounts to a length of 1e-8. Polyline points are whole pixels, so for a fragment or a
// guide this fails only when its first and last points coincide.
bool HasDirection(const CFloatVector& v)
{
    return v.GetSquaredLength().GetSquared() >= LinesTrackerZeroSquaredLength;
}

CFloatVector Negated(const CFloatVector& v)
{
    return CFloatVector(-v.x, -v.y);
}

// The quadrangle in normal order, or the stand-in of a quadrangle that has none.
CPolygon FragmentQuadrangle(CPolygon quadrangle)
{
    if(Zentrope::Geometry::NormalizeQuadrangle(quadrangle)) {
        return quadrangle;
    }
    const BObj::CRect rect = quadrangle.GetBoundingRect();
    if(rect.Width() > 1 && rect.Height() > 1) {
        CPolygon corners(rect);
        BObjAssert(corners.GetCount() == 4);
        return corners;
    }
    // The pixel corners of a one-pixel-wide or -high rectangle coincide: the
    // outline of its pixels keeps four corners, already in normal order.
    const BObj::CPoint outline[4] = {rect.TopLeft(), rect.TopRight(), rect.BottomRight(), rect.BottomLeft()};
    return CPolygon(outline, 4);
}

CLinesTrackerTextFragment MakeFragment(const IDetectedObject* object, int index)
{
    const auto* text = dynamic_cast<const IDetectedTextObject*>(object);
    BObjAssert(text != nullptr);
    const std::optional<CPolyline> centerLine = text->GetCenterPolyline();
    // An empty polyline has no first and last point to take the direction from.
    BObjAssert(centerLine.has_value() && !centerLine->IsEmpty());

    CLinesTrackerTextFragment fragment;
    fragment.Quadrangle = FragmentQuadrangle(text->GetQuadrangle());
    // Averaging opposite sides evens out a skewed quadrangle. Sides of 100, 20, 96 and 22 give 98
    // and 21, hence Length 98 and Height 21, whichever corner comes first.
    const double a = (SideLength(fragment.Quadrangle, 0) + SideLength(fragment.Quadrangle, 2)) / 2;
    const double b = (SideLength(fragment.Quadrangle, 3) + SideLength(fragment.Quadrangle, 1)) / 2;
    fragment.Height = std::min(a, b);
    fragment.Length = std::max(a, b);
    fragment.CenterPolyline = *centerLine;
    const BObj::CPoint& first = centerLine->GetPoint(0);
    const BObj::CPoint& last = centerLine->GetPoint(centerLine->GetCount() - 1);
    // The conversion to double comes before the subtraction, so distant coordinates cannot
    // overflow an int. A polyline of one point gives a zero direction.
    fragment.Direction = CFloatVector(static_cast<double>(last.x) - first.x, static_cast<double>(last.y) - first.y);
    fragment.Index = index;
    return fragment;
}

// Needs a direction of non-zero length, as it divides by it. The angle runs from -90 to 90 degrees
// and is positive where y decreases: (3, -4) has sine 0.8 and about 53.1 degrees, and 143.1 / 9
// puts it in bin 15.
int DirectionBin(const CFloatVector& direction)
{
    const double length = std::sqrt(direction.GetSquaredLength().GetSquared());
    // Rounding could push the quotient just past 1, where asin gives NaN.
    const double sine = std::clamp(-direction.y / length, -1.0, 1.0);
    const double angle = std::asin(sine);
    const int bin = Zentrope::FloorToInt((angle + std::numbers::pi / 2) / (std::numbers::pi / DirectionBinCount));
    // An angle of exactly 90 degrees computes to bin 20, one past the end, and belongs in bin 19.
    return std::clamp(bin, 0, DirectionBinCount - 1);
}

// Adding the count first matters because % keeps the sign of a negative operand in C++: -1 becomes
// 19, and 20 becomes 0.
int WrappedBin(int bin)
{
    return (bin + DirectionBinCount) % DirectionBinCount;
}

// The direction taken so that x + y > 0.
CFloatVector Signed(const CFloatVector& direction)
{
    return direction.x + direction.y > 0 ? direction : Negated(direction);
}

bool IsAlong(const CFloatVector& direction, const CFloatVector& mainDirection)
{
    // The absolute value makes a direction and its reverse equal here, so text running backwards
    // stays in the same group.
    return std::fabs(Zentrope::Geometry::GetAngleCosine(direction, mainDirection)) > OrientationCosine;
}

template<class T>
void Split(const CFloatVector& direction, const CFloatVector& mainDirection, const T& item, BObj::CArray<T>& along,
    BObj::CArray<T>& across)
{
    // Tested first because an angle to a zero vector has no meaning. Such an item fits either
    // group and goes into both.
    if(!HasDirection(direction)) {
        along.Add(item);
        across.Add(item);
    } else if(IsAlong(direction, mainDirection)) {
        along.Add(item);
    } else {
        across.Add(item);
    }
}

void AddToBounds(BObj::CRect& bounds, const BObj::CRect& rect)
{
    bounds.UnionRect(bounds, rect);
}

void Reverse(CPolyline& polyline)
{
    CPolyline::CPoints& points = polyline.GetPointsForModification();
    std::reverse(points.begin(), points.end());
}

double Projection(const CFloatVector& direction, const BObj::CPoint& point)
{
    // For a unit direction this is the position of the point along it, in pixels.
    return direction.x * point.x + direction.y * point.y;
}

double SmallestProjection(const CPolygon& quadrangle, const CFloatVector& direction)
{
    double smallest = Projection(direction, quadrangle.GetPoint(0));
    for(int k = 1; k < quadrangle.GetCount(); k++) {
        smallest = std::min(smallest, Projection(direction, quadrangle.GetPoint(k)));
    }
    return smallest;
}

// Works on floating-point corners so that half-pixel middles survive until the distances are
// compared.
CFPoint SideMiddle(const Zentrope::Geometry::CFPolygon& polygon, int side)
{
    const Zentrope::Geometry::CFloatSegment s = polygon.GetSide(side);
    return Zentrope::MiddlePoint(s.first, s.second);
}

BObj::CPoint Rounded(const CFPoint& point)
{
    return BObj::CPoint(Zentrope::Round(point.x), Zentrope::Round(point.y));
}

} // namespace

bool IsElongatedFragment(const CLinesTrackerTextFragment& fragment)
{
    // Keeps the ratio from dividing by zero. 40 by 20 just passes with 2.0, while 39 by 20 fails
    // with 1.95.
    if(fragment.Height > 0) {
        return fragment.Length / fragment.Height >= 2.0;
    }
    return fragment.Length > 0;
}

void BuildTextFragments(const IArray<IDetectedObject>& objects, CLinesTrackerTextFragments& fragments)
{
    BObjAssert(fragments.IsEmpty());
    const int count = objects.GetSize();
    for(int i = 0; i < count; i++) {
        fragments.Add(MakeFragment(objects.GetAt(i), i));
    }
}

bool FindMainDirection(const CLinesTrackerTextFragments& fragments, CFloatVector& mainDirection,
    CFloatVector& perpendicularDirection)
{
    double weights[DirectionBinCount] = {};
    BObj::CArray<int> members[DirectionBinCount];
    for(int i = 0; i < fragments.Size(); i++) {
        const CFloatVector& direction = fragments[i].Direction;
        if(!HasDirection(direction)) {
            continue;
        }
        const int bin = DirectionBin(direction);
        // Each fragment votes with its length, so one of 200 pixels counts as much as ten of 20.
        weights[bin] += std::sqrt(direction.GetSquaredLength().GetSquared());
        members[bin].Add(i);
    }
    int best = 0;
    // Starting below zero lets bin 0 win even when all weights are zero; the strict comparison
    // then keeps the lowest bin on ties.
    double bestSum = -1;
    for(int i = 0; i < DirectionBinCount; i++) {
        // The histogram is closed into a ring because the two vertical directions lie at its ends:
        // (0, -5) falls in bin 19 and (0, 5) in bin 0, yet they are the same text direction.
        const double sum = weights[WrappedBin(i - 1)] + weights[i] + weights[WrappedBin(i + 1)];
        if(sum > bestSum) {
            bestSum = sum;
            best = i;
        }
    }
    CFloatVector sum;
    for(int bin = best - 1; bin <= best + 1; bin++) {
        for(const int i : members[WrappedBin(bin)]) {
            // Signing keeps opposite fragments from cancelling: (0, -5) and (0, 7) add up to (0,
            // 12). The vectors are not normalised, so longer fragments pull the result harder.
            sum += Signed(fragments[i].Direction);
        }
    }
    const CFloatVector direction = sum.GetNormalized();
    // The outputs are written only after this test, so a caller's values survive a false return.
    if(!HasDirection(direction)) {
        return false;
    }
    // Adding 0.0 turns a negative zero into zero.
    mainDirection = CFloatVector(direction.x + 0.0, direction.y + 0.0);
    const CFloatVector perpendicular(-direction.y + 0.0, direction.x + 0.0);
    // A quarter turn can point to the negative side: (0.6, 0.8) turns into (-0.8, 0.6), whose sum
    // is -0.2, and is flipped to (0.8, -0.6).
    perpendicularDirection = perpendicular.x + perpendicular.y < 0 ? Negated(perpendicular) : perpendicular;
    return true;
}

void SplitFragmentsByOrientation(const CFloatVector& mainDirection, const CLinesTrackerTextFragments& fragments,
    CLinesTrackerTextFragments& mainFragments, CLinesTrackerTextFragments& perpendicularFragments)
{
    BObjAssert(mainFragments.IsEmpty() && perpendicularFragments.IsEmpty());
    for(const CLinesTrackerTextFragment& fragment : fragments) {
        Split(fragment.Direction, mainDirection, fragment, mainFragments, perpendicularFragments);
    }
}

void SplitGuideLinesByOrientation(const CFloatVector& mainDirection, const CLinesTrackerPolylines& guideLines,
    CLinesTrackerPolylines& mainGuideLines, CLinesTrackerPolylines& perpendicularGuideLines)
{
    BObjAssert(mainGuideLines.IsEmpty() && perpendicularGuideLines.IsEmpty());
    for(const CPolyline& line : guideLines) {
        BObjAssert(!line.IsEmpty());
        const BObj::CPoint& first = line.GetPoint(0);
        const BObj::CPoint& last = line.GetPoint(line.GetCount() - 1);
        // A closed guide, whose last point equals its first, has a zero direction and therefore
        // goes to both groups.
        const CFloatVector direction(static_cast<double>(last.x) - first.x, static_cast<double>(last.y) - first.y);
        Split(direction, mainDirection, line, mainGuideLines, perpendicularGuideLines);
    }
}

BObj::CRect NormalizeFragmentGroup(CLinesTrackerFragmentGroup& group)
{
    BObjAssert(HasDirection(group.Direction));
    BObjAssert(!group.Fragments.IsEmpty());
    for(CLinesTrackerTextFragment& fragment : group.Fragments) {
        // The points and Direction must turn together, as Direction is the last point minus the
        // first. In a group along (1, 0), a fragment of direction (-30, 2) becomes (30, -2). This
        // also settles which segment counts as the first when middle segments are collected.
        if(HasDirection(fragment.Direction)
            && Zentrope::Geometry::GetAngleCosine(fragment.Direction, group.Direction) < 0) {
            Reverse(fragment.CenterPolyline);
            fragment.Direction = Negated(fragment.Direction);
        }
    }
    // Starting from a real quadrangle keeps the box to points of the group; this is why at least
    // one fragment is required.
    BObj::CRect bounds = group.Fragments[0].Quadrangle.GetBoundingRect();
    for(const CLinesTrackerTextFragment& fragment : group.Fragments) {
        AddToBounds(bounds, fragment.CenterPolyline.GetBoundingRect());
        AddToBounds(bounds, fragment.Quadrangle.GetBoundingRect());
    }
    // Guides widen the box too, so that after the shift none of their points has a negative
    // coordinate.
    for(const CPolyline& line : group.GuideLines) {
        if(!line.IsEmpty()) {
            AddToBounds(bounds, line.GetBoundingRect());
        }
    }
    double heights = 0;
    for(CLinesTrackerTextFragment& fragment : group.Fragments) {
        // With a box starting at (100, 40), the point (130, 50) moves to (30, 10). Fragments and
        // guides must move by the same offset to stay aligned in the map.
        fragment.CenterPolyline.Offset(-bounds.left, -bounds.top);
        fragment.Quadrangle.Offset(-bounds.left, -bounds.top);
        heights += fragment.Height;
    }
    for(CPolyline& line : group.GuideLines) {
        line.Offset(-bounds.left, -bounds.top);
    }
    group.MeanHeight = heights / group.Fragments.Size();
    group.Size = bounds.Size();
    return bounds;
}

void CollectEdgeAndMiddleSegments(const CLinesTrackerFragmentGroup& group, CLinesTrackerSegments& edgeSegments,
    CLinesTrackerSegments& middleSegments)
{
    BObjAssert(edgeSegments.IsEmpty() && middleSegments.IsEmpty());
    for(const CLinesTrackerTextFragment& fragment : group.Fragments) {
        if(!IsElongatedFragment(fragment)) {
            continue;
        }
        const CPolygon& quadrangle = fragment.Quadrangle;
        const CSegment side0 = quadrangle.GetSide(0);
        const CSegment side1 = quadrangle.GetSide(1);
        // Sides 0 and 1 stand for their pairs: if side 0 is the longer, sides 0 and 2 are the
        // edges, otherwise 1 and 3.
        const bool firstPairIsLonger = Zentrope::Geometry::GetDistance(side1.first, side1.second)
            < Zentrope::Geometry::GetDistance(side0.first, side0.second);
        edgeSegments.Add(firstPairIsLonger ? side0 : side1);
        edgeSegments.Add(quadrangle.GetSide(firstPairIsLonger ? 2 : 3));
        // Starting at 1 leaves the first segment out, so a polyline of two points gives no middle
        // segment and one of four points gives two.
        for(int k = 1; k < fragment.CenterPolyline.GetCount() - 1; k++) {
            middleSegments.Add(fragment.CenterPolyline.GetSegment(k));
        }
    }
}

void CollectBridgeSegments(const CLinesTrackerFragmentGroup& group, const CLinesTrackerIndexLists& clusters,
    const CFloatVector& direction, CLinesTrackerSegments& bridgeSegments)
{
    BObjAssert(bridgeSegments.IsEmpty());
    const Zentrope::Geometry::CDistance unit(1);
    for(const BObj::CArray<int>& cluster : clusters) {
        if(cluster.Size() < 2) {
            continue;
        }
        // Cluster order need not follow the text, so members are sorted by where they begin along
        // the direction; only then are adjacent entries neighbours on the line.
        std::vector<std::pair<double, int>> keyed;
        for(const int position : cluster) {
            keyed.emplace_back(SmallestProjection(group.Fragments[position].Quadrangle, direction), position);
        }
        // A stable sort keeps the cluster order for fragments that begin at the same place, which
        // makes the bridges reproducible.
        std::stable_sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
        for(size_t k = 1; k < keyed.size(); k++) {
            const CLinesTrackerTextFragment& previous = group.Fragments[keyed[k - 1].second];
            const CLinesTrackerTextFragment& current = group.Fragments[keyed[k].second];
            // Only the later fragment of a pair has to be elongated. In the order long, short,
            // long, the first pair gives no bridge and the second pair can.
            if(!IsElongatedFragment(current)) {
                continue;
            }
            const CSegment bridge = GetQuadrangleBridge(current.Quadrangle, previous.Quadrangle);
            // Fragments that touch or nearly touch leave no gap worth a segment, and a zero-length
            // one would have no direction.
            if(unit < Zentrope::Geometry::GetDistance(bridge.first, bridge.second)) {
                bridgeSegments.Add(bridge);
            }
        }
    }
}

// Each pair joins a side of A to the opposite side of B, so the pair that faces across the gap
// wins. For boxes (0, 0)-(10, 4) and (14, 0)-(24, 4) with corners clockwise from the top left,
// side 1 to side 3 runs from (10, 2) to (14, 2) with squared length 16, against 576 and twice 212
// for the others.
CSegment GetQuadrangleBridge(const CPolygon& a, const CPolygon& b)
{
    BObjAssert(a.GetCount() == 4 && b.GetCount() == 4);
    const Zentrope::Geometry::CFPolygon first(a);
    const Zentrope::Geometry::CFPolygon second(b);
    constexpr int sidePairs[4][2] = {{1, 3}, {3, 1}, {0, 2}, {2, 0}};
    CFPoint bestFrom;
    CFPoint bestTo;
    double bestSquared = 0;
    for(int k = 0; k < 4; k++) {
        const CFPoint from = SideMiddle(first, sidePairs[k][0]);
        const CFPoint to = SideMiddle(second, sidePairs[k][1]);
        const double squared = Zentrope::Square(to.x - from.x) + Zentrope::Square(to.y - from.y);
        // The first pair is taken unconditionally because bestSquared starts at 0, which no length
        // could beat.
        if(k == 0 || squared < bestSquared) {
            bestSquared = squared;
            bestFrom = from;
            bestTo = to;
        }
    }
    return CSegment(Rounded(bestFrom), Rounded(bestTo));
}

} // namespace Image
