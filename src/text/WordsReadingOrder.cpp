/*
 * Sorts words into lines and the lines into reading order by measuring each word in two directions
 * relative to the first line direction. Words are first sorted by their position across the lines
 * and cut into groups at wide gaps; SplitLineGroup then cuts groups that still span too much. Line
 * numbers follow from the cuts, and a second sort by line number and position along the line gives
 * the final order.
 */
#include "text/WordsReadingOrder.h"
#include "brioobj/Sort.h"
#include <algorithm>
#include <cfloat>

namespace Image {

namespace {

// The centre of the bounding box of the words' centres.
CFPoint CentreOfCentres(const CWordFragments& words)
{
    double left = DBL_MAX;
    double top = DBL_MAX;
    double right = -DBL_MAX;
    double bottom = -DBL_MAX;
    for(const BObj::CPtr<CTextWordFragment>& word : words) {
        left = std::min(left, word->Centre.x);
        top = std::min(top, word->Centre.y);
        right = std::max(right, word->Centre.x);
        bottom = std::max(bottom, word->Centre.y);
    }
    return CFPoint((left + right) / 2, (top + bottom) / 2);
}

// The smallest signed distance from the line of the word's bounding corners.
double LeastCornerDistance(const CTextWordFragment& word, const Zentrope::CLine2D& line)
{
    const CFloatRect& box = word.BoundingRect;
    const CFPoint corners[4] = {CFPoint(box.left, box.top), CFPoint(box.right, box.top), CFPoint(box.right, box.bottom),
                                CFPoint(box.left, box.bottom)};
    double least = DBL_MAX;
    for(const CFPoint& corner : corners) {
        // The bounding rectangle is in the word's own frame, so its corners are taken back to
        // image coordinates before they are measured.
        least = std::min(least, Zentrope::SignedDistance(word.Frame.InverseTransform(corner), line));
    }
    return least;
}

} // namespace

void BuildWords(const CLineDirections& directions, CWordFragments& words)
{
    const int n = words.Size();
    if(n < 2) {
        return;
    }
    const Zentrope::CHomogeneousPoint2D direction =
        directions.IsEmpty() ? Zentrope::CHomogeneousPoint2D(1.0, 0.0, 0.0, false) : directions[0];
    double heights = 0.0;
    for(const BObj::CPtr<CTextWordFragment>& word : words) {
        BObjAssert(word != nullptr && word->ArePropertiesComputed);
        heights += word->MeanLetterHeight;
    }
    const double height = heights / n;
    // A positive height makes the threshold positive, which SplitLineGroup needs: with zero, a run
    // of equal positions would count as too wide yet have no gap to cut.
    BObjAssert(height > 0.0);
    const double threshold = 0.8 * height;

    const CFPoint c = CentreOfCentres(words);
    Zentrope::CLine2D along(Zentrope::CHomogeneousPoint2D(c), direction);
    along.Normalize(true);
    // Normal (b, -a) of the line along, turned to point rightwards.
    Zentrope::CLine2D across = Zentrope::LineThroughPoint(CFPoint(along.a, along.b), c);
    if(across.a < 0) {
        across.a = -across.a;
        across.b = -across.b;
        across.c = -across.c;
    }

    BObj::CArray<CReadingOrderRecord> records;
    for(int i = 0; i < n; i++) {
        const CTextWordFragment& word = *words[i];
        // Sliding the word's centre along the text direction onto the line across leaves only its
        // offset across the lines. The two lines are perpendicular and so always meet.
        const Zentrope::CHomogeneousPoint2D x =
            Zentrope::IntersectLines(across, Zentrope::CLine2D(Zentrope::CHomogeneousPoint2D(word.Centre), direction));
        BObjAssert(!x.IsAtInfinity());
        records.Add(
            CReadingOrderRecord{i, 0, LeastCornerDistance(word, across), Zentrope::SignedDistance(x.ToPoint(), along)});
    }
    BObj::QuickSort(records,
                    [](const CReadingOrderRecord& a, const CReadingOrderRecord& b) { return a.Across < b.Across; });

    // splits[k - 1] tells whether a new line starts between records k - 1 and k. With threshold 16
    // and positions 0, 10, 20, 50, the gap of 30 cuts off the last word; the rest spans 20 and is
    // cut at its first gap of 10, giving line numbers 0, 1, 1, 2.
    BObj::CArray<bool> splits;
    splits.Add(false, n - 1);
    int start = 0;
    for(int k = 1; k < n; k++) {
        if(records[k].Across - records[k - 1].Across > threshold) {
            splits[k - 1] = true;
            SplitLineGroup(records, start, k - 1, threshold, splits);
            start = k;
        }
    }
    // The loop closes a group only on meeting the next wide gap, so the last group is handled
    // here.
    SplitLineGroup(records, start, n - 1, threshold, splits);
    for(int k = 1; k < n; k++) {
        records[k].LineNumber = records[k - 1].LineNumber + (splits[k - 1] ? 1 : 0);
    }
    // The flags refer to the order across the lines, so line numbers must be assigned before this
    // sort.
    BObj::QuickSort(records, [](const CReadingOrderRecord& a, const CReadingOrderRecord& b) {
        return a.LineNumber != b.LineNumber ? a.LineNumber < b.LineNumber : a.Along < b.Along;
    });
    CWordFragments ordered;
    for(const CReadingOrderRecord& record : records) {
        ordered.Add(words[record.WordIndex]);
    }
    words = std::move(ordered);
}

void SplitLineGroup(const BObj::CArray<CReadingOrderRecord>& records, int from, int to, double threshold,
                    BObj::CArray<bool>& splitFlags)
{
    const int n = records.Size();
    BObjAssert(n >= 2 && splitFlags.Size() == n - 1 && 0 <= from && from <= to && to < n);
    while(from != to && records[to].Across - records[from].Across >= threshold) {
        int widest = -1;
        double widestGap = 0.0;
        for(int k = from + 1; k <= to; k++) {
            const double gap = records[k].Across - records[k - 1].Across;
            if(gap > widestGap) {
                widest = k;
                widestGap = gap;
            }
        }
        // A run spanning a positive threshold has at least one positive gap, so a cut is always
        // found. It lies after `from`, so each round shortens the run and the loop ends.
        BObjAssert(widest > 0);
        splitFlags[widest - 1] = true;
        SplitLineGroup(records, from, widest - 1, threshold, splitFlags);
        from = widest;
    }
}

} // namespace Image
