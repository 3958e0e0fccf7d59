// The BRISK extractor: the threshold search, the grid thinning and its two
// mended corners (no maximum; cells narrower than a pixel or a partial last
// cell), descriptions and the filter of the helper.
#include "TexturedScene.h"
#include "features/BRISKFeaturesExtractor.h"
#include "features/DetectorParams.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <functional>
#include <random>
#include <vector>

namespace {

using BObj::CArray;
using BObj::CPtr;
using Image::IBriskDetectorParams;
using Image::IFeaturesExtractor;
using Image::IPointDescriptor;
using TestSupport::InternalErrorSource;

constexpr int NoiseWidth = 400;
constexpr int NoiseHeight = 320;
constexpr int Block = 5;

// Black and white blocks of 5 x 5 pixels: strong corners everywhere, far
// more than any threshold of the search leaves out.
const CPtr<Image::IImage>& NoiseImage()
{
    static const CPtr<Image::IImage> image = [] {
        std::mt19937 random(5);
        constexpr int Columns = NoiseWidth / Block + 1;
        std::vector<BObj::BYTE> blocks(static_cast<std::size_t>(Columns * (NoiseHeight / Block + 1)));
        for(BObj::BYTE& block : blocks) {
            block = (random() & 1) != 0 ? 255 : 0;
        }
        return TestSupport::MakeGrayImage(NoiseWidth, NoiseHeight, [&](int x, int y) {
            return blocks[static_cast<std::size_t>((y / Block) * Columns + x / Block)];
        });
    }();
    return image;
}

// A few soft blobs: few points even at the lowest threshold.
const CPtr<Image::IImage>& SparseImage()
{
    static const CPtr<Image::IImage> image = [] {
        const TestSupport::CTexturedScene scene(3, 240, 200, 12);
        return TestSupport::RenderScene(scene, 240, 200, [](double x, double y) {
            return TestSupport::CScenePoint{x, y};
        });
    }();
    return image;
}

CPtr<IBriskDetectorParams> Params(int maximum, int maxDetected)
{
    const auto params = BObj::CreateObject<IBriskDetectorParams>(u"Image.Analysis.BRISKDetectorParams");
    params->SetMaxPointsCount(maximum);
    params->SetMaxDetectedPointsCount(maxDetected);
    return params;
}

CArray<CFeaturePoint> Detect(Image::IImage* image, IBriskDetectorParams* params)
{
    const auto extractor = BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.BRISKFeaturesExtractor");
    extractor->SetImage(image, nullptr);
    CArray<CFeaturePoint> points;
    points.Add(CFeaturePoint{});
    extractor->DetectFeaturePoints(params, points);
    return points;
}

bool SamePoints(const CArray<CFeaturePoint>& a, const CArray<CFeaturePoint>& b)
{
    if(a.Size() != b.Size()) {
        return false;
    }
    for(int i = 0; i < a.Size(); ++i) {
        if(a[i].Position.x != b[i].Position.x || a[i].Position.y != b[i].Position.y || a[i].Size != b[i].Size) {
            return false;
        }
    }
    return true;
}

TEST(BRISKFeaturesExtractor, DefaultsDetectOnceAndDescribe512Bits)
{
    const auto extractor = BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.BRISKFeaturesExtractor");
    EXPECT_TRUE(extractor->AreDescriptorsBinary());
    EXPECT_EQ(extractor->GetDescriptorSize(), 512);
    EXPECT_EQ(extractor->GetSupportRadiusFactor(), 2.5833333333333335);
    extractor->SetImage(SparseImage().Ptr(),
                        BObj::CreateObject<BObj::IObject>(u"Image.Analysis.ORBDetectorParams").Ptr());
    const auto params = Params(-1, -1);
    CArray<CFeaturePoint> points;
    extractor->DetectFeaturePoints(params.Ptr(), points);
    ASSERT_GT(points.Size(), 5);
    // The second list holds describable points with their orientation: all are described.
    CArray<CFeaturePoint> described = points;
    CArray<CPtr<IPointDescriptor>> descriptors;
    extractor->ComputeDescriptors(nullptr, described, descriptors);
    ASSERT_EQ(described.Size(), points.Size());
    ASSERT_EQ(descriptors.Size(), points.Size());
    EXPECT_EQ(descriptors[0]->GetBitsCount(), 512);
    EXPECT_EQ(descriptors[0]->GetBinaryData().Size(), 64);
    EXPECT_GE(points[0].Angle, 0);
    EXPECT_EQ(points[0].ClassId, 0);

    // The first list: every point found, not all of them describable.
    params->SetUseFilteredPoints(false);
    CArray<CFeaturePoint> all;
    extractor->DetectFeaturePoints(params.Ptr(), all);
    EXPECT_GE(all.Size(), points.Size());
}

TEST(BRISKFeaturesExtractor, ThinningSpreadsPointsOverTheCells)
{
    const CArray<CFeaturePoint> points = Detect(NoiseImage().Ptr(), Params(500, 501).Ptr());
    ASSERT_GE(points.Size(), 500);
    ASSERT_LE(points.Size(), 599);
    int cells[100] = {};
    for(const CFeaturePoint& point : points) {
        const int column = static_cast<int>(point.Position.x + 0.5) / (NoiseWidth / 10);
        const int row = static_cast<int>(point.Position.y + 0.5) / (NoiseHeight / 10);
        ++cells[std::min(row, 9) * 10 + std::min(column, 9)];
    }
    for(int cell = 0; cell < 100; ++cell) {
        EXPECT_GE(cells[cell], 4) << "cell " << cell;
        EXPECT_LE(cells[cell], 6) << "cell " << cell;
    }
}

TEST(BRISKFeaturesExtractor, TooFewPointsEvenAtTheLowestThreshold)
{
    const auto lowest = Params(-1, -1);
    lowest->SetThreshold(7);
    const CArray<CFeaturePoint> atSeven = Detect(SparseImage().Ptr(), lowest.Ptr());
    ASSERT_LT(atSeven.Size(), 500);
    EXPECT_TRUE(SamePoints(Detect(SparseImage().Ptr(), Params(500, 800).Ptr()), atSeven));
}

TEST(BRISKFeaturesExtractor, SearchReachesTheTarget)
{
    const CArray<CFeaturePoint> points = Detect(NoiseImage().Ptr(), Params(200, -1).Ptr());
    EXPECT_GE(points.Size(), 200);
    const auto oversampled = Params(100, -1);
    oversampled->SetOversampling(true);
    // Aimed at 300 points; not thinned without a maximum detected count.
    EXPECT_GE(Detect(NoiseImage().Ptr(), oversampled.Ptr()).Size(), 300);
}

TEST(BRISKFeaturesExtractor, NoMaximumKeepsEveryPoint)
{
    // Thinning to "no maximum" would leave nothing: the points stay as detected.
    const CArray<CFeaturePoint> unbounded = Detect(NoiseImage().Ptr(), Params(-1, -1).Ptr());
    ASSERT_GT(unbounded.Size(), 100);
    EXPECT_TRUE(SamePoints(Detect(NoiseImage().Ptr(), Params(-1, 100).Ptr()), unbounded));
}

TEST(BRISKFeaturesExtractor, BadParameters)
{
    const auto extractor = BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.BRISKFeaturesExtractor");
    extractor->SetImage(SparseImage().Ptr(), nullptr);
    CArray<CFeaturePoint> points;
    EXPECT_NE(InternalErrorSource([&] { extractor->DetectFeaturePoints(nullptr, points); }), "");
    const auto orb = BObj::CreateObject<Image::IFeaturesDetectorParams>(u"Image.Analysis.ORBDetectorParams");
    EXPECT_NE(InternalErrorSource([&] { extractor->DetectFeaturePoints(orb.Ptr(), points); }), "");
    const auto noOctaves = Params(-1, -1);
    noOctaves->SetOctavesCount(0);
    EXPECT_NE(InternalErrorSource([&] { extractor->DetectFeaturePoints(noOctaves.Ptr(), points); }), "");
    const auto noThreshold = Params(-1, -1);
    noThreshold->SetThreshold(0);
    EXPECT_NE(InternalErrorSource([&] { extractor->DetectFeaturePoints(noThreshold.Ptr(), points); }), "");
    EXPECT_NE(InternalErrorSource([&] { extractor->DetectFeaturePoints(Params(0, -1).Ptr(), points); }), "");
}

TEST(BRISKFeaturesExtractor, EmptyInputs)
{
    Image::CBRISKFeaturesExtractor extractor;
    extractor.SetImage(SparseImage().Ptr(), nullptr);
    CArray<CFeaturePoint> none;
    CArray<CPtr<IPointDescriptor>> descriptors;
    descriptors.Add(CPtr<IPointDescriptor>());
    extractor.ComputeDescriptors(nullptr, none, descriptors);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_TRUE(descriptors.IsEmpty());
    CArray<CFeaturePoint> result;
    result.Add(CFeaturePoint{});
    extractor.FilterPoints(none, result);
    EXPECT_EQ(result.Size(), 1);
}

TEST(BRISKFeaturesExtractor, FilterKeepsDescribablePoints)
{
    Image::CBRISKFeaturesExtractor extractor;
    extractor.SetImage(SparseImage().Ptr(), nullptr);
    CArray<CFeaturePoint> points;
    extractor.DetectFeaturePoints(Params(-1, -1).Ptr(), points);
    ASSERT_FALSE(points.IsEmpty());
    CFeaturePoint corner;
    corner.Position = Image::CFloatPoint{0, 0};
    corner.Size = 12;
    points.Add(corner);
    CArray<CFeaturePoint> kept;
    extractor.FilterPoints(points, kept);
    EXPECT_EQ(kept.Size(), points.Size() - 1);
    EXPECT_GE(kept[0].Angle, 0);
}

// The filter works on the image the helper was given last by a detection
// (or a description), not on the one SetImage was given after it; before
// either the helper has no image and describes no point.
TEST(BRISKFeaturesExtractor, FilterUsesTheHelpersLastImage)
{
    Image::CBRISKFeaturesExtractor extractor;
    extractor.SetImage(NoiseImage().Ptr(), nullptr);
    CArray<CFeaturePoint> points;
    extractor.DetectFeaturePoints(Params(-1, -1).Ptr(), points);
    // Points far from the small image's pixels: its filter would drop them all.
    CArray<CFeaturePoint> inner;
    for(const CFeaturePoint& point : points) {
        if(point.Position.x > 150 && point.Position.y > 150 && point.Position.x < 250 && point.Position.y < 250) {
            inner.Add(point);
        }
    }
    ASSERT_GT(inner.Size(), 10);
    CArray<CFeaturePoint> onNoise;
    extractor.FilterPoints(inner, onNoise);
    ASSERT_EQ(onNoise.Size(), inner.Size());

    const CPtr<Image::IImage> small = TestSupport::MakeGrayImage(60, 60, [](int x, int) { return x < 30 ? 0 : 255; });
    extractor.SetImage(small.Ptr(), nullptr);
    CArray<CFeaturePoint> afterSetImage;
    extractor.FilterPoints(inner, afterSetImage);
    EXPECT_TRUE(SamePoints(afterSetImage, onNoise));

    // A detection on the small image hands it over: nothing of the inner
    // points lies on it.
    CArray<CFeaturePoint> smallPoints;
    extractor.DetectFeaturePoints(Params(-1, -1).Ptr(), smallPoints);
    CArray<CFeaturePoint> onSmall;
    extractor.FilterPoints(inner, onSmall);
    EXPECT_TRUE(onSmall.IsEmpty());

    for(const bool withImage : {false, true}) {
        Image::CBRISKFeaturesExtractor fresh;
        if(withImage) {
            fresh.SetImage(NoiseImage().Ptr(), nullptr);
        }
        CArray<CFeaturePoint> none = inner;
        EXPECT_EQ(InternalErrorSource([&] { fresh.FilterPoints(inner, none); }), "") << withImage;
        EXPECT_TRUE(none.IsEmpty()) << withImage;
        // A description hands the image over as a detection does.
        if(withImage) {
            CArray<CFeaturePoint> described = inner;
            CArray<CPtr<Image::IPointDescriptor>> descriptors;
            fresh.ComputeDescriptors(nullptr, described, descriptors);
            CArray<CFeaturePoint> afterDescription;
            fresh.FilterPoints(inner, afterDescription);
            EXPECT_TRUE(SamePoints(afterDescription, onNoise));
        }
    }
}

// The thresholds the search detects with, in order, for counts that fall
// with the threshold; every sequence follows by hand from the steps 100, 50,
// 10, 7 under the upper bound 200 and the integer halving.
TEST(BriskThresholdSearch, ProbesTheStepsThenHalves)
{
    // 2000 points up to 100, 300 from 150, 34 fewer per step between.
    const auto partExample = [](int t) { return t <= 100 ? 2000 : (t >= 150 ? 300 : 2000 - 34 * (t - 100)); };
    struct CCase {
        const char* Name;
        int Target;
        int Bound;
        std::function<int(int)> Count;
        std::vector<int> Probes;
    };
    const CCase cases[] = {
        // 150 too few, 125 (1150), 137 (742), 143 (538) enough, 146 (436)
        // too few, 144 (504), 145 (470) too few: 144 once more.
        {"halving to one apart", 500, -1, partExample, {100, 150, 125, 137, 143, 146, 144, 145, 144}},
        {"bound accepts 742", 500, 800, partExample, {100, 150, 125, 137}},
        {"bound above the first step", 500, 2000, partExample, {100}},
        {"even 7 gives too few", 500, -1, [](int) { return 200; }, {100, 50, 10, 7}},
        {"first step exactly the target", 500, -1, [](int t) { return t <= 100 ? 500 : 0; }, {100}},
        {"exactly the target ends the halving", 500, -1, [](int t) { return (200 - t) * 10; }, {100, 150}},
        {"between 50 and 100", 500, -1, [](int t) { return t > 60 ? 100 : 1000; },
         {100, 50, 75, 62, 56, 59, 60, 61, 60}},
        {"between 7 and 10", 500, -1, [](int t) { return t <= 8 ? 1000 : 10; }, {100, 50, 10, 7, 8, 9, 8}},
    };
    for(const CCase& c : cases) {
        std::vector<int> probes;
        Image::SearchBriskThreshold(c.Target, c.Bound, [&](int threshold) {
            probes.push_back(threshold);
            return c.Count(threshold);
        });
        EXPECT_EQ(probes, c.Probes) << c.Name;
    }
}

CFeaturePoint PointAt(double x, double y, double response)
{
    CFeaturePoint point;
    point.Position = Image::CFloatPoint{x, y};
    point.Response = response;
    return point;
}

TEST(GridThinning, StrongestOfEachCellFirst)
{
    // Maximum 4 (a 5 x 5 grid of 20 x 20 cells): two passes over two cells.
    CArray<CFeaturePoint> points;
    points.Add(PointAt(1, 1, 0.1));
    points.Add(PointAt(2, 2, 0.9));
    points.Add(PointAt(3, 3, 0.5));
    points.Add(PointAt(90, 90, 0.3));
    points.Add(PointAt(91, 91, 0.7));
    points.Add(PointAt(92, 92, 0.2));
    Image::ThinPointsOverGrid(points, 4, 100, 100);
    ASSERT_EQ(points.Size(), 4);
    const double expected[] = {0.9, 0.7, 0.5, 0.3};
    for(int i = 0; i < 4; ++i) {
        EXPECT_EQ(points[i].Response, expected[i]);
    }
}

TEST(GridThinning, PassInWhichTheMaximumIsReachedIsCompleted)
{
    // 10 x 10 cells, two points each; maximum 101 needs a second pass, which takes all.
    CArray<CFeaturePoint> points;
    for(int cell = 0; cell < 100; ++cell) {
        points.Add(PointAt((cell % 10) * 10 + 2, (cell / 10) * 10 + 2, 1));
        points.Add(PointAt((cell % 10) * 10 + 5, (cell / 10) * 10 + 5, 2));
    }
    Image::ThinPointsOverGrid(points, 101, 100, 100);
    EXPECT_EQ(points.Size(), 200);
}

TEST(GridThinning, PartialLastCellsBelongToTheLastColumnAndRow)
{
    // 804 x 644 with a 5 x 5 grid: cells of 160 x 128, four pixels over.
    CArray<CFeaturePoint> points;
    points.Add(PointAt(790, 10, 1)); // last column, first row
    points.Add(PointAt(802, 10, 2)); // beyond the last full column: still the last column
    points.Add(PointAt(10, 130, 3)); // first column, second row
    points.Add(PointAt(10, 642, 4)); // below the last full row: the last row
    points.Add(PointAt(12, 600, 0.5));
    Image::ThinPointsOverGrid(points, 3, 804, 644);
    ASSERT_EQ(points.Size(), 3);
    EXPECT_EQ(points[0].Response, 2);
    EXPECT_EQ(points[1].Response, 3);
    EXPECT_EQ(points[2].Response, 4);
}

TEST(GridThinning, ImageNarrowerThanTheGrid)
{
    // An 8 x 6 image and a 10 x 10 grid: cells of one pixel, no division by zero.
    CArray<CFeaturePoint> points;
    for(int y = 0; y < 6; ++y) {
        for(int x = 0; x < 8; ++x) {
            points.Add(PointAt(x, y, x + y));
        }
    }
    Image::ThinPointsOverGrid(points, 100, 8, 6);
    EXPECT_EQ(points.Size(), 48);
    Image::ThinPointsOverGrid(points, 20, 8, 6);
    EXPECT_EQ(points.Size(), 25); // one from each of the 25 cells the 5 x 5 grid covers
}

TEST(GridThinning, PointsOutsideTheImage)
{
    CArray<CFeaturePoint> points;
    points.Add(PointAt(-3, 4, 1));
    points.Add(PointAt(3, 4, 1));
    EXPECT_NE(InternalErrorSource([&] { Image::ThinPointsOverGrid(points, 1, 10, 10); }), "");
    EXPECT_NE(InternalErrorSource([&] { Image::ThinPointsOverGrid(points, 0, 10, 10); }), "");
}

} // namespace

namespace {

// A pyramid of 4 octaves shrinks the image 12 times: smaller images have no
// points (the helper's detector cannot run on them), larger ones run.
TEST(BRISKFeaturesExtractor, ImagesSmallerThanThePyramidHaveNoPoints)
{
    for(const int side : {1, 5, 11, 12, 30}) {
        const CPtr<Image::IImage> image = TestSupport::MakeGrayImage(side, side + 3, [](int x, int y) {
            return ((x / 2 + y / 2) % 2) * 255;
        });
        const auto extractor = BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.BRISKFeaturesExtractor");
        extractor->SetImage(image.Ptr(), nullptr);
        CArray<CFeaturePoint> points;
        EXPECT_EQ(InternalErrorSource([&] { extractor->DetectFeaturePoints(Params(-1, -1).Ptr(), points); }), "")
            << side;
        if(side < 12) {
            EXPECT_TRUE(points.IsEmpty()) << side;
        }
    }
}

} // namespace
