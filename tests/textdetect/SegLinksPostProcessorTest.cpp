// The SegLinks post-processing on hand-made output maps: which cells are
// segments, which links join them (within a map, from either side; across
// maps, from the coarser side only), the lines' boxes, order and classes.
#include "support/ErrorChecks.h"
#include "vexml/TestSupport.h"
#include "textdetect/SegLinksPostProcessor.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>
#include <vector>

using namespace Image;

namespace {

// Feeds small synthetic network outputs to CSegLinksPostProcessor and checks the text lines it
// builds. A test creates CSegLinksMaps with the size of each output, raises the scores of chosen
// cells and links, and calls Lines, which turns the maps into blobs, pairs them with strides 8, 16
// and so on, and runs BuildLines. Since all scores start near probability 0, the segments and
// links a test sets are the only ones present. Many tests therefore need just the number of lines:
// two segments give one line when joined and two when not.
constexpr float NoScore = -20; // the second value of a pair far below the first: probability ~0

// The logit pair (0, b) whose softmax probability of b is p.
float LogitOf(double p)
{
    // Solves p = e^b / (1 + e^b) for b: 0.5 gives exactly 0 and 0.9 about 2.197. The probability
    // must lie strictly between 0 and 1, or the logarithm is not finite.
    return static_cast<float>(std::log(p / (1 - p)));
}

// Output maps of a SegLinks network filled cell by cell; every score and link
// pair starts with probability ~0 and every box value at 0.
class CSegLinksMaps {
public:
    struct CSize {
        int Width;
        int Height;
        int Channels;
    };

    // An output needs at least 23 channels when it is the first and 31 when it is a later one,
    // because the loop below writes that far into each cell and Set checks no range.
    explicit CSegLinksMaps(std::vector<CSize> outputSizes) : sizes(std::move(outputSizes))
    {
        for(std::size_t layer = 0; layer < sizes.size(); ++layer) {
            const CSize& size = sizes[layer];
            data.emplace_back(static_cast<std::size_t>(size.Width * size.Height * size.Channels), 0.0f);
            // One segment pair and eight neighbour links make 9; later outputs add four links to
            // the cells they cover, which makes 13.
            const int pairs = layer == 0 ? 9 : 13;
            for(int y = 0; y < size.Height; ++y) {
                for(int x = 0; x < size.Width; ++x) {
                    for(int pair = 0; pair < pairs; ++pair) {
                        // Pair 0 is the segment score in channels 0 and 1. Channels 2 to 6 hold
                        // the box values and are stepped over, so pair 1 starts at 7, pair 8 at
                        // 21, pair 9 at 23 and pair 12 at 29.
                        const int first = pair == 0 ? 0 : 5 + 2 * pair;
                        Set(static_cast<int>(layer), x, y, first + 1, NoScore);
                    }
                }
            }
        }
    }

    void Set(int layer, int x, int y, int channel, float value)
    {
        // Cells lie row by row with their channels together: in a 3 x 2 x 23 map, channel 1 of
        // cell (1, 1) has index (1 * 3 + 1) * 23 + 1 = 93.
        const CSize& size = sizes[static_cast<std::size_t>(layer)];
        data[static_cast<std::size_t>(layer)][static_cast<std::size_t>((y * size.Width + x) * size.Channels + channel)] =
            value;
    }
    void SetSegment(int layer, int x, int y, double probability = 0.9)
    {
        Set(layer, x, y, 1, LogitOf(probability));
    }
    // The link to within-map neighbour k (clockwise from the upper left).
    void SetLink(int layer, int x, int y, int k, double probability)
    {
        // The pair of neighbour k begins at 7 + 2k and its second value decides: k = 0 writes
        // channel 8, k = 7 channel 22.
        Set(layer, x, y, 8 + 2 * k, LogitOf(probability));
    }
    // The link to covered cell k of the previous output.
    void SetCrossLink(int layer, int x, int y, int k, double probability)
    {
        // These pairs follow the neighbour links, so k = 0 to 3 writes channels 24 to 30. At
        // output 0 the same channels belong to the class logits, so the layer must be 1 or higher.
        Set(layer, x, y, 24 + 2 * k, LogitOf(probability));
    }

    BObj::CArray<BObj::CPtr<VexML::CDnnBlob>> Blobs() const
    {
        BObj::CArray<BObj::CPtr<VexML::CDnnBlob>> blobs;
        for(std::size_t layer = 0; layer < sizes.size(); ++layer) {
            const CSize& size = sizes[layer];
            // One blob of a single object per output, in the order of Strides, as the processor
            // matches the two lists by position.
            blobs.Add(VexMLTest::BlobOf(VexML::GetDefaultCpuMathEngine(),
                                        VexMLTest::ImageDesc(1, size.Height, size.Width, size.Channels), data[layer]));
        }
        return blobs;
    }

    BObj::CArray<CSegLinksTextLine> Lines(double segmentThreshold = 0.5, double linkThreshold = 0.5) const
    {
        CSegLinksPostProcessor processor(Blobs(), Strides());
        BObj::CArray<CSegLinksTextLine> lines;
        processor.BuildLines(segmentThreshold, linkThreshold, lines);
        return lines;
    }

    BObj::CFastArray<int, 5> Strides() const
    {
        BObj::CFastArray<int, 5> strides;
        for(std::size_t layer = 0; layer < sizes.size(); ++layer) {
            strides.Add(8 << layer);
        }
        return strides;
    }

private:
    std::vector<CSize> sizes;
    std::vector<std::vector<float>> data;
};

// The centres of the line's boxes.
std::vector<std::pair<double, double>> CentresOf(const CSegLinksTextLine& line)
{
    std::vector<std::pair<double, double>> centres;
    for(const CSegLinksTextBox& box : line.Boxes) {
        centres.emplace_back(box.Center.x, box.Center.y);
    }
    return centres;
}

} // namespace

TEST(SegLinksPostProcessorTest, CellsAtOrAboveTheSegmentThresholdAreSegments)
{
    // Score 0 is probability 0.5 exactly and meets the threshold 0.5; -0.001 gives about 0.49975
    // and misses it. The single segment forms the only line, so the line count tells whether the
    // cell was accepted.
    const struct {
        float score;
        double threshold;
        bool segment;
    } cases[] = {{0.0f, 0.5, true}, {-1e-3f, 0.5, false}, {LogitOf(0.3), 0.25, true}, {LogitOf(0.3), 0.35, false}};
    for(const auto& c : cases) {
        CSegLinksMaps maps({{3, 2, 23}});
        maps.Set(0, 1, 1, 1, c.score);
        EXPECT_EQ(c.segment ? 1 : 0, maps.Lines(c.threshold).Size()) << c.score << " " << c.threshold;
    }
}

TEST(SegLinksPostProcessorTest, NoSegmentGivesNoLine)
{
    CSegLinksMaps maps({{4, 4, 23}, {2, 2, 31}});
    BObj::CArray<CSegLinksTextLine> lines;
    // The array starts with one entry to show that BuildLines empties its output even when it
    // finds nothing.
    lines.Add(CSegLinksTextLine());
    CSegLinksPostProcessor processor(maps.Blobs(), maps.Strides());
    processor.BuildLines(0.5, 0.5, lines);
    EXPECT_TRUE(lines.IsEmpty());
}

TEST(SegLinksPostProcessorTest, EitherSideOfANeighbourLinkJoins)
{
    // Two segments of one map and the link of each towards the other: pair k
    // of the first cell points to the second, pair (k + 4) mod 8 back.
    const struct {
        // Neighbours count clockwise from the upper left: 0 upper left, 1 above, 2 upper right, 3
        // right, 4 lower right, 5 below, 6 lower left, 7 left. The two directions are tested
        // separately and not added up: 0.3 and 0.4 do not join at threshold 0.5, whereas 0.2 and
        // 0.5 do.
        int x1, y1, x2, y2, k;
        double forward, backward;
        bool joined;
    } cases[] = {
        {0, 0, 1, 0, 3, 0.3, 0.6, true}, {0, 0, 1, 0, 3, 0.6, 0.3, true}, {0, 0, 1, 0, 3, 0.3, 0.4, false},
        {1, 1, 2, 2, 4, 0.3, 0.6, true}, {1, 1, 0, 2, 6, 0.7, 0.1, true}, {1, 1, 1, 0, 1, 0.2, 0.5, true},
        {1, 1, 2, 0, 2, 0.1, 0.1, false},
    };
    for(const auto& c : cases) {
        CSegLinksMaps maps({{3, 3, 23}});
        maps.SetSegment(0, c.x1, c.y1);
        maps.SetSegment(0, c.x2, c.y2);
        maps.SetLink(0, c.x1, c.y1, c.k, c.forward);
        // The opposite direction lies four steps round the circle: right (3) becomes left (7), and
        // lower left (6) becomes upper right (2).
        maps.SetLink(0, c.x2, c.y2, (c.k + 4) % 8, c.backward);
        // A high link towards a cell without a segment joins nothing.
        maps.SetLink(0, c.x1, c.y1, (c.k + 1) % 8, 0.9);
        EXPECT_EQ(c.joined ? 1 : 2, maps.Lines().Size()) << c.x2 << "," << c.y2 << " " << c.forward << " " << c.backward;
    }
}

TEST(SegLinksPostProcessorTest, LinksAtTheMapBordersFindNoNeighbour)
{
    CSegLinksMaps maps({{3, 2, 23}});
    // Cell (0, 0) has neighbours only for k = 3, 4 and 5, and (2, 1) only for 7, 0 and 1. The
    // other links point outside the map and must be skipped; those inside reach cells without a
    // segment, so both lines stay single.
    for(const auto& [x, y] : {std::pair{0, 0}, std::pair{2, 1}}) {
        maps.SetSegment(0, x, y);
        for(int k = 0; k < 8; ++k) {
            maps.SetLink(0, x, y, k, 0.99);
        }
    }
    EXPECT_EQ(2, maps.Lines().Size());
}

TEST(SegLinksPostProcessorTest, CrossMapLinksAreReadFromTheCoarserOutputOnly)
{
    // Output 1 cell (1, 0) covers output 0 cells (2..3, 0..1).
    const struct {
        // Covered cell k of the coarse cell (x, y) is (2x + k mod 2, 2y + k / 2), so k = 1 of (1,
        // 0) is (3, 0). The last case links to that cell while the segment is at (2, 0), and
        // nothing joins.
        int k;
        int fineX, fineY;
        bool joined;
    } cases[] = {{0, 2, 0, true}, {1, 3, 0, true}, {2, 2, 1, true}, {3, 3, 1, true}, {1, 2, 0, false}};
    for(const auto& c : cases) {
        CSegLinksMaps maps({{4, 2, 25}, {2, 1, 33}});
        maps.SetSegment(1, 1, 0);
        maps.SetSegment(0, c.fineX, c.fineY);
        maps.SetCrossLink(1, 1, 0, c.k, 0.9);
        EXPECT_EQ(c.joined ? 1 : 2, maps.Lines().Size()) << c.k << " " << c.fineX << "," << c.fineY;
    }

    // The finer output holds no cross-map links: what lies where a later
    // output has them (here its class logits) never links it.
    CSegLinksMaps maps({{4, 2, 33}, {2, 1, 41}});
    maps.SetSegment(1, 0, 0);
    maps.SetSegment(0, 0, 0);
    // Writes channels 24, 26, 28 and 30, which a later output would read as four cross-map links
    // of probability near 1. With 33 channels output 0 has ten classes, and these are some of
    // their logits.
    for(int channel = 23; channel < 31; channel += 2) {
        maps.Set(0, 0, 0, channel + 1, 10);
    }
    EXPECT_EQ(2, maps.Lines().Size());

    // Within-map links stay within their map: output 1's (0, 0) has no
    // right neighbour although output 0 has a segment at (1, 0).
    CSegLinksMaps neighbours({{4, 2, 23}, {2, 1, 31}});
    // Fine cell (1, 0) is also covered by coarse cell (0, 0), but the cross-map link between them
    // keeps its low score, so only the neighbour links could join the two.
    for(const auto& [layer, x] : {std::pair{0, 1}, std::pair{1, 0}}) {
        neighbours.SetSegment(layer, x, 0);
        for(int k = 0; k < 8; ++k) {
            neighbours.SetLink(layer, x, 0, k, 0.99);
        }
    }
    EXPECT_EQ(2, neighbours.Lines().Size());
}

TEST(SegLinksPostProcessorTest, LinesAndTheirBoxesFollowTheScanOrder)
{
    CSegLinksMaps maps({{4, 2, 23}, {2, 1, 31}});
    maps.SetSegment(1, 0, 0); // a line of its own, found last
    maps.SetSegment(0, 2, 0);
    maps.SetSegment(0, 0, 1);
    maps.SetSegment(0, 3, 1);
    // The link is set on the later cell and points back to the earlier one, yet the earlier cell's
    // box still comes first in the line.
    maps.SetLink(0, 3, 1, 0, 0.9); // (3, 1) to its upper-left neighbour (2, 0)
    const BObj::CArray<CSegLinksTextLine> lines = maps.Lines();
    ASSERT_EQ(3, lines.Size());
    using CCentres = std::vector<std::pair<double, double>>;
    // A centre is (cell + 0.5) * stride: (2, 0) gives (20, 4) at stride 8, and (0, 0) gives (8, 8)
    // at stride 16. Lines are ordered by their first cell, output 0 before output 1, so the line
    // of (2, 0) precedes that of (0, 1) although its second cell (3, 1) comes after it.
    EXPECT_EQ((CCentres{{20, 4}, {28, 12}}), CentresOf(lines[0]));
    EXPECT_EQ((CCentres{{4, 12}}), CentresOf(lines[1]));
    EXPECT_EQ((CCentres{{8, 8}}), CentresOf(lines[2]));
    // Without classes there are no probabilities, and BuildLines leaves the line image null and
    // both matrices zero.
    for(const CSegLinksTextLine& line : lines) {
        EXPECT_TRUE(line.ClassProbabilities.IsEmpty());
        EXPECT_EQ(nullptr, line.LineImage);
        EXPECT_EQ((std::array<double, 9>{}), line.Matrix);
        EXPECT_EQ((std::array<double, 9>{}), line.InverseMatrix);
    }
}

TEST(SegLinksPostProcessorTest, SingleSegmentLineIsItsOwnRotatedBox)
{
    // Stride 16 at output 1: anchor 24, cell (1, 0) centred at (24, 8).
    CSegLinksMaps maps({{4, 2, 23}, {2, 1, 31}});
    maps.SetSegment(1, 1, 0);
    maps.Set(1, 1, 0, 2, 0.5f);
    maps.Set(1, 1, 0, 3, -0.25f);
    maps.Set(1, 1, 0, 4, std::log(2.0f));
    maps.Set(1, 1, 0, 6, 3.5f);
    const BObj::CArray<CSegLinksTextLine> lines = maps.Lines();
    ASSERT_EQ(1, lines.Size());
    const CSegLinksTextLine& line = lines[0];
    ASSERT_EQ(1, line.Boxes.Size());
    const CSegLinksTextBox& box = line.Boxes[0];
    // The offsets are scaled by the anchor: 24 + 0.5 * 24 = 36 and 8 - 0.25 * 24 = 2. The sides
    // are the anchor times the exponential of their channel: e^(ln 2) * 24 = 48 wide and, with
    // channel 5 left at 0, 24 high.
    EXPECT_NEAR(36, box.Center.x, 1e-5);
    EXPECT_NEAR(2, box.Center.y, 1e-5);
    EXPECT_NEAR(24, box.Height, 1e-5);
    EXPECT_FLOAT_EQ(3.5f, static_cast<float>(box.Angle));
    // The direction brought into the range of atan2, the quadrangle the box's corners.
    EXPECT_NEAR(3.5 - 2 * std::numbers::pi, line.Angle, 1e-6);
    // The upright box is 36 ± 24 by 2 ± 12, turned about its centre. Corners are compared index by
    // index, so the quadrangle must also start at the box's own left-top corner although the box
    // is almost upside down.
    const Zentrope::Geometry::CFPolygon expected =
        RotateFPolygon(Zentrope::Geometry::CFPolygon(CFloatRect(12, -10, 60, 14)), 3.5f, CFPoint(36, 2));
    for(int i = 0; i < 4; ++i) {
        EXPECT_NEAR(expected.GetPoint(i).x, line.Quadrangle[static_cast<std::size_t>(i)].x, 1e-4) << i;
        EXPECT_NEAR(expected.GetPoint(i).y, line.Quadrangle[static_cast<std::size_t>(i)].y, 1e-4) << i;
    }
    EXPECT_NEAR(48, line.Length, 1e-4);
    EXPECT_NEAR(24, line.Thickness, 1e-4);
}

TEST(SegLinksPostProcessorTest, ClassProbabilitiesAreTheMeanOverTheLinesCells)
{
    // 25 and 33 channels: two classes, logits from channel 23 at output 0 and
    // from channel 31 at output 1.
    CSegLinksMaps maps({{4, 2, 25}, {2, 1, 33}});
    maps.SetSegment(1, 0, 0);
    // Covered cell 3 of coarse cell (0, 0) is fine cell (1, 1), so the line below averages cells
    // from two outputs whose class logits start at different channels.
    maps.SetCrossLink(1, 0, 0, 3, 0.9);
    maps.SetSegment(0, 1, 1);
    maps.Set(0, 1, 1, 24, std::log(3.0f)); // (0.25, 0.75)
    maps.Set(1, 0, 0, 31, 5.0f);           // (0.5, 0.5)
    maps.Set(1, 0, 0, 32, 5.0f);
    // This cell is set last but lies in row 0, so its line comes out as lines[0], ahead of the
    // joined pair that starts in row 1.
    maps.SetSegment(0, 3, 0);
    maps.Set(0, 3, 0, 23, std::log(4.0f)); // (0.8, 0.2)
    CSegLinksPostProcessor processor(maps.Blobs(), maps.Strides());
    EXPECT_EQ(2, processor.GetClassesCount());
    BObj::CArray<CSegLinksTextLine> lines;
    processor.BuildLines(0.5, 0.5, lines);
    ASSERT_EQ(2, lines.Size());
    ASSERT_EQ(2, lines[0].ClassProbabilities.Size());
    EXPECT_NEAR(0.8, lines[0].ClassProbabilities[0], 1e-6);
    EXPECT_NEAR(0.2, lines[0].ClassProbabilities[1], 1e-6);
    ASSERT_EQ(2, lines[1].ClassProbabilities.Size());
    // (0.25 + 0.5) / 2 = 0.375 and (0.75 + 0.5) / 2 = 0.625. The mean is taken over probabilities:
    // averaging the logits first would give about 0.634 for the second class.
    EXPECT_NEAR(0.375, lines[1].ClassProbabilities[0], 1e-6);
    EXPECT_NEAR(0.625, lines[1].ClassProbabilities[1], 1e-6);
}

TEST(SegLinksPostProcessorTest, ClassCountOfAnOutput)
{
    // The classes are what remains after the fixed channels, 23 for the first output and 31 for
    // later ones: 25 - 23 = 2 and 33 - 31 = 2. Index -1 counts like the first output, and a
    // negative remainder is an internal error.
    const struct {
        int channels;
        int index;
        int classes; // -1: refused
    } cases[] = {{23, 0, 0}, {25, 0, 2}, {22, 0, -1}, {25, -1, 2}, {31, 1, 0}, {33, 2, 2}, {30, 1, -1}};
    for(const auto& c : cases) {
        if(c.classes < 0) {
            EXPECT_NE("", TestSupport::InternalErrorSource([&] { GetSegLinksClassesCount(c.channels, c.index); }))
                << c.channels << " " << c.index;
        } else {
            EXPECT_EQ(c.classes, GetSegLinksClassesCount(c.channels, c.index)) << c.channels << " " << c.index;
        }
    }
}

TEST(SegLinksPostProcessorTest, MalformedOutputsAreRefused)
{
    VexML::IMathEngine& engine = VexML::GetDefaultCpuMathEngine();
    const BObj::CFastArray<int, 5> strides = {8, 16};
    // The depth is set separately on the descriptor so that a case can spoil it alone; a
    // well-formed output has one object and depth 1.
    const auto blob = [&](int objects, int depth, int channels) {
        VexML::CBlobDesc desc = VexMLTest::ImageDesc(objects, 2, 2, channels);
        desc.SetDimSize(VexML::BD_Depth, depth);
        return VexML::CDnnBlob::CreateBlob(engine, VexML::CT_Float, desc);
    };
    // The class counts of the outputs must agree: 25 - 23 = 2 against 34 - 31 = 3 is refused. The
    // checks run in the constructor, so no case gets as far as BuildLines.
    const struct {
        const char* name;
        BObj::CArray<BObj::CPtr<VexML::CDnnBlob>> outputs;
    } cases[] = {
        {"class counts 2 and 3", {blob(1, 1, 25), blob(1, 1, 34)}},
        {"too few channels later", {blob(1, 1, 23), blob(1, 1, 30)}},
        {"too few channels first", {blob(1, 1, 22), blob(1, 1, 30)}},
        {"one blob for two strides", {blob(1, 1, 23)}},
        {"null blob", {blob(1, 1, 23), nullptr}},
        {"two objects", {blob(2, 1, 23), blob(1, 1, 31)}},
        {"depth 2", {blob(1, 1, 23), blob(1, 2, 31)}},
    };
    for(const auto& c : cases) {
        EXPECT_NE("", TestSupport::InternalErrorSource([&] { CSegLinksPostProcessor processor(c.outputs, strides); })) << c.name;
    }
    // The shape fits a first output and there is one stride for one blob, which leaves the integer
    // element type as the reason for the refusal.
    const BObj::CArray<BObj::CPtr<VexML::CDnnBlob>> ints = {
        VexML::CDnnBlob::CreateBlob(engine, VexML::CT_Int, VexMLTest::ImageDesc(1, 2, 2, 23))};
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { CSegLinksPostProcessor processor(ints, {8}); }));
}
