/*
 * Splits text components into text lines by chaining character seeds. AssembleTextLines works in
 * rounds: it assigns the seeds to the current components, ChainSeeds links the seeds of one
 * component, and when some are left over CutChainRegion cuts the chain's region out and hands back
 * the remaining pieces as components of the next round. Every round reads the full seed list
 * again, so the seeds' regions are shared and must be cloned before a change.
 * FindDominantDirection, NormalizeRegionMap and FindCharacterSeeds prepare the input.
 */
#include "textdetect/CRAFTTextAssembly.h"
#include "textdetect/CRAFTScoreMaps.h"
#include "math/FixedSizeVector.h"
#include "math/HistogramHelper.h"
#include "math/RasterLineSegmentIterator.h"
#include "toolset/BWImageHelper.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "image/RunLine.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <numeric>
#include <optional>
#include <utility>

namespace Image {

using Zentrope::Geometry::CFloatVector;
using Zentrope::Geometry::CPolyline;

namespace {

// The bins divide a half turn, so each covers 9 degrees.
constexpr int DirectionBins = 20;

// The vector from b to a. Converting before subtracting avoids integer overflow.
CFloatVector Difference(const BObj::CPoint& a, const BObj::CPoint& b)
{
    return CFloatVector(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

double SquaredLength(const CFloatVector& v)
{
    return v.x * v.x + v.y * v.y;
}

// Kept in 64-bit integers so that it stays exact for the merge limit comparison.
BObj::INT64 SquaredDistance(const BObj::CPoint& a, const BObj::CPoint& b)
{
    const BObj::INT64 dx = static_cast<BObj::INT64>(a.x) - b.x;
    const BObj::INT64 dy = static_cast<BObj::INT64>(a.y) - b.y;
    return dx * dx + dy * dy;
}

// Gives opposite vectors one common orientation, with y growing downwards: (-3, 1) becomes (3,
// -1). Vectors with x + y = 0 are returned unchanged, so (1, -1) and (-1, 1) stay opposite.
CFloatVector PointingDownRight(const CFloatVector& v)
{
    return v.x + v.y < 0 ? CFloatVector(-v.x, -v.y) : v;
}

// Calls visit(line, run start, run end) for every run of the region.
template<class TVisit>
void ForEachRun(const IRegion& region, TVisit&& visit)
{
    const BObj::CRect bounds = region.GetBoundingRect();
    for(int y = bounds.top; y < bounds.bottom; ++y) {
        for(const DWORD* run = region.GetLine(y); *run != RLETerminator; ++run) {
            visit(y, RunStart(*run), RunEnd(*run));
        }
    }
}

// Ratio of the squared sides of the enclosing rectangle, longer over shorter: sides of 40 and 10
// give 1600 / 100 = 16. It serves only to order components by elongation, for which no root is
// needed. A side of length 0 is an internal error.
double SideRatio(const IRegion& region)
{
    BObj::CPoint corners[4];
    region.GetEnclosingRectangle(corners);
    const auto first = static_cast<double>(SquaredDistance(corners[0], corners[1]));
    const auto second = static_cast<double>(SquaredDistance(corners[0], corners[3]));
    AssertInSource(std::min(first, second) > DBL_EPSILON, CRAFTPostprocessSource);
    return std::max(first, second) / std::min(first, second);
}

int DirectionBin(const CFloatVector& direction)
{
    // The angle comes from y alone and lies between -90 and 90 degrees, upwards being positive.
    // (4, 3) gives asin(-0.6), about -36.9 degrees, and falls into bin 5. The length is a divisor,
    // so callers must leave out the zero vector.
    const double angle = std::asin(std::clamp(-direction.y / std::sqrt(SquaredLength(direction)), -1.0, 1.0));
    const int bin = static_cast<int>(std::floor((angle + std::numbers::pi / 2) / (std::numbers::pi / DirectionBins)));
    // An angle of exactly 90 degrees would give bin 20, one past the end.
    return std::clamp(bin, 0, DirectionBins - 1);
}

// The share of the segment's pixels, both ends included, that the region holds.
double InsideRatio(const BObj::CPoint& from, const BObj::CPoint& to, const IRegion& region)
{
    const BObj::CRect bounds = region.GetBoundingRect();
    // A segment with both ends beyond the same side of the bounds cannot touch the region, which
    // spares the pixel walk.
    if((from.y < bounds.top && to.y < bounds.top) || (from.y > bounds.bottom && to.y > bounds.bottom)
        || (from.x < bounds.left && to.x < bounds.left) || (from.x > bounds.right && to.x > bounds.right)) {
        return 0;
    }
    CRasterLineSegmentIterator walk(from, to);
    int walked = 0;
    int inside = 0;
    BObj::CPoint point = walk.GetCurrentPoint();
    while(!walk.IsFinished()) {
        // The current point is counted before the step, which is how both ends enter the share.
        ++walked;
        inside += region.ContainsPoint(point) ? 1 : 0;
        point = walk.Next();
    }
    return static_cast<double>(inside) / walked;
}

// The last pixel the component holds on the way from `from` towards `towards`
// (the end itself not walked); `from` when the first step leaves it.
BObj::CPoint WalkInside(const BObj::CPoint& from, const BObj::CPoint& towards, const IRegion& component)
{
    CRasterLineSegmentIterator walk(from, towards);
    BObj::CPoint last = from;
    while(!walk.IsAtEndPoint()) {
        const BObj::CPoint point = walk.Next();
        if(walk.IsAtEndPoint() || !component.ContainsPoint(point)) {
            break;
        }
        last = point;
    }
    return last;
}

// Mirrors `other` about `end`: end (10, 5) and other (4, 3) give (16, 7). An extension can
// therefore reach no farther than the distance between the two ends.
BObj::CPoint Extended(const BObj::CPoint& end, const BObj::CPoint& other)
{
    return BObj::CPoint(2 * end.x - other.x, 2 * end.y - other.y);
}

BObj::CRect Intersection(const BObj::CRect& a, const BObj::CRect& b)
{
    return BObj::CRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom));
}

// Extends the chain at one end inside the component: the box around the
// reached pixel joins the region and the pixel becomes the new end seed.
void ExtendEnd(const BObj::CPoint& end, const BObj::CPoint& other, const IRegion& component, IRegion& region,
    CSeedGroup& chain, bool atFront, const BObj::CRect& workingRect)
{
    const BObj::CPoint reached = WalkInside(end, Extended(end, other), component);
    // Without progress no seed is added, as it would only repeat the end point in the chain.
    if(reached == end) {
        return;
    }
    // A box of 3 x 3 pixels around the reached one, right and bottom being exclusive; at the image
    // border it is cut and may become empty.
    const BObj::CRect box = Intersection(BObj::CRect(reached.x - 1, reached.y - 1, reached.x + 2, reached.y + 2),
        workingRect);
    if(!box.IsRectEmpty()) {
        region.UniteWithRect(box);
    }
    // This seed has no region, only a centre. Code that reads the chain after the extension must
    // not rely on Region.
    const CCharacterSeed seed{nullptr, reached};
    if(atFront) {
        chain.insert(chain.begin(), seed);
    } else {
        chain.push_back(seed);
    }
}

// The offset along the chain direction times the offset across it. Centres
// are whole pixels, so an offset across below one pixel counts as one: seeds
// in line with the chain then go nearest first instead of all scoring 0 and
// the farthest being taken over those between.
double ChainStepScore(double squaredDistance, double cosine)
{
    const double length = std::sqrt(squaredDistance);
    const double along = length * std::fabs(cosine);
    // Rounding can bring the cosine slightly above 1, and the root of a negative number must be
    // avoided.
    const double across = length * std::sqrt(std::max(0.0, 1 - cosine * cosine));
    // A seed 20 pixels straight ahead scores 20 * 1 = 20 and one 10 pixels ahead scores 10, while
    // one 12 along and 5 across scores 60.
    return along * std::max(across, 1.0);
}

// One chain step from seed k - 1: the seeds from k on that lie within the
// merge limit join its region and leave the group; of the others, the one
// with the least step score within the chain angle whose way lies inside the
// component is chosen. Returns its index, or the group's size for none.
std::size_t MergeAndChooseNext(CSeedGroup& group, std::size_t k, const CFloatVector& direction,
    BObj::INT64 mergeLimit, const IRegion& component, const CCRAFTAssemblyConstants& constants)
{
    const BObj::CPoint last = group[k - 1].Center;
    double best = DBL_MAX;
    std::optional<std::size_t> chosen;
    // Runs from the back so that erasing an entry does not move those still to be visited. As k is
    // at least 1, the unsigned index cannot wrap below zero.
    for(std::size_t j = group.size() - 1; j >= k; --j) {
        const BObj::INT64 distance = SquaredDistance(group[j].Center, last);
        if(distance < mergeLimit) {
            // The clone is needed because the region is shared with the caller's seed list, which
            // the next round reads again. The centre of seed k - 1 is left as it is, so `last`
            // stays valid during the loop.
            const BObj::CPtr<IRegion> merged = group[k - 1].Region->Clone();
            merged->Unite(*group[j].Region);
            group[k - 1].Region = merged;
            group.erase(group.begin() + static_cast<std::ptrdiff_t>(j));
            if(chosen.has_value()) {
                // The chosen seed was found at a higher index than j, so the erasure moves it down
                // by one.
                --*chosen;
            }
            continue;
        }
        // A zero direction has no angle; it counts as a right angle to the seed.
        const double cosine = SquaredLength(direction) < 1e-16
            ? 0.0
            : Zentrope::Geometry::GetAngleCosine(Difference(group[j].Center, last), direction);
        const double score = ChainStepScore(static_cast<double>(distance), cosine);
        // The pixel walk of InsideRatio is the costly test and runs last, only for a seed that
        // would become the new best.
        if(score < best && cosine > constants.ChainAngleCosine
            && InsideRatio(last, group[j].Center, component) > constants.ChainInsideRatio) {
            best = score;
            chosen = j;
        }
    }
    return chosen.value_or(group.size());
}

int RoundHalfAway(double value)
{
    return static_cast<int>(std::round(value));
}

} // namespace

// Corners are clamped to the last pixel of the working image, which is taken to start at 0, 0.
// Clamping can make neighbouring corners coincide; EmitLine checks for that.
CQuadrangle GetComponentQuadrangle(const IRegion& region, const BObj::CRect& workingRect)
{
    BObj::CPoint corners[4];
    region.GetEnclosingRectangle(corners);
    CQuadrangle quadrangle({corners[0], corners[1], corners[2], corners[3]}, true);
    for(int i = 0; i < 4; ++i) {
        BObj::CPoint& corner = quadrangle.GetMutablePoint(i);
        corner.x = std::max(0, std::min(corner.x, workingRect.right - 1));
        corner.y = std::max(0, std::min(corner.y, workingRect.bottom - 1));
    }
    return quadrangle;
}

CFloatVector GetComponentDirection(const IRegion& region, double ratio, const CCRAFTAssemblyContext& context)
{
    const CQuadrangle q = GetComponentQuadrangle(region, context.WorkingRect);
    // The sum and the difference of the diagonals are twice the two side vectors, averaged over
    // opposite sides. Corners (0,0), (40,0), (40,10), (0,10) give diagonals (40,10) and (40,-10),
    // so u = (80,0) and v = (0,20).
    const CFloatVector diagonal0 = Difference(q.GetPoint(2), q.GetPoint(0));
    const CFloatVector diagonal1 = Difference(q.GetPoint(1), q.GetPoint(3));
    const CFloatVector u = PointingDownRight(CFloatVector(diagonal0.x + diagonal1.x, diagonal0.y + diagonal1.y));
    const CFloatVector v = PointingDownRight(CFloatVector(diagonal0.x - diagonal1.x, diagonal0.y - diagonal1.y));
    const bool uLonger = SquaredLength(u) >= SquaredLength(v);
    const CFloatVector& longer = uLonger ? u : v;
    const double longLength = std::sqrt(SquaredLength(longer));
    const double shortLength = std::sqrt(SquaredLength(uLonger ? v : u));
    // A component that is not elongated enough has no reliable direction of its own and takes the
    // dominant one. With lengths 80 and 20 that happens for a ratio above 4. At ratio 1 the longer
    // side is always returned, so the context's dominant direction is not needed.
    return longLength < shortLength * ratio ? context.DominantDirection : longer;
}

CFloatVector FindDominantDirection(const CRegionList& components, const CCRAFTAssemblyContext& context)
{
    const int count = components.Size();
    if(count == 0) {
        // Without components the text is taken to run horizontally.
        return CFloatVector(1, 0);
    }
    std::vector<double> elongations(static_cast<std::size_t>(count));
    for(int i = 0; i < count; ++i) {
        elongations[static_cast<std::size_t>(i)] = SideRatio(*components[i]);
    }
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Most elongated first, since their own direction says most about the text.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return elongations[static_cast<std::size_t>(a)] > elongations[static_cast<std::size_t>(b)];
    });
    // The larger of the fixed minimum and the fraction of all components, but no more than there
    // are.
    const int used = std::min(count,
        std::max(context.Constants.DirectionMinCount, RoundHalfAway(context.Constants.DirectionFraction * count)));

    CFixedSizeVector histogram(DirectionBins);
    std::vector<std::vector<CFloatVector>> binDirections(DirectionBins);
    for(int i = 0; i < used; ++i) {
        // Ratio 1.0 keeps the context's dominant direction out of the result; it is what is being
        // computed here.
        const CFloatVector direction = GetComponentDirection(*components[order[static_cast<std::size_t>(i)]], 1.0,
            context);
        // Clamped corners can leave a zero vector, for which DirectionBin would divide by zero.
        if(SquaredLength(direction) == 0) {
            continue;
        }
        const int bin = DirectionBin(direction);
        HistogramHelper::AddToBin(histogram, bin, 1.0);
        binDirections[static_cast<std::size_t>(bin)].push_back(direction);
    }
    const int best = HistogramHelper::FindSmoothedMaximum(histogram, 1, 1, 1, true);
    CFloatVector sum;
    for(int offset = -1; offset <= 1 && best >= 0; ++offset) {
        // The bins form a ring, because the first and the last both hold nearly vertical
        // directions: for best = 0 the neighbours are 19 and 1.
        const int bin = (best + offset + DirectionBins) % DirectionBins;
        for(const CFloatVector& direction : binDirections[static_cast<std::size_t>(bin)]) {
            // Unit vectors let each component count the same, whatever its length.
            CFloatVector unit = direction.GetNormalized();
            if(unit.x + unit.y <= 0) {
                unit = CFloatVector(-unit.x, -unit.y);
            }
            sum += unit;
        }
    }
    // Directions that cancel out, or no directions at all, fall back to horizontal.
    return SquaredLength(sum) >= 1e-16 ? sum.GetNormalized() : CFloatVector(1, 0);
}

BObj::CPtr<IImage> NormalizeRegionMap(IImage* regionMap, const CRegionList& components, double regionThreshold,
    double peakThreshold, BObj::CPtr<IImage>& regionMask)
{
    AssertInSource(regionMap != nullptr, CRAFTPostprocessSource);
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    BObj::CPtr<IImage> normalized;
    // Works on a copy, so the caller's map keeps its values.
    services->CopyImage(normalized, *regionMap);
    const BYTE peakLevel = CRAFTTruncatedLevel(peakThreshold);
    const BObj::CPtr<IGrayImageWriter> writer = GetGrayImageWriter(normalized.Ptr());
    std::vector<BYTE> values;
    for(int c = 0; c < components.Size(); ++c) {
        const IRegion& component = *components[c];
        values.clear();
        ForEachRun(component, [&](int y, int start, int end) {
            const BYTE* line = writer->GetLine(y);
            // Zeros are left out, which makes the median at least 1 and so a valid divisor below.
            std::copy_if(line + start, line + end, std::back_inserter(values), [](BYTE v) { return v != 0; });
            writer->ReleaseLine(y);
        });
        if(values.empty()) {
            continue;
        }
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        // Partial sorting in descending order is enough to put the median in place. With an even
        // count it is the lower of the two middle values: 200, 150, 100, 50 gives 100.
        std::nth_element(values.begin(), middle, values.end(), std::greater<>());
        const double factor = regionThreshold * 255 / *middle;
        ForEachRun(component, [&](int y, int start, int end) {
            BYTE* line = writer->GetLine(y);
            for(BYTE* pixel = line + start; pixel != line + end; ++pixel) {
                // A weak component is raised as a whole: threshold 0.6 and median 100 give a
                // factor of 1.53, so 50 becomes 76 and 200 is capped at 255. A strong one is
                // lowered only up to the peak level: with median 204 the factor is 0.75, and at
                // level 140 a pixel of 120 becomes 90 while 200 stays. Its peaks thus survive for
                // the later component test.
                if(factor > 1 || *pixel <= peakLevel) {
                    *pixel = static_cast<BYTE>(std::clamp(*pixel * factor, 0.0, 255.0));
                }
            }
            writer->ReleaseLine(y);
        });
    }
    ConvertToRLEImage(regionMask, normalized.Ptr(), CRAFTTruncatedLevel(regionThreshold), nullptr);
    return normalized;
}

std::vector<CCharacterSeed> FindCharacterSeeds(IImage* regionMask, int splitMode)
{
    AssertInSource(regionMask != nullptr, CRAFTPostprocessSource);
    BObj::CPtr<IRegion> foreground;
    BWImageHelper::CreateRegionFromImage(foreground, regionMask);
    const BObj::CPtr<IRegion> opened = foreground->Clone();
    // Shrinking and growing back by one pixel removes specks and thin bridges, so that touching
    // characters fall into separate parts.
    opened->Grow(-1, -1);
    opened->Grow(1, 1);
    CRegionList parts;
    opened->SplitIntoConnectedParts(parts, splitMode);
    std::vector<CCharacterSeed> seeds;
    seeds.reserve(static_cast<std::size_t>(parts.Size()));
    for(int i = 0; i < parts.Size(); ++i) {
        AssertInSource(parts[i] != nullptr && !parts[i]->IsEmpty(), CRAFTPostprocessSource);
        // The centre is that of the bounding box and may lie outside a curved part.
        seeds.push_back({parts[i], parts[i]->GetBoundingRect().CenterPoint()});
    }
    return seeds;
}

std::vector<CSeedGroup> AssignSeedsToComponents(const CRegionList& components,
    const std::vector<CCharacterSeed>& seeds)
{
    // groups[i] belongs to components[i]; callers rely on the same index.
    std::vector<CSeedGroup> groups(static_cast<std::size_t>(components.Size()));
    if(groups.empty()) {
        return groups;
    }
    struct CTop {
        int Top;
        int Index;
    };
    std::vector<CTop> tops;
    std::vector<int> bottoms;
    for(int i = 0; i < components.Size(); ++i) {
        const BObj::CRect bounds = components[i]->GetBoundingRect();
        tops.push_back({bounds.top, i});
        bottoms.push_back(bounds.bottom);
    }
    // Only tops is sorted. Its Index leads back to the component and to its entry in bottoms,
    // which keeps the original order.
    std::sort(tops.begin(), tops.end(), [](const CTop& a, const CTop& b) { return a.Top < b.Top; });
    for(const CCharacterSeed& seed : seeds) {
        const int y = seed.Center.y;
        // Components from here on start below the seed and cannot hold it. With tops 10, 40 and 80
        // and a seed at y = 50 the search tries 40 first, then 10.
        const auto above = std::upper_bound(tops.begin(), tops.end(), y,
            [](int value, const CTop& top) { return value < top.Top; });
        for(auto position = above; position != tops.begin();) {
            --position;
            const IRegion& component = *components[position->Index];
            // The cheap row test precedes the pixel tests. Both the centre and the whole region
            // must lie in the component; a seed that fits nowhere is dropped for this round.
            if(y < bottoms[static_cast<std::size_t>(position->Index)] && component.ContainsPoint(seed.Center)
                && seed.Region != nullptr && component.Contains(*seed.Region)) {
                groups[static_cast<std::size_t>(position->Index)].push_back(seed);
                // The first match ends the search, so a seed joins at most one group.
                break;
            }
        }
    }
    return groups;
}

BObj::CPtr<IRegion> ChainSeeds(const BObj::CPtr<IRegion>& component, CSeedGroup& group, CRegionList& parts,
    const CCRAFTAssemblyContext& context)
{
    AssertInSource(component != nullptr, CRAFTPostprocessSource);
    AssertInSource(parts.IsEmpty(), CRAFTPostprocessSource);
    if(group.size() < 2) {
        // Nothing to chain: the component itself is returned, not a clone.
        return component;
    }
    const auto diagonalPosition = [](const CCharacterSeed& seed) {
        return static_cast<BObj::INT64>(seed.Center.x) + seed.Center.y;
    };
    const auto first = std::min_element(group.begin(), group.end(),
        [&](const CCharacterSeed& a, const CCharacterSeed& b) { return diagonalPosition(a) < diagonalPosition(b); });
    // The chain starts at the seed with the smallest x + y, the one nearest the upper left; the
    // others keep their order.
    std::rotate(group.begin(), first, first + 1);
    const CCRAFTAssemblyConstants& constants = context.Constants;
    const CFloatVector startDirection = GetComponentDirection(*component, constants.OwnDirectionRatio, context);

    std::size_t k = 1;
    // Seeds before k form the chain in order, those from k on are candidates. Each pass either
    // lengthens the chain or ends the loop, while merging shrinks the group.
    while(k < group.size()) {
        const BObj::CPoint last = group[k - 1].Center;
        // After the first step the direction spans up to the last two steps, which smooths single
        // offsets: at k = 3 it runs from seed 0 to seed 2, at k = 4 from seed 1 to seed 3.
        const CFloatVector direction = k == 1 ? startDirection : Difference(last, group[k >= 3 ? k - 3 : 0].Center);
        const double step =
            k == 1 ? 0.0 : static_cast<double>(SquaredDistance(group[0].Center, last)) / static_cast<double>(k - 1);
        // The first step has no earlier distance to go by, so only the fixed minimum applies then.
        const BObj::INT64 mergeLimit = std::max<BObj::INT64>(constants.MergeMinSquaredDistance,
            static_cast<BObj::INT64>(std::round(step * constants.MergeStepFactor)));
        const std::size_t chosen = MergeAndChooseNext(group, k, direction, mergeLimit, *component, constants);
        if(chosen == group.size()) {
            break;
        }
        std::swap(group[k], group[chosen]);
        ++k;
    }
    // Each seed was chained or merged, so the component is one line and parts stays empty.
    if(k == group.size()) {
        BObj::CPtr<IRegion> clipped = component->Clone();
        clipped->ClipToRect(context.WorkingRect);
        return clipped;
    }
    // The seeds cut off here are not lost: the next round assigns them again from the full list to
    // the remaining pieces.
    group.resize(k);
    return CutChainRegion(*component, group, parts, context);
}

BObj::CPtr<IRegion> CutChainRegion(const IRegion& component, CSeedGroup& chain, CRegionList& parts,
    const CCRAFTAssemblyContext& context)
{
    AssertInSource(parts.IsEmpty(), CRAFTPostprocessSource);
    AssertInSource(!chain.empty(), CRAFTPostprocessSource);
    // Cloned because the seed's region is shared. The first seed must have a region.
    BObj::CPtr<IRegion> region = chain.front().Region->Clone();
    for(const CCharacterSeed& seed : chain) {
        if(seed.Region != nullptr) {
            region->Unite(*seed.Region);
        }
    }
    BObj::CPoint corners[4];
    region->GetEnclosingRectangle(corners);
    // The epsilon keeps the division below defined for a region one pixel wide or high.
    const double width = std::sqrt(static_cast<double>(SquaredDistance(corners[0], corners[1]))) + DBL_EPSILON;
    const double height = std::sqrt(static_cast<double>(SquaredDistance(corners[1], corners[2]))) + DBL_EPSILON;
    const double area = region->GetArea();
    // The root of the filled share of the rectangle times its shorter side. Area 600 in 60 x 20
    // gives sqrt(600 * 20 / 1200), about 3.16, which is multiplied by GrowFactor and rounded up.
    // The grown region is not cut back to the component, so it may cover pixels outside it.
    const int grow = static_cast<int>(std::ceil(
        context.Constants.GrowFactor * std::sqrt(area * std::min(width, height) / (width * height))));
    region->Grow(grow, grow);

    if(chain.size() >= 2) {
        // Both centres are copied first, because extending the front inserts a new first seed and
        // both extensions must use the original ends.
        const BObj::CPoint firstCenter = chain.front().Center;
        const BObj::CPoint lastCenter = chain.back().Center;
        ExtendEnd(firstCenter, lastCenter, component, *region, chain, true, context.WorkingRect);
        ExtendEnd(lastCenter, firstCenter, component, *region, chain, false, context.WorkingRect);
    }
    region->ClipToRect(context.WorkingRect);
    CRegionRunData runs;
    region->GetRunData(runs);
    region->SetRunData(runs);

    const BObj::CPtr<IRegion> rest = component.Clone();
    rest->Subtract(*region);
    CRegionList restParts;
    rest->SplitIntoConnectedParts(restParts, 0);
    const int componentArea = component.GetArea();
    for(int i = 0; i < restParts.Size(); ++i) {
        if(IsTextComponent(*restParts[i], context)) {
            // Remaining pieces must be smaller than the component they came from; otherwise the
            // rounds of AssembleTextLines might not end.
            AssertInSource(restParts[i]->GetArea() < componentArea, CRAFTPostprocessSource);
            parts.Add(restParts[i]);
        }
    }
    return region;
}

void SimplifyCenterLine(CPolyline& line)
{
    const int count = line.GetCount();
    if(count < 2) {
        return;
    }
    std::vector<BObj::CPoint> points;
    const auto append = [&](const BObj::CPoint& point) {
        if(points.empty() || points.back() != point) {
            points.push_back(point);
        }
    };
    append(line.GetPoint(0));
    // Inner points are averaged in pairs: six points give the first, the means of 1-2 and 3-4, and
    // the last. An inner point without a partner is left out, as point 3 of five.
    for(int i = 1; i + 1 < count - 1; i += 2) {
        const BObj::CPoint& a = line.GetPoint(i);
        const BObj::CPoint& b = line.GetPoint(i + 1);
        append(BObj::CPoint(RoundHalfAway((static_cast<double>(a.x) + b.x) * 0.5),
            RoundHalfAway((static_cast<double>(a.y) + b.y) * 0.5)));
    }
    append(line.GetPoint(count - 1));
    const BObj::CPoint& start = line.GetPoint(0);
    const BObj::CPoint& end = line.GetPoint(count - 1);
    const bool alongX =
        std::abs(static_cast<BObj::INT64>(end.y) - start.y) < std::abs(static_cast<BObj::INT64>(end.x) - start.x);
    // Sorting along the main axis puts the points in reading order and removes steps backwards.
    // Equal extents sort by y.
    std::sort(points.begin(), points.end(), [alongX](const BObj::CPoint& a, const BObj::CPoint& b) {
        return alongX ? a.x < b.x : a.y < b.y;
    });
    // A line whose points all coincide is refused as an internal error.
    AssertInSource(points.front() != points.back(), CRAFTPostprocessSource);
    line = CPolyline(points.data(), static_cast<int>(points.size()));
}

double GetComponentScore(const IRegion& region, IImage* map)
{
    const int area = region.GetArea();
    AssertInSource(area > 0, CRAFTPostprocessSource);
    const BObj::CPtr<IGrayImageReader> reader = GetGrayImageReader(map);
    double sum = 0;
    ForEachRun(region, [&](int y, int start, int end) {
        const BYTE* line = reader->GetLine(y);
        for(int x = start; x < end; ++x) {
            sum += line[x] / 255.0;
        }
        reader->ReleaseLine(y);
    });
    // The mean of the map under the region in 0..1: pixels of 255 and 51 give (1 + 0.2) / 2 = 0.6.
    return sum / area;
}

bool IsTextComponent(const IRegion& region, const CCRAFTAssemblyContext& context)
{
    return IsCRAFTTextComponent(&region, context.RegionMap, context.MinArea, context.PeakLevel);
}

namespace {

void EmitLine(const IRegion& region, const CSeedGroup& seeds, IImage* combinedMap,
    const CCRAFTAssemblyContext& context, std::vector<CCRAFTTextLine>& lines)
{
    CCRAFTTextLine line;
    line.Quadrangle = GetComponentQuadrangle(region, context.WorkingRect);
    for(int i = 0; i < 4; ++i) {
        // A side of length 0 means that clamping flattened the quadrangle; such a region gives no
        // line.
        if(line.Quadrangle.GetPoint(i) == line.Quadrangle.GetPoint((i + 1) % 4)) {
            return;
        }
    }
    for(const CCharacterSeed& seed : seeds) {
        line.CenterLine.Add(seed.Center);
    }
    SimplifyCenterLine(line.CenterLine);
    line.Confidence = GetComponentScore(region, combinedMap);
    lines.push_back(std::move(line));
}

} // namespace

std::vector<CCRAFTTextLine> AssembleTextLines(const CRegionList& components,
    const std::vector<CCharacterSeed>& seeds, IImage* combinedMap, const CCRAFTAssemblyContext& context)
{
    std::vector<CCRAFTTextLine> lines;
    CRegionList work;
    // The copy leaves the caller's component list untouched while work is replaced each round.
    components.CopyTo(work);
    while(!work.IsEmpty()) {
        std::vector<CSeedGroup> groups = AssignSeedsToComponents(work, seeds);
        CRegionList next;
        for(int i = 0; i < work.Size(); ++i) {
            const BObj::CPtr<IRegion>& component = work[i];
            CSeedGroup& group = groups[static_cast<std::size_t>(i)];
            // A component without seeds holds no characters and is dropped together with its area.
            if(group.empty() || !IsTextComponent(*component, context)) {
                continue;
            }
            if(group.size() == 1) {
                EmitLine(*component, group, combinedMap, context, lines);
                continue;
            }
            CRegionList parts;
            const BObj::CPtr<IRegion> chained = ChainSeeds(component, group, parts, context);
            for(int p = 0; p < parts.Size(); ++p) {
                next.Add(parts[p]);
            }
            // If pieces remain, the chain must have taken something out of the component, or the
            // same work would come back in the next round.
            AssertInSource(parts.IsEmpty() || !chained->IsEqual(*component), CRAFTPostprocessSource);
            // ChainSeeds has left in group just the chain, including any end points added, and
            // these become the centre line.
            EmitLine(*chained, group, combinedMap, context, lines);
        }
        // The loop ends with the first round that leaves no pieces.
        next.MoveTo(work);
    }
    return lines;
}

} // namespace Image
