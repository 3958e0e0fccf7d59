/*
 * Turns words into line directions and uses those directions to throw words out. Each word becomes
 * a weighted segment, pairs of the leading segments propose a common point, all segments vote on
 * it, and in line mode 2 the segments that disagree are fitted again. The line step runs this fit
 * on the accepted words and, if words fall off their lines, has both passes assembled anew. The
 * direction array and the estimator's copy are shared state that must be set before graphs are
 * re-weighted.
 */
#include "text/TextLineDirections.h"
#include "text/LettersGraphPruning.h"
#include "brioobj/Sort.h"
#include <algorithm>
#include <numbers>

namespace Image {

namespace {

constexpr double Pi = std::numbers::pi;
// Pairs of segments tried as hypotheses are taken from the first ones only.
constexpr int MaxHypothesisSegments = 30;

double WordWeight(const CTextWordFragment& word)
{
    const CFloatRect& box = word.BoundingRect;
    // A box without height counts as fully elongated, which also avoids the division by zero.
    // Three letters in a 120 by 20 box weigh 6 · 3 = 18; the largest weight is 10 · 10 = 100.
    const double elongation = box.Height() > 0.0 ? std::min(10.0, box.Width() / box.Height()) : 10.0;
    return elongation * std::min(10, word.Letters.Size());
}

// The largest angle a word of n letters may make with its line.
double OffLineLimit(int letterCount)
{
    return letterCount <= 2 ? Pi / 6 : letterCount == 3 ? Pi / 18 : Pi / 36;
}

// Keeps the estimator in step with the directions. The words must not be empty, because FitLines
// asserts on that.
void FitAndSetLines(const CLineStepContext& context, const CWordFragments& words)
{
    FitLines(context.LineMode, context.ImageRect, words, context.Directions);
    context.Estimator.SetLineDirections(context.Directions);
}

// Removes the words off their lines; true when any was removed.
bool DropOffLineWords(const CLineDirections& directions, CWordFragments& words)
{
    const int before = words.Size();
    RemoveOffLineWords(directions, words);
    return words.Size() < before;
}

} // namespace

Zentrope::CSegment2D GetWordSegment(const CTextWordFragment& word)
{
    const CFloatRect& box = word.BoundingRect;
    return Zentrope::CSegment2D(word.Frame.InverseTransform(CFPoint(box.left, 0.0)),
                                word.Frame.InverseTransform(CFPoint(box.right, 0.0)));
}

Zentrope::CHomogeneousPoint2D GetSegmentDirection(const Zentrope::CSegment2D& segment)
{
    // (a, b) is the line's normal, so (-b, a) runs along the line, and the zero third coordinate
    // puts the point at infinity.
    const Zentrope::CLine2D line(segment);
    return Zentrope::CHomogeneousPoint2D(-line.b, line.a, 0.0, false);
}

void FitLines(int lineMode, const BObj::CRect& imageRect, const CWordFragments& words, CLineDirections& out)
{
    out.DeleteAll();
    BObjAssert(!words.IsEmpty());
    BObj::CArray<CWeightedFragment> weighted;
    for(const BObj::CPtr<CTextWordFragment>& word : words) {
        BObjAssert(word != nullptr && word->ArePropertiesComputed);
        weighted.Add(CWeightedFragment{word, WordWeight(*word)});
    }
    // The descending order matters three times: the cut below can stop at the first light word,
    // hypotheses come from the heaviest words, and the fallback direction is that of segment 0.
    BObj::QuickSort(weighted,
                    [](const CWeightedFragment& a, const CWeightedFragment& b) { return a.Weight > b.Weight; });
    // With a heaviest word of 60 the cut is 6; a word of exactly 6 still takes part.
    const double least = 0.1 * weighted[0].Weight;
    BObj::CArray<Zentrope::CSegment2D> segments;
    for(const CWeightedFragment& w : weighted) {
        if(w.Weight < least) {
            break;
        }
        segments.Add(GetWordSegment(*w.Fragment));
    }
    BObjAssert(!segments.IsEmpty());
    FitLineDirections(lineMode, imageRect, segments, out);
}

void FitLineDirections(int lineMode, const BObj::CRect& imageRect, const BObj::CArray<Zentrope::CSegment2D>& segments,
                       CLineDirections& out)
{
    BObjAssert(lineMode == 1 || lineMode == 2);
    const Zentrope::CHomogeneousPoint2D first = FitLineDirection(segments, imageRect);
    out.Add(first);
    if(lineMode != 2) {
        return;
    }
    // The order is kept, so the second fit also starts from its heaviest segments. If every
    // segment agrees with the first direction, mode 2 yields just one.
    BObj::CArray<Zentrope::CSegment2D> rest;
    for(const Zentrope::CSegment2D& segment : segments) {
        double cost = 0.0;
        if(!IsSegmentConsistent(segment, Zentrope::CLine2D(segment), first, cost)) {
            rest.Add(segment);
        }
    }
    if(!rest.IsEmpty()) {
        out.Add(FitLineDirection(rest, imageRect));
    }
}

Zentrope::CHomogeneousPoint2D FitLineDirection(const BObj::CArray<Zentrope::CSegment2D>& segments,
                                               const BObj::CRect& imageRect)
{
    const int n = segments.Size();
    BObjAssert(n > 0);
    if(n == 1) {
        return GetSegmentDirection(segments[0]);
    }
    BObj::CArray<Zentrope::CLine2D> lines;
    for(const Zentrope::CSegment2D& segment : segments) {
        lines.Add(Zentrope::CLine2D(segment));
    }
    // At most 30 · 29 / 2 = 435 pairs are tried, but each hypothesis is still checked against all
    // n segments.
    const int m = std::min(n, MaxHypothesisSegments);
    bool found = false;
    int bestCount = 0;
    double bestCost = 0.0;
    Zentrope::CHomogeneousPoint2D best;
    BObj::CArray<Zentrope::CSegment2D> inliers;
    for(int i = 0; i < m; i++) {
        for(int j = i + 1; j < m; j++) {
            Zentrope::CHomogeneousPoint2D q;
            if(!GetPairHypothesis(segments[i], segments[j], q)) {
                continue;
            }
            inliers.DeleteAll();
            double cost = 0.0;
            for(int k = 0; k < n; k++) {
                double c = 0.0;
                if(IsSegmentConsistent(segments[k], lines[k], q, c)) {
                    inliers.Add(segments[k]);
                    cost += c;
                }
            }
            const int count = inliers.Size();
            // Both segments of the pair must count as consistent with their own hypothesis.
            BObjAssert(count >= 2);
            if(!AcceptLineDirection(inliers, n - count, q, imageRect)) {
                continue;
            }
            if(!found || count > bestCount || (count == bestCount && cost < bestCost)) {
                found = true;
                bestCount = count;
                bestCost = cost;
                best = q;
            }
        }
    }
    return found ? best : GetSegmentDirection(segments[0]);
}

void RemoveOffLineWords(const CLineDirections& directions, CWordFragments& words)
{
    // Runs backwards so that a deletion does not shift words still to be visited.
    for(int i = words.Size() - 1; i >= 0; i--) {
        double angle = 0.0;
        const int nearest = FindNearestLineDirection(*words[i], directions, angle);
        if(nearest < 0 || angle > OffLineLimit(words[i]->Letters.Size())) {
            words.DeleteAt(i);
        }
    }
}

void ApplyLineStep(const CLineStepContext& context, CWordFragments& out, CWordFragments& a1, CWordFragments& b1,
                   const CUndirectedWeightedLettersGraph& g1, CWordFragments& a2, CWordFragments& b2,
                   const CUndirectedWeightedLettersGraph& g2)
{
    if(out.IsEmpty()) {
        return;
    }
    FitAndSetLines(context, out);
    bool changed = DropOffLineWords(context.Directions, out);
    // The weak words are tested on a local list, so b1 and b2 keep their words; only the fact that
    // one would be dropped counts.
    if(!changed && context.BuildTextLines) {
        CWordFragments weak;
        ConcatenateWords(b1, b2, weak);
        changed = DropOffLineWords(context.Directions, weak);
    }
    if(!changed) {
        return;
    }
    BObjAssert(context.Reassemble != nullptr);
    const BObj::CPtr<CUndirectedWeightedLettersGraph> h1 =
        ReweightLettersGraph(g1, context.Estimator, context.LetterFragments);
    const BObj::CPtr<CUndirectedWeightedLettersGraph> h2 =
        ReweightLettersGraph(g2, context.Estimator, context.LetterFragments);
    context.Reassemble(0, h1, a1, b1);
    context.Reassemble(1, h2, a2, b2);
    ConcatenateWords(a1, a2, out);
    // The new assembly may leave no words; the directions of the first fit then stay in place. The
    // last drop shortens only out, so a1 and a2 may hold words that out no longer has.
    if(!out.IsEmpty()) {
        FitAndSetLines(context, out);
        DropOffLineWords(context.Directions, out);
    }
}

} // namespace Image
