// The cuts of a normalised orientation group that keep the line merging
// small and plausible: text blocks (fragments whose vertically grown
// quadrangles touch), chains (a greedy walk along the group direction inside
// a block) and overlapping chunks of lines ordered across the text.
#pragma once
#include "textdetect/LinesTrackerTextFragment.h"
#include "geometry/FPoint.h"
#include "geometry/FloatVector.h"

namespace Image {

// One fragment in the frame turned so that the group direction is (1, 0).
struct CFragmentBox {
    // Position in the group's Fragments.
    int Index = -1;
    // Midpoints of side 3 (corner 3 to 0) and of side 1 (corner 1 to 2).
    CFPoint Start;
    CFPoint End;
    // Mean exact length of sides 3 and 1.
    double BoxHeight = -1.0;
    bool IsUsed = false;
};

struct CTextBlocksSettings {
    // Vertical growth of the quadrangles in units of the mean fragment height.
    double GrowthFactor = 0.7;
};

struct CFragmentChainSettings {
    Zentrope::Geometry::CFloatVector Direction{1, 0};
    // Largest offset across the line and height difference, in units of the
    // group's mean Height.
    double HeightToleranceFactor = 0.3;
    // Largest gap along the line in units of the group's mean Length.
    double LengthToleranceFactor = 0.3;
};

struct CLineChunksSettings {
    // Lines are ordered by y when set, by x otherwise.
    bool IsHorizontal = true;
    int ChunkCount = 3;
    // A chunk takes in neighbouring lines within this many mean fragment heights.
    double ToleranceFactor = 3.0;
};

// The box of the fragment's quadrangle normalised, turned about (0, 0) by
// the angle (corners rounded) and put in normal order again. A quadrangle
// that cannot be normalised before the turn is an internal error.
CFragmentBox MakeFragmentBox(const CLinesTrackerTextFragment& fragment, int index, double angle);

// The blocks, one per connected part of the union of the grown quadrangles,
// each listing the fragments whose centre lies in it. A fragment whose centre
// lies in no part is in no block.
void FindTextBlocks(const CTextBlocksSettings& settings, const CLinesTrackerFragmentGroup& group,
    CLinesTrackerIndexLists& blocks);

// The chains of the block's fragments, in the order they were started.
void ChainFragments(const CFragmentChainSettings& settings, const CLinesTrackerFragmentGroup& group,
    const BObj::CArray<int>& block, CLinesTrackerIndexLists& chains);

// The chunks of positions in `lines` (each line a list of fragment
// positions), in order of their start; c chunks of n / c lines (at least one)
// each, extended by the neighbouring lines within the tolerance. A line
// without fragments or a chunk count below 1 is an internal error.
void SplitLinesIntoChunks(const CLineChunksSettings& settings, const CLinesTrackerFragmentGroup& group,
    const CLinesTrackerIndexLists& lines, CLinesTrackerIndexLists& chunks);

} // namespace Image
