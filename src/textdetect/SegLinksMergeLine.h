// SegLinks word merging: pieces of one text line (words, runs of words) are
// joined greedily, starting from the pieces with the most segments; pieces
// overlapping a larger line are dropped; the lines are put in reading order
// by the words builder. All in working-image pixels.
#pragma once
#include "geometry/Segment.h"
#include "textdetect/SegLinksTextLine.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include <array>

namespace Image {

// The values that drive the merging; the detector always uses these.
struct CSegLinksMergeWordsParams {
    // Largest direction difference (pi/15).
    double AngleTolerance = 0.20943951023931953;
    // Largest height ratio.
    double HeightRatio = 1.5;
    // Length/thickness below which a piece's own direction is not trusted.
    double ElongationLimit = 2.0;
    // Cap of the elongation that chooses which piece gives the search axis.
    double AxisElongationLimit = 2.5;
    // Largest thickness ratio for averaging directions.
    double HeightFactor = 2.0;
    // Least number of boxes of a piece that starts a merge.
    int MinSeedBoxes = 5;
    // Largest area of a merge relative to the sum of the parts.
    double MaxAreaGrowth = 1.4;
    // Share of the parts' area a merge must keep, or of the second part that
    // must lie inside the first.
    double MinAreaShare = 0.9;
    // Divisor of the summed lengths in the distance test.
    double LengthDivisor = 2.0;
    // Factor of the smaller thickness in the distance test.
    double HeightDistanceFactor = 2.0;
};

// The working record of one piece.
struct CSegLinksMergeLine : CSegLinksTextLine {
    // The mean of the quadrangle's corners.
    CFPoint Center;
    Zentrope::Geometry::CFloatSegment MainAxis;
    // The records this one is made of.
    int MergeCount = 1;

    // At least one box (internal error otherwise); the geometry is computed
    // from the boxes.
    CSegLinksMergeLine(const BObj::CArray<CSegLinksTextBox>& boxes, const BObj::CArray<float>& classProbabilities);

    // Takes the other record in at the direction given: its boxes appended,
    // or both records replaced by one box each; class probabilities summed
    // (arrays of different lengths are an internal error).
    void Absorb(const CSegLinksMergeLine& other, double angle, bool replaceBoxes);

private:
    void updateAxes();
};

// Fills the empty result with the merged lines in reading order. The image is not read.
void MergeSegLinksWords(const CSegLinksMergeWordsParams& params, BObj::CArray<CSegLinksTextLine>& result,
                        const BObj::CArray<CSegLinksTextLine>& lines, const IImage* image);

// The parts the merging is made of.

// The longer of the two midpoint segments of the quadrangle (across the
// sides 0-3 and 1-2 when equal).
Zentrope::Geometry::CFloatSegment GetQuadrangleMainAxis(const std::array<CFPoint, 4>& quadrangle);
// The axis stretched to three times its length about its centre.
Zentrope::Geometry::CFloatSegment ExtendAxisSegment(const Zentrope::Geometry::CFloatSegment& axis);
// One box standing for a whole piece.
CSegLinksTextBox CreateSegLinksLineBox(const CSegLinksMergeLine& record);
// On success a becomes the merge of a and b.
bool TryMergeSegLinksLines(const CSegLinksMergeWordsParams& params, CSegLinksMergeLine& a,
                           const CSegLinksMergeLine& b);
// The quadrangles share at least the ratio of the smaller one's area.
bool DoSegLinksLinesOverlap(const CSegLinksMergeLine& a, const CSegLinksMergeLine& b, double ratio);
// Puts the lines in the reading order of the words builder.
void OrderSegLinksLinesByWords(BObj::CArray<CSegLinksMergeLine>& lines);

} // namespace Image
