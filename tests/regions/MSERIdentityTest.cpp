// The MSER search against the frozen copy of its earlier implementation: on
// random images of many sizes and textures, the tree and the selected regions
// must be identical, pixel for pixel, level for level and in the same order.
#include "ReferenceMser.h"
#include "RegionTestImages.h"
#include "TextPageRenderer.h"
#include "regions/MSERBuilder.h"
#include "regions/MSERTreeBuilder.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace Image;

namespace {

// The region's runs as words, comparable with ==.
std::vector<DWORD> RunWords(const IRegion& region)
{
    CRegionRunData data;
    region.GetRunData(data);
    std::vector<DWORD> words(data.Words.begin(), data.Words.end());
    // The top row and the line count go in front, so two regions with equal run words still differ
    // when they start on another row or span another number of rows.
    words.insert(words.begin(), {static_cast<DWORD>(data.Origin.y), static_cast<DWORD>(data.LineCount)});
    return words;
}

// The node type is a template parameter, so the reference tree may be made of a class of its own
// as long as it offers the same members.
template<class TNode>
void ExpectSameNode(const CMserRegion& ours, const TNode& reference, const std::string& where)
{
    // A failed ASSERT leaves this function at once; with a region on one side only, the run
    // comparison below would read through a null pointer.
    ASSERT_EQ(ours.Region == nullptr, reference.Region == nullptr) << where;
    EXPECT_EQ(ours.Level, reference.Level) << where;
    // Bit for bit: the same sums in the same order.
    EXPECT_EQ(ours.Variation, reference.Variation) << where;
    if(ours.Region != nullptr) {
        EXPECT_EQ(RunWords(*ours.Region), RunWords(*reference.Region)) << where;
    }
}

// Walks both trees in step, children in list order. The text grows into a path: root/0/2 is the
// third child of the root's first child.
template<class TNode>
void ExpectSameTree(const CMserRegion& ours, const TNode& reference, const std::string& where)
{
    ExpectSameNode(ours, reference, where);
    // The loop below tests only our child for null, so the counts must agree before it starts, or
    // it would step past the end of a shorter reference list.
    ASSERT_EQ(ours.ChildrenCount(), reference.ChildrenCount()) << where;
    const CMserRegion* child = ours.GetFirstChild();
    const TNode* referenceChild = reference.GetFirstChild();
    for(int i = 0; child != nullptr; ++i, child = child->GetNext(), referenceChild = referenceChild->GetNext()) {
        ExpectSameTree(*child, *referenceChild, where + "/" + std::to_string(i));
    }
}

// Compares twice: the raw trees of the two builders, then the final lists of the two BuildRegions
// calls, which also go through pruning and selection. A difference in the first comparison points
// at the flooding, one in the second alone at the later steps.
void ExpectSameSearch(IImage* image, const CMSERBuilderParams& params, const std::string& name)
{
    SCOPED_TRACE(name + " params " + std::to_string(params.Delta) + "," + std::to_string(params.MinArea) + ","
        + std::to_string(params.LevelStep));
    std::unique_ptr<CMserRegion> tree;
    {
        // The builder dies at the end of this block and the tree lives on, so the tree must not
        // lean on anything the builder owns.
        CMSERTreeBuilder builder(image, params);
        builder.SplitImageIntoLevels(image);
        tree = builder.BuildTree();
    }
    std::unique_ptr<MserReference::CMserRegion> referenceTree;
    {
        MserReference::CMSERTreeBuilder builder(image, params);
        builder.SplitImageIntoLevels(image);
        referenceTree = builder.BuildTree();
    }
    ExpectSameTree(*tree, *referenceTree, "root");

    BObj::CArray<BObj::CPtr<IRegion>> regions;
    CMSERBuilder().BuildRegions(image, params, regions);
    BObj::CArray<BObj::CPtr<IRegion>> referenceRegions;
    MserReference::BuildRegions(image, params, referenceRegions);
    ASSERT_EQ(regions.Size(), referenceRegions.Size());
    for(int i = 0; i < regions.Size(); ++i) {
        EXPECT_EQ(RunWords(*regions[i]), RunWords(*referenceRegions[i])) << "region " << i;
    }
}

// The spelled-out sets give stability distances Delta / LevelStep of 2, 4 and 1 bands, and 86, 256
// and 22 bands. In each, Delta is a multiple of LevelStep, as the builders demand.
const std::vector<CMSERBuilderParams>& AllParams()
{
    static const std::vector<CMSERBuilderParams> params{
        CMSERBuilderParams(), CMSERBuilderParams{6, 10, 3}, CMSERBuilderParams{4, 5, 1}, CMSERBuilderParams{12, 10, 12}};
    return params;
}

// Smooth random relief: a few random discs and ramps of random gray.
int Relief(int x, int y, unsigned seed)
{
    // Seeding anew on each call replays the same twelve discs, so all pixels asked for with one
    // seed belong to one picture.
    std::mt19937 random(seed);
    int value = static_cast<int>(random() % 256);
    for(int i = 0; i < 12; ++i) {
        const int cx = static_cast<int>(random() % 64);
        const int cy = static_cast<int>(random() % 64);
        const int radius = 2 + static_cast<int>(random() % 14);
        const int gray = static_cast<int>(random() % 256);
        // A disc moves the value halfway to its own gray, so the result stays within 0 .. 255 and
        // later discs weigh more: 200 under a disc of 60 becomes 130.
        if((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) {
            value = (value + gray) / 2;
        }
    }
    return value;
}

} // namespace

// Ten sizes by seven textures, each image searched with all four parameter sets: 280 comparisons.
TEST(MSERIdentityTest, RandomImagesGiveTheSameTreeAndRegions)
{
    // The fixed seed makes the images the same on every run. They share this generator, so a new
    // size or texture changes the random images that follow it.
    std::mt19937 random(20261228);
    struct Texture {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so the generator comes in
        // as an argument.
        int (*value)(std::mt19937& random, int x, int y, int w, int h);
    };
    const Texture textures[] = {
        {"flat", [](std::mt19937&, int, int, int, int) { return 128; }},
        {"noise", [](std::mt19937& r, int, int, int, int) { return static_cast<int>(r() % 256); }},
        {"fine noise", [](std::mt19937& r, int, int, int, int) { return 100 + static_cast<int>(r() % 20); }},
        {"two values", [](std::mt19937& r, int, int, int, int) { return r() % 3 == 0 ? 20 : 200; }},
        {"ramp", [](std::mt19937& r, int x, int y, int w, int h) {
             // A width or height of 1 would divide by zero without the max. At the far corner the
             // ramp is 255 and the noise adds up to 7, hence the min.
             return std::min(255, (x * 255 / std::max(1, w - 1) + y * 255 / std::max(1, h - 1)) / 2
                 + static_cast<int>(r() % 8));
         }},
        // Thin dark bars across busy rows: regions whose runs lie far apart.
        {"bars on noise", [](std::mt19937& r, int x, int, int, int) {
             // At width 600 the bars stand at columns 5, 102, 199 and so on up to 587, seven in
             // all; an image narrower than six columns has none.
             return x % 97 == 5 ? 10 + static_cast<int>(r() % 4) : 100 + static_cast<int>(r() % 156);
         }},
        {"blobs", [](std::mt19937& r, int x, int y, int, int) {
             // Each 64 x 64 tile has a relief of its own: at 600 x 30 the seeds run from 7 to 16.
             // The noise of -4 .. 4 can leave the gray range, so the sum is clamped.
             return std::clamp(Relief(x % 64, y % 64, 7u + static_cast<unsigned>(x / 64 + 3 * (y / 64)))
                 + static_cast<int>(r() % 9) - 4, 0, 255);
         }},
    };
    // The one-pixel, one-column and one-row images have pixels without neighbours on whole sides.
    const int sizes[][2] = {{1, 1}, {1, 7}, {9, 1}, {2, 2}, {5, 3}, {17, 13}, {40, 31}, {64, 64}, {97, 53}, {600, 30}};
    for(const auto& size : sizes) {
        for(const Texture& texture : textures) {
            const int w = size[0];
            const int h = size[1];
            // Drawing into a buffer first ties the random draws to raster order, whatever order
            // the image is filled in.
            std::vector<int> pixels(static_cast<size_t>(w) * h);
            for(int y = 0; y < h; ++y) {
                for(int x = 0; x < w; ++x) {
                    pixels[static_cast<size_t>(y) * w + x] = texture.value(random, x, y, w, h);
                }
            }
            const auto image = RegionTests::MakeGrayImage(w, h,
                [&](int x, int y) { return pixels[static_cast<size_t>(y) * w + x]; });
            for(const CMSERBuilderParams& params : AllParams()) {
                ExpectSameSearch(image.Ptr(), params,
                    std::string(texture.name) + " " + std::to_string(w) + "x" + std::to_string(h));
            }
        }
    }
}

TEST(MSERIdentityTest, RenderedTextGivesTheSameTreeAndRegions)
{
    const std::string font = RegionTests::FindPageFont();
    // A machine without the font fails here; the test is not skipped.
    ASSERT_FALSE(font.empty()) << "no DejaVu font installed";
    const int pages[][3] = {{160, 90, 12}, {300, 140, 16}, {420, 300, 30}};
    for(const auto& size : pages) {
        const RegionTests::CTextPage page = RegionTests::RenderTextPage(size[0], size[1], size[2], font);
        const auto image = RegionTests::MakeGrayImage(page.Width, page.Height,
            [&](int x, int y) { return page.Pixels[static_cast<size_t>(y) * page.Width + x]; });
        for(const CMSERBuilderParams& params : AllParams()) {
            ExpectSameSearch(image.Ptr(), params, "text " + std::to_string(size[0]) + "x" + std::to_string(size[1]));
        }
    }
}

// Builders on one thread share their working arrays: a search after a larger
// image, after a builder left before its tree, or with other parameters must
// see nothing of the earlier ones.
TEST(MSERIdentityTest, SearchesInTurnDoNotSeeEachOther)
{
    std::mt19937 random(4242);
    const auto noisyBlobs = [&](int w, int h) {
        std::vector<int> pixels(static_cast<size_t>(w) * h);
        for(int y = 0; y < h; ++y) {
            for(int x = 0; x < w; ++x) {
                // With 320 columns x / 64 runs from 0 to 4, so the factor 5 gives every tile of
                // the large image its own seed, 11 to 30.
                pixels[static_cast<size_t>(y) * w + x] = std::clamp(
                    Relief(x % 64, y % 64, 11u + static_cast<unsigned>(x / 64 + 5 * (y / 64)))
                        + static_cast<int>(random() % 15) - 7,
                    0, 255);
            }
        }
        // The pixels are captured by value, so the callback does not depend on this function's
        // local vector.
        return RegionTests::MakeGrayImage(w, h, [pixels, w](int x, int y) { return pixels[static_cast<size_t>(y) * w + x]; });
    };
    const auto large = noisyBlobs(320, 200);
    const auto small = noisyBlobs(37, 23);
    ExpectSameSearch(large.Ptr(), CMSERBuilderParams(), "large first");
    // 851 pixels after 64000: a stale entry left in a shared array would show up here.
    ExpectSameSearch(small.Ptr(), CMSERBuilderParams{4, 5, 1}, "small after large");
    {
        // Its bands are filled but its tree is never built, so only the destructor ends its use of
        // the shared arrays.
        CMSERTreeBuilder abandoned(large.Ptr(), CMSERBuilderParams{6, 10, 3});
        abandoned.SplitImageIntoLevels(large.Ptr());
    }
    ExpectSameSearch(small.Ptr(), CMSERBuilderParams(), "small after an abandoned builder");
    ExpectSameSearch(large.Ptr(), CMSERBuilderParams{12, 10, 12}, "large again");
}

// An image large enough that the flooding's arrays take the large-array
// allocation (the runs' 4-byte starts alone reserve more than 8 MiB here):
// the same regions as the frozen implementation.
TEST(MSERIdentityTest, LargeImageGivesTheSameRegions)
{
    std::mt19937 random(9090);
    // 2048 x 1040 is 2129920 pixels; at 4 bytes each that is 8519680 bytes, just above the 8388608
    // of 8 MiB. A smaller image would miss the case.
    const int w = 2048;
    const int h = 1040;
    std::vector<int> pixels(static_cast<size_t>(w) * h);
    for(int y = 0; y < h; ++y) {
        for(int x = 0; x < w; ++x) {
            pixels[static_cast<size_t>(y) * w + x] = std::clamp(
                Relief(x % 64, y % 64, 3u + static_cast<unsigned>(x / 64 + 41 * (y / 64)))
                    + static_cast<int>(random() % 25) - 12,
                0, 255);
        }
    }
    const auto image = RegionTests::MakeGrayImage(w, h, [&](int x, int y) { return pixels[static_cast<size_t>(y) * w + x]; });
    BObj::CArray<BObj::CPtr<IRegion>> regions;
    CMSERBuilder().BuildRegions(image.Ptr(), CMSERBuilderParams(), regions);
    BObj::CArray<BObj::CPtr<IRegion>> referenceRegions;
    MserReference::BuildRegions(image.Ptr(), CMSERBuilderParams(), referenceRegions);
    // Two empty lists would also be equal, so the reference must have found something.
    ASSERT_GT(referenceRegions.Size(), 0);
    ASSERT_EQ(regions.Size(), referenceRegions.Size());
    for(int i = 0; i < regions.Size(); ++i) {
        EXPECT_EQ(RunWords(*regions[i]), RunWords(*referenceRegions[i])) << "region " << i;
    }
}
