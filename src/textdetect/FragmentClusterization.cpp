/*
 * Groups text fragments by position in three separate steps: fragments into blocks, a block's
 * fragments into chains along a direction, and lines into overlapping chunks. Results are lists of
 * indices, never copies of fragments. Blocks and chains index the group's fragment array, so a
 * block can be passed straight to chaining, while chunks index the array of lines. Each step
 * expects an empty output list and takes its tolerances or growth from means over the whole group,
 * which keeps them in proportion to the text size.
 */
#include "textdetect/FragmentClusterization.h"
#include "toolset/ImageHelpers.h"
#include "geometry/Distance.h"
#include "geometry/Line2D.h"
#include "geometry/Numeric.h"
#include "geometry/Quadrangle.h"
#include "image/Region.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <numeric>
#include <vector>

namespace Image {

using Zentrope::Geometry::CPolygon;
using Zentrope::Geometry::CSegment;

namespace {

// The group must not be empty, since the sum is divided by its size; callers return early or have
// already read a fragment.
double MeanHeight(const CLinesTrackerTextFragments& fragments)
{
    double sum = 0;
    for(const CLinesTrackerTextFragment& fragment : fragments) {
        sum += fragment.Height;
    }
    return sum / fragments.Size();
}

double MeanLength(const CLinesTrackerTextFragments& fragments)
{
    double sum = 0;
    for(const CLinesTrackerTextFragment& fragment : fragments) {
        sum += fragment.Length;
    }
    return sum / fragments.Size();
}

// The centre of corners 0 and 2 in integer arithmetic, divisions toward zero.
BObj::CPoint DiagonalCenter(const CPolygon& quadrangle)
{
    const BObj::CPoint& p0 = quadrangle.GetPoint(0);
    const BObj::CPoint& p2 = quadrangle.GetPoint(2);
    // The sums are widened to 64 bits so that two large coordinates cannot overflow before the
    // halving.
    return BObj::CPoint(static_cast<int>((static_cast<BObj::INT64>(p0.x) + p2.x) / 2),
        static_cast<int>((static_cast<BObj::INT64>(p0.y) + p2.y) / 2));
}

CFPoint SideMiddle(const CPolygon& polygon, int side)
{
    const CSegment s = polygon.GetSide(side);
    return Zentrope::MiddlePoint(CFPoint(s.first), CFPoint(s.second));
}

double SideLength(const CPolygon& polygon, int side)
{
    const CSegment s = polygon.GetSide(side);
    return static_cast<double>(Zentrope::Geometry::GetDistance(s.first, s.second));
}

// The coordinate across the lines of the mean quadrangle centre of the line's fragments.
double LineValue(const CLinesTrackerFragmentGroup& group, const BObj::CArray<int>& line, bool isHorizontal)
{
    BObjAssert(!line.IsEmpty());
    double sum = 0;
    for(const int position : line) {
        const CFPoint center = Zentrope::Geometry::CFPolygon(group.Fragments[position].Quadrangle).GetCenter();
        sum += isHorizontal ? center.y : center.x;
    }
    return sum / line.Size();
}

// The union of the regions, united pairwise level by level so that every
// pixel run takes part in a logarithmic number of unions.
BObj::CPtr<IRegion> UniteAll(std::vector<BObj::CPtr<IRegion>> regions)
{
    if(regions.empty()) {
        return CreateRegion();
    }
    while(regions.size() > 1) {
        size_t kept = 0;
        for(size_t i = 0; i < regions.size(); i += 2) {
            if(i + 1 < regions.size()) {
                // Unites in place: the vector is a copy but its pointers are shared, so the
                // caller's region objects change and should not be used as single fragments
                // afterwards.
                regions[i]->Unite(*regions[i + 1]);
            }
            // An odd last region moves up to the next level unchanged, so five regions become
            // three, then two, then one. The write position never passes the read position, so no
            // unread entry is lost.
            regions[kept++] = regions[i];
        }
        regions.resize(kept);
    }
    return regions.front();
}

} // namespace

CFragmentBox MakeFragmentBox(const CLinesTrackerTextFragment& fragment, int index, double angle)
{
    CPolygon quadrangle = fragment.Quadrangle;
    BObjAssert(quadrangle.GetCount() == 4);
    BObjAssert(Zentrope::Geometry::NormalizeQuadrangle(quadrangle));
    // Every fragment is turned about the same origin, which keeps their positions relative to each
    // other and lets boxes be compared by plain x and y.
    quadrangle.Rotate(angle, BObj::CPoint(0, 0));
    // The corners are put in normal order again in the turned frame, so that
    // sides 3 and 1 are the ends along the line whatever the turn; without
    // it a fragment turned by a quarter would offer its long sides as ends.
    // Rounding may leave the turned corners non-convex: the order is kept
    // whatever the answer.
    Zentrope::Geometry::NormalizeQuadrangle(quadrangle);
    CFragmentBox box;
    box.Index = index;
    box.Start = SideMiddle(quadrangle, 3);
    box.End = SideMiddle(quadrangle, 1);
    // The height is the mean length of the two end sides, so a fragment whose ends differ, say 18
    // and 22, counts as 20.
    box.BoxHeight = (SideLength(quadrangle, 3) + SideLength(quadrangle, 1)) / 2;
    return box;
}

void FindTextBlocks(const CTextBlocksSettings& settings, const CLinesTrackerFragmentGroup& group,
    CLinesTrackerIndexLists& blocks)
{
    BObjAssert(blocks.IsEmpty());
    if(group.Fragments.IsEmpty()) {
        return;
    }
    std::vector<BObj::CPtr<IRegion>> regions;
    BObj::CArray<BObj::CPoint> centers;
    for(const CLinesTrackerTextFragment& fragment : group.Fragments) {
        const BObj::CPtr<IRegion> region = CreateRegion();
        region->SetPolygon(fragment.Quadrangle.GetPoints().GetPtr(), fragment.Quadrangle.GetCount());
        regions.push_back(region);
        centers.Add(DiagonalCenter(fragment.Quadrangle));
    }
    const BObj::CPtr<IRegion> united = UniteAll(regions);
    // The mean height is rounded before the factor is applied and the product is rounded again: a
    // mean of 20.4 with factor 0.5 gives 20, then a growth of 10.
    const int growth = Zentrope::Round(settings.GrowthFactor * Zentrope::Round(MeanHeight(group.Fragments)));
    united->Grow(0, growth);
    BObj::CArray<BObj::CPtr<IRegion>> parts;
    united->SplitIntoConnectedParts(parts, 0);
    // Block k stands for part k, so a part that holds no fragment centre leaves an empty block.
    blocks.SetSize(parts.Size());
    // The parts are disjoint: each line of the united region names, run by
    // run, the part that holds it.
    const BObj::CRect bounds = united->GetBoundingRect();
    // Buckets start at the top of the united region, so with a top of 40 a centre at y 52 looks in
    // bucket 12. The bounds have to be taken after the growth, or rows of the grown parts would
    // fall outside the table.
    std::vector<std::vector<std::pair<int, int>>> partsOfLine(static_cast<size_t>(std::max(0, bounds.Height())));
    for(int k = 0; k < parts.Size(); k++) {
        const BObj::CRect rect = parts[k]->GetBoundingRect();
        for(int y = rect.top; y < rect.bottom; y++) {
            partsOfLine[static_cast<size_t>(y - bounds.top)].emplace_back(rect.left, k);
        }
    }
    for(int i = 0; i < centers.Size(); i++) {
        const BObj::CPoint& center = centers[i];
        // A centre outside the united region's rows has no bucket; its fragment joins no block, as
        // does one whose centre lies in none of the parts.
        if(center.y < bounds.top || center.y >= bounds.bottom) {
            continue;
        }
        // The first part in part order that holds the centre.
        int found = parts.Size();
        for(const auto& [left, k] : partsOfLine[static_cast<size_t>(center.y - bounds.top)]) {
            // The cheap comparisons come first, so the region is searched only for a part that
            // starts at or left of the centre and would improve the result.
            if(k < found && left <= center.x && parts[k]->ContainsPoint(center)) {
                found = k;
            }
        }
        if(found < parts.Size()) {
            blocks[found].Add(i);
        }
    }
}

void ChainFragments(const CFragmentChainSettings& settings, const CLinesTrackerFragmentGroup& group,
    const BObj::CArray<int>& block, CLinesTrackerIndexLists& chains)
{
    BObjAssert(chains.IsEmpty());
    if(group.Fragments.IsEmpty()) {
        return;
    }
    // Turning by this angle lays the chain direction along the x axis, so the order along a line
    // becomes the order of x.
    const double angle = Zentrope::Geometry::GetSignedAngle(settings.Direction, Zentrope::Geometry::CFloatVector(1, 0));
    std::vector<CFragmentBox> boxes;
    for(const int position : block) {
        boxes.push_back(MakeFragmentBox(group.Fragments[position], position, angle));
    }
    // The early exit in the inner loop depends on this order; boxes with equal starts keep their
    // order in the block.
    std::stable_sort(boxes.begin(), boxes.end(),
        [](const CFragmentBox& a, const CFragmentBox& b) { return a.Start.x < b.Start.x; });
    // Both means cover the whole group, not just this block, so every block of a group is chained
    // with the same tolerances.
    const double heightTolerance = settings.HeightToleranceFactor * MeanHeight(group.Fragments);
    const double lengthTolerance = settings.LengthToleranceFactor * MeanLength(group.Fragments);
    // Each box not yet taken starts a chain, so a fragment without neighbours still comes out as a
    // chain of one.
    for(size_t i = 0; i < boxes.size(); i++) {
        if(boxes[i].IsUsed) {
            continue;
        }
        chains.SetSize(chains.Size() + 1);
        BObj::CArray<int>& chain = chains.Last();
        chain.Add(boxes[i].Index);
        boxes[i].IsUsed = true;
        size_t last = i;
        for(size_t j = i + 1; j < boxes.size(); j++) {
            const double gap = boxes[j].Start.x - boxes[last].End.x;
            // Later boxes start no further left, so once the gap from the current last box is too
            // wide no later box can fit.
            if(gap > lengthTolerance) {
                break;
            }
            // The gap is measured from the chain's current end. With that end at 100 and a length
            // tolerance of 30, a start at 120 can join, 131 ends the search, and 95 overlaps and
            // is passed over, left for another chain.
            if(!boxes[j].IsUsed && gap >= 0
                && std::fabs(boxes[j].Start.y - boxes[last].End.y) <= heightTolerance
                && std::fabs(boxes[j].BoxHeight - boxes[last].BoxHeight) <= heightTolerance) {
                chain.Add(boxes[j].Index);
                boxes[j].IsUsed = true;
                // The next candidate is compared with the box just added, so a chain can follow a
                // gradual slope or change of height well beyond one tolerance in total.
                last = j;
            }
        }
    }
}

void SplitLinesIntoChunks(const CLineChunksSettings& settings, const CLinesTrackerFragmentGroup& group,
    const CLinesTrackerIndexLists& lines, CLinesTrackerIndexLists& chunks)
{
    BObjAssert(chunks.IsEmpty());
    BObjAssert(settings.ChunkCount >= 1);
    const int count = lines.Size();
    if(count == 0) {
        return;
    }
    std::vector<double> values;
    for(const BObj::CArray<int>& line : lines) {
        values.push_back(LineValue(group, line, settings.IsHorizontal));
    }
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    // Lines are ordered through their indices, so the input stays untouched and the chunks can
    // refer to it.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return values[a] < values[b]; });
    const double tolerance = settings.ToleranceFactor * MeanHeight(group.Fragments);
    // The division drops the remainder, so there can be more chunks than asked for: 10 lines with
    // a count of 4 give a step of 2 and five chunks. With fewer lines than chunks the step is held
    // at 1, without which the loop would not advance.
    const int step = std::max(1, count / settings.ChunkCount);
    for(int start = 0; start < count; start += step) {
        const int end = std::min(start + step, count);
        const double startValue = values[order[start]];
        chunks.SetSize(chunks.Size() + 1);
        BObj::CArray<int>& chunk = chunks.Last();
        // Earlier lines close to the chunk's first line are repeated here, nearest first, so a
        // line may belong to several chunks. With values 0, 20, 24, 50, step 2 and tolerance 5,
        // the second chunk holds 20, 24 and 50, and 20 is in the first chunk too.
        for(int k = start - 1; k >= 0 && startValue - values[order[k]] <= tolerance; k--) {
            chunk.Add(order[k]);
        }
        for(int k = start; k < end; k++) {
            chunk.Add(order[k]);
        }
        // The distance is again taken from the first line, not the last, so following lines are
        // added only when the chunk's own lines all lie within the tolerance.
        for(int k = end; k < count && values[order[k]] - startValue <= tolerance; k++) {
            chunk.Add(order[k]);
        }
    }
}

} // namespace Image
