/*
 * Scores how well letters and fragments fit together as one word. The free functions each judge
 * one aspect, such as size, stroke width, gap or alignment, and the estimator's methods multiply
 * them into a quality for a letter pair, a merge of chains, an attached letter or a join at two
 * ends. Most of these methods build a trial fragment of both parts and measure it with the shared
 * properties calculator. Cheaper tests come first in several of them, and a low intermediate score
 * is returned before the costlier work. Line directions and the text orientation flags affect the
 * direction score alone.
 */
#include "text/WordQualityEstimator.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <unordered_set>

namespace Image {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Degree = Pi / 180.0;

double G(double x, double centre, double width)
{
    return GaussianScore(x, centre, width);
}

// Hull points are stored in doubled pixel coordinates: (7, 4) stands for (3.5, 2).
CFPoint HalvedPoint(const BObj::CPoint& p)
{
    return CFPoint(0.5 * p.x, 0.5 * p.y);
}

// The smallest and largest signed distance of the letter's hull points from the line.
void HullDistanceRange(const CTextLetter& letter, const Zentrope::CLine2D& line, double& smallest, double& largest)
{
    BObjAssert(!letter.HullPolygon.IsEmpty());
    smallest = DBL_MAX;
    largest = -DBL_MAX;
    // Signed distance is linear over the plane, so its extremes over the whole hull occur at the
    // corner points.
    for(const BObj::CPoint& p : letter.HullPolygon) {
        const double d = Zentrope::SignedDistance(HalvedPoint(p), line);
        smallest = std::min(smallest, d);
        largest = std::max(largest, d);
    }
}

// The distance score of a gap relative to the letter size: lenient for two
// sure letters, strict when one is doubtful.
double GapScore(double ratio, bool sureLetters)
{
    // The divisor lowers the score further as the gap grows: at a ratio of 1 it is 1.5 for sure
    // letters and 1.8 otherwise.
    return sureLetters ? G(ratio, 0.5, 0.3) / (1.0 + 0.5 * ratio) : G(ratio, 0.3, 0.2) / (1.0 + 0.8 * ratio);
}

// min(max(height, width)) of the two parts of a merge geometry; must be positive.
double SmallerPartSize(const CMergeGeometry& g)
{
    // Parts with mean width and height 10 x 20 and 8 x 12 have sizes 20 and 12, so gaps are
    // measured against 12.
    const double z = std::min(std::max(g.FirstMeanHeight, g.FirstMeanWidth),
                              std::max(g.SecondMeanHeight, g.SecondMeanWidth));
    BObjAssert(z > 0.0);
    return z;
}

CQuality PartsSizeQuality(const CMergeGeometry& g)
{
    return EstimateSizeQuality(g.FirstMeanWidth, g.FirstMeanHeight, g.SecondMeanWidth, g.SecondMeanHeight);
}

// |cos| of the angle between two lines, via their normals.
double AbsoluteCosine(const Zentrope::CLine2D& l1, const Zentrope::CLine2D& l2)
{
    return l1.GetAngleCosine(l2);
}

double AspectScore(double width, double height)
{
    BObjAssert(width != 0.0);
    return G(-(height / width), -0.5, 0.37);
}

} // namespace

// The floor handed to FloorLift when a score rests on the line of a fragment with this many
// letters. Two or three letters fix a line less firmly than a long word does; one letter gets 0,
// just like four or more.
double LetterCountFloor(int letterCount)
{
    return letterCount == 2 ? 0.7 : letterCount == 3 ? 0.3 : 0.0;
}

// Same idea for the letter band, with a higher floor for three letters.
double LetterBandCountFloor(int letterCount)
{
    return letterCount == 2 ? 0.7 : letterCount == 3 ? 0.4 : 0.0;
}

// The allowance shrinks quickly as the distance grows. For height 20 it is 6 at distance 0, 3.6 at
// distance 2 and below 0.1 at distance 6.
double CalculateLineTolerance(double distance, double height)
{
    const double t = distance / (0.1 * height);
    return 0.3 * height * std::exp(-0.5 * t * t);
}

double GetLargestLetterDistance(const Zentrope::CLine2D& line, const CTextWordFragment& fragment)
{
    BObjAssert(!fragment.Letters.IsEmpty());
    double largest = 0.0;
    for(const BObj::CPtr<CTextLetter>& letter : fragment.Letters) {
        largest = std::max(largest, std::fabs(Zentrope::SignedDistance(letter->Centre, line)));
    }
    return largest;
}

// Each letter centre is projected on the bisector, and twice the distance from there to the line
// is the gap between the two lines at that spot. For parallel lines at y = 0 and y = 4 the
// bisector is y = 2, and the gap comes out as 4.
double GetSmallestLineGap(const Zentrope::CLine2D& line, const Zentrope::CLine2D& bisector,
                          const CTextWordFragment& fragment)
{
    BObjAssert(!fragment.Letters.IsEmpty());
    double smallest = DBL_MAX;
    for(const BObj::CPtr<CTextLetter>& letter : fragment.Letters) {
        const CFPoint foot = Zentrope::ProjectPointOnLine(letter->Centre, bisector);
        smallest = std::min(smallest, 2.0 * std::fabs(Zentrope::SignedDistance(foot, line)));
    }
    return smallest;
}

CMergeGeometry MeasureMergeGeometry(const CTextWordFragment& joined, const CTextWordFragment& first,
                                    const CTextWordFragment& second)
{
    BObjAssert(joined.Letters.Size() >= 2 && joined.LetterRects.Size() == joined.Letters.Size());
    // The joined fragment may hold the letters in another order than the parts, so each rectangle
    // is assigned by the letter's membership and not by its index.
    std::unordered_set<const CTextLetter*> firstSet;
    std::unordered_set<const CTextLetter*> secondSet;
    for(const BObj::CPtr<CTextLetter>& letter : first.Letters) {
        firstSet.insert(letter.Ptr());
    }
    for(const BObj::CPtr<CTextLetter>& letter : second.Letters) {
        secondSet.insert(letter.Ptr());
    }
    struct CPart {
        int Count = 0;
        double MinX0 = DBL_MAX;
        double MaxX1 = -DBL_MAX;
        double WidthSum = 0.0;
        double HeightSum = 0.0;
        void Add(const CFloatRect& r)
        {
            ++Count;
            MinX0 = std::min(MinX0, r.left);
            MaxX1 = std::max(MaxX1, r.right);
            WidthSum += r.Width();
            HeightSum += r.Height();
        }
    };
    CPart a;
    CPart b;
    for(int i = 0; i < joined.Letters.Size(); i++) {
        const CTextLetter* letter = joined.Letters[i].Ptr();
        if(firstSet.contains(letter)) {
            a.Add(joined.LetterRects[i]);
        } else {
            BObjAssert(secondSet.contains(letter));
            b.Add(joined.LetterRects[i]);
        }
    }
    // Fails if a letter belongs to both parts, as it would be counted for the first one only.
    BObjAssert(a.Count == first.Letters.Size() && b.Count == second.Letters.Size());
    BObjAssert(a.Count >= 1 && b.Count >= 1);
    CMergeGeometry g;
    // At most one of the two differences is positive, depending on which part comes first. Spans 0
    // to 30 and 36 to 50 give -50 and 6, so the gap is 6; overlapping spans give 0.
    g.Gap = std::max({a.MinX0 - b.MaxX1, b.MinX0 - a.MaxX1, 0.0});
    g.FirstMeanWidth = a.WidthSum / a.Count;
    g.FirstMeanHeight = a.HeightSum / a.Count;
    g.SecondMeanWidth = b.WidthSum / b.Count;
    g.SecondMeanHeight = b.HeightSum / b.Count;
    return g;
}

// Compares the main line with the line from the fragment's centre towards each direction point,
// which may lie at infinity. Without directions the result is -1 and `angle` stays at DBL_MAX; of
// equal angles the first wins.
int FindNearestLineDirection(const CTextWordFragment& fragment,
                             const BObj::CArray<Zentrope::CHomogeneousPoint2D>& directions, double& angle)
{
    angle = DBL_MAX;
    int best = -1;
    const Zentrope::CHomogeneousPoint2D centre(fragment.Centre);
    for(int i = 0; i < directions.Size(); i++) {
        const Zentrope::CLine2D line(centre, directions[i]);
        const double a = std::acos(AbsoluteCosine(line, fragment.MainLine));
        if(a < angle) {
            angle = a;
            best = i;
        }
    }
    BObjAssert(directions.IsEmpty() || best >= 0);
    return best;
}

CQuality EstimateSizeQuality(double firstWidth, double firstHeight, double secondWidth, double secondHeight)
{
    BObjAssert(firstWidth > 0.0 && firstHeight > 0.0 && secondWidth > 0.0 && secondHeight > 0.0);
    const double r = firstWidth / secondWidth;
    // r - 1/r is 0 for equal widths and only changes its sign when the two are swapped: ratios 2
    // and 0.5 both give 1.5 after fabs. The height term squares the same expression, so the result
    // does not depend on the order of the parts.
    const CQuality qW(FloorLift(G(std::fabs(r - 1.0 / r), 0.0, 1.0), 0.8));
    const double s = firstHeight / secondHeight;
    const double t = s - 1.0 / s;
    const CQuality qH(G(t * t, 0.0, 1.69));
    // Relates the taller height to the narrower width: heights 20 and 18 with widths 10 and 12
    // give 2.
    const double k = std::max(firstHeight, secondHeight) / std::min(firstWidth, secondWidth);
    const CQuality qR(G(-k, -0.6, 0.25));
    // Width and height agreement are alternatives to each other, while the proportion term applies
    // in any case.
    return qR * ProbabilisticOr(qW, qH);
}

CQuality EstimateStrokeWidthQuality(const CTextWordFragment& first, const CTextWordFragment& second)
{
    const double s1 = first.MeanStrokeWidth;
    const double s2 = second.MeanStrokeWidth;
    BObjAssert(s1 > 0.0 && s2 > 0.0);
    const double d = std::fabs(s1 - s2);
    // The lower bound of 1.0 here and in the next division keeps very thin strokes or a zero
    // spread from blowing up the quotient.
    const double g = G(d / std::max(std::min(s1, s2), 1.0), 0.0, 0.5);
    const double e = d / std::max(std::max(first.StrokeWidthSpread, second.StrokeWidthSpread), 1.0);
    // A difference within the larger spread counts as full agreement. Widths 4 and 6 with spreads
    // 1 and 2.5 give e = 2 / 2.5 = 0.8 and so v = 1; with spreads of at most 1, e is 2 and the
    // relative score g is blended in.
    const double v = e < 1.0 ? 1.0 : g + (1.0 - g) * G(e, 1.0, 1.0);
    return CQuality(FloorLift(v, 0.3));
}

CQuality EstimateContinuationQuality(const CTextWordFragment& fragment, const CTextLetter& end,
                                     const CTextLetter& next)
{
    const Zentrope::CLine2D& line = fragment.MainLine;
    BObjAssert(line.IsNormalized());
    // The direction of the main line, a unit vector because the line is normalized. It is flipped
    // where needed to point from the fragment's centre out through the end letter, so that a step
    // back into the word gives a large angle.
    double ux = -line.b;
    double uy = line.a;
    if((end.Centre.x - fragment.Centre.x) * ux + (end.Centre.y - fragment.Centre.y) * uy < 0) {
        ux = -ux;
        uy = -uy;
    }
    const double vx = next.Centre.x - end.Centre.x;
    const double vy = next.Centre.y - end.Centre.y;
    const double length = std::hypot(vx, vy);
    double alpha = 0.0;
    // The tolerance is the angle under which the next letter's radius is seen, at most 30°, plus
    // 20°. With radius 10 at distance 20 this is 26.6° + 20° = 46.6°. Coinciding centres have no
    // direction and keep the angle 0 with the full 50°.
    double tolerance = 30.0 * Degree;
    if(length > 0.0) {
        // Rounding can push the quotient slightly past ±1, where acos would return NaN.
        alpha = std::acos(std::clamp((vx * ux + vy * uy) / length, -1.0, 1.0));
        tolerance = std::min(30.0 * Degree, std::atan(next.Radius / length));
    }
    tolerance += 20.0 * Degree;
    // A smooth step: near 1 well inside the tolerance, exactly 0.5 at it and near 0 well beyond.
    return CQuality((1.0 - std::tanh(4.0 * (alpha - tolerance))) / 2.0);
}

CQuality EstimateCommonLineQuality(const CTextWordFragment& first, const CTextWordFragment& second)
{
    BObjAssert(first.MeanLetterHeight > 0.0 && second.MeanLetterHeight > 0.0);
    const double floor1 = LetterCountFloor(first.Letters.Size());
    const double floor2 = LetterCountFloor(second.Letters.Size());
    const double x1 = GetLargestLetterDistance(second.MainLine, first) / second.MeanLetterHeight;
    // The floor comes from the fragment whose line is being used, not from the one whose letters
    // are measured: a short second fragment makes its own line less binding. The next score does
    // the same with the roles exchanged.
    const CQuality q1(FloorLift(G(x1, 0.3, 0.5), floor2));
    const double x2 = GetLargestLetterDistance(first.MainLine, second) / first.MeanLetterHeight;
    const CQuality q2(FloorLift(G(x2, 0.3, 0.5), floor1));
    const double c = AbsoluteCosine(first.MainLine, second.MainLine);
    const CQuality q3(FloorLift(G(1.0 - c, 0.0, 0.2), std::max(floor1, floor2)));
    return q1 * q2 * q3;
}

CQuality EstimateLinePairQuality(const Zentrope::CLine2D& firstLine, const Zentrope::CLine2D& secondLine,
                                 const CTextWordFragment& first, const CTextWordFragment& second, double height)
{
    BObjAssert(height > 0.0);
    const double floor1 = LetterCountFloor(first.Letters.Size());
    const double floor2 = LetterCountFloor(second.Letters.Size());
    // Points on the bisector are equally far from both lines, so measuring against firstLine
    // serves for the letters of both fragments.
    const Zentrope::CLine2D bisector = Zentrope::GetBisector(firstLine, secondLine, true);
    const double d1 = GetSmallestLineGap(firstLine, bisector, first);
    const double d2 = GetSmallestLineGap(firstLine, bisector, second);
    const CQuality q1(FloorLift(G(d1 / height, 0.0, 0.5), floor2));
    const CQuality q2(FloorLift(G(d2 / height, 0.0, 0.5), floor1));
    const double c = AbsoluteCosine(firstLine, secondLine);
    // Much stricter on the angle than the common-line score: lines about 8° apart already have 1 -
    // c = 0.01, one full width.
    const CQuality q3(FloorLift(G(1.0 - c, 0.0, 0.01), std::max(floor1, floor2)));
    return q1 * q2 * q3;
}

CQuality EstimateBaseLinesQuality(const CTextWordFragment& first, const CTextWordFragment& second)
{
    BObjAssert(first.AreBaseLinesComputed && second.AreBaseLinesComputed);
    const double h = std::min(first.MeanLetterHeight, second.MeanLetterHeight);
    // Tries the four pairings of two lines from each fragment and keeps the best. A line taken for
    // the base line in one word may correspond to the descender line in the other, for instance
    // when only one of them has descending letters.
    const auto best = [&](const Zentrope::CLine2D& a1, const Zentrope::CLine2D& a2, const Zentrope::CLine2D& b1,
                          const Zentrope::CLine2D& b2) {
        CQuality result(0.0);
        for(const Zentrope::CLine2D* l1 : {&a1, &a2}) {
            for(const Zentrope::CLine2D* l2 : {&b1, &b2}) {
                result = std::max(result, EstimateLinePairQuality(*l1, *l2, first, second, h));
            }
        }
        return result;
    };
    const CQuality low = best(first.BaseLine, first.DescenderLine, second.BaseLine, second.DescenderLine);
    const CQuality high = best(first.MeanLine, first.AscenderLine, second.MeanLine, second.AscenderLine);
    // Agreement on either the lower or the upper side is enough.
    return std::max(low, high);
}

CQuality EstimateLetterMainLineQuality(const CTextWordFragment& fragment, const CTextLetter& letter)
{
    double m = 0.0;
    double mm = 0.0;
    HullDistanceRange(letter, fragment.MainLine, m, mm);
    // The letter's own extent caps the scale, so a small letter is judged by its size and not by
    // the height of its neighbours.
    const double extent = std::min(fragment.MeanLetterHeight, mm - m);
    BObjAssert(extent > 0.0);
    // A hull on one side of the line counts with its farthest point: 2 to 14 gives 14. A hull
    // crossing the line counts with its imbalance: -8 to 12 gives 4, and a centred one gives 0.
    const double offset = m * mm >= 0.0 ? std::max(std::fabs(m), std::fabs(mm)) : std::fabs(mm + m);
    const CQuality q1(G(offset / extent, 0.3, 0.4));
    const double centre = std::fabs(Zentrope::SignedDistance(letter.Centre, fragment.MainLine));
    const CQuality q2(G(centre / extent, 0.15, 0.2));
    return q1 * q2;
}

CQuality EstimateLetterBaseLinesQuality(const CTextWordFragment& fragment, const CTextLetter& letter)
{
    BObjAssert(fragment.AreBaseLinesComputed);
    BObjAssert(fragment.DescenderLine.IsNormalized() && fragment.BaseLine.IsNormalized());
    double unused = 0.0;
    double below = 0.0;
    // Positive distances lie below the line here, so the largest one belongs to the letter's
    // lowest point; the smallest one from the ascender line belongs to its highest.
    HullDistanceRange(letter, fragment.DescenderLine, unused, below);
    double above = 0.0;
    HullDistanceRange(letter, fragment.AscenderLine, above, unused);
    const double h = fragment.MeanLetterHeight;
    // The difference of the c terms turns the distance from the descender line into that from the
    // base line, which needs both lines to share one unit normal. With c = -24 for the base line,
    // -30 for the descender line and `below` = -5, the base line is 1 away, and lowNear is min(5,
    // 1) = 1.
    const double lowNear =
        std::min(std::fabs(below), std::fabs(fragment.BaseLine.c - fragment.DescenderLine.c + below));
    const double highNear =
        std::min(std::fabs(above), std::fabs(fragment.MeanLine.c - fragment.AscenderLine.c + above));
    const double overshootBelow = std::max(below, 0.0);
    const double overshootAbove = std::max(-above, 0.0);
    BObjAssert(h > 0.0);
    // The two sides are crossed: a letter whose bottom sits near a line may stick out more at the
    // top, and the other way round. At height 20 with lowNear = 1, the top may exceed the ascender
    // line by about 5.3 before it counts as excess.
    const CQuality qA = EstimateExcessQuality(overshootAbove, CalculateLineTolerance(lowNear, h), h);
    const CQuality qB = EstimateExcessQuality(overshootBelow, CalculateLineTolerance(highNear, h), h);
    return CQuality(FloorLift(static_cast<double>(qA * qB), LetterCountFloor(fragment.Letters.Size())));
}

CQuality EstimateExcessQuality(double excess, double tolerance, double height)
{
    BObjAssert(excess >= 0.0 && tolerance >= 0.0 && height > 0.0);
    // An excess of 8 with tolerance 6 and height 20 enters as 0.1; within the tolerance the value
    // is zero or negative.
    return CQuality(G((excess - tolerance) / height, 0.0, 0.35));
}

// Proposes the meeting point of two word segments' lines as a common direction point. `point` is
// written once the crossing test is passed, so it may be changed even when the result is false.
bool GetPairHypothesis(const Zentrope::CSegment2D& first, const Zentrope::CSegment2D& second,
                       Zentrope::CHomogeneousPoint2D& point)
{
    static const double MaxAngleCosine = std::cos(30.0 * Degree);
    const Zentrope::CLine2D l0(first);
    const Zentrope::CLine2D l1(second);
    const auto crosses = [](const Zentrope::CLine2D& line, const Zentrope::CSegment2D& s) {
        // A product of zero or less means that the segment's ends lie on opposite sides of the
        // line or touch it. Collinear segments are rejected here too, as both distances are zero.
        return Zentrope::SignedDistance(s.first, line) * Zentrope::SignedDistance(s.second, line) <= 0.0;
    };
    if(crosses(l0, second) || crosses(l1, first)) {
        return false;
    }
    point = Zentrope::IntersectLines(l0, l1);
    if(point.IsAtInfinity()) {
        return true;
    }
    const CFPoint x = point.ToPoint();
    const double len0 = Zentrope::Distance(x, first.first);
    const double len1 = Zentrope::Distance(x, second.first);
    // Holds because of the crossing test: a meeting point on either segment would mean that the
    // other line crosses that segment.
    BObjAssert(len0 > 0.0 && len1 > 0.0);
    const double dot = ((first.first.x - x.x) * (second.first.x - x.x) + (first.first.y - x.y) * (second.first.y - x.y)) /
                       (len0 * len1);
    // Seen from the meeting point, both segments must lie within 30° of each other; segments on
    // opposite sides give a negative cosine and fail.
    if(dot < MaxAngleCosine) {
        return false;
    }
    const auto nearEnd = [&x](const Zentrope::CSegment2D& s) {
        return std::min(Zentrope::Distance(x, s.first), Zentrope::Distance(x, s.second));
    };
    // The point must keep clear of the words: a segment of length 50 needs its nearer end more
    // than 10 away.
    return nearEnd(first) > 0.2 * first.Length() && nearEnd(second) > 0.2 * second.Length();
}

CWordQualityEstimator::CWordQualityEstimator(const BObj::CPtr<CTextWordFragmentPropertiesCalculator>& calculator) :
    calculator(calculator)
{
    BObjAssert(calculator != nullptr);
}

// Builds a fresh fragment for each trial, so the scores that need joint measurements can read them
// without touching the two parts.
BObj::CPtr<CTextWordFragment> CWordQualityEstimator::makeJoined(const CTextWordFragment& first,
                                                                 const CTextWordFragment& second) const
{
    BObj::CPtr<CTextWordFragment> joined;
    MakeJoinedFragment(joined, first, second);
    calculator->CalculateProperties(joined);
    return joined;
}

CQuality CWordQualityEstimator::EstimateDirectionQuality(const CTextWordFragment& fragment) const
{
    if(!lineDirections.IsEmpty()) {
        double angle = 0.0;
        BObjAssert(FindNearestLineDirection(fragment, lineDirections, angle) >= 0);
        const int n = fragment.Letters.Size();
        // A single letter gives no usable direction; the other methods here pass joined fragments,
        // which have at least two.
        BObjAssert(n >= 2);
        // The angle allowance narrows as the word gets longer, from 20° for two letters to 5° for
        // four or more.
        const double width = n == 2 ? 20.0 * Degree : n == 3 ? 10.0 * Degree : 5.0 * Degree;
        return CQuality(G(angle, 0.0, width));
    }
    // (a, b) is the line's normal, so a horizontal line gives 0 or 180° and a vertical one 90°.
    // Folding at 90° makes the result independent of the normal's sign.
    double t = std::fabs(std::atan2(fragment.MainLine.a, fragment.MainLine.b));
    if(t > Pi / 2) {
        t = Pi - t;
    }
    if(horizontalTextOnly) {
        return CQuality(G(t, 0.0, 30.0 * Degree));
    }
    // Outside the horizontal-only mode a slope can cost at most 0.3. With vertical text allowed
    // both bonuses are added, so the sum may pass 1 and is capped below.
    const double value = allowVerticalText
                             ? 0.7 + 0.3 * G(t, 0.0, 25.0 * Degree) + 0.3 * G(Pi / 2 - t, 0.0, 25.0 * Degree)
                             : 0.7 + 0.3 * G(t, 0.0, 30.0 * Degree);
    return CQuality(std::min(value, 1.0));
}

CQuality CWordQualityEstimator::EstimateLetterBandQuality(const CTextWordFragment& fragment,
                                                          const BObj::CPtr<CTextLetter>& letter) const
{
    BObjAssert(!fragment.LetterRects.IsEmpty() && fragment.MeanLetterHeight > 0.0);
    const CFloatRect rect = calculator->CalculateLetterRect(letter, fragment);
    double meanTop = 0.0;
    double meanBottom = 0.0;
    for(const CFloatRect& r : fragment.LetterRects) {
        meanTop += r.top;
        meanBottom += r.bottom;
    }
    meanTop /= fragment.LetterRects.Size();
    meanBottom /= fragment.LetterRects.Size();
    const double dTop = rect.top - meanTop;
    const double dBottom = rect.bottom - meanBottom;
    // Counts a displacement of the whole letter, not a difference in height. Against a mean band
    // of -10 to 10, a letter from -7 to 14 is shifted by min(3, 4) = 3, while one from -15 to 13
    // just reaches out on both sides and gives 0.
    const double shift = dTop * dBottom >= 0.0 ? std::min(std::fabs(dTop), std::fabs(dBottom)) : 0.0;
    const double h = fragment.MeanLetterHeight;
    const double scale = std::max(std::min(0.5 * h, letter->Radius), 1.0);
    const CQuality q1(G(shift / scale, 0.3, 0.5));
    // Measures the imbalance about the axis y = 0 of the fragment's frame: -7 to 14 gives 7, while
    // 2 to 14, entirely on one side, gives 14.
    const double off = rect.top * rect.bottom >= 0.0 ? std::max(std::fabs(rect.top), std::fabs(rect.bottom))
                                                      : std::fabs(rect.top + rect.bottom);
    const CQuality q2(G(off / h, 0.5, 0.4));
    return CQuality(FloorLift(static_cast<double>(q1 * q2), LetterBandCountFloor(fragment.Letters.Size())));
}

CQuality CWordQualityEstimator::EstimateLetterPairQuality(const CTextWordFragment& first,
                                                          const CTextWordFragment& second) const
{
    BObjAssert(first.Letters.Size() == 1 && second.Letters.Size() == 1);
    const CTextLetter& l1 = *first.Letters[0];
    const CTextLetter& l2 = *second.Letters[0];
    const auto side = [](const CTextLetter& letter) {
        const BObj::CRect box = letter.Region->GetBoundingRect();
        return 1.4 * std::max(box.right - box.left, box.bottom - box.top);
    };
    const double s1 = side(l1);
    const double s2 = side(l2);
    BObjAssert(std::min(s1, s2) > 0.0);
    const double d = Zentrope::Distance(first.Centre, second.Centre);
    // A rough gap from the bounding boxes, taken before any fragment is joined. Larger sides of 20
    // and 15 give 28 and 21; at distance 40 the gap is (40 - 24.5) / 21 = 0.74. Below 0.1 this
    // score is returned as it stands.
    const double g = std::max(d - (s1 + s2) / 2.0, 0.0) / std::min(s1, s2);
    const double q0 = G(g, 0.5, 0.3) / (1.0 + 0.5 * g);
    if(q0 < 0.1) {
        return CQuality(q0);
    }
    const bool sure = l1.Decision == CTextLetter::Letter && l2.Decision == CTextLetter::Letter;
    const BObj::CPtr<CTextWordFragment> joined = makeJoined(first, second);
    BObjAssert(joined->Letters.Size() == 2);
    // The joined fragment may list the letters in either order; the size, overlap and aspect
    // scores below treat both rectangles alike.
    const CFloatRect& e0 = joined->LetterRects[0];
    const CFloatRect& e1 = joined->LetterRects[1];
    const double x = std::min(std::max(e0.Height(), e0.Width()), std::max(e1.Height(), e1.Width()));
    BObjAssert(x > 0.0);
    const double r = joined->MeanGap / x;
    const double q1 = GapScore(r, sure);
    if(q1 < 0.1) {
        return CQuality(q1);
    }
    const CQuality qSize = EstimateSizeQuality(e0.Width(), e0.Height(), e1.Width(), e1.Height());
    const double ox = std::min(e0.right, e1.right) - std::max(e0.left, e1.left);
    const double oy = std::min(e0.bottom, e1.bottom) - std::max(e0.top, e1.top);
    double overlap = 1.0;
    if(ox > 0.0 && oy > 0.0) {
        const double a0 = e0.Width() * e0.Height();
        const double a1 = e1.Width() * e1.Height();
        BObjAssert(a0 > 0.0 && a1 > 0.0);
        const double rho = ox * oy / std::min(a0, a1);
        // Overlap is free up to 70% of the smaller rectangle and then falls linearly: 85% gives
        // 0.5, and full containment gives 0.
        overlap = rho < 0.7 ? 1.0 : (1.0 - rho) / 0.3;
    }
    const CQuality qOv(overlap);
    const CQuality qStroke = EstimateStrokeWidthQuality(first, second);
    const CQuality qAsp(AspectScore(e1.Width(), e1.Height()) * AspectScore(e0.Width(), e0.Height()));
    const CQuality qDir = EstimateDirectionQuality(*joined);
    const CQuality qKind(sure ? 1.0 : 0.8);
    return qSize * qOv * CQuality(q1) * qStroke * qAsp * qDir * qKind;
}

CQuality CWordQualityEstimator::EstimateMergeQuality(const BObj::CPtr<CTextWordFragment>& first,
                                                     const BObj::CPtr<CTextWordFragment>& second,
                                                     double distance) const
{
    CTextWordFragment& f1 = *first;
    CTextWordFragment& f2 = *second;
    const int n1 = f1.Letters.Size();
    const int n2 = f2.Letters.Size();
    // Two single letters are not merged here, which also keeps MergeChains from handing such a
    // pair to MergeWordRecords.
    if(n1 == 1 && n2 == 1) {
        return CQuality(0.0);
    }
    const bool withSingle = n1 == 1 || n2 == 1;
    const CTextWordFragment& other = n1 == 1 ? f2 : f1;
    const BObj::CPtr<CTextLetter> single = withSingle ? (n1 == 1 ? f1.Letters[0] : f2.Letters[0]) : nullptr;
    if(withSingle) {
        double lo = DBL_MAX;
        double hi = -DBL_MAX;
        for(const BObj::CPtr<CTextLetter>& letter : other.Letters) {
            const double x = other.Frame.Transform(letter->Centre).x;
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        const double x = other.Frame.Transform(single->Centre).x;
        // A letter strictly between the outermost centres would land inside the word and not
        // extend it. With centres at 0, 20 and 40 along the word, a letter at 30 is refused and
        // one at 55 goes on.
        if(x > lo && x < hi) {
            return CQuality(0.0);
        }
    }
    const BObj::CPtr<CTextWordFragment> joined = makeJoined(f1, f2);
    const double hm = joined->MeanLetterHeight;
    BObjAssert(hm > 0.0);
    // Judges the scatter of the letter centres relative to the letter height: at height 20,
    // deviations of 2 and 8 fall exactly on the two centres 0.1 and 0.4.
    const double shape = G(joined->CentreDeviation / hm, 0.1, 0.05) * G(joined->MaxCentreDeviation / hm, 0.4, 0.2);
    const CQuality qShape(shape);
    const auto ratio = [](double a, double b, double joinedValue) {
        // A joined deviation of zero would divide by zero; the ratio 1 then says that joining made
        // nothing worse.
        return joinedValue == 0.0 ? 1.0 : std::max(a, b) / joinedValue;
    };
    const double rr = ratio(f1.CentreDeviation, f2.CentreDeviation, joined->CentreDeviation);
    const double rm = ratio(f1.MaxCentreDeviation, f2.MaxCentreDeviation, joined->MaxCentreDeviation);
    const double w = G(-rr, -1.0, 0.3) * G(-rm, -1.0, 0.3);
    // A word that was already uneven before the merge gets a higher floor, since the joined
    // deviation hardly exceeds that of its parts. The unlifted shape score still enters the total
    // as well.
    const CQuality qShapeLifted(FloorLift(static_cast<double>(qShape), w));
    const CQuality qSingle = withSingle ? EstimateLetterBandQuality(other, single) : CQuality(1.0);
    const double h1 = f1.MeanLetterHeight;
    const double h2 = f2.MeanLetterHeight;
    BObjAssert(h1 > 0.0 && h2 > 0.0);
    const CQuality qHeight(G(-std::min(h1, h2) / std::max(h1, h2), -1.0, 0.3));
    const double p = std::max(f1.MeanPitch, f2.MeanPitch);
    // The distance is compared with twice the larger pitch: 30 against a pitch of 20 gives u =
    // 0.75, hence gd = 1 and a gap score of 1 / 1.1875 = 0.84. Without any pitch, 100 stands for a
    // very large gap.
    const double u = 2.0 * p != 0.0 ? distance / (2.0 * p) : 100.0;
    const double gd = u < 1.0 ? 1.0 : G(u, 1.0, 0.5);
    const CQuality qGap(gd / (1.0 + 0.25 * u));
    const CQuality total = qSingle * qShape * qShapeLifted * qHeight * qGap;
    // MergeChains needs at least 0.5, so the line tests are not worth their cost below that.
    if(static_cast<double>(total) < 0.5) {
        return total;
    }
    const CQuality qLine = withSingle ? EstimateLetterMainLineQuality(other, *single)
                                      : EstimateLinePairQuality(f1.MainLine, f2.MainLine, f1, f2, std::min(h1, h2));
    const double line = static_cast<double>(qLine);
    // A clear verdict from the main lines is final. In between, the base lines decide instead, and
    // the main line score is dropped from the product.
    if(line > 0.8 || line < 0.2) {
        return qLine * total;
    }
    for(const BObj::CPtr<CTextWordFragment>& f : {first, second}) {
        // Base lines are computed on demand and stored in the fragment itself, so later estimates
        // reuse them. A one-letter fragment is skipped, as its hull is compared with the lines of
        // the other part.
        if(f->Letters.Size() >= 2 && !f->AreBaseLinesComputed) {
            calculator->CalculateBaseLines(f);
        }
    }
    const CQuality qBase =
        withSingle ? EstimateLetterBaseLinesQuality(other, *single) : EstimateBaseLinesQuality(f1, f2);
    return qBase * total;
}

CQuality CWordQualityEstimator::EstimateLetterAttachQuality(const CTextWordFragment& fragment,
                                                            const CTextLetter& end,
                                                            const CTextWordFragment& letterFragment) const
{
    BObjAssert(letterFragment.Letters.Size() == 1);
    const BObj::CPtr<CTextLetter>& letterPtr = letterFragment.Letters[0];
    const CTextLetter& letter = *letterPtr;
    const bool sure = letter.Decision == CTextLetter::Letter;
    // The smaller of half the letter height and the letter's radius, at least 1: height 30 and
    // radius 12 give 12, so a centre 6 off the line counts as 0.5.
    const double scale = std::max(std::min(0.5 * fragment.MeanLetterHeight, letter.Radius), 1.0);
    const double centre = std::fabs(Zentrope::SignedDistance(letter.Centre, fragment.MainLine)) / scale;
    const CQuality qC(FloorLift(G(centre, 0.5, 0.9), LetterBandCountFloor(fragment.Letters.Size())));
    const CQuality t =
        EstimateLetterBandQuality(fragment, letterPtr) * qC * EstimateContinuationQuality(fragment, end, letter);
    // These tests need just the existing fragment and the letter; a poor result ends here, before
    // a trial fragment is built.
    if(static_cast<double>(t) < 0.2) {
        return t;
    }
    const BObj::CPtr<CTextWordFragment> joined = makeJoined(fragment, letterFragment);
    // The letter is passed as the second part, so SecondMeanWidth and SecondMeanHeight below are
    // its own size in the joined frame.
    const CMergeGeometry g = MeasureMergeGeometry(*joined, fragment, letterFragment);
    const CQuality qSize = PartsSizeQuality(g);
    const CQuality qGap(GapScore(g.Gap / SmallerPartSize(g), sure));
    const CQuality qStroke = EstimateStrokeWidthQuality(letterFragment, fragment);
    BObjAssert(g.SecondMeanWidth > 0.0);
    const CQuality qAsp(AspectScore(g.SecondMeanWidth, g.SecondMeanHeight));
    const CQuality qDir = EstimateDirectionQuality(*joined);
    const CQuality qKind(sure ? 1.0 : 0.8);
    return t * qSize * qGap * qStroke * qAsp * qDir * qKind;
}

CQuality CWordQualityEstimator::EstimateFragmentJoinQuality(const CTextWordFragment& first,
                                                            const CTextLetter& firstEnd,
                                                            const CTextWordFragment& second,
                                                            const CTextLetter& secondEnd) const
{
    const CQuality qLine = EstimateCommonLineQuality(first, second);
    // Checked from both sides: each word must lead on to the other's end letter, so an end that
    // faces away from the other word lowers the score.
    const CQuality qAng = EstimateContinuationQuality(second, secondEnd, firstEnd) *
                          EstimateContinuationQuality(first, firstEnd, secondEnd);
    const BObj::CPtr<CTextWordFragment> joined = makeJoined(first, second);
    const CMergeGeometry g = MeasureMergeGeometry(*joined, first, second);
    const CQuality qSize = PartsSizeQuality(g);
    // Uses the lenient gap score whatever the decisions on the individual letters, unlike the
    // attachment of a single letter.
    const CQuality qGap(GapScore(g.Gap / SmallerPartSize(g), true));
    const CQuality qStroke = EstimateStrokeWidthQuality(first, second);
    const CQuality qDir = EstimateDirectionQuality(*joined);
    return qAng * qLine * qSize * qGap * qStroke * qDir;
}

} // namespace Image
