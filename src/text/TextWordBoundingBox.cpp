/*
 * Straightens a word's quadrilateral and decides whether one word box continues another, both by
 * measuring corners against a line. The rectification splits the corners by the line midway
 * between base and mean line, puts them in the order of an upright rectangle's corners and solves
 * for the projective matrix. The join test maps both boxes into a frame centred on the first one
 * and compares their spans along and across the text direction.
 */
#include "text/TextWordBoundingBox.h"
#include "geometry/Numeric.h"
#include "image/Services.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Image {

namespace {

// Coordinates along and across a line of a frame, tolerance of "within".
constexpr double WithinTolerance = 3.0;
constexpr double MinInsideOverlap = 0.5;
constexpr double MinInsideHeightRatio = 0.6;
constexpr double MinJoinOverlap = 0.35;
constexpr double MinJoinHeightRatio = 0.7;
constexpr double StandAloneAreaShare = 0.7;

using CRange = CFrameSpan;

// Returns zeros when nothing is shared. Without that, boxes apart in both directions would have a
// negative width and a negative height, whose product looks like a real common area: -5 · -4 = 20.
CRange Intersect(const CRange& a, const CRange& b)
{
    if(a.IsEmpty() || b.IsEmpty()) {
        return {0, 0, 0, 0};
    }
    const CRange common{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    return common.IsEmpty() ? CRange{0, 0, 0, 0} : common;
}

// Spans any gap between the two, so it may exceed the sum of the heights. An empty range adds
// nothing.
double UnionHeight(const CRange& a, const CRange& b)
{
    if(a.IsEmpty()) {
        return b.IsEmpty() ? 0.0 : b.Height();
    }
    if(b.IsEmpty()) {
        return a.Height();
    }
    return std::max(a.y1, b.y1) - std::min(a.y0, b.y0);
}

// Each side of the inner range may stick out by up to 3: with an outer right edge at 100, an inner
// one at 103 is within and one at 104 is not.
bool IsWithin(const CRange& outer, const CRange& inner)
{
    const auto beyondNot = [](double inside, double outside) {
        return inside > outside || std::fabs(outside - inside) <= WithinTolerance;
    };
    return beyondNot(inner.x0, outer.x0) && beyondNot(inner.y0, outer.y0) && beyondNot(outer.x1, inner.x1) &&
           beyondNot(outer.y1, inner.y1);
}

double SideLength(const Zentrope::CSegment2D& side)
{
    return side.Length();
}

// The first of the two corners whose projection comes first along the
// coordinate (strictly: on a tie the second counts as the smaller).
void OrderByProjection(const CFPoint corners[2], const CFPoint projections[2], bool byX, CFPoint& smaller,
                       CFPoint& larger)
{
    const double first = byX ? projections[0].x : projections[0].y;
    const double second = byX ? projections[1].x : projections[1].y;
    const bool firstIsSmaller = second > first;
    smaller = firstIsSmaller ? corners[0] : corners[1];
    larger = firstIsSmaller ? corners[1] : corners[0];
}

CFloatPoint ToFloatPoint(const CFPoint& p)
{
    return CFloatPoint{p.x, p.y};
}

} // namespace

CFrameSpan MapCorners(const CTextWordBoundingBox& box, const Zentrope::CRigidTransform2D& frame)
{
    CFrameSpan span;
    for(const CFPoint& corner : box.Corners) {
        span.Add(frame.Transform(corner));
    }
    return span;
}

CTextWordBoundingBox::CTextWordBoundingBox()
{
    Corners.Add(CFPoint(), 4);
}

BObj::CPtr<IProjectiveTransformationParams> ComputeWordRectification(const CTextWordBoundingBox& box, bool& isVertical)
{
    BObjAssert(box.Corners.Size() == 4);
    Zentrope::CLine2D middle = Zentrope::GetBisector(box.BaseLine, box.MeanLine, true);
    isVertical = std::fabs(middle.a) > std::fabs(middle.b);
    // Flipping all three coefficients keeps the line but fixes which side is positive: the right
    // one for a vertical word, the upper one (smaller y) for a horizontal word. The corner order
    // below depends on it.
    if((isVertical && middle.a < 0) || (!isVertical && middle.b > 0)) {
        middle.a = -middle.a;
        middle.b = -middle.b;
        middle.c = -middle.c;
    }
    BObj::CFastArray<CFPoint, 2> positive;
    BObj::CFastArray<CFPoint, 2> negative;
    BObj::CFastArray<Zentrope::CSegment2D, 2> crossed;
    BObj::CFastArray<Zentrope::CSegment2D, 2> longSides;
    for(int i = 0; i < 4; ++i) {
        const CFPoint& corner = box.Corners[i];
        (Zentrope::SignedDistance(corner, middle) > 0 ? positive : negative).Add(corner);
        // The two sides that cross the middle line are the word's ends and give its height; the
        // other two run along it and give its length.
        const Zentrope::CSegment2D side(corner, box.Corners[(i + 1) % 4]);
        (middle.CrossesSegment(side) ? crossed : longSides).Add(side);
    }
    BObjAssert(positive.Size() == 2 && negative.Size() == 2 && crossed.Size() == 2 && longSides.Size() == 2);
    const double hMax = std::max(SideLength(crossed[0]), SideLength(crossed[1]));
    const double hMin = std::min(SideLength(crossed[0]), SideLength(crossed[1]));
    const double wMax = std::max(SideLength(longSides[0]), SideLength(longSides[1]));
    BObjAssert(hMax > 0 && wMax > 0);
    // Unequal ends hint at perspective, so the length grows with their difference, by a factor of
    // at most the square root of 2. Ends of 40 and 20 with a long side of 100 give 100 · sqrt(0.25
    // + 1), about 111.8; equal ends leave 100.
    const double length = wMax * std::sqrt(Zentrope::Square(1 - hMin / hMax) + 1);

    const CFPoint p[2] = {positive[0], positive[1]};
    const CFPoint n[2] = {negative[0], negative[1]};
    const CFPoint pp[2] = {Zentrope::ProjectPointOnLine(p[0], middle), Zentrope::ProjectPointOnLine(p[1], middle)};
    const CFPoint pn[2] = {Zentrope::ProjectPointOnLine(n[0], middle), Zentrope::ProjectPointOnLine(n[1], middle)};
    CFPoint pSmaller, pLarger, nSmaller, nLarger;
    OrderByProjection(p, pp, !isVertical, pSmaller, pLarger);
    OrderByProjection(n, pn, !isVertical, nSmaller, nLarger);
    CFloatPoint source[4];
    double width = 0;
    double height = 0;
    if(!isVertical) {
        // Both branches list the corners as top left, top right, bottom right, bottom left,
        // matching the target below. A different order would mirror or turn the word.
        source[0] = ToFloatPoint(pSmaller);
        source[1] = ToFloatPoint(pLarger);
        source[2] = ToFloatPoint(nLarger);
        source[3] = ToFloatPoint(nSmaller);
        width = length;
        height = hMax;
    } else {
        source[0] = ToFloatPoint(nSmaller);
        source[1] = ToFloatPoint(pSmaller);
        source[2] = ToFloatPoint(pLarger);
        source[3] = ToFloatPoint(nLarger);
        width = hMax;
        height = length;
    }
    const CFloatPoint target[4] = {{0, 0}, {width, 0}, {width, height}, {0, height}};
    const auto services = BObj::CreateObject<IImageTransformationServices>(u"Image.ImageTransformationServices");
    BObjAssert(services != nullptr);
    double matrix[9] = {};
    BObjAssert(services->CalculateProjectiveMatrix(source, target, matrix));
    auto params = BObj::CreateObject<IProjectiveTransformationParams>(u"Image.ProjectiveTransformationParams");
    BObjAssert(params != nullptr);
    params->SetMatrix(matrix);
    // Rounded up so that the last partial pixel is kept: 111.8 becomes 112, while the matrix still
    // maps to the exact size.
    params->SetOutputSize(BObj::CSize(Zentrope::CeilToInt(width), Zentrope::CeilToInt(height)));
    return params;
}

bool CanJoinWordBox(const CTextWordBoundingBox& first, const CTextWordBoundingBox& second,
                    const Zentrope::CHomogeneousPoint2D& direction, bool& isStandAlone)
{
    isStandAlone = false;
    BObjAssert(first.Corners.Size() == 4);
    // The centre is where the diagonals meet, which relies on the corners being in cyclic order.
    const CFPoint centre = Zentrope::IntersectLines(Zentrope::CLine2D(first.Corners[0], first.Corners[2]),
                                                    Zentrope::CLine2D(first.Corners[1], first.Corners[3]))
                               .ToPoint();
    const Zentrope::CLine2D line(Zentrope::CHomogeneousPoint2D(centre), direction);
    // The coefficients serve as sine and cosine of the frame's rotation, so the line has to be of
    // unit normal.
    BObjAssert(line.IsNormalized());
    const Zentrope::CRigidTransform2D frame(-line.a, line.b, centre);
    const CRange a = MapCorners(first, frame);
    const CRange b = MapCorners(second, frame);
    const CRange common = Intersect(a, b);
    const double unionHeight = UnionHeight(a, b);
    const double overlapAcross = unionHeight > 0 ? common.Height() / unionHeight : 0.0;
    // Compares the second box's height with the first word's mean letter height, not with the
    // height of its box.
    const double heightRatio = b.Height() / first.MeanLetterHeight;
    if(IsWithin(a, b)) {
        // A box inside the first is never joined, and stays on its own only if it is clearly
        // smaller: heights 15 and 40 overlap by 15 / 40 = 0.375, below 0.5.
        isStandAlone = overlapAcross < MinInsideOverlap || heightRatio < MinInsideHeightRatio;
        return false;
    }
    const double areaShare = (common.Width() * common.Height()) / (b.Width() * b.Height());
    isStandAlone = areaShare > StandAloneAreaShare;
    // From here the distance along the line plays no part in the result. Spans -20 to 20 and -10
    // to 25 across the line overlap by 30 / 45 = 0.67; with a mean letter height of 40 the ratio
    // 35 / 40 = 0.875 passes too, so the boxes join.
    if(overlapAcross < MinJoinOverlap) {
        return false;
    }
    return heightRatio >= MinJoinHeightRatio;
}

} // namespace Image
