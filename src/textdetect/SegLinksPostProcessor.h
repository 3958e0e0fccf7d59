// The SegLinks network's output maps become text lines: cells likely to hold
// a segment become vertices of a graph, likely links between them its edges,
// and every connected component one line. Everything is in working-image
// pixels. One post-processor serves one detection.
#pragma once
#include "regions/UndirectedGraph.h"
#include "textdetect/SegLinksTextLine.h"
#include "vexml/DnnBlob.h"
#include "brioobj/Array.h"
#include "brioobj/FastArray.h"
#include "brioobj/Map.h"
#include "brioobj/Ptr.h"
#include <vector>

namespace Image {

// A cell that holds a segment: its number in the scan order, its output and
// its place in that output.
struct CSegLinksSegment {
    int Id = -1;
    int Layer = 0;
    int X = 0;
    int Y = 0;
};

// The number of text classes an output with that many channels implies:
// channels - 23 for output 0 (or a lower index), channels - 31 for a later
// one; fewer channels than that is an internal error.
int GetSegLinksClassesCount(int channelCount, int outputIndex);

class CSegLinksPostProcessor {
public:
    // Copies the strides and the outputs (one blob per stride, the highest
    // resolution first). A count that differs from the strides', a null
    // blob, a blob of more than one object or of depth above 1, too few
    // channels or class counts that differ between outputs are internal
    // errors.
    CSegLinksPostProcessor(const BObj::CArray<BObj::CPtr<VexML::CDnnBlob>>& outputs,
                           const BObj::CFastArray<int, 5>& strides);

    // Replaces the lines by one line per connected component of the segment
    // graph, in the scan order of their first segments (output by output,
    // row by row, column by column); a line's boxes follow the same order.
    // The matrices are zero and the line image is null.
    void BuildLines(double segmentThreshold, double linkThreshold, BObj::CArray<CSegLinksTextLine>& lines);

    // The text classes of the outputs (0 for a model without them).
    int GetClassesCount() const { return classCount; }

private:
    // (width, height, channels) of one output.
    struct COutputSize {
        int Width = 0;
        int Height = 0;
        int Channels = 0;
    };
    // The cell (layer, x, y) as a map key.
    struct CCellKey {
        int Layer = 0;
        int X = 0;
        int Y = 0;
        int HashKey() const { return (Layer * 7919 + X) * 104729 + Y; }
        friend bool operator==(const CCellKey&, const CCellKey&) = default;
    };

    BObj::CFastArray<int, 5> strides;
    double segmentThreshold = 0.5;
    double linkThreshold = 0.5;
    BObj::CArray<COutputSize> outputSizes;
    BObj::CArray<std::vector<float>> outputData;
    CUndirectedGraph graph;
    BObj::CMap<CCellKey, CSegLinksSegment> segmentsByCell;
    // Indexed by the segment id (the ids run 0, 1, 2, ...).
    BObj::CArray<CSegLinksSegment> segments;
    int classCount = -1;

    void readOutputs(const BObj::CArray<BObj::CPtr<VexML::CDnnBlob>>& outputs);
    // The softmax probability of the second value of `count` channel pairs
    // of the cell from channel `first` on.
    std::vector<double> getLinkProbabilities(const CSegLinksSegment& cell, int first, int count) const;
    // False when no cell reaches the segment threshold.
    bool buildSegmentGraph();
    void findSegments(int layer);
    void addWithinMapEdges();
    void addCrossMapEdges();
    const CSegLinksSegment* findSegment(int layer, int x, int y) const;
    // The mean class probabilities of the cells of one line.
    void calculateClassProbabilities(const BObj::CArray<CSegLinksSegment>& cells,
                                     BObj::CArray<float>& probabilities) const;
    CSegLinksTextBox createBox(const CSegLinksSegment& cell) const;
    const float* cellValues(const CSegLinksSegment& cell, int first, int count) const;
};

} // namespace Image
