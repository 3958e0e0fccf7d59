/*
 * Turns the output maps of the SegLinks network into text lines. The constructor copies the blobs'
 * values out and checks that all outputs have the same number of classes. BuildLines then picks
 * the cells that count as segments, joins them in a graph by their link probabilities and makes
 * one line of each connected component. It can be called again with other thresholds, as the
 * segments and the graph are rebuilt from the copied values each time.
 */
#include "textdetect/SegLinksPostProcessor.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cmath>

namespace Image {

namespace {

// Channels of a cell: the segment score pair, the centre offset (x, y), the
// logarithms of width and height, the angle, then eight within-map link pairs.
constexpr int SegmentScoreChannel = 0;
constexpr int BoxChannels = 7;
constexpr int WithinMapLinkChannel = 7;
constexpr int WithinMapLinkCount = 8;
// Outputs after the first: four links to the covered cells of the previous output.
constexpr int CrossMapLinkChannel = 23;
constexpr int CrossMapLinkCount = 4;
// The text-class logits follow the links.
constexpr int FirstOutputClassChannel = 23;
// The seven box channels and eight link pairs end at 7 + 16 = 23. Later outputs have four more
// pairs, so their classes start at 23 + 8 = 31.
constexpr int LaterOutputClassChannel = 31;

// Neighbour k of a cell, clockwise from the upper left; its opposite is (k + 4) mod 8.
constexpr int NeighbourDx[WithinMapLinkCount] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int NeighbourDy[WithinMapLinkCount] = {-1, -1, -1, 0, 1, 1, 1, 0};
// Covered cell k of the previous output: (2x + dx, 2y + dy).
constexpr int CoveredDx[CrossMapLinkCount] = {0, 1, 0, 1};
// The cell (3,5) covers (6,10), (7,10), (6,11) and (7,11), which presumes that each output has
// half the resolution of the one before.
constexpr int CoveredDy[CrossMapLinkCount] = {0, 0, 1, 1};

int classChannel(int layer)
{
    return layer <= 0 ? FirstOutputClassChannel : LaterOutputClassChannel;
}

// The softmax probability of b in the pair (a, b).
double secondOfPair(float a, float b)
{
    // Subtracting the larger value keeps both exponents at or below zero, so large scores cannot
    // overflow, and one term is exactly 1, so the divisor is never zero. The pair (0, 2) gives 1 /
    // (0.135 + 1), about 0.88.
    const double m = std::max<double>(a, b);
    const double ea = std::exp(a - m);
    const double eb = std::exp(b - m);
    return eb / (ea + eb);
}

} // namespace

// A first output of 27 channels and a later one of 35 both have 4 classes. Exactly 23 or 31
// channels mean a network without classes, which is allowed.
int GetSegLinksClassesCount(int channelCount, int outputIndex)
{
    const int first = classChannel(outputIndex);
    BObjAssert(channelCount >= first);
    return channelCount - first;
}

CSegLinksPostProcessor::CSegLinksPostProcessor(const BObj::CArray<BObj::CPtr<VexML::CDnnBlob>>& outputs,
                                               const BObj::CFastArray<int, 5>& outputStrides) :
    strides(outputStrides)
{
    readOutputs(outputs);
}

void CSegLinksPostProcessor::readOutputs(const BObj::CArray<BObj::CPtr<VexML::CDnnBlob>>& outputs)
{
    BObjAssert(outputs.Size() == strides.Size());
    for(const BObj::CPtr<VexML::CDnnBlob>& blob : outputs) {
        BObjAssert(blob != nullptr);
        BObjAssert(blob->GetObjectCount() == 1);
        BObjAssert(blob->GetDepth() == 1);
        outputSizes.Add(COutputSize{blob->GetWidth(), blob->GetHeight(), blob->GetChannelsCount()});
        // The copy makes the later steps independent of the blobs, which are not kept.
        std::vector<float> data(static_cast<std::size_t>(blob->GetDataSize()));
        blob->CopyTo(data.data());
        outputData.Add(std::move(data));
    }
    for(int i = 0; i < outputSizes.Size(); ++i) {
        const int count = GetSegLinksClassesCount(outputSizes[i].Channels, i);
        BObjAssert(i == 0 || count == classCount);
        classCount = count;
    }
}

// Values lie row by row with the channels of a cell together. In a map 100 wide with 27 channels,
// channel 7 of the cell x = 3, y = 2 is at (2 * 100 + 3) * 27 + 7 = 5488. The product is formed in
// 64 bits, so large maps do not overflow it. The pointer leads into outputData and lives as long
// as that does.
const float* CSegLinksPostProcessor::cellValues(const CSegLinksSegment& cell, int first, int count) const
{
    BObjAssert(cell.Layer >= 0 && cell.Layer < outputSizes.Size());
    const COutputSize& size = outputSizes[cell.Layer];
    const std::vector<float>& data = outputData[cell.Layer];
    const long long base = (static_cast<long long>(cell.Y) * size.Width + cell.X) * size.Channels + first;
    BObjAssert(base >= 0 && base + count <= static_cast<long long>(data.size()));
    return data.data() + base;
}

std::vector<double> CSegLinksPostProcessor::getLinkProbabilities(const CSegLinksSegment& cell, int first,
                                                                 int count) const
{
    const float* pairs = cellValues(cell, first, 2 * count);
    std::vector<double> probabilities(static_cast<std::size_t>(count));
    for(int k = 0; k < count; ++k) {
        probabilities[static_cast<std::size_t>(k)] = secondOfPair(pairs[2 * k], pairs[2 * k + 1]);
    }
    return probabilities;
}

// Null for a cell below the threshold and equally for coordinates outside the map, since neither
// was entered. The edge methods therefore need no bounds checks at the borders.
const CSegLinksSegment* CSegLinksPostProcessor::findSegment(int layer, int x, int y) const
{
    return segmentsByCell.Lookup(CCellKey{layer, x, y});
}

void CSegLinksPostProcessor::findSegments(int layer)
{
    const COutputSize& size = outputSizes[layer];
    for(int y = 0; y < size.Height; ++y) {
        for(int x = 0; x < size.Width; ++x) {
            // The id is the index the segment will have in segments. The graph's vertices, the
            // link table and BuildLines all depend on this equality.
            CSegLinksSegment cell{segments.Size(), layer, x, y};
            const float* scores = cellValues(cell, SegmentScoreChannel, 2);
            if(secondOfPair(scores[0], scores[1]) >= segmentThreshold) {
                segmentsByCell.Set(CCellKey{layer, x, y}, cell);
                segments.Add(cell);
            }
        }
    }
}

void CSegLinksPostProcessor::addWithinMapEdges()
{
    // Computed for all segments beforehand, because each pair needs the probabilities of both
    // ends, looked up by id.
    std::vector<std::vector<double>> links;
    links.reserve(static_cast<std::size_t>(segments.Size()));
    for(const CSegLinksSegment& segment : segments) {
        links.push_back(getLinkProbabilities(segment, WithinMapLinkChannel, WithinMapLinkCount));
    }
    for(const CSegLinksSegment& segment : segments) {
        for(int k = 0; k < WithinMapLinkCount; ++k) {
            const CSegLinksSegment* neighbour =
                findSegment(segment.Layer, segment.X + NeighbourDx[k], segment.Y + NeighbourDy[k]);
            if(neighbour == nullptr) {
                continue;
            }
            const double own = links[static_cast<std::size_t>(segment.Id)][static_cast<std::size_t>(k)];
            const double opposite = links[static_cast<std::size_t>(neighbour->Id)]
                                         [static_cast<std::size_t>((k + WithinMapLinkCount / 2) % WithinMapLinkCount)];
            // One direction is enough: 0.3 from this side and 0.7 from the other join the cells at
            // a threshold of 0.5. The test is symmetric, so a linked pair is added once from each
            // end.
            if(own >= linkThreshold || opposite >= linkThreshold) {
                graph.AddEdge(segment.Id, neighbour->Id);
            }
        }
    }
}

void CSegLinksPostProcessor::addCrossMapEdges()
{
    // Only the coarser segment's probabilities count: output 0 has no such channels.
    for(const CSegLinksSegment& segment : segments) {
        if(segment.Layer == 0) {
            continue;
        }
        const std::vector<double> links = getLinkProbabilities(segment, CrossMapLinkChannel, CrossMapLinkCount);
        for(int k = 0; k < CrossMapLinkCount; ++k) {
            if(links[static_cast<std::size_t>(k)] < linkThreshold) {
                continue;
            }
            const CSegLinksSegment* covered =
                findSegment(segment.Layer - 1, 2 * segment.X + CoveredDx[k], 2 * segment.Y + CoveredDy[k]);
            if(covered != nullptr) {
                graph.AddEdge(segment.Id, covered->Id);
            }
        }
    }
}

// The segments of all outputs must be found first: the graph is sized by their number, and
// cross-map links look up cells of another output. False means that there are no segments and the
// graph was not reset.
bool CSegLinksPostProcessor::buildSegmentGraph()
{
    segmentsByCell.DeleteAll();
    segments.DeleteAll();
    for(int layer = 0; layer < outputSizes.Size(); ++layer) {
        findSegments(layer);
    }
    if(segments.IsEmpty()) {
        return false;
    }
    graph.Reset(segments.Size());
    addWithinMapEdges();
    addCrossMapEdges();
    return true;
}

// Each cell's logits go through a softmax of their own, and the results are averaged with equal
// weight: cells with 0.9 and 0.5 for a class give 0.7. Without classes the array stays empty.
void CSegLinksPostProcessor::calculateClassProbabilities(const BObj::CArray<CSegLinksSegment>& cells,
                                                         BObj::CArray<float>& probabilities) const
{
    BObjAssert(!cells.IsEmpty());
    BObjAssert(probabilities.IsEmpty());
    if(classCount == 0) {
        return;
    }
    probabilities.Add(0.0f, classCount);
    std::vector<float> exponents(static_cast<std::size_t>(classCount));
    for(const CSegLinksSegment& cell : cells) {
        const float* logits = cellValues(cell, classChannel(cell.Layer), classCount);
        const float largest = *std::max_element(logits, logits + classCount);
        float sum = 0;
        for(int i = 0; i < classCount; ++i) {
            exponents[static_cast<std::size_t>(i)] = std::exp(logits[i] - largest);
            sum += exponents[static_cast<std::size_t>(i)];
        }
        // The largest logit contributes exp(0) = 1, so the sum cannot be less.
        BObjAssert(sum >= 1);
        for(int i = 0; i < classCount; ++i) {
            probabilities[i] += exponents[static_cast<std::size_t>(i)] / sum;
        }
    }
    for(float& probability : probabilities) {
        probability /= static_cast<float>(cells.Size());
        BObjAssert(probability <= 1);
    }
}

CSegLinksTextBox CSegLinksPostProcessor::createBox(const CSegLinksSegment& cell) const
{
    const float* d = cellValues(cell, 0, BoxChannels);
    const int stride = strides[cell.Layer];
    // Offsets and sizes are relative to one and a half strides. With stride 8 the anchor is 12:
    // cell x = 3 with an offset of 0.25 has its centre at 24 + 4 + 3 = 31, and a logarithm of 0
    // gives a side of 12. The half stride is an integer division, so an odd stride rounds down.
    const double anchor = 1.5 * stride;
    const double width = std::exp(d[4]) * anchor;
    const double height = std::exp(d[5]) * anchor;
    const double angle = d[6];
    const CFPoint centre(stride * cell.X + stride / 2 + d[2] * anchor, stride * cell.Y + stride / 2 + d[3] * anchor);
    const CFloatRect rect(centre.x - width / 2, centre.y - height / 2, centre.x + width / 2, centre.y + height / 2);
    CSegLinksTextBox box;
    box.Polygon = RotateFPolygon(Zentrope::Geometry::CFPolygon(rect), angle, centre);
    box.Center = centre;
    box.Height = height;
    box.Angle = angle;
    return box;
}

void CSegLinksPostProcessor::BuildLines(double newSegmentThreshold, double newLinkThreshold,
                                        BObj::CArray<CSegLinksTextLine>& lines)
{
    segmentThreshold = newSegmentThreshold;
    linkThreshold = newLinkThreshold;
    // Emptied before the search, so that an image without segments gives no lines rather than
    // those of an earlier call.
    lines.DeleteAll();
    if(!buildSegmentGraph()) {
        return;
    }
    BObj::CArray<BObj::CArray<int>> components;
    graph.FindConnectedComponents(components);
    for(const BObj::CArray<int>& component : components) {
        BObj::CArray<CSegLinksSegment> cells;
        for(const int id : component) {
            cells.Add(segments[id]);
        }
        CSegLinksTextLine line;
        if(classCount > 0) {
            calculateClassProbabilities(cells, line.ClassProbabilities);
        }
        for(const CSegLinksSegment& cell : cells) {
            line.Boxes.Add(createBox(cell));
        }
        // Needs the complete set of boxes, so it comes after the loop.
        CalculateSegLinksLineGeometry(line, line.Boxes);
        lines.Add(std::move(line));
    }
}

} // namespace Image
