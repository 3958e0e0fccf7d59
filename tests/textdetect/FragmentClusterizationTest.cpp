#include "LinesTrackerFixtures.h"
#include "textdetect/FragmentClusterization.h"
#include "textdetect/LinesTrackerAngleMapBuilder.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <algorithm>

namespace {

using namespace Image;
using namespace LinesTrackerTest;
using TestSupport::InternalErrorSource;
using TextDetectTest::Corners;

std::vector<std::vector<int>> Blocks(const CLinesTrackerFragmentGroup& group, double growth = 0.7)
{
    CTextBlocksSettings settings;
    settings.GrowthFactor = growth;
    CLinesTrackerIndexLists blocks;
    FindTextBlocks(settings, group, blocks);
    std::vector<std::vector<int>> lists = ListsOf(blocks);
    std::sort(lists.begin(), lists.end());
    return lists;
}

std::vector<std::vector<int>> Chains(const CLinesTrackerFragmentGroup& group, const std::vector<int>& block,
    const CFloatVector& direction = CFloatVector(1, 0))
{
    CFragmentChainSettings settings;
    settings.Direction = direction;
    BObj::CArray<int> positions;
    for(const int position : block) {
        positions.Add(position);
    }
    CLinesTrackerIndexLists chains;
    ChainFragments(settings, group, positions, chains);
    return ListsOf(chains);
}

std::vector<std::vector<int>> Chunks(const CLinesTrackerFragmentGroup& group,
    const std::vector<std::vector<int>>& lines, int count, bool horizontal = true)
{
    CLineChunksSettings settings;
    settings.IsHorizontal = horizontal;
    settings.ChunkCount = count;
    CLinesTrackerIndexLists lineLists;
    for(const std::vector<int>& line : lines) {
        BObj::CArray<int> list;
        for(const int position : line) {
            list.Add(position);
        }
        lineLists.Add(list);
    }
    CLinesTrackerIndexLists chunks;
    SplitLinesIntoChunks(settings, group, lineLists, chunks);
    return ListsOf(chunks);
}

// Words 40 x 10 with their tops at the given y, all at x 0.
CLinesTrackerFragmentGroup Rows(std::initializer_list<int> tops)
{
    std::vector<BObj::CPtr<IDetectedObject>> words;
    for(const int top : tops) {
        words.push_back(Word(0, top, 40, top + 10));
    }
    return Group(words);
}

TEST(FragmentClusterization, BlocksJoinQuadranglesThatTouchOnceGrownVertically)
{
    // Mean height 10: the quadrangles grow by 7 rows up and down.
    const CLinesTrackerFragmentGroup group = Group({Word(0, 0, 40, 10), Word(0, 22, 40, 32), Word(45, 0, 85, 10),
        Word(0, 50, 40, 60), Word(120, 5, 160, 15)});
    // Rows 22-32 reach up to 15, rows 0-10 down to 17: one block. Side by side
    // with any horizontal gap stays apart; rows 50-60 reach up to 43 only.
    EXPECT_EQ(Blocks(group), (std::vector<std::vector<int>>{{0, 1}, {2}, {3}, {4}}));
    EXPECT_EQ(Blocks(group, 2.0), (std::vector<std::vector<int>>{{0, 1, 3}, {2}, {4}}));
    EXPECT_TRUE(Blocks(CLinesTrackerFragmentGroup()).empty());
    CLinesTrackerIndexLists filled = {{0}};
    EXPECT_NE(InternalErrorSource([&] { FindTextBlocks(CTextBlocksSettings(), group, filled); }), "");
}

TEST(FragmentClusterization, FragmentsWhoseCentreLiesOutsideEveryPartAreInNoBlock)
{
    CLinesTrackerFragmentGroup group = Group({Word(0, 0, 40, 10)});
    // A notched quadrangle: the middle of corners 0 and 2, (20, 0), lies above the notch.
    CLinesTrackerTextFragment notched = group.Fragments[0];
    notched.Index = 1;
    notched.Quadrangle = Corners({{0, 0}, {20, 10}, {40, 0}, {20, 30}});
    group.Fragments.Add(notched);
    group.Fragments[0].Quadrangle.Offset(0, 100);
    // Two parts, two blocks; the notched fragment is in neither.
    EXPECT_EQ(Blocks(group, 0.0), (std::vector<std::vector<int>>{{}, {0}}));
}

TEST(FragmentClusterization, OnePixelStrokesPassEveryStageAsThinRectangles)
{
    // A stroke one pixel wide and a dash one pixel high beside two words:
    // their records are rectangles around their pixels, height 1.
    const CLinesTrackerFragmentGroup group = Group({Word(0, 0, 40, 10),
        TextObject(Corners({{41, 0}, {41, 4}, {41, 7}, {41, 10}}), CPolyline{{41, 5}}), Word(44, 0, 84, 10),
        TextObject(Corners({{86, 5}, {90, 5}, {93, 5}, {97, 5}}), CPolyline{{86, 5}, {97, 5}})});
    EXPECT_EQ(group.Fragments[1].Height, 1);
    EXPECT_EQ(group.Fragments[3].Height, 1);
    CLinesTrackerSegments edges;
    CLinesTrackerSegments middles;
    CollectEdgeAndMiddleSegments(group, edges, middles);
    EXPECT_NE(CLinesTrackerAngleMapBuilder(1, 1).Build(edges, middles, group), nullptr);
    CLinesTrackerIndexLists blocks;
    FindTextBlocks(CTextBlocksSettings(), group, blocks);
    std::vector<int> blocked;
    CLinesTrackerIndexLists chains;
    for(const BObj::CArray<int>& block : blocks) {
        blocked.insert(blocked.end(), block.begin(), block.end());
        CLinesTrackerIndexLists blockChains;
        ChainFragments(CFragmentChainSettings(), group, block, blockChains);
        chains.Add(blockChains);
    }
    std::sort(blocked.begin(), blocked.end());
    EXPECT_EQ(blocked, (std::vector<int>{0, 1, 2, 3}));
    int chained = 0;
    for(const BObj::CArray<int>& chain : chains) {
        chained += chain.Size();
    }
    EXPECT_EQ(chained, 4);
    CLinesTrackerIndexLists chunks;
    SplitLinesIntoChunks(CLineChunksSettings(), group, chains, chunks);
    EXPECT_FALSE(chunks.IsEmpty());
}

TEST(FragmentClusterization, FragmentsOfZeroAreaNeedNoRegionArea)
{
    // Quadrangles without area (a horizontal and a vertical stroke), as
    // fragments that a caller may build by hand.
    CLinesTrackerFragmentGroup group;
    group.Direction = CFloatVector(1, 0);
    CLinesTrackerTextFragment flat;
    flat.Quadrangle = Corners({{0, 5}, {40, 5}, {40, 5}, {0, 5}});
    flat.CenterPolyline = CPolyline{{0, 5}, {40, 5}};
    flat.Direction = CFloatVector(40, 0);
    flat.Length = 40;
    group.Fragments.Add(flat);
    flat.Quadrangle = Corners({{60, 5}, {100, 5}, {100, 5}, {60, 5}});
    flat.CenterPolyline = CPolyline{{60, 5}, {100, 5}};
    group.Fragments.Add(flat);
    NormalizeFragmentGroup(group);
    EXPECT_EQ(group.MeanHeight, 0);
    const std::vector<std::vector<int>> blocks = Blocks(group);
    for(const std::vector<int>& block : blocks) {
        EXPECT_FALSE(block.empty());
    }
    // Their boxes cannot be put in normal order: an internal error, not a wrong chain.
    EXPECT_NE(InternalErrorSource([&] { Chains(group, {0, 1}); }), "");
    // Chunks need no area: the tolerance is 0.
    EXPECT_EQ(Chunks(group, {{0}, {1}}, 3), (std::vector<std::vector<int>>{{0, 1}, {0, 1}}));
}

TEST(FragmentClusterization, ChainsJoinOnlyNeighboursWithinTheTolerances)
{
    // Words 40 long and 10 high: height tolerance 3, length tolerance 12
    // (from the whole group).
    struct {
        const char* what;
        BObj::CPtr<IDetectedObject> second;
        std::vector<std::vector<int>> chains;
    } const cases[] = {
        {"a gap of 5", Word(45, 0, 85, 10), {{0, 1}}},
        {"touching", Word(40, 0, 80, 10), {{0, 1}}},
        {"overlapping", Word(35, 0, 75, 10), {{0}, {1}}},
        {"a gap of 12", Word(52, 0, 92, 10), {{0, 1}}},
        {"a gap of 13", Word(53, 0, 93, 10), {{0}, {1}}},
        {"3 lower", Word(45, 3, 85, 13), {{0, 1}}},
        {"4 lower", Word(45, 4, 85, 14), {{0}, {1}}},
        // Mean height 11.5 (tolerance 3.45); the heights differ by 3.
        {"3 higher", Word(45, -1, 85, 12), {{0, 1}}},
        // Mean height 12 (tolerance 3.6); the heights differ by 4.
        {"4 higher", Word(45, -2, 85, 12), {{0}, {1}}},
    };
    for(const auto& c : cases) {
        const CLinesTrackerFragmentGroup group = Group({Word(0, 0, 40, 10), c.second});
        EXPECT_EQ(Chains(group, {1, 0}), c.chains) << c.what;
    }
}

TEST(FragmentClusterization, BoxesPassedOverStartLaterChainsInTheOrderAlongTheLine)
{
    const CLinesTrackerFragmentGroup group = Group({Word(100, 0, 140, 10), Word(45, 20, 85, 30), Word(50, 0, 90, 10),
        Word(0, 0, 40, 10), Word(90, 20, 130, 30), Word(300, 0, 340, 10)});
    EXPECT_EQ(Chains(group, {0, 1, 2, 3, 4, 5}), (std::vector<std::vector<int>>{{3, 2, 0}, {1, 4}, {5}}));
    // Only the block's fragments take part; no fragments, no chains.
    EXPECT_EQ(Chains(group, {4, 0, 1}), (std::vector<std::vector<int>>{{1, 4}, {0}}));
    EXPECT_TRUE(Chains(CLinesTrackerFragmentGroup(), {}).empty());
}

TEST(FragmentClusterization, ChainsFollowTheGroupDirection)
{
    // Vertical words down a column, in a group along (0, 1).
    const CLinesTrackerFragmentGroup down =
        Group({Word(0, 50, 10, 90), Word(0, 0, 10, 40), Word(30, 0, 40, 40)}, CFloatVector(0, 1));
    EXPECT_EQ(Chains(down, {0, 1, 2}, CFloatVector(0, 1)), (std::vector<std::vector<int>>{{1, 0}, {2}}));
    // Words along a line rising at 45 degrees.
    const CFloatVector rising(0.7071067811865476, -0.7071067811865476);
    const CLinesTrackerFragmentGroup diagonal = Group({
        TextObject(Corners({{0, 40}, {28, 12}, {35, 19}, {7, 47}}), CPolyline{{3, 44}, {31, 16}}),
        TextObject(Corners({{32, 8}, {60, -20}, {67, -13}, {39, 15}}), CPolyline{{35, 12}, {63, -16}}),
    }, rising);
    EXPECT_EQ(Chains(diagonal, {1, 0}, rising), (std::vector<std::vector<int>>{{0, 1}}));
}

TEST(FragmentClusterization, BoxesTakeTheEndsAlongTheLine)
{
    const CLinesTrackerFragmentGroup group = Group({Word(0, 0, 10, 40)}, CFloatVector(0, 1));
    const CFragmentBox box = MakeFragmentBox(group.Fragments[0], 0, -1.5707963267948966);
    EXPECT_EQ(box.Index, 0);
    EXPECT_EQ(box.Start, CFPoint(0, -5));
    EXPECT_EQ(box.End, CFPoint(40, -5));
    EXPECT_EQ(box.BoxHeight, 10);
    EXPECT_FALSE(box.IsUsed);
}

TEST(FragmentClusterization, SevenLinesInThreeChunksGiveFourChunksOfTwo)
{
    // Lines 100 apart, far beyond the tolerance of 30, given out of order.
    const CLinesTrackerFragmentGroup group = Rows({600, 0, 500, 100, 400, 200, 300});
    EXPECT_EQ(Chunks(group, {{0}, {1}, {2}, {3}, {4}, {5}, {6}}, 3),
        (std::vector<std::vector<int>>{{1, 3}, {5, 6}, {4, 2}, {0}}));
    EXPECT_TRUE(Chunks(group, {}, 3).empty());
    EXPECT_NE(InternalErrorSource([&] { Chunks(group, {{0}}, 0); }), "");
}

TEST(FragmentClusterization, ChunksTakeInTheNeighboursWithinTheTolerance)
{
    // Line values (mean quadrangle centres): 5, 15, 25, 30 (two words at 25
    // and 35), 5 and 100; tolerance 3 x 10.
    const CLinesTrackerFragmentGroup group = Rows({0, 10, 20, 20, 30, 0, 95});
    const std::vector<std::vector<int>> lines = {{0}, {1}, {2}, {3, 4}, {5}, {6}};
    // Fewer lines than twice the count: one chunk per line. Sorted: lines 0
    // and 4 (equal values), 1, 2, 3, 5.
    EXPECT_EQ(Chunks(group, lines, 4), (std::vector<std::vector<int>>{{0, 4, 1, 2, 3}, {0, 4, 1, 2, 3},
        {4, 0, 1, 2, 3}, {1, 4, 0, 2, 3}, {2, 1, 4, 0, 3}, {5}}));
    // Across vertical lines the x decides.
    const CLinesTrackerFragmentGroup columns = Group({Word(0, 0, 10, 40), Word(100, 0, 110, 40), Word(12, 50, 22, 90)},
        CFloatVector(0, 1));
    EXPECT_EQ(Chunks(columns, {{1}, {0}, {2}}, 3, false), (std::vector<std::vector<int>>{{1, 2}, {1, 2}, {0}}));
}

} // namespace
