// Random small regions at every place of a small image, and MSER on images
// of a few pixels: every feature set and the hulls run without fault.
#include "RegionTestImages.h"
#include "regions/MSERBuilder.h"
#include "regions/RegionConvexHull.h"
#include "regions/RegionFeaturesCalculator.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace Image;
using RegionTests::MakeGrayImage;
using RegionTests::RegionFromPicture;

namespace {

// A random picture of up to 7 x 7 pixels with at least two pixels set.
std::vector<std::string> RandomPicture(std::mt19937& random)
{
    // A 1 x 1 draw can never hold two pixels, so each retry picks a new size as well as new
    // pixels.
    for(;;) {
        const int width = 1 + static_cast<int>(random() % 7);
        const int height = 1 + static_cast<int>(random() % 7);
        // Gives 20 to 99, the chance in percent that a pixel is set, so pictures range from
        // scattered, unconnected pixels to nearly solid blocks.
        const int density = 20 + static_cast<int>(random() % 80);
        std::vector<std::string> rows(height, std::string(width, '.'));
        int set = 0;
        for(auto& row : rows) {
            for(char& c : row) {
                if(static_cast<int>(random() % 100) < density) {
                    c = '#';
                    ++set;
                }
            }
        }
        if(set >= 2) {
            return rows;
        }
    }
}

} // namespace

TEST(RegionStressTest, FeatureSetZeroOnSmallRegionsAnywhereInTheImage)
{
    // The fixed seed and plain % on the engine's output give the same regions on every run; a draw
    // added inside the loop shifts the later trials.
    std::mt19937 random(12345);
    const auto image = MakeGrayImage(12, 10, [](int x, int y) { return (x * 37 + y * 91) % 256; });
    CRegionFeaturesCalculator calculator;
    calculator.SetImage(image.Ptr());
    for(int trial = 0; trial < 200; ++trial) {
        const auto rows = RandomPicture(random);
        const int width = static_cast<int>(rows[0].size());
        const int height = static_cast<int>(rows.size());
        // Corners and edges of the image are as likely as its middle.
        const int left = static_cast<int>(random() % 3) == 0 ? 0 : static_cast<int>(random() % (13 - width));
        // The divisor 11 - height allows tops 0 to 10 - height, so the region ends within the 10
        // rows: a picture 7 high gets a top of 0 to 3. The left edge is bounded alike by the width
        // of 12.
        const int top = static_cast<int>(random() % 3) == 0 ? 10 - height : static_cast<int>(random() % (11 - height));
        const auto region = RegionFromPicture(rows, left, top);
        BObj::CArray<CRegionFeatureValue> result;
        for(const int set : {0, 1, 2}) {
            calculator.CalculateFeatureSet(region.Ptr(), set, result);
            for(const CRegionFeatureValue& item : result) {
                ASSERT_TRUE(std::isfinite(item.Value)) << item.Id << " trial " << trial;
            }
        }
        BObj::CArray<BObj::CPoint> points;
        region->GetPoints(points);
        CHullPoints hull;
        CalculateConvexHullOfPoints(points, hull);
        // Every picture has at least two pixels set, so there are points to work on and an empty
        // hull is a failure.
        ASSERT_GE(hull.Size(), 1);
    }
}

TEST(RegionStressTest, MserOnTinyImages)
{
    std::mt19937 random(777);
    for(const auto& [width, height] : std::vector<std::pair<int, int>>{{1, 1}, {1, 7}, {7, 1}, {2, 2}, {5, 3}, {16, 16}}) {
        for(int trial = 0; trial < 8; ++trial) {
            // The generator is captured by reference and runs on from trial to trial, so each
            // image gets newly drawn pixels.
            const auto image = MakeGrayImage(width, height, [&](int, int) { return static_cast<int>(random() % 256); });
            BObj::CArray<BObj::CPtr<IRegion>> regions;
            // Nothing is asserted about the regions found; the three parameter sets only have to
            // run through, even on a single pixel. The array is passed on without being cleared
            // between the calls.
            CMSERBuilder().BuildRegions(image.Ptr(), CMSERBuilderParams{6, 2, 2}, regions);
            CMSERBuilder().BuildRegions(image.Ptr(), CMSERBuilderParams{1, 1, 1}, regions);
            CMSERBuilder().BuildRegions(image.Ptr(), CMSERBuilderParams(), regions);
        }
    }
}
