#include "SyntheticLogos.h"
#include "TexturedScene.h"
#include "logos/LogoFeatures.h"
#include "logos/LogoFinder.h"
#include "logos/LogoFinderPrepareImage.h"
#include "logos/LogoPatternBuilder.h"
#include "toolset/ImageHelpers.h"
#include "features/ImageToGray.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "image/CoordinatesConverter.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

using namespace Image;
using namespace TestSupport;

namespace {

constexpr int SampleWidth = 1000;
constexpr int SampleHeight = 800;
constexpr int ReferenceId = 11;
constexpr int UnrelatedId = 40;
constexpr unsigned UnrelatedLogoSeed = 93;

BObj::CPtr<ILogoPatternBuilder> newBuilder()
{
    return BObj::CreateObject<ILogoPatternBuilder>(u"Image.Analysis.LogoPatternBuilder");
}

// A sample scene with the logo at the placement and a deterministic speckle
// of +-12 grey levels.
BObj::CPtr<IImage> noisySample(unsigned backgroundSeed, const std::vector<CLogoPlacement>& placements)
{
    const BObj::CPtr<IImage> clean = MakeLogoScene(SampleWidth, SampleHeight, backgroundSeed, placements);
    std::vector<BYTE> pixels;
    ReadGrayPixels(clean.Ptr(), pixels);
    return MakeGrayImage(SampleWidth, SampleHeight, [&](int x, int y) {
        const unsigned hash = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u) ^
                              (backgroundSeed * 83492791u);
        const int noise = static_cast<int>(hash % 25u) - 12;
        return std::clamp(pixels[static_cast<size_t>(y) * SampleWidth + x] + noise, 0, 255);
    });
}

struct CSampleCase {
    int Id;
    double Degrees;
    double Scale;
    unsigned BackgroundSeed;
};

// Scales 0.8 to 1.25, turns within 10 degrees, other backgrounds.
const std::vector<CSampleCase> LogoSamples = {
    {ReferenceId, 0, 1.0, 21}, {12, 8, 0.8, 22}, {13, -10, 1.25, 23}, {14, 4, 0.9, 24}, {15, -6, 1.1, 25}};

CLogoPlacement placementOf(const CSampleCase& sample)
{
    return CentredPlacement(sample.Degrees, sample.Scale, SampleWidth / 2.0, SampleHeight / 2.0);
}

// Each rendered once per process: drawing a scene is slow.
BObj::CPtr<IImage> logoSampleImage(size_t index)
{
    static std::map<size_t, BObj::CPtr<IImage>> images;
    BObj::CPtr<IImage>& image = images[index];
    if(image == nullptr) {
        image = noisySample(LogoSamples.at(index).BackgroundSeed, {placementOf(LogoSamples.at(index))});
    }
    return image;
}

// Maps between the logo's coordinates and the reference frame (the
// reference sample's prepared image), made the way the builder prepares it.
class CReferenceFrame {
public:
    CReferenceFrame(IImage* sample, const CLogoPlacement& placement) : placement(placement)
    {
        converter = BObj::CreateObject<ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
        PrepareLogoImage(sample, 1, BObj::rational(0), converter.Ptr());
    }
    CFPoint FromLogo(const CFPoint& logo) const
    {
        CFPoint p = placement.Map(logo);
        converter->ConvertFloatPoint(p.x, p.y);
        return p;
    }
    CFPoint ToLogo(CFPoint p) const
    {
        converter->ConvertFloatPointBack(p.x, p.y);
        return placement.MapBack(p);
    }

private:
    CLogoPlacement placement;
    BObj::CPtr<ICompoundCoordinatesConverter> converter;
};

BObj::CSize sizeOf(IImage* image)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    return {info->GetWidth(), info->GetHeight()};
}

BObj::CFastArray<CFPoint, 4> imageCorners(const BObj::CSize& size)
{
    BObj::CFastArray<CFPoint, 4> corners;
    for(const CFPoint& c : {CFPoint(0, 0), CFPoint(size.cx, 0), CFPoint(size.cx, size.cy), CFPoint(0, size.cy)}) {
        corners.Add(c);
    }
    return corners;
}

// Pearson correlation of the pattern image with the logo's darkness, the
// pattern pixel (x, y) lying at reference-frame point (x, y) + offset.
double correlationWithLogo(IImage* patternImage, const CReferenceFrame& frame, const CFPoint& offset)
{
    const CTexturedScene logo = LogoTexture();
    const BObj::CSize size = sizeOf(patternImage);
    std::vector<BYTE> pixels;
    ReadGrayPixels(patternImage, pixels);
    double n = 0, sa = 0, saa = 0, sb = 0, sbb = 0, sab = 0;
    for(int y = 0; y < size.cy; y += 2) {
        for(int x = 0; x < size.cx; x += 2) {
            const CFPoint p = frame.ToLogo(CFPoint(x + offset.x, y + offset.y));
            if(p.x < 0 || p.y < 0 || p.x >= LogoWidth || p.y >= LogoHeight) {
                continue;
            }
            const double a = pixels[static_cast<size_t>(y) * size.cx + x];
            const double b = 255 - logo.Brightness(p.x, p.y);
            n += 1;
            sa += a;
            saa += a * a;
            sb += b;
            sbb += b * b;
            sab += a * b;
        }
    }
    if(n == 0) {
        return 0;
    }
    const double ma = sa / n;
    const double mb = sb / n;
    return (sab / n - ma * mb) / std::sqrt((saa / n - ma * ma) * (sbb / n - mb * mb));
}

double worstCornerError(const CLogoDetection& detection, const BObj::CFastArray<CFPoint, 4>& expected)
{
    double worst = 0;
    for(int i = 0; i < 4; ++i) {
        worst = std::max(worst, std::hypot(detection.Corners[i].x - expected[i].x, detection.Corners[i].y - expected[i].y));
    }
    return worst;
}

class LogoPatternBuilderBuild : public testing::TestWithParam<int> {};

TEST_P(LogoPatternBuilderBuild, RejectsTheUnrelatedSampleAndMakesAPatternTheFinderFinds)
{
    const int featureType = GetParam();
    const BObj::CPtr<ILogoPatternBuilder> builder = newBuilder();
    for(size_t i = 0; i < LogoSamples.size(); ++i) {
        builder->AddSample(logoSampleImage(i).Ptr(), LogoSamples[i].Id, nullptr);
    }
    const BObj::CPtr<IImage> reference = logoSampleImage(0);
    const BObj::CPtr<IImage> unrelated =
        noisySample(29, {CentredPlacement(0, 1.0, SampleWidth / 2.0, SampleHeight / 2.0, UnrelatedLogoSeed)});
    builder->AddSample(unrelated.Ptr(), UnrelatedId, nullptr);

    CLogoPatternBuildParams params;
    params.FeatureType = featureType;
    ASSERT_TRUE(builder->Build(params, u"textured", ReferenceId));
    BObj::CArray<int> rejected;
    builder->GetRejectedSamples(rejected);
    ASSERT_EQ(rejected.Size(), 1);
    EXPECT_EQ(rejected[0], UnrelatedId);
    EXPECT_EQ(builder->GetRejectedSamplesCount(), 1);

    const BObj::CPtr<ILogoPattern> pattern = builder->GetPattern();
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->GetFeatureType(), featureType);
    EXPECT_EQ(pattern->GetName(), BObj::CUnicodeString(u"textured"));
    const BObj::CPtr<IImage> patternImage = pattern->GetImage();
    ASSERT_NE(patternImage, nullptr);
    const BObj::CSize patternSize = sizeOf(patternImage.Ptr());

    // The finder finds the pattern in a new scene; the detected corners,
    // taken back to the logo, fix where the pattern image lies in the
    // reference frame (the frame's scale and turn are known exactly, so all
    // four corners must agree on one shift).
    const BObj::CPtr<ILogoFinder> finder = BObj::CreateObject<ILogoFinder>(u"Image.Analysis.LogoFinder");
    finder->AddPattern(5, pattern.Ptr());
    const CReferenceFrame frame(reference.Ptr(), placementOf(LogoSamples[0]));
    const CLogoPlacement first = CentredPlacement(0, 1.0, 600, 450);
    BObj::CArray<CLogoDetection> found;
    finder->Find(MakeLogoScene(1200, 900, 31, {first}).Ptr(), CLogoFinderParams(), found);
    ASSERT_EQ(found.Size(), 1);
    const BObj::CFastArray<CFPoint, 4> corners = imageCorners(patternSize);
    CFPoint offset;
    std::vector<CFPoint> offsets;
    for(int i = 0; i < 4; ++i) {
        const CFPoint inFrame = frame.FromLogo(first.MapBack(found[0].Corners[i]));
        offsets.push_back(CFPoint(inFrame.x - corners[i].x, inFrame.y - corners[i].y));
        offset.Offset(offsets.back().x / 4, offsets.back().y / 4);
    }
    for(const CFPoint& each : offsets) {
        EXPECT_LE(std::hypot(each.x - offset.x, each.y - offset.y), 3.0);
    }
    EXPECT_GE(correlationWithLogo(patternImage.Ptr(), frame, offset), 0.8);

    // Another scene at a known turn and scale: the corners land where the
    // logo's transform puts the pattern image.
    const CLogoPlacement second = CentredPlacement(-20, 0.75, 560, 470);
    finder->Find(MakeLogoScene(1200, 900, 32, {second}).Ptr(), CLogoFinderParams(), found);
    ASSERT_EQ(found.Size(), 2);
    BObj::CFastArray<CFPoint, 4> expected;
    for(const CFPoint& corner : corners) {
        expected.Add(second.Map(frame.ToLogo(CFPoint(corner.x + offset.x, corner.y + offset.y))));
    }
    EXPECT_LE(worstCornerError(found[1], expected), 3.0);
}

INSTANTIATE_TEST_SUITE_P(FeatureTypes, LogoPatternBuilderBuild,
                         testing::Values(LogoFeatureTypeBrisk, LogoFeatureTypeSift),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == LogoFeatureTypeBrisk ? "Brisk" : "Sift");
                         });

// Samples made from one photograph of a box, scaled and turned, added in
// several orders under the ids of their places (as the host adds them): the
// reference the builder chooses is then not the first sample in some of them
// (every sample of the three comes first once), and every order must give
// the same pattern, up to the rounding that the order of the stored pairs
// brings (a model fitted one way or the other).
TEST(LogoPatternBuilderOrders, EveryOrderOfTheSamplesGivesTheSamePattern)
{
    const BObj::CPtr<IImage> photo = PhotographBoxSample(71);
    const BObj::CPtr<IImage> images[] = {photo, TurnImage(photo.Ptr(), 12, 0.8), TurnImage(photo.Ptr(), -8, 1.15),
                                         TurnImage(photo.Ptr(), 5, 0.9)};
    struct CBuilt {
        int Rejected = -1;
        BObj::CSize ImageSize;
        std::vector<CFPoint> Points;
    };
    const auto build = [&](const std::vector<int>& order) {
        const BObj::CPtr<ILogoPatternBuilder> builder = newBuilder();
        for(size_t i = 0; i < order.size(); ++i) {
            builder->AddSample(images[order[i]].Ptr(), static_cast<int>(i), nullptr);
        }
        CBuilt built;
        EXPECT_TRUE(builder->Build(CLogoPatternBuildParams(), u"box", -1));
        const BObj::CPtr<ILogoPattern> pattern = builder->GetPattern();
        if(pattern != nullptr) {
            built.Rejected = builder->GetRejectedSamplesCount();
            built.ImageSize = sizeOf(pattern->GetImage().Ptr());
            for(const CFeaturePointWithDescriptor& point : pattern->GetFeaturePoints()) {
                built.Points.emplace_back(point.Point.Position.x, point.Point.Position.y);
            }
        }
        return built;
    };
    // Whether every point of one pattern has one of the other within a pixel.
    const auto covered = [](const std::vector<CFPoint>& points, const std::vector<CFPoint>& by) {
        int missing = 0;
        for(const CFPoint& p : points) {
            missing += std::none_of(by.begin(), by.end(),
                                    [&p](const CFPoint& q) { return std::hypot(p.x - q.x, p.y - q.y) <= 1.0; });
        }
        return missing;
    };
    const std::vector<std::vector<int>> orderSets[] = {
        {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}},
        {{1, 2, 3, 0}, {3, 0, 2, 1}},
    };
    for(const std::vector<std::vector<int>>& orders : orderSets) {
        const CBuilt first = build(orders[0]);
        ASSERT_GT(first.Points.size(), 20u);
        EXPECT_EQ(first.Rejected, 0);
        for(size_t i = 1; i < orders.size(); ++i) {
            SCOPED_TRACE(testing::PrintToString(orders[i]));
            const CBuilt other = build(orders[i]);
            EXPECT_EQ(other.Rejected, first.Rejected);
            EXPECT_NEAR(other.ImageSize.cx, first.ImageSize.cx, 2);
            EXPECT_NEAR(other.ImageSize.cy, first.ImageSize.cy, 2);
            EXPECT_EQ(covered(other.Points, first.Points), 0);
            EXPECT_EQ(covered(first.Points, other.Points), 0);
        }
    }
}

// The builder's lifecycle on one or two samples: a single sample builds
// alone, errors leave the builder usable, a rebuild starts afresh.
TEST(LogoPatternBuilderLifecycle, BuildsFromOneSampleAndRefusesBrokenRequests)
{
    const BObj::CPtr<ILogoPatternBuilder> builder = newBuilder();
    CLogoPatternBuildParams params;
    EXPECT_NE(InternalErrorSource([&] { builder->Build(params, u"none", -1); }), "");
    EXPECT_EQ(builder->GetPattern(), nullptr);

    const BObj::CPtr<IImage> sample = logoSampleImage(0);
    builder->AddSample(sample.Ptr(), 3, nullptr);
    const BObj::CPtr<IImage> blank = MakeGrayImage(SampleWidth, SampleHeight, [](int, int) { return 0; });
    EXPECT_NE(InternalErrorSource([&] { builder->AddSample(blank.Ptr(), 3, nullptr); }), "");
    EXPECT_NE(InternalErrorSource([&] { builder->Build(params, u"textured", 4); }), "");

    // One sample is its own reference; its variants give the pattern. The
    // blank image offered under the same id was not kept.
    ASSERT_TRUE(builder->Build(params, u"textured", -1));
    EXPECT_EQ(builder->GetRejectedSamplesCount(), 0);
    const BObj::CPtr<ILogoPattern> pattern = builder->GetPattern();
    ASSERT_NE(pattern, nullptr);
    EXPECT_GT(pattern->GetFeaturePoints().Size(), 20);
    // Points lie inside the pattern image, the box of the points' supports
    // plus a 1-pixel margin.
    const BObj::CSize size = sizeOf(pattern->GetImage().Ptr());
    for(const CFeaturePointWithDescriptor& p : pattern->GetFeaturePoints()) {
        EXPECT_GE(p.Point.Position.x, 1);
        EXPECT_GE(p.Point.Position.y, 1);
        EXPECT_LE(p.Point.Position.x, size.cx - 1);
        EXPECT_LE(p.Point.Position.y, size.cy - 1);
    }

    // An unknown feature type fails after the previous pattern was let go.
    params.FeatureType = 2;
    EXPECT_NE(InternalErrorSource([&] { builder->Build(params, u"textured", -1); }), "");
    EXPECT_EQ(builder->GetPattern(), nullptr);
    // An empty name fails when the pattern is made.
    params.FeatureType = LogoFeatureTypeSift;
    EXPECT_NE(InternalErrorSource([&] { builder->Build(params, u"", -1); }), "");
    EXPECT_EQ(builder->GetPattern(), nullptr);
}

TEST(LogoPatternBuilderLifecycle, SamplesWithoutPointsOrWithoutTheLogoAreRejected)
{
    const BObj::CPtr<ILogoPatternBuilder> builder = newBuilder();
    const BObj::CPtr<IImage> logo = logoSampleImage(1);
    builder->AddSample(logoSampleImage(0).Ptr(), 1, nullptr);
    // The same picture, but its region is a triangle in a corner of the
    // background that holds no feature point.
    const BObj::CPtr<IRegion> corner = CreateRegion();
    const BObj::CPoint triangle[] = {BObj::CPoint(0, 0), BObj::CPoint(8, 0), BObj::CPoint(0, 8)};
    corner->SetPolygon(triangle, 3);
    builder->AddSample(logo.Ptr(), 2, corner.Ptr());
    // A flat picture has no point at all.
    const BObj::CPtr<IImage> flat = MakeGrayImage(SampleWidth, SampleHeight, [](int, int) { return 30; });
    builder->AddSample(flat.Ptr(), 3, nullptr);
    CLogoPatternBuildParams params;
    params.CorrelationThreshold = 0;
    ASSERT_TRUE(builder->Build(params, u"textured", -1));
    BObj::CArray<int> rejected;
    builder->GetRejectedSamples(rejected);
    ASSERT_EQ(rejected.Size(), 2);
    EXPECT_EQ(rejected[0], 2);
    EXPECT_EQ(rejected[1], 3);

    // The builder holds the caller's region: widened to the whole picture,
    // the second sample takes part in the next build, which recomputes the
    // rejections.
    corner->SetRect(BObj::CRect(0, 0, SampleWidth, SampleHeight));
    ASSERT_TRUE(builder->Build(params, u"again", 2));
    builder->GetRejectedSamples(rejected);
    ASSERT_EQ(rejected.Size(), 1);
    EXPECT_EQ(rejected[0], 3);
    EXPECT_EQ(builder->GetPattern()->GetName(), BObj::CUnicodeString(u"again"));
}

// A sample that matches the reference is still rejected when its gray levels
// do not correlate above the threshold; a threshold of 0 turns the test off.
TEST(LogoPatternBuilderLifecycle, TheCorrelationThresholdRejectsMatchedSamples)
{
    const BObj::CPtr<ILogoPatternBuilder> builder = newBuilder();
    builder->AddSample(logoSampleImage(0).Ptr(), 1, nullptr);
    builder->AddSample(logoSampleImage(1).Ptr(), 2, nullptr);
    struct CCase {
        double Threshold;
        int Rejected;
    };
    // Independent noise and resampling keep the correlation below 0.9999.
    for(const CCase& c : {CCase{0.9999, 1}, CCase{0, 0}}) {
        CLogoPatternBuildParams params;
        params.CorrelationThreshold = c.Threshold;
        ASSERT_TRUE(builder->Build(params, u"textured", 1)) << c.Threshold;
        EXPECT_EQ(builder->GetRejectedSamplesCount(), c.Rejected) << c.Threshold;
    }
}

} // namespace
