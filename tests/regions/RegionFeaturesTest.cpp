#include "InternalErrorMatcher.h"
#include "RegionTestImages.h"
#include "regions/RegionFeaturesCalculator.h"
#include "regions/RegionObjects.h"
#include <cmath>
#include <map>
#include <vector>

using namespace Image;
using RegionTests::MakeGrayImage;
using RegionTests::RegionFromPicture;
using RegionTests::RegionFromRect;

namespace {

using Features = std::map<int, double>;

// The values of the ids for the region, by id.
Features Calculate(CRegionFeaturesCalculator& calculator, IRegion* region, const std::vector<int>& ids)
{
    BObj::CArray<int> request;
    for(const int id : ids) {
        request.Add(id);
    }
    BObj::CArray<double> values;
    calculator.CalculateFeatures(region, request, values);
    EXPECT_EQ(values.Size(), request.Size());
    Features result;
    for(int i = 0; i < values.Size(); ++i) {
        result[ids[i]] = values[i];
    }
    return result;
}

std::vector<int> Range(int first, int last)
{
    std::vector<int> ids;
    for(int id = first; id <= last; ++id) {
        ids.push_back(id);
    }
    return ids;
}

// A calculator on an image of one value with the rectangle painted in another.
struct CScene {
    BObj::CPtr<IImage> Image;
    CRegionFeaturesCalculator Calculator;

    CScene(int width, int height, const BObj::CRect& paint, int inside, int outside)
    {
        Image = MakeGrayImage(width, height,
            [=](int x, int y) { return paint.PtInRect(BObj::CPoint(x, y)) ? inside : outside; });
        Calculator.SetImage(Image.Ptr());
    }
};

} // namespace

TEST(RegionFeaturesTest, BoxAndErosionFeaturesOfSmallShapes)
{
    CScene scene(20, 20, BObj::CRect(), 0, 0);
    const std::vector<int> box = Range(1001, 1006);
    const std::vector<int> erosion = Range(1030, 1032);

    std::vector<int> all = box;
    all.insert(all.end(), erosion.begin(), erosion.end());
    auto square = Calculate(scene.Calculator, RegionFromRect(BObj::CRect(5, 6, 8, 9)).Ptr(), all);
    EXPECT_EQ(square, (Features{{1001, 9}, {1002, 8}, {1003, 3}, {1004, 3}, {1005, 1}, {1006, 1},
        {1030, 1}, {1031, 3}, {1032, 1}}));

    auto pair = Calculate(scene.Calculator, RegionFromRect(BObj::CRect(5, 6, 7, 7)).Ptr(), all);
    EXPECT_EQ(pair, (Features{{1001, 2}, {1002, 2}, {1003, 1}, {1004, 2}, {1005, 0.5}, {1006, 1},
        {1030, 1}, {1031, 2}, {1032, 1}}));

    // A diagonal line: perimeter 2 * sqrt(2) * (n - 1).
    const auto diagonal = RegionFromPicture({"#...", ".#..", "..#.", "...#"}, 3, 3);
    EXPECT_NEAR(Calculate(scene.Calculator, diagonal.Ptr(), {1002})[1002], 6 * std::sqrt(2.0), 1e-12);

    // Half of one pixel is no pixel: the erosion steps fail on a single pixel.
    const auto pixel = RegionFromRect(BObj::CRect(4, 4, 5, 5));
    EXPECT_EQ(Calculate(scene.Calculator, pixel.Ptr(), box),
        (Features{{1001, 1}, {1002, 0}, {1003, 1}, {1004, 1}, {1005, 1}, {1006, 1}}));
    BObj::CArray<int> ids;
    ids.Add(1030);
    BObj::CArray<double> values;
    EXPECT_INTERNAL_ERROR(scene.Calculator.CalculateFeatures(pixel.Ptr(), ids, values));
}

TEST(RegionFeaturesTest, HullAndSubRegionFeatures)
{
    CScene scene(30, 30, BObj::CRect(), 0, 0);
    const auto rectangle = RegionFromRect(BObj::CRect(3, 4, 9, 8));
    auto rect = Calculate(scene.Calculator, rectangle.Ptr(), Range(1010, 1016));
    EXPECT_EQ(rect[1010], 1);
    EXPECT_EQ(rect[1011], 24);
    EXPECT_EQ(rect[1012], 24);
    EXPECT_EQ(rect[1013], 1);
    EXPECT_EQ(rect[1014], 1);
    EXPECT_EQ(rect[1015], 0);
    EXPECT_DOUBLE_EQ(rect[1016], 1);

    // Two pieces touching at a corner are one part; the third stands apart.
    const auto pieces = RegionFromPicture({
        "##....",
        "##....",
        "..##.#",
        "..##.#",
    }, 10, 10);
    auto parts = Calculate(scene.Calculator, pieces.Ptr(), {1010, 1011, 1012, 1013, 1015});
    EXPECT_EQ(parts[1010], 2);
    EXPECT_EQ(parts[1011], 10);
    EXPECT_GT(parts[1012], 10);
    EXPECT_DOUBLE_EQ(parts[1013], 10 / parts[1012]);
    EXPECT_GT(parts[1015], 0);

    // A hull request alone skips the erosion and sub-region steps.
    EXPECT_EQ(Calculate(scene.Calculator, pieces.Ptr(), {1012})[1012], parts[1012]);
}

TEST(RegionFeaturesTest, RunAndProfileFeaturesOfARectangle)
{
    CScene scene(20, 20, BObj::CRect(), 0, 0);
    std::vector<int> ids = Range(1020, 1022);
    for(const int id : {1040, 1041, 1042, 1043, 1044, 1045, 1120, 1121, 1125, 1126}) {
        ids.push_back(id);
    }
    for(int i = 0; i < 6; ++i) {
        ids.push_back(1200 + i);
        ids.push_back(1220 + i);
    }
    auto f = Calculate(scene.Calculator, RegionFromRect(BObj::CRect(2, 3, 6, 5)).Ptr(), ids);
    EXPECT_EQ(f[1040], 2);
    EXPECT_EQ(f[1042], 4);
    EXPECT_EQ(f[1041], 4);
    EXPECT_EQ(f[1043], 2);
    EXPECT_EQ(f[1044], 1);
    EXPECT_EQ(f[1045], 1);
    for(int i = 0; i < 6; ++i) {
        EXPECT_EQ(f[1200 + i], i == 4 ? 1 : 0) << i;
        EXPECT_EQ(f[1220 + i], i == 3 ? 1 : 0) << i;
    }
    EXPECT_EQ(f[1120], 0);
    EXPECT_EQ(f[1125], 0);
    // The sign factor is -1 for a zero sum.
    EXPECT_TRUE(f[1121] == 0 && std::signbit(f[1121]));
    EXPECT_TRUE(f[1126] == 0 && std::signbit(f[1126]));
    EXPECT_DOUBLE_EQ(f[1020], 0.5);
    EXPECT_DOUBLE_EQ(f[1021], std::sqrt(1.25));
    EXPECT_DOUBLE_EQ(f[1022], 0.5 / std::sqrt(1.25));
}

TEST(RegionFeaturesTest, RunFeaturesOfPlusPixelAndLine)
{
    CScene scene(20, 20, BObj::CRect(), 0, 0);
    const auto plus = RegionFromPicture({".#.", "###", ".#."}, 4, 4);
    auto f = Calculate(scene.Calculator, plus.Ptr(), {1040, 1042, 1200, 1201, 1202, 1203, 1204, 1205});
    EXPECT_EQ(f[1040], 3);
    EXPECT_DOUBLE_EQ(f[1042], 5.0 / 3);
    EXPECT_DOUBLE_EQ(f[1200], 2.0 / 3);
    EXPECT_DOUBLE_EQ(f[1204], 1.0 / 3);
    EXPECT_EQ(f[1201] + f[1202] + f[1203] + f[1205], 0);

    EXPECT_EQ(Calculate(scene.Calculator, RegionFromRect(BObj::CRect(7, 7, 8, 8)).Ptr(), {1022})[1022], 1.0);

    // Pixels on one slanted line: the smaller moment is a line's zero.
    const auto slanted = RegionFromPicture({"#.....", ".#....", "..#...", "...#..", "....#.", ".....#"}, 1, 2);
    auto line = Calculate(scene.Calculator, slanted.Ptr(), {1020, 1022});
    EXPECT_NEAR(line[1020], 0, 1e-6);
    EXPECT_NEAR(line[1022], 0, 1e-6);

    // Runs per row alone.
    EXPECT_EQ(Calculate(scene.Calculator, plus.Ptr(), {1044})[1044], 1);
}

TEST(RegionFeaturesTest, DarkSquareOnWhite)
{
    // Gray 0 inside, 255 around: dark on light, so the polarity is false and
    // the stroke rays run against the gradient, across the square.
    const BObj::CRect square(10, 10, 15, 15);
    CScene scene(30, 30, square, 0, 255);
    auto f = Calculate(scene.Calculator, RegionFromRect(square).Ptr(), {1050, 1051, 1052, 1053, 1070, 1071, 1072});
    EXPECT_EQ(f[1050], 255);
    EXPECT_EQ(f[1051], 0);
    EXPECT_EQ(f[1052], 0);
    EXPECT_EQ(f[1053], 0);
    EXPECT_EQ(f[1071], 4);
    EXPECT_EQ(f[1072], 0);
    EXPECT_GT(f[1070], 0.5);

    BObj::CArray<int> none;
    BObj::CArray<double> values;
    BObj::CHashTable<int> requested;
    requested.Add(1050);
    BObj::CArray<CRegionFeatureValue> output;
    scene.Calculator.CalculateFeatures(RegionFromRect(square).Ptr(), none, values);
    EXPECT_FALSE(RegionFeatures::CalculateIntensityFeatures(scene.Calculator, *scene.Image, requested, output));
    ASSERT_EQ(output.Size(), 1);
    EXPECT_EQ(output[0].Id, 1050);
    EXPECT_EQ(output[0].Value, 255);

    // The same square bright on dark: polarity true, the same strokes.
    CScene bright(30, 30, square, 255, 0);
    auto g = Calculate(bright.Calculator, RegionFromRect(square).Ptr(), {1050, 1053, 1070, 1071});
    EXPECT_EQ(g[1050], 255);
    EXPECT_EQ(g[1053], 255);
    EXPECT_EQ(g[1071], 4);
    EXPECT_EQ(g[1070], f[1070]);
    bright.Calculator.CalculateFeatures(RegionFromRect(square).Ptr(), none, values);
    EXPECT_TRUE(RegionFeatures::CalculateIntensityFeatures(bright.Calculator, *bright.Image, requested, output));
}

TEST(RegionFeaturesTest, StrokeWidthOfABrightBarIsFour)
{
    const BObj::CRect bar(10, 5, 15, 25);
    CScene scene(30, 30, bar, 230, 20);
    auto f = Calculate(scene.Calculator, RegionFromRect(bar).Ptr(), {1070, 1071, 1072});
    EXPECT_EQ(f[1071], 4);
    EXPECT_EQ(f[1072], 0);
    // Every pixel but the four corners lies on a kept ray.
    EXPECT_DOUBLE_EQ(f[1070], 96.0 / 100);
}

TEST(RegionFeaturesTest, NoStrokeWidthsGiveZeros)
{
    // A flat image has no border gradients to pair.
    CScene flat(30, 30, BObj::CRect(), 120, 120);
    auto f = Calculate(flat.Calculator, RegionFromRect(BObj::CRect(10, 10, 15, 15)).Ptr(), {1070, 1071, 1072});
    EXPECT_EQ(f, (Features{{1070, 0}, {1071, 0}, {1072, 0}}));
}

TEST(RegionFeaturesTest, RegionCoveringTheWholeImageStillHasItsInteriorMean)
{
    // No ring and no hull background: the contrast is the interior mean.
    CScene scene(3, 3, BObj::CRect(1, 1, 2, 2), 90, 10);
    auto f = Calculate(scene.Calculator, RegionFromRect(BObj::CRect(0, 0, 3, 3)).Ptr(), {1050, 1052, 1053});
    EXPECT_TRUE(scene.Calculator.GetHullBackground()->IsEmpty());
    EXPECT_TRUE(scene.Calculator.GetOuterRing()->IsEmpty());
    EXPECT_EQ(f[1053], 90);
    EXPECT_EQ(f[1050], 90);
    EXPECT_EQ(f[1052], 0);
}

TEST(RegionFeaturesTest, GradientFeatures)
{
    CScene flat(20, 20, BObj::CRect(), 50, 50);
    const auto region = RegionFromRect(BObj::CRect(5, 5, 12, 11));
    const std::vector<int> ids = {1060, 1061, 1062, 1100, 1101, 1102, 1103, 1104, 1105};
    for(const auto& [id, value] : Calculate(flat.Calculator, region.Ptr(), ids)) {
        EXPECT_EQ(value, 0) << id;
    }

    // A dark square on light: the band sees the edges in four directions.
    CScene square(24, 24, BObj::CRect(8, 8, 16, 16), 0, 200);
    auto f = Calculate(square.Calculator, RegionFromRect(BObj::CRect(8, 8, 16, 16)).Ptr(), ids);
    EXPECT_EQ(f[1061], 0);
    // The interior (the square shrunk by one) sees no difference.
    EXPECT_EQ(f[1060], 0);
    EXPECT_GT(f[1062], f[1060]);
    // Four directions 90 degrees apart: the lag-90 and lag-180 covariances are alike.
    EXPECT_GT(f[1100], 0);
    EXPECT_NEAR(f[1100], f[1101], 1e-9);
    EXPECT_GT(f[1105], 0);
}

TEST(RegionFeaturesTest, OpeningOfStraightEdgesAndOfSmallRegions)
{
    CScene scene(80, 80, BObj::CRect(), 0, 0);
    // Along a long straight edge a border pixel sees the region over half a
    // turn: gap pi, bin 15. Pixels near the corners see more.
    auto large = Calculate(scene.Calculator, RegionFromRect(BObj::CRect(10, 10, 60, 60)).Ptr(), Range(1110, 1114));
    EXPECT_GT(large[1110], 15);
    EXPECT_LT(large[1110], 16.5);
    EXPECT_GT(large[1111], 0);
    // Within 5 x 5 no border pixel sees a region pixel on its ring: each
    // counts as fully open (gap 2 pi, the last bin).
    auto small = Calculate(scene.Calculator, RegionFromRect(BObj::CRect(10, 10, 13, 13)).Ptr(), Range(1110, 1114));
    EXPECT_EQ(small, (Features{{1110, 30}, {1111, 0}, {1112, -0.0}, {1113, 0}, {1114, 0}}));
}

TEST(RegionFeaturesTest, FeatureSetsAreSortedById)
{
    CScene scene(40, 40, BObj::CRect(12, 14, 20, 22), 10, 200);
    const auto region = RegionFromRect(BObj::CRect(12, 14, 20, 22));
    BObj::CArray<CRegionFeatureValue> result;
    scene.Calculator.CalculateFeatureSet(region.Ptr(), 2, result);
    std::vector<int> ids;
    for(const auto& item : result) {
        ids.push_back(item.Id);
    }
    EXPECT_EQ(ids, (std::vector<int>{1010, 1013, 1014, 1015, 1016, 1022, 1040, 1041, 1044, 1045, 1050, 1051, 1052,
        1060, 1061, 1062, 1100, 1101, 1102}));
    EXPECT_EQ(result[10].Value, 190);

    scene.Calculator.CalculateFeatureSet(region.Ptr(), 1, result);
    EXPECT_EQ(result.Size(), 33);
    EXPECT_EQ(result.Last().Id, 1225);

    // Set 0 on regions down to a few pixels.
    for(const BObj::CRect& rect : {BObj::CRect(12, 14, 20, 22), BObj::CRect(12, 14, 15, 17), BObj::CRect(5, 5, 7, 6)}) {
        scene.Calculator.CalculateFeatureSet(RegionFromRect(rect).Ptr(), 0, result);
        ASSERT_EQ(result.Size(), 46);
        for(int i = 0; i < result.Size(); ++i) {
            EXPECT_TRUE(std::isfinite(result[i].Value)) << result[i].Id;
            if(i > 0) {
                EXPECT_LT(result[i - 1].Id, result[i].Id);
            }
        }
    }
    EXPECT_INTERNAL_ERROR(scene.Calculator.CalculateFeatureSet(region.Ptr(), 3, result));
}

TEST(RegionFeaturesTest, RequestsAreAnsweredInPlace)
{
    CScene scene(40, 40, BObj::CRect(10, 10, 15, 15), 0, 255);
    const auto region = RegionFromRect(BObj::CRect(10, 10, 15, 15));
    auto twice = [&] {
        BObj::CArray<int> ids;
        ids.Add(1050);
        ids.Add(1001);
        ids.Add(1050);
        BObj::CArray<double> values;
        values.Add(7.0, 9);
        scene.Calculator.CalculateFeatures(region.Ptr(), ids, values);
        return std::vector<double>(values.begin(), values.end());
    };
    EXPECT_EQ(twice(), (std::vector<double>{255, 25, 255}));

    struct Case {
        std::vector<int> ids;
        bool fails;
    };
    const std::vector<Case> cases = {
        {{1201}, true},       // 1201 does not start its family
        {{1221}, true},
        {{1040, 1201}, false},
        {{1007}, true},       // unknown id
        {{1001, 1999}, true},
        {{}, false},
    };
    for(const Case& c : cases) {
        BObj::CArray<int> ids;
        for(const int id : c.ids) {
            ids.Add(id);
        }
        BObj::CArray<double> values;
        if(c.fails) {
            EXPECT_INTERNAL_ERROR(scene.Calculator.CalculateFeatures(region.Ptr(), ids, values)) << c.ids[0];
        } else {
            scene.Calculator.CalculateFeatures(region.Ptr(), ids, values);
            EXPECT_EQ(values.Size(), ids.Size());
        }
    }
}

TEST(RegionFeaturesTest, DerivedRegions)
{
    CScene scene(20, 10, BObj::CRect(), 0, 0);
    BObj::CArray<int> none;
    BObj::CArray<double> values;

    // One pixel wide: no shrunk region, so the interior and the inner border
    // are the region itself.
    const auto line = RegionFromRect(BObj::CRect(4, 2, 5, 8));
    scene.Calculator.CalculateFeatures(line.Ptr(), none, values);
    EXPECT_TRUE(values.IsEmpty());
    EXPECT_TRUE(scene.Calculator.GetInterior()->IsEqual(*line));
    EXPECT_TRUE(scene.Calculator.GetInnerBorder()->IsEqual(*line));
    EXPECT_EQ(scene.Calculator.GetBoundaryBand()->GetBoundingRect(), BObj::CRect(3, 1, 6, 9));

    // At the image's corner everything derived is cut at the image.
    const auto corner = RegionFromRect(BObj::CRect(0, 0, 6, 4));
    scene.Calculator.CalculateFeatures(corner.Ptr(), none, values);
    EXPECT_EQ(scene.Calculator.GetBoundaryBand()->GetBoundingRect(), BObj::CRect(0, 0, 7, 5));
    EXPECT_EQ(scene.Calculator.GetOuterRing()->GetBoundingRect(), BObj::CRect(0, 0, 10, 8));
    EXPECT_EQ(scene.Calculator.GetHullBackground()->GetBoundingRect(), BObj::CRect(0, 0, 10, 8));
    EXPECT_EQ(scene.Calculator.GetInterior()->GetBoundingRect(), BObj::CRect(1, 1, 5, 3));
    EXPECT_EQ(scene.Calculator.GetInnerBorder()->GetArea(), 24 - 8);

    EXPECT_INTERNAL_ERROR(scene.Calculator.CalculateFeatures(RegionFromRect(BObj::CRect(15, 5, 22, 8)).Ptr(), none, values));
    EXPECT_INTERNAL_ERROR(scene.Calculator.CalculateFeatures(CreateEmptyRegion().Ptr(), none, values));
}

TEST(RegionFeaturesTest, ImageIsRequired)
{
    CRegionFeaturesCalculator calculator;
    BObj::CArray<int> ids;
    BObj::CArray<double> values;
    EXPECT_INTERNAL_ERROR(calculator.CalculateFeatures(RegionFromRect(BObj::CRect(0, 0, 2, 2)).Ptr(), ids, values));
    EXPECT_INTERNAL_ERROR(calculator.SetImage(nullptr));
}

TEST(RegionFeaturesTest, GradientAndIntensityOfAHorizontalRamp)
{
    // Gray 10 * x: every difference inside the image is dx = 20, dy = 0, so
    // each band pixel adds 10 to bins 35 and 0 (theta 0 sits on their
    // border). After normalisation both bins hold h = 1 / sqrt(2) (the 0.01
    // aside): the histogram statistics see two bins 35 apart.
    const auto image = MakeGrayImage(26, 20, [](int x, int) { return 10 * x; });
    CRegionFeaturesCalculator calculator;
    calculator.SetImage(image.Ptr());
    const auto region = RegionFromRect(BObj::CRect(8, 6, 16, 14));
    std::vector<int> ids = {1060, 1061, 1062, 1100, 1101, 1102, 1103, 1104, 1105, 1050, 1051, 1052, 1053};
    auto f = Calculate(calculator, region.Ptr(), ids);
    EXPECT_DOUBLE_EQ(f[1060], 20);
    EXPECT_DOUBLE_EQ(f[1061], 20);
    EXPECT_DOUBLE_EQ(f[1062], 20);
    const double band = calculator.GetBoundaryBand()->GetArea();
    const double h = 10 * band / std::sqrt(2 * (10 * band) * (10 * band) + 0.01);
    // Both lags pair each filled bin with an empty one: -h^2 / 324.
    EXPECT_NEAR(f[1100], -h * h / 324, 1e-12);
    EXPECT_NEAR(f[1101], -h * h / 324, 1e-12);
    EXPECT_NEAR(f[1102], 17.5, 1e-9);
    EXPECT_NEAR(f[1103], 0, 1e-4);
    EXPECT_NEAR(f[1104], 17.5, 1e-9);
    EXPECT_NEAR(f[1105], std::log(2.0), 1e-12);

    // The interior (the square shrunk by one) spans columns 9 .. 14.
    EXPECT_DOUBLE_EQ(f[1053], 115);
    EXPECT_NEAR(f[1051], 10 * std::sqrt(35.0 / 12), 1e-9);
    // The hull background, whatever the shape of the growth, from its pixels.
    BObj::CArray<BObj::CPoint> background;
    calculator.GetHullBackground()->GetPoints(background);
    ASSERT_FALSE(background.IsEmpty());
    double sum = 0;
    double squares = 0;
    for(const BObj::CPoint& p : background) {
        sum += 10 * p.x;
        squares += 100.0 * p.x * p.x;
    }
    const double mean = sum / background.Size();
    EXPECT_NEAR(f[1050], std::fabs(115 - mean), 1e-9);
    EXPECT_NEAR(f[1052], std::sqrt(squares / background.Size() - mean * mean), 1e-9);
}
