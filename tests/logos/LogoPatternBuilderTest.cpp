#include "SyntheticLogos.h"
#include "TexturedScene.h"
#include "logos/LogoFeatures.h"
#include "logos/LogoFinder.h"
#include "logos/LogoFinderPrepareImage.h"
#include "logos/LogoPatternBuilder.h"
#include "assessment/ImageHelpers.h"
#include "features/ImageToGray.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "image/CoordinatesConverter.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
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
    BObj::CPtr<IImage> reference;
    for(const CSampleCase& sample : LogoSamples) {
        const BObj::CPtr<IImage> image = noisySample(sample.BackgroundSeed, {placementOf(sample)});
        if(sample.Id == ReferenceId) {
            reference = image;
        }
        builder->AddSample(image.Ptr(), sample.Id, nullptr);
    }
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

} // namespace
