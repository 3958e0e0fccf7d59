/*
 * Checks the MSER search on images and trees small enough to work out by hand. The builder tests
 * flood a drawn image through the local BuildTree, which splits before it builds, and read levels,
 * areas and nesting from the resulting tree. The pruner tests skip the image and hang square nodes
 * under a root, so that each variation is chosen directly. Expected levels rest on the default
 * bands of 6 gray values and a stability distance of two bands. A last group checks every node of
 * a noisy image against the definition of an extremal region.
 */
#include "InternalErrorMatcher.h"
#include "RegionTestImages.h"
#include "regions/MSERBuilder.h"
#include "regions/MSERTreeBuilder.h"
#include "regions/MSERTreePruner.h"
#include "regions/RegionObjects.h"
#include <algorithm>
#include <cmath>
#include <vector>

using namespace Image;
using RegionTests::MakeDiscImage;
using RegionTests::MakeGrayImage;
using RegionTests::RegionFromRect;

namespace {

// The tree is returned after the builder is gone, so the tests can hold it alone.
// SplitImageIntoLevels has to come before BuildTree, which works from the split bands.
std::unique_ptr<CMserRegion> BuildTree(IImage* image, const CMSERBuilderParams& params = CMSERBuilderParams())
{
    CMSERTreeBuilder builder(image, params);
    builder.SplitImageIntoLevels(image);
    return builder.BuildTree();
}

// Nodes without a region, such as the root, add nothing themselves, but their children are still
// counted.
int CountRegionNodes(const CMserRegion& node)
{
    int count = node.Region != nullptr ? 1 : 0;
    for(const CMserRegion* child = node.GetFirstChild(); child != nullptr; child = child->GetNext()) {
        count += CountRegionNodes(*child);
    }
    return count;
}

// Direct children only, as borrowed pointers that are valid while the tree lives.
std::vector<const CMserRegion*> Children(const CMserRegion& node)
{
    std::vector<const CMserRegion*> children;
    for(const CMserRegion* child = node.GetFirstChild(); child != nullptr; child = child->GetNext()) {
        children.push_back(child);
    }
    return children;
}

// Counts the grid points within the radius: 5 for radius 1 and 13 for radius 2, which lie on the
// two sides of MinArea in a test below.
int DiscArea(int radius)
{
    int area = 0;
    for(int y = -radius; y <= radius; ++y) {
        for(int x = -radius; x <= radius; ++x) {
            area += x * x + y * y <= radius * radius ? 1 : 0;
        }
    }
    return area;
}

// A node of a hand-made tree: a square region at (left, top) of the side.
CMserRegion* SquareNode(int left, int top, int side, double variation, CMserRegion* parent)
{
    // The level is 0 throughout, since these trees differ only in shape and variation. With a null
    // parent the caller owns the node.
    auto* node = new CMserRegion(RegionFromRect(BObj::CRect(left, top, left + side, top + side)), 0, variation);
    if(parent != nullptr) {
        parent->AddChild(node);
    }
    return node;
}

} // namespace

TEST(MSERTreeBuilderTest, UniformImageHasNoRegion)
{
    const auto image = MakeGrayImage(40, 30, [](int, int) { return 77; });
    // The whole image floods in band 12 (77 / 6) and its area never changes after that. Every
    // variation is 0, so none is strictly lower than the next and no node is made.
    const auto tree = BuildTree(image.Ptr());
    EXPECT_EQ(tree->Region, nullptr);
    EXPECT_EQ(CountRegionNodes(*tree), 0);

    BObj::CArray<BObj::CPtr<IRegion>> regions;
    // The list starts with a region in it, to show that BuildRegions replaces the content and does
    // not append.
    regions.Add(RegionFromRect(BObj::CRect(0, 0, 2, 2)));
    CMSERBuilder().BuildRegions(image.Ptr(), CMSERBuilderParams(), regions);
    EXPECT_TRUE(regions.IsEmpty());
}

TEST(MSERTreeBuilderTest, DarkDiscIsOneRegionAtLevel180)
{
    // The disc's area stays the same from band 0 to band 32; the background
    // floods at band 33 (values 198 .. 203) and the one strict minimum is the
    // snapshot three band ends older, band 30. So the disc, whose pixels are
    // all 0, is reported at Level 180: keep it that way, callers rely on it.
    const auto image = MakeDiscImage(100, 90, 50, 45, 20, 0, 200);
    // At band 33 the newest area jumps from 1257 to all 9000 pixels. Of the three variations
    // tested then, only the newest rises above 0, so the middle one wins.
    const auto tree = BuildTree(image.Ptr());
    ASSERT_EQ(CountRegionNodes(*tree), 1);
    const auto children = Children(*tree);
    ASSERT_EQ(children.size(), 1u);
    const CMserRegion& disc = *children[0];
    EXPECT_EQ(disc.Level, 180);
    EXPECT_EQ(disc.Variation, 0.0);
    EXPECT_EQ(disc.Region->GetArea(), DiscArea(20));
    // Right and bottom are exclusive: centre column 50 and radius 20 cover columns 30 .. 70, hence
    // 71.
    EXPECT_EQ(disc.Region->GetBoundingRect(), BObj::CRect(30, 25, 71, 66));

    BObj::CArray<BObj::CPtr<IRegion>> regions;
    CMSERBuilder().BuildRegions(image.Ptr(), CMSERBuilderParams(), regions);
    ASSERT_EQ(regions.Size(), 1);
    EXPECT_TRUE(regions[0]->IsEqual(*disc.Region));
}

TEST(MSERTreeBuilderTest, RegionsNeedTheirWholeHistoryAndMinArea)
{
    struct Case {
        const char* what;
        int radius;
        int disc;
        int background;
        int nodes;
    };
    // In the first case 250 falls in band 41 and 255 in band 42, the last one, so the disc has two
    // snapshots where seven are needed. The other two discs have 5 and 13 pixels.
    const std::vector<Case> cases = {
        // Floods within the last 2d + 2 bands: never tested.
        {"late component", 10, 250, 255, 0},
        // Five pixels: below MinArea however stable.
        {"tiny disc", 1, 0, 200, 0},
        {"small but enough", 2, 0, 200, 1},
    };
    for(const Case& c : cases) {
        const auto image = MakeDiscImage(60, 60, 30, 30, c.radius, c.disc, c.background);
        EXPECT_EQ(CountRegionNodes(*BuildTree(image.Ptr())), c.nodes) << c.what;
    }
}

TEST(MSERTreeBuilderTest, ParametersOutsideTheInvariantAreRefused)
{
    const auto image = MakeDiscImage(60, 60, 30, 30, 10, 0, 200);
    // In turn: Delta not a multiple of LevelStep (12 and 5), Delta below LevelStep, a LevelStep of
    // 0, and a Delta of 0.
    for(const CMSERBuilderParams& params : {CMSERBuilderParams{12, 10, 5}, CMSERBuilderParams{10, 10, 12},
            CMSERBuilderParams{12, 10, 0}, CMSERBuilderParams{0, 10, 6}}) {
        // The constructor itself must refuse the values, and BuildRegions must let the error
        // through to its caller.
        EXPECT_INTERNAL_ERROR(CMSERTreeBuilder(image.Ptr(), params));
        BObj::CArray<BObj::CPtr<IRegion>> regions;
        EXPECT_INTERNAL_ERROR(CMSERBuilder().BuildRegions(image.Ptr(), params, regions));
    }
    // Delta = LevelStep: a stability distance of one band.
    const auto tree = BuildTree(image.Ptr(), CMSERBuilderParams{12, 10, 12});
    // Five band ends fill the history here, and the background floods only in band 16 (200 / 12),
    // so the disc has time to prove stable.
    EXPECT_EQ(CountRegionNodes(*tree), 1);
    EXPECT_INTERNAL_ERROR(CMSERTreeBuilder(nullptr, CMSERBuilderParams()));
}

TEST(MSERTreeBuilderTest, MergedBlobsHangUnderTheFirstLaterRegion)
{
    // Blob A (30 x 30) and blob B (15 x 15), both 0, joined by a bridge of
    // 100 (band 16) on a background of 200 (band 33).
    const auto image = MakeGrayImage(120, 60, [](int x, int y) {
        if(x >= 10 && x < 40 && y >= 10 && y < 40) {
            return 0;
        }
        if(x >= 60 && x < 75 && y >= 20 && y < 35) {
            return 0;
        }
        if(x >= 40 && x < 60 && y >= 24 && y < 26) {
            return 100;
        }
        return 200;
    });
    // The merged component goes on with one history, while the smaller blob's branch ends in band
    // 16. Each blob is tested one last time there, three bands after the snapshot it reports: 16 -
    // 3 = 13, and 13 * 6 = 78.
    const auto tree = BuildTree(image.Ptr());
    const auto top = Children(*tree);
    ASSERT_EQ(top.size(), 1u);
    // The merged component is stable from band 16 to band 32.
    EXPECT_EQ(top[0]->Level, 180);
    EXPECT_EQ(top[0]->Region->GetArea(), 900 + 225 + 40);
    // Each blob's last tested snapshot before the merge: band 13.
    const auto blobs = Children(*top[0]);
    // The joining point has no region of its own, so both blobs move up to the region found after
    // the merge and become siblings.
    ASSERT_EQ(blobs.size(), 2u);
    std::vector<int> areas;
    for(const CMserRegion* blob : blobs) {
        EXPECT_EQ(blob->Level, 78);
        EXPECT_EQ(blob->Variation, 0.0);
        EXPECT_FALSE(blob->HasChildren());
        areas.push_back(blob->Region->GetArea());
    }
    // The order of the siblings is not what this test fixes, so the areas are sorted first.
    std::sort(areas.begin(), areas.end());
    EXPECT_EQ(areas, (std::vector<int>{225, 900}));
}

TEST(MSERTreeBuilderTest, PixelSetBecomesARegion)
{
    CMSERTreeBuilder::CRegionAsPixelsSet set(10, 8);
    EXPECT_TRUE(set.CreateRegion()->IsEmpty());
    // Pixels are numbered row by row at width 10 and the end is exclusive: this run is columns 3
    // .. 6 of row 2, four pixels. With (9, 5) and (0, 4) the area is 6.
    set.AddRun(2 * 10 + 3, 2 * 10 + 7);
    set.AddPixel(5 * 10 + 9);
    CMSERTreeBuilder::CRegionAsPixelsSet other(10, 8);
    other.AddPixel(4 * 10 + 0);
    set.Append(other);
    const auto region = set.CreateRegion();
    EXPECT_EQ(region->GetArea(), 6);
    EXPECT_EQ(region->GetBoundingRect(), BObj::CRect(0, 2, 10, 6));
    EXPECT_TRUE(region->ContainsPoint(BObj::CPoint(9, 5)));
    EXPECT_TRUE(region->ContainsPoint(BObj::CPoint(0, 4)));

    CMSERTreeBuilder::CRegionAsPixelsSet crossing(10, 8);
    // Indexes 8 .. 11 are the last two pixels of row 0 and the first two of row 1. Adding the run
    // is accepted; turning the set into a region is what fails.
    crossing.AddRun(8, 12);
    EXPECT_INTERNAL_ERROR(crossing.CreateRegion());
}

TEST(MSERTreePrunerTest, LimitsFollowTheImageSize)
{
    struct Case {
        int width;
        int height;
        int maxSide;
        int maxArea;
    };
    // At 640 x 480 the limits are half the longer side and 30 % of the area. At 100 x 100 those
    // fractions would give 50 and 3000, but 100 and 10000 are expected, so the fractions alone do
    // not decide for a small image.
    for(const Case& c : std::vector<Case>{{640, 480, 320, 92160}, {100, 100, 100, 10000}, {2500, 3500, 1750, 2625000}}) {
        const CMSERTreePruner pruner(c.width, c.height);
        EXPECT_EQ(pruner.GetMaxSide(), c.maxSide);
        EXPECT_EQ(pruner.GetMaxArea(), c.maxArea);
    }
}

TEST(MSERTreePrunerTest, ChainKeepsItsLowestScoreTheOutermostOnTies)
{
    struct Case {
        double outer;
        double middle;
        double inner;
        int kept; // 0 outer, 1 middle, 2 inner
    };
    // In turn: middle and inner tie below the outer, so the middle stays; outer and inner tie, so
    // the outer stays; a strictly falling chain leaves the innermost.
    for(const Case& c : std::vector<Case>{{0.30, 0.10, 0.10, 1}, {0.10, 0.30, 0.10, 0}, {0.3, 0.2, 0.1, 2}}) {
        CMserRegion root;
        // Small squares are compact and far below the size limits, so no penalty is added and the
        // variations alone decide.
        CMserRegion* outer = SquareNode(0, 0, 12, c.outer, &root);
        CMserRegion* middle = SquareNode(1, 1, 10, c.middle, outer);
        CMserRegion* inner = SquareNode(2, 2, 8, c.inner, middle);
        const CMserRegion* chain[] = {outer, middle, inner};
        CMSERTreePruner pruner(100, 100);
        pruner.Prune(root);
        const auto pruned = Children(*pruner.GetRoot());
        ASSERT_EQ(pruned.size(), 1u);
        // The same region object is expected, not an equal one: the pruned tree shares its regions
        // with the input.
        EXPECT_EQ(pruned[0]->Region.Ptr(), chain[c.kept]->Region.Ptr());
        EXPECT_DOUBLE_EQ(pruned[0]->Variation, chain[c.kept]->Variation);
        EXPECT_FALSE(pruned[0]->HasChildren());
        // The input tree is left as it was.
        EXPECT_EQ(outer->GetFirstChild(), middle);
    }
}

TEST(MSERTreePrunerTest, SelectionPrefersTheEnclosingRegionOnTies)
{
    struct Case {
        double parent;
        std::vector<int> selected; // 0 the parent, 1 and 2 the leaves
    };
    // At 0.05 the parent ties with its best leaf and is taken. At 0.06 that leaf is better, and
    // both leaves are taken, even the second one with its 0.20.
    for(const Case& c : std::vector<Case>{{0.05, {0}}, {0.06, {1, 2}}}) {
        CMserRegion root;
        CMserRegion* parent = SquareNode(0, 0, 30, c.parent, &root);
        // Two children side by side keep the parent from being a chain, which pruning would cut to
        // one node.
        CMserRegion* first = SquareNode(2, 2, 10, 0.05, parent);
        CMserRegion* second = SquareNode(15, 15, 10, 0.20, parent);
        const CMserRegion* nodes[] = {parent, first, second};
        CMSERTreePruner pruner(100, 100);
        pruner.Prune(root);
        BObj::CArray<const CMserRegion*> selected;
        // The return value is the lowest score in the subtree, 0.05 in both cases, whichever nodes
        // were selected.
        const double smallest = CMSERTreePruner::SelectRegions(pruner.GetRoot()->GetFirstChild(), selected);
        EXPECT_DOUBLE_EQ(smallest, 0.05);
        ASSERT_EQ(selected.Size(), static_cast<int>(c.selected.size()));
        for(int i = 0; i < selected.Size(); ++i) {
            EXPECT_EQ(selected[i]->Region.Ptr(), nodes[c.selected[i]]->Region.Ptr());
        }
    }
    // A node with exactly one child cannot be selected from.
    CMserRegion lone;
    // This tree goes to SelectRegions without Prune, which would have resolved the single child.
    SquareNode(0, 0, 5, 0.1, &lone);
    BObj::CArray<const CMserRegion*> selected;
    EXPECT_INTERNAL_ERROR(CMSERTreePruner::SelectRegions(&lone, selected));
}

TEST(MSERTreePrunerTest, ScorePenalties)
{
    const CMSERTreePruner pruner(640, 480);
    // A 4 x 2 rectangle: moments 1.25 and 0.25, elongation 0.5 / sqrt(1.25).
    const CMserRegion thin(RegionFromRect(BObj::CRect(0, 0, 4, 2)), 0, 0.1);
    // The ratio is about 0.447, which is 0.153 short of 0.6. Times 0.05 this adds about 0.0076 to
    // the variation of 0.1.
    const double elongation = CMSERTreePruner::CalculateElongation(*thin.Region);
    EXPECT_NEAR(elongation, 0.5 / std::sqrt(1.25), 1e-12);
    EXPECT_NEAR(pruner.CalculateScore(thin), 0.1 + (0.6 - elongation) * 0.05, 1e-12);

    // A square frame with 400-pixel sides: compact, small in area, too wide.
    auto frame = RegionFromRect(BObj::CRect(0, 0, 400, 400));
    // The ring keeps 160000 - 158404 = 1596 pixels, far below the area limit, so only the side
    // counts: (400 / 320 - 1) * 0.2 = 0.05.
    frame->Subtract(*RegionFromRect(BObj::CRect(1, 1, 399, 399)));
    const CMserRegion wide(frame, 0, 0.0);
    EXPECT_DOUBLE_EQ(CMSERTreePruner::CalculateElongation(*frame), 1.0);
    EXPECT_NEAR(pruner.CalculateScore(wide), 0.05, 1e-12);

    // Area beyond 30 % of the image.
    const CMserRegion large(RegionFromRect(BObj::CRect(0, 0, 310, 310)), 0, 0.0);
    // The side of 310 is within the limit of 320, so only the area adds to the score, about
    // 0.0086.
    EXPECT_NEAR(pruner.CalculateScore(large), (96100.0 / 92160 - 1) * 0.2, 1e-12);

    // A single pixel has no spread in any direction, so the ratio of its moments would be 0 / 0;
    // it counts as perfectly compact. An empty region is refused.
    const CMserRegion pixel(RegionFromRect(BObj::CRect(5, 5, 6, 6)), 0, 0.0);
    EXPECT_EQ(CMSERTreePruner::CalculateElongation(*pixel.Region), 1.0);
    EXPECT_INTERNAL_ERROR(CMSERTreePruner::CalculateElongation(*CreateEmptyRegion()));
}

TEST(MSERBuilderTest, LetterConstants)
{
    EXPECT_EQ(GetMaxLetterRegionSide(), 200);
    EXPECT_EQ(GetMinLetterRegionSide(), 10);
    EXPECT_EQ(GetWordFragmentsGridCellSize(), 30);
}

namespace {

// Gray values of a 90 x 70 image of soft dark and light blobs with noise.
int BlobValue(int x, int y)
{
    // Each entry is a column, a row and the gray at the centre. The gray rises by 0.9 per squared
    // pixel of distance: five pixels from the first centre it is 22.5.
    const int centres[][3] = {{20, 15, 0}, {60, 20, 40}, {35, 50, 10}, {75, 55, 90}, {50, 35, 160}};
    double value = 220;
    for(const auto& c : centres) {
        const double d2 = (x - c[0]) * (x - c[0]) + (y - c[1]) * (y - c[1]);
        value = std::min(value, c[2] + d2 * 0.9);
    }
    // The noise of -5 .. 5 comes from the coordinates and not from a generator, because CheckNode
    // calls this function again and must get the value that was drawn.
    const unsigned hash = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u;
    return std::clamp(static_cast<int>(value) + static_cast<int>(hash % 11) - 5, 0, 255);
}

// The parent passed in is the nearest ancestor that has a region, so nesting is checked across
// nodes that have none.
void CheckNode(const CMserRegion& node, const CMserRegion* parent, IImage& image, int levelStep)
{
    if(node.Region != nullptr) {
        const IRegion& region = *node.Region;
        // A level is the first gray of its band, so level 78 with a step of 6 means pixels below
        // 84.
        const int limit = node.Level + levelStep;
        // An extremal region: every pixel below the band's end, every
        // 4-neighbour outside it at or above, and all of it one 4-connected piece.
        BObj::CArray<BObj::CPoint> points;
        region.GetPoints(points);
        const auto info = image.GetInfo();
        for(const BObj::CPoint& p : points) {
            ASSERT_LT(BlobValue(p.x, p.y), limit);
            const BObj::CPoint around[] = {{p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}};
            for(const BObj::CPoint& q : around) {
                // Neighbours beyond the image border do not exist and say nothing about the
                // region.
                if(q.x >= 0 && q.y >= 0 && q.x < info->GetWidth() && q.y < info->GetHeight() && !region.ContainsPoint(q)) {
                    ASSERT_GE(BlobValue(q.x, q.y), limit);
                }
            }
        }
        BObj::CArray<BObj::CPtr<IRegion>> parts;
        region.SplitIntoConnectedParts(parts, 1);
        ASSERT_EQ(parts.Size(), 1);
        ASSERT_GE(region.GetArea(), CMSERBuilderParams().MinArea);
        if(parent != nullptr && parent->Region != nullptr) {
            // A parent is a later state of the same component, so its level is strictly higher and
            // it holds all the child's pixels.
            EXPECT_LT(node.Level, parent->Level);
            EXPECT_TRUE(parent->Region->Contains(region));
        }
    }
    for(const CMserRegion* child = node.GetFirstChild(); child != nullptr; child = child->GetNext()) {
        // A node without a region hands its own parent on.
        CheckNode(*child, node.Region != nullptr ? &node : parent, image, levelStep);
    }
}

} // namespace

TEST(MSERTreeBuilderTest, EveryNodeIsAnExtremalRegionNestedInItsParent)
{
    const auto image = MakeGrayImage(90, 70, BlobValue);
    for(const CMSERBuilderParams& params : {CMSERBuilderParams(), CMSERBuilderParams{6, 10, 3}, CMSERBuilderParams{4, 5, 1}}) {
        const auto tree = BuildTree(image.Ptr(), params);
        // Guards against a tree so small that the checks below would pass with nothing to look at.
        EXPECT_GT(CountRegionNodes(*tree), 2);
        CheckNode(*tree, nullptr, *image, params.LevelStep);

        // The output: none of the regions contains another.
        BObj::CArray<BObj::CPtr<IRegion>> regions;
        CMSERBuilder().BuildRegions(image.Ptr(), params, regions);
        ASSERT_FALSE(regions.IsEmpty());
        // Each pair is tried in both directions, so equal regions would fail too.
        for(int i = 0; i < regions.Size(); ++i) {
            for(int j = 0; j < regions.Size(); ++j) {
                if(i != j) {
                    EXPECT_FALSE(regions[i]->Contains(*regions[j])) << i << " " << j;
                }
            }
        }
    }
}
