/*
 * Joins detected text objects into lines, working separately on the objects along the main text
 * direction and on those across it. Track checks the settings, turns the objects into fragments,
 * splits them by orientation and hands each group to TrackGroup. There the group is normalised, an
 * angle map is drawn from its segments, and FindGroupLines reads lines out of that map in two
 * merge passes. Inside a group, lines are lists of positions in the group's own Fragments; they
 * become input positions only when they are appended to the result.
 */
#include "textdetect/LinesTracker.h"
#include "textdetect/FragmentClusterization.h"
#include "textdetect/LinesTrackerAngleMapBuilder.h"
#include "textdetect/ProjectionProfiles.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <cmath>
#include <utility>

namespace Image {

BOBJ_ERROR(ERR_LINES_TRACKER_WEIGHT_OUT_OF_RANGE, u"The lines tracker's %1 is out of range: 0 or less leaves the "
                                                  u"segments out, a weight in use lies from 1e-9 to 1e9");
BOBJ_ERROR(ERR_LINES_TRACKER_MERGE_OUT_OF_RANGE, u"The lines tracker's %1 must lie from 0 to 1e9");

BOBJ_REGISTER_CLASS(CLinesTracker, LineTrackerClassName);

namespace {

// Keeps the sum of two weights in use at 2e-9 or more, well above the double epsilon that
// BlendAngleMaps asserts before it divides by that sum.
constexpr double SmallestWeight = 1e-9;
constexpr double LargestSetting = 1e9;
constexpr int FirstPassChunks = 3;
// Reached from 20 collected lines on, as the final pass takes one chunk for every two lines.
constexpr int MostFinalChunks = 10;

void CheckWeight(double weight, const char16_t* name)
{
    // NaN needs its own test because each comparison with it is false, so it would pass as a
    // weight that is left out. 0 and -3 pass, 1e-10 and infinity are refused.
    if(std::isnan(weight) || (weight > 0 && (weight < SmallestWeight || weight > LargestSetting))) {
        BObj::GenerateCheck(ERR_LINES_TRACKER_WEIGHT_OUT_OF_RANGE, name);
    }
}

void CheckMergeSetting(double value, const char16_t* name)
{
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if(!(value >= 0 && value <= LargestSetting)) {
        BObj::GenerateCheck(ERR_LINES_TRACKER_MERGE_OUT_OF_RANGE, name);
    }
}

bool IsHorizontal(const Zentrope::Geometry::CFloatVector& direction)
{
    // An exact diagonal counts as not horizontal, since the comparison is strict.
    return std::fabs(direction.x) > std::fabs(direction.y);
}

CLinesTrackerIndexLists SplitIntoChunks(const CLinesTrackerFragmentGroup& group, const CLinesTrackerIndexLists& lines,
                                        int chunkCount)
{
    CLinesTrackerIndexLists chunks;
    SplitLinesIntoChunks(CLineChunksSettings{IsHorizontal(group.Direction), chunkCount, 3.0}, group, lines, chunks);
    return chunks;
}

// The input positions of the fragments of each cluster, in cluster order.
void ConvertClustersToLines(const CLinesTrackerFragmentGroup& group, const CLinesTrackerIndexLists& clusters,
                            CLinesTrackerIndexLists& lines)
{
    // The split by orientation renumbers fragments, so a cluster position means nothing to the
    // caller. Index leads back to the input: cluster {0, 2} over fragments with Index 4 and 9
    // becomes line {4, 9}.
    for(const BObj::CArray<int>& cluster : clusters) {
        BObj::CArray<int> line;
        for(const int position : cluster) {
            line.Add(group.Fragments[position].Index);
        }
        lines.Add(std::move(line));
    }
}

// Normalises the group and appends its lines.
void TrackGroup(const CLinesTrackerParams& params, CLinesTrackerFragmentGroup& group, CLinesTrackerIndexLists& lines)
{
    // When all the objects run one way the other group is empty, and NormalizeFragmentGroup
    // asserts on an empty group.
    if(group.Fragments.IsEmpty()) {
        return;
    }
    // Must come before the segments are collected: it shifts their coordinates to the group's
    // frame and sets the Size and MeanHeight that the map builder reads.
    NormalizeFragmentGroup(group);
    CLinesTrackerSegments edgeSegments;
    CLinesTrackerSegments middleSegments;
    CollectEdgeAndMiddleSegments(group, edgeSegments, middleSegments);
    const CLinesTrackerAngleMapBuilder builder(params.EdgeSegmentsWeight, params.MiddleSegmentsWeight);
    const BObj::CPtr<IImage> angleMap = builder.Build(edgeSegments, middleSegments, group);
    // Without a map the group adds no lines. This happens, for example, when none of its fragments
    // is elongated, because then no segments are collected.
    if(angleMap == nullptr) {
        return;
    }
    CLinesTrackerIndexLists clusters = FindGroupLines(params, group, angleMap.Ptr());
    if(params.RebuildWithBridges) {
        CLinesTrackerSegments bridges;
        CollectBridgeSegments(group, clusters, group.Direction, bridges);
        if(params.MiddleSegmentsWeight > 0) {
            middleSegments.Add(bridges);
        }
        if(params.EdgeSegmentsWeight > 0) {
            edgeSegments.Add(bridges);
        }
        // The rebuilt map holds the original segments plus the bridges. If it cannot be drawn, the
        // clusters of the first finding stand.
        if(const BObj::CPtr<IImage> rebuilt = builder.Build(edgeSegments, middleSegments, group); rebuilt != nullptr) {
            clusters = FindGroupLines(params, group, rebuilt.Ptr());
        }
    }
    ConvertClustersToLines(group, clusters, lines);
}

} // namespace

void CheckLinesTrackerParams(const CLinesTrackerParams& params)
{
    CheckWeight(params.MiddleSegmentsWeight, u"MiddleSegmentsWeight");
    CheckWeight(params.EdgeSegmentsWeight, u"EdgeSegmentsWeight");
    CheckMergeSetting(params.MergeThreshold, u"MergeThreshold");
    CheckMergeSetting(params.FinalMergeFactor, u"FinalMergeFactor");
}

// Expects a normalised group. The profiles are computed once for the whole group and serve each
// block; the blocks are then assembled on their own, and their lines meet in `collected` for the
// final pass.
CLinesTrackerIndexLists FindGroupLines(const CLinesTrackerParams& params, const CLinesTrackerFragmentGroup& group,
                                       IImage* angleMap)
{
    const CLinesTrackerProfiles profiles =
        BuildProjectionProfiles(CLinesTracker::TraceStepFactor, group, angleMap, group.Direction);
    CLinesTrackerIndexLists blocks;
    FindTextBlocks(CTextBlocksSettings{0.7}, group, blocks);

    const CLineMergeSettings firstPass{params.MergeThreshold, params.UsePositionPenalty};
    CLineSet collected;
    for(const BObj::CArray<int>& block : blocks) {
        if(block.IsEmpty()) {
            continue;
        }
        CLineSet chains;
        ChainFragments(CFragmentChainSettings{group.Direction, 0.3, 0.3}, group, block, chains.Fragments);
        chains.Models = BuildLineModels(group, group.Direction, profiles, chains.Fragments);
        // Models and Fragments are parallel arrays: the model at a position describes the chain at
        // the same position.
        BObjAssert(chains.Models.Size() == chains.Fragments.Size());
        AssembleLines(firstPass, chains, SplitIntoChunks(group, chains.Fragments, FirstPassChunks), collected);
    }

    const int lineCount = collected.Fragments.Size();
    // Halving rounds down, so 7 lines give 3 chunks and 50 are held at 10; the lower bound keeps
    // one chunk for 0 or 1 line.
    const int chunkCount = std::max(1, std::min(lineCount / 2, MostFinalChunks));
    // With the default settings the final threshold is 0.3 * 1.5 = 0.45, so lines that stayed
    // apart in the first pass can still merge here.
    const CLineMergeSettings finalPass{params.MergeThreshold * params.FinalMergeFactor, params.UsePositionPenalty};
    CLineSet lines;
    AssembleLines(finalPass, collected, SplitIntoChunks(group, collected.Fragments, chunkCount), lines);
    return lines.Fragments;
}

void CLinesTracker::Track(const CLinesTrackerParams& params, const IArray<IDetectedObject>& objects,
                          BObj::CArray<BObj::CArray<int>>& lines,
                          const BObj::CArray<Zentrope::Geometry::CPolyline>& guides) const
{
    CheckLinesTrackerParams(params);
    BObjAssert(objects.GetSize() >= 1 && lines.IsEmpty());
    CLinesTrackerTextFragments fragments;
    BuildTextFragments(objects, fragments);

    CLinesTrackerFragmentGroup first;
    CLinesTrackerFragmentGroup second;
    // Without a main direction there are no groups and no map, so the guides and the remaining
    // settings have no effect on this result.
    if(!FindMainDirection(fragments, first.Direction, second.Direction)) {
        for(int i = 0; i < fragments.Size(); ++i) {
            lines.Add(BObj::CArray<int>{i});
        }
        return;
    }
    SplitFragmentsByOrientation(first.Direction, fragments, first.Fragments, second.Fragments);
    SplitGuideLinesByOrientation(first.Direction, guides, first.GuideLines, second.GuideLines);
    // The swap carries direction, fragments and guides together. On equal counts the group along
    // the main direction stays first.
    if(params.DominantOrientationOnly && first.Fragments.Size() < second.Fragments.Size()) {
        std::swap(first, second);
    }
    TrackGroup(params, first, lines);
    if(!params.DominantOrientationOnly) {
        TrackGroup(params, second, lines);
    }
}

} // namespace Image
