// Logo patterns built from a photograph of a box and searched for in
// cluttered photographs of shelves: the box at half to twice the sample's
// scale, turned up to 30 degrees and seen at a slant, lit differently,
// blurred, noised and JPEG compressed. The corners reported are the logo
// plate's, the region the sample marks; their true places come from the
// homography that put the box into the photograph.
#include "SyntheticLogos.h"
#include "logos/LogoFinder.h"
#include "logos/LogoPatternBuilder.h"
#include "image/Region.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>

using namespace Image;
using namespace TestSupport;

namespace {

constexpr unsigned SampleSeed = 51;

BObj::CPtr<IRegion> rectRegion(const BObj::CRect& rect)
{
    const BObj::CPtr<IRegion> region = BObj::CreateObject<IRegion>(u"Image.Region");
    region->SetRect(rect);
    return region;
}

// The pattern of one sample with the logo's region marked on it.
BObj::CPtr<ILogoPattern> buildPattern(IImage* sample, const BObj::CRect& logo)
{
    const BObj::CPtr<ILogoPatternBuilder> builder =
        BObj::CreateObject<ILogoPatternBuilder>(u"Image.Analysis.LogoPatternBuilder");
    builder->AddSample(sample, 0, rectRegion(logo).Ptr());
    EXPECT_TRUE(builder->Build(CLogoPatternBuildParams(), u"box logo", 0));
    return builder->GetPattern();
}

// The pattern of the sample photograph's logo plate, built once.
ILogoPattern* boxLogoPattern()
{
    static const BObj::CPtr<ILogoPattern> pattern =
        buildPattern(PhotographBoxSample(SampleSeed).Ptr(), BoxSampleLogoRegion());
    return pattern.Ptr();
}

BObj::CArray<CLogoDetection> search(ILogoPattern* pattern, IImage* photo,
                                    const CLogoFinderParams& params = CLogoFinderParams())
{
    const BObj::CPtr<ILogoFinder> finder = BObj::CreateObject<ILogoFinder>(u"Image.Analysis.LogoFinder");
    finder->AddPattern(0, pattern);
    BObj::CArray<CLogoDetection> found;
    finder->Find(photo, params, found);
    return found;
}

// Shelf lighting (darker, brighter to the right) and a phone camera's faults.
CPhotoFaults shelfFaults()
{
    CPhotoFaults faults;
    faults.Gain = 0.8;
    faults.Offset = 25;
    faults.Gradient = 30;
    faults.BlurSigma = 1.0;
    faults.NoiseSigma = 4;
    faults.Jpeg = true;
    return faults;
}

struct CShelfCase {
    double Scale;
    double Degrees;
    double Tilt;
    int Width;
    int Height;
    unsigned Seed;
};

std::string caseName(const CShelfCase& c)
{
    char name[96];
    std::snprintf(name, sizeof(name), "scale %.2f turn %.0f tilt %.2f", c.Scale, c.Degrees, c.Tilt);
    return name;
}

CBoxView viewOf(const CShelfCase& c)
{
    return {c.Scale, c.Degrees, c.Tilt, c.Width * 0.55, c.Height * 0.5};
}

// Scale is the box's size relative to the sample photograph; the photographs
// are larger than the finder's working size, so the box is smaller still
// where the finder looks for it.
TEST(LogoPhotoSearch, FindsTheBoxLogoOnClutteredShelvesAtItsCorners)
{
    ILogoPattern* pattern = boxLogoPattern();
    ASSERT_NE(pattern, nullptr);
    const CShelfCase cases[] = {
        {0.5, 0, 0.1, 1280, 960, 61},   {0.5, 30, 0.15, 1280, 960, 62}, {0.75, -20, 0.2, 1280, 960, 63},
        {1.0, 15, 0.2, 1280, 960, 64},  {1.0, -30, 0.1, 1280, 960, 65}, {1.5, 10, 0.15, 1600, 1200, 66},
        {2.0, 0, 0.1, 1800, 1350, 67},  {2.0, -25, 0.15, 1900, 1500, 68},
    };
    for(const CShelfCase& c : cases) {
        SCOPED_TRACE(caseName(c));
        const CBoxView view = viewOf(c);
        const BObj::CPtr<IImage> photo = PhotographBox(c.Width, c.Height, view, shelfFaults(), c.Seed, true);
        const BObj::CArray<CLogoDetection> found = search(pattern, photo.Ptr());
        ASSERT_EQ(found.Size(), 1);
        const double error = WorstCornerDistance(found[0].Corners, view.LogoCorners());
        std::printf("%s: corner error %.1f px, correlation %.3f, %d matches\n", caseName(c).c_str(), error,
                    found[0].Correlation, found[0].Matches.Size());
        EXPECT_LE(error, 10.0);
        EXPECT_GE(found[0].Correlation, CLogoFinderParams().CorrelationThreshold);
    }
}

// The same shelves without the box, and with another brand's box of the same
// make (plate, emblem and band, other lettering and star) where it stood.
TEST(LogoPhotoSearch, AnUnrelatedShelfGivesNothing)
{
    ILogoPattern* pattern = boxLogoPattern();
    ASSERT_NE(pattern, nullptr);
    const CBoxView view{1.0, 10, 0.1, 700, 480};
    EXPECT_TRUE(search(pattern, PhotographBox(1280, 960, view, shelfFaults(), 71, true, false).Ptr()).IsEmpty());
    EXPECT_TRUE(
        search(pattern, PhotographBox(1280, 960, view, shelfFaults(), 72, true, true, SampleSeed + 40).Ptr()).IsEmpty());
}

// A clean paste of the box on a plain textured ground, down to 0.4 times its
// size (0.3 where the finder looks, its working size being 0.75 of the
// photograph's): a similarity places it, and the few pairs of so small a logo
// must not bend its quadrangle.
TEST(LogoPhotoSearch, FindsASmallCleanPasteOfTheBox)
{
    ILogoPattern* pattern = boxLogoPattern();
    ASSERT_NE(pattern, nullptr);
    for(const double scale : {0.55, 0.5, 0.4}) {
        SCOPED_TRACE(scale);
        const CBoxView view{scale, 0, 0, 640, 480};
        const BObj::CArray<CLogoDetection> found =
            search(pattern, PhotographBox(1280, 960, view, CPhotoFaults(), 81, false).Ptr());
        ASSERT_EQ(found.Size(), 1);
        EXPECT_LE(WorstCornerDistance(found[0].Corners, view.LogoCorners()), 10.0);
    }
}

// A tight crop of the logo from a distant photograph: about 210 x 140 pixels,
// which the builder enlarges to its working size. Its pattern is found on a
// shelf where the box stands larger than in the crop's photograph.
TEST(LogoPhotoSearch, APatternFromATightSmallCropIsFound)
{
    const CBoxView distant{0.5, 0, 0, 500, 375};
    const BObj::CPtr<IImage> distantPhoto = PhotographBox(1000, 750, distant, shelfFaults(), 91, false);
    const BObj::CFastArray<CFPoint, 4> plate = distant.LogoCorners();
    const BObj::CRect crop(static_cast<int>(plate[0].x) - 2, static_cast<int>(plate[0].y) - 2,
                           static_cast<int>(plate[2].x) + 3, static_cast<int>(plate[2].y) + 3);
    const BObj::CPtr<IImage> sample = CropImage(distantPhoto.Ptr(), crop);
    const BObj::CPtr<ILogoPattern> pattern =
        buildPattern(sample.Ptr(), BObj::CRect(0, 0, crop.Width(), crop.Height()));
    ASSERT_NE(pattern, nullptr);

    const CShelfCase c{0.8, 12, 0.1, 1280, 960, 92};
    const CBoxView view = viewOf(c);
    const BObj::CArray<CLogoDetection> found =
        search(pattern.Ptr(), PhotographBox(c.Width, c.Height, view, shelfFaults(), c.Seed, true).Ptr());
    ASSERT_EQ(found.Size(), 1);
    // The crop's corners: the plate's widened by its margin of 2 to 3 pixels,
    // at the shelf's scale 1.6 times the crop's.
    BObj::CFastArray<CFPoint, 4> expected;
    const cv::Matx33d h = view.Homography();
    for(const CFPoint& q : {CFPoint(crop.left, crop.top), CFPoint(crop.right, crop.top),
                            CFPoint(crop.right, crop.bottom), CFPoint(crop.left, crop.bottom)}) {
        // Crop pixels back to box-front pixels: the distant view is a pure
        // scale and shift.
        const double fx = (q.x - distant.CentreX) / distant.Scale + BoxFaceWidth / 2.0;
        const double fy = (q.y - distant.CentreY) / distant.Scale + BoxFaceHeight / 2.0;
        const cv::Vec3d p = h * cv::Vec3d(fx, fy, 1);
        expected.Add(CFPoint(p[0] / p[2], p[1] / p[2]));
    }
    EXPECT_LE(WorstCornerDistance(found[0].Corners, expected), 10.0);
}

} // namespace
