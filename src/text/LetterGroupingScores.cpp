/*
 * Scores how well letters and word fragments fit together as parts of one group. The three
 * Estimate functions for pairs share one path: get the gap and facing overlap of two convex hulls,
 * from a cache if possible, convert them to pixels, and pass them with the sizes and the squarer
 * part's score to EstimateGroupQuality. The caches hold geometry, not scores, so a change of
 * strictness does not make them stale. Fragment hulls must be registered with SetFragmentHull
 * before a fragment is measured, and the reference size must be set before non-strict scoring.
 */
#include "text/LetterGroupingScores.h"
#include "geometry/Numeric.h"
#include "geometry/PointArrayPolygons.h"
#include <algorithm>
#include <climits>
#include <cmath>

namespace Image {

namespace {

constexpr int InitialHashSize = 31;
// One pixel in doubled coordinates.
constexpr double HullUnitsPerPixel = 2.0;

int AddressHash(const void* address)
{
    return static_cast<int>(static_cast<BObj::DWORD>(reinterpret_cast<std::uintptr_t>(address)));
}

// Of two scores, the one whose quality value is the larger as a double.
CQuality BetterSquareness(double first, double second)
{
    const CQuality a(first);
    const CQuality b(second);
    return static_cast<double>(b) > static_cast<double>(a) ? b : a;
}

// Non-strict scores for 5, 6, 7 and 8 letters are 0.65, 0.6, 0.55 and 0.5, and 0.5 is the floor
// from there on. Strict scoring gives 0 from five letters up.
double CountScore(int count, bool strict)
{
    if(count <= 2) {
        return 1.0;
    }
    if(count == 3) {
        return 0.9;
    }
    if(count == 4) {
        return strict ? 0.7 : 0.9;
    }
    return strict ? 0.0 : std::max(0.7 - 0.05 * (count - 4), 0.5);
}

void AppendLetters(const CTextWordFragment& fragment, BObj::CArray<CTextLetter*>& letters)
{
    for(const BObj::CPtr<CTextLetter>& letter : fragment.Letters) {
        letters.Add(letter.Ptr());
    }
}

} // namespace

// Width over height, so an upright letter is below 1. The box must have a height above zero.
double GetAspectRatio(const CTextLetter& letter)
{
    const BObj::CRect box = letter.Region->GetBoundingRect();
    return static_cast<double>(box.Width()) / box.Height();
}

int GetMaxSide(const CTextLetter& letter)
{
    const BObj::CRect box = letter.Region->GetBoundingRect();
    return std::max(box.Width(), box.Height());
}

// An empty list gives an inside-out rectangle, so callers make sure there is at least one letter.
BObj::CRect GetLettersBoundingRect(const BObj::CArray<CTextLetter*>& letters)
{
    BObj::CRect result(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for(const CTextLetter* letter : letters) {
        const BObj::CRect box = letter->Region->GetBoundingRect();
        result.left = std::min(result.left, box.left);
        result.top = std::min(result.top, box.top);
        result.right = std::max(result.right, box.right);
        result.bottom = std::max(result.bottom, box.bottom);
    }
    return result;
}

double GetLettersAspectRatio(const CTextWordFragment& fragment)
{
    // The neutral ratio avoids measuring the inside-out box of an empty list.
    if(fragment.Letters.IsEmpty()) {
        return 1.0;
    }
    BObj::CArray<CTextLetter*> letters;
    AppendLetters(fragment, letters);
    const BObj::CRect box = GetLettersBoundingRect(letters);
    return static_cast<double>(box.Width()) / box.Height();
}

int GetMaxLetterSide(const CTextWordFragment& fragment)
{
    int side = 0;
    for(const BObj::CPtr<CTextLetter>& letter : fragment.Letters) {
        side = std::max(side, GetMaxSide(*letter));
    }
    return side;
}

double SquarenessScore(double ratio)
{
    if(ratio <= 1.0) {
        return 1.0 - GaussianScore(ratio, 0.55, 0.1);
    }
    const double t = (ratio - 1.0) / 0.1;
    return std::exp(-0.5 * t * t);
}

// The hash depends on the order of the two letters, which is why EstimateLettersPairQuality stores
// its result under both orders.
int CLetterGroupingScores::CLetterPair::HashKey() const
{
    return AddressHash(First) * 33 + AddressHash(Second);
}

// The fragment enters by the hash of its letter set, so that hash must not change while the
// fragment is part of a stored key.
int CLetterGroupingScores::CLetterAndFragment::HashKey() const
{
    return AddressHash(Letter) * 33 + static_cast<int>(Fragment->LetterSetHash);
}

int CLetterGroupingScores::CFragmentPair::HashKey() const
{
    return static_cast<int>(First->LetterSetHash * 33u + Second->LetterSetHash);
}

CLetterGroupingScores::CLetterGroupingScores()
    : fragmentHulls(InitialHashSize), letterPairs(InitialHashSize), letterFragments(InitialHashSize),
      fragmentPairs(InitialHashSize)
{
}

// Used by non-strict scoring, which asserts that both sides are at least 1.
void CLetterGroupingScores::SetReferenceSize(int width, int height)
{
    referenceWidth = width;
    referenceHeight = height;
}

// Gaps already cached for this fragment are not dropped here; replacing a hull calls for
// ClearCaches, or the old geometry keeps being used.
void CLetterGroupingScores::SetFragmentHull(const BObj::CPtr<CTextWordFragment>& fragment,
                                            const CLetterHullPolygon& hull)
{
    BObjAssert(fragment != nullptr && !hull.IsEmpty());
    fragmentHulls.Set(fragment, hull);
}

// The registered fragment hulls stay. Letter entries are keyed by address and are not refreshed,
// so clear them when letters are replaced or their hulls change.
void CLetterGroupingScores::ClearCaches()
{
    letterPairs.DeleteAll();
    letterFragments.DeleteAll();
    fragmentPairs.DeleteAll();
}

// A fragment without a registered hull is a caller's error, not a case with a fallback.
const CLetterHullPolygon& CLetterGroupingScores::fragmentHull(const BObj::CPtr<CTextWordFragment>& fragment) const
{
    const CLetterHullPolygon* hull = fragmentHulls.Lookup(fragment);
    BObjAssert(hull != nullptr);
    return *hull;
}

// Both letters need a known stroke width. The stroke part is 1 while the widths differ by less
// than the larger tolerance, with a minimum of 1: widths 4 and 6 with tolerance 2.5 give r = 0.8.
bool CLetterGroupingScores::AreLettersCompatible(const CTextLetter& a, const CTextLetter& b)
{
    const double sA = a.StrokeWidth;
    const double sB = b.StrokeWidth;
    BObjAssert(sA > 0.0 && sB > 0.0);
    const double thinner = std::min(sA, sB);
    const double delta = std::fabs(sA - sB);
    const double base = GaussianScore(delta / std::max(thinner, 1.0), 0.0, 0.5);
    const double r = delta / std::max({a.StrokeWidthTolerance, b.StrokeWidthTolerance, 1.0});
    // At r = 1 the exponential is 1, so the score leaves 1 without a jump, then sinks towards
    // base. Widths 4 and 8 with tolerance 2 give r = 2, and the part above base is scaled by 0.61.
    const double stroke = r < 1.0 ? 1.0 : base + (1.0 - base) * std::exp(-0.5 * (r - 1.0) * (r - 1.0));
    double level = 1.0;
    // A negative level means it was not measured; the stroke widths then decide alone.
    if(a.MeanLevel >= 0.0 && b.MeanLevel >= 0.0) {
        // Thin strokes make the level difference count less.
        const double g = GaussianScore(std::fabs(a.MeanLevel - b.MeanLevel), 10.0, 50.0);
        level = FloorLift(g, GaussianScore(thinner, 1.8, 0.7));
    }
    return static_cast<double>(CQuality(stroke) * CQuality(level)) > 0.5;
}

// The distance comes from the separating line of the hulls; the overlap is the length over which
// they face each other along that line. Both results are in hull units.
CHullsGap CLetterGroupingScores::MeasureHullsGapAndOverlap(const CLetterHullPolygon& p, const CLetterHullPolygon& q)
{
    CHullsGap result;
    Zentrope::CLine2D separator;
    result.Distance = Zentrope::GetConvexPolygonsDistance(p, q, separator);
    // Lines one pixel inside each hull, parallel to the separator.
    const double shift = result.Distance / 2.0 + HullUnitsPerPixel;
    Zentrope::CLine2D insideP = separator;
    insideP.c -= shift;
    Zentrope::CLine2D insideQ = separator;
    insideQ.c += shift;
    Zentrope::CSegment2D chordP;
    Zentrope::CSegment2D chordQ;
    if(!Zentrope::IntersectLineWithPolygon(insideP, p, chordP) ||
       !Zentrope::IntersectLineWithPolygon(insideQ, q, chordQ)) {
        // A hull too thin to be cut one pixel inside has no chord, so the result carries the
        // distance without a measured overlap.
        return result;
    }
    const CFPoint normal(separator.a, separator.b);
    // The cross product with the normal gives a point's position along the separator, which turns
    // both chords into intervals on one axis.
    const auto along = [&](const CFPoint& point) { return Zentrope::CrossProduct(point, normal); };
    const double p1 = along(chordP.first);
    const double p2 = along(chordP.second);
    const double q1 = along(chordQ.first);
    const double q2 = along(chordQ.second);
    // The chord ends may come in either order, hence the inner min and max. Intervals 0 to 20 and
    // 12 to 30 share 12 to 20, an overlap of 8; disjoint ones give 0.
    const double low = std::max(std::min(p1, p2), std::min(q1, q2));
    const double high = std::min(std::max(p1, p2), std::max(q1, q2));
    result.Overlap = low < high ? high - low : 0.0;
    return result;
}

// Returns hull units, so callers divide by HullUnitsPerPixel. The gap is the same seen from either
// fragment, so one measurement is stored for both orders.
CHullsGap CLetterGroupingScores::GetFragmentsGapAndOverlap(const BObj::CPtr<CTextWordFragment>& first,
                                                           const BObj::CPtr<CTextWordFragment>& second)
{
    const CFragmentPair key{first, second};
    if(const CHullsGap* cached = fragmentPairs.Lookup(key)) {
        return *cached;
    }
    const CHullsGap gap = MeasureHullsGapAndOverlap(fragmentHull(first), fragmentHull(second));
    fragmentPairs.Set(key, gap);
    fragmentPairs.Set(CFragmentPair{second, first}, gap);
    return gap;
}

CQuality CLetterGroupingScores::EstimateLettersPairQuality(CTextLetter& a, CTextLetter& b, double& hullGap)
{
    CHullsGap gap;
    if(!letterPairs.Lookup(CLetterPair{&a, &b}, gap)) {
        gap = MeasureHullsGapAndOverlap(a.HullPolygon, b.HullPolygon);
        letterPairs.Set(CLetterPair{&a, &b}, gap);
        letterPairs.Set(CLetterPair{&b, &a}, gap);
    }
    // Set before the strict test, so the caller gets the gap in pixels even when the pair scores
    // 0.
    hullGap = gap.Distance / HullUnitsPerPixel;
    if(isStrict && (a.Decision != CTextLetter::Letter || b.Decision != CTextLetter::Letter)) {
        return CQuality(0.0);
    }
    const CQuality m = BetterSquareness(SquarenessScore(GetAspectRatio(b)), SquarenessScore(GetAspectRatio(a)));
    BObj::CArray<CTextLetter*> letters;
    letters.Add(&a);
    letters.Add(&b);
    return EstimateGroupQuality(gap.Distance / HullUnitsPerPixel, gap.Overlap / HullUnitsPerPixel, GetMaxSide(a),
                                GetMaxSide(b), m, letters);
}

// Strict scoring checks the decision of the joining letter alone; the letters already in the
// fragment are not tested again. The check comes first, so a refused letter costs no hull
// measurement.
CQuality CLetterGroupingScores::EstimateLetterToFragmentQuality(CTextLetter& letter,
                                                                const BObj::CPtr<CTextWordFragment>& fragment)
{
    if(isStrict && letter.Decision != CTextLetter::Letter) {
        return CQuality(0.0);
    }
    const CLetterAndFragment key{&letter, fragment};
    CHullsGap gap;
    if(!letterFragments.Lookup(key, gap)) {
        gap = MeasureHullsGapAndOverlap(letter.HullPolygon, fragmentHull(fragment));
        letterFragments.Set(key, gap);
    }
    BObj::CArray<CTextLetter*> letters;
    letters.Add(&letter);
    AppendLetters(*fragment, letters);
    const CQuality m =
        BetterSquareness(SquarenessScore(GetLettersAspectRatio(*fragment)), SquarenessScore(GetAspectRatio(letter)));
    return EstimateGroupQuality(gap.Distance / HullUnitsPerPixel, gap.Overlap / HullUnitsPerPixel, GetMaxSide(letter),
                                GetMaxLetterSide(*fragment), m, letters);
}

// Unlike the two functions above, this one does not look at the letters' decisions in strict mode.
CQuality CLetterGroupingScores::EstimateFragmentsPairQuality(const BObj::CPtr<CTextWordFragment>& first,
                                                             const BObj::CPtr<CTextWordFragment>& second)
{
    const CHullsGap gap = GetFragmentsGapAndOverlap(first, second);
    BObj::CArray<CTextLetter*> letters;
    AppendLetters(*first, letters);
    AppendLetters(*second, letters);
    const CQuality m = BetterSquareness(SquarenessScore(GetLettersAspectRatio(*second)),
                                        SquarenessScore(GetLettersAspectRatio(*first)));
    return EstimateGroupQuality(gap.Distance / HullUnitsPerPixel, gap.Overlap / HullUnitsPerPixel,
                                GetMaxLetterSide(*first), GetMaxLetterSide(*second), m, letters);
}

// The gap and overlap are in pixels, the sizes are the largest letter sides of the two parts, and
// m is the score of the squarer part. Both sizes serve as divisors, so they must be at least 1.
CQuality CLetterGroupingScores::EstimateGroupQuality(double gap, double overlap, int firstSize, int secondSize,
                                                     const CQuality& m, const BObj::CArray<CTextLetter*>& letters) const
{
    BObjAssert(letters.Size() >= 2);
    BObjAssert(firstSize >= 1 && secondSize >= 1);
    const bool strict = isStrict;
    const BObj::CRect box = GetLettersBoundingRect(letters);
    const double width = box.Width();
    const double height = box.Height();
    double stroke = 0.0;
    for(const CTextLetter* letter : letters) {
        stroke += letter->StrokeWidth;
    }
    stroke /= letters.Size();
    const double smaller = std::min(firstSize, secondSize);
    const double larger = std::max(firstSize, secondSize);

    // More facing overlap tolerates a larger gap.
    const double gapCentre = std::min(1.0, 0.5 * overlap / smaller + (strict ? 0.1 : 0.5));
    const double gapUnit = std::max(smaller * (strict ? 0.05 : 0.25), stroke * (strict ? 1.0 : 1.5));
    const CQuality qGap(GaussianScore(gap / gapUnit, gapCentre, 0.3));
    // A merge is penalised only when it is less square than the squarer of its parts.
    CQuality qShape(1.0);
    if(strict) {
        const CQuality shape(SquarenessScore(width / height));
        if(shape < m) {
            qShape = shape;
        }
    }
    const CQuality qCount(CountScore(letters.Size(), strict));
    // Compares the merged box with the larger part: a part of 30 growing to 45 gives 1.5, the
    // non-strict centre; strict scoring centres on 1.2.
    const CQuality qGrowth(GaussianScore(std::max(width, height) / larger, strict ? 1.2 : 1.5, 0.3));
    CQuality qReference(1.0);
    if(!strict) {
        BObjAssert(referenceWidth >= 1 && referenceHeight >= 1);
        // Each reference side is raised to at least 0.8 of the other, so a flat reference does not
        // punish height too hard. A 100 x 50 reference allows 100 x 80, and a 60 x 40 group then
        // gives x = max(0.5, 0.6) = 0.6.
        const double x = std::max(height / std::max(referenceHeight, Zentrope::Round(0.8 * referenceWidth)),
                                  width / std::max(referenceWidth, Zentrope::Round(0.8 * referenceHeight)));
        qReference = CQuality(GaussianScore(x, 1.0, 0.3));
    }
    return qShape * qGap * qGrowth * qCount * qReference;
}

} // namespace Image
