// The front end "Image.Analysis.FindTextOnPhoto" on rendered photos: the
// words where they were drawn with their straightened crops, nothing on
// blank photos, the zoom-out, geometry only and its refusals.
#include "SceneTextFixture.h"
#include "TexturedScene.h"
#include "ScenePhoto.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "text/FindTextOnPhoto.h"
#include "text/TextSizeEstimate.h"
#include "features/ImageToGray.h"
#include "toolset/ModuleServices.h"
#include "toolset/ZoomOut.h"
#include "image/ImageServices.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryBudget.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

using BObj::CPtr;
using Image::CTextAreaOnPhoto;
using TextTests::CQuadrilateral;

// Goes through the object factory by class name, so the tests also depend on the class being
// registered under that name. Each test asks for the front end anew at every call instead of
// keeping one, and the returned pointer holds it until the calling statement ends.
CPtr<Image::IFindTextOnPhoto> FrontEnd()
{
    return BObj::CreateObject<Image::IFindTextOnPhoto>(Image::FindTextOnPhotoClassName);
}

// Asks the factory for a parameter object at each call, so a test that sets the zoom-out or
// geometry-only does so on its own object and the other calls keep the defaults.
CPtr<Image::ITextOnNaturalScenesFinderParams> DefaultParams()
{
    return BObj::CreateObject<Image::ITextOnNaturalScenesFinderParams>(Image::TextOnNaturalScenesFinderParamsClassName);
}

// Keeps the order of the area's corners, so the overlap and area helpers see the outline as the
// front end reported it.
CQuadrilateral QuadOf(const CTextAreaOnPhoto& area)
{
    return {area.Corners[0], area.Corners[1], area.Corners[2], area.Corners[3]};
}

std::vector<CQuadrilateral> QuadsOf(const BObj::CArray<CTextAreaOnPhoto>& areas)
{
    std::vector<CQuadrilateral> quads;
    for(const CTextAreaOnPhoto& area : areas) {
        quads.push_back(QuadOf(area));
    }
    return quads;
}

BObj::CSize SizeOf(Image::IImage& image)
{
    const CPtr<Image::IImageInfo> info = image.GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

// The point mapped by a row-major 3 x 3 projective matrix.
CFPoint Mapped(const double* m, const CFPoint& p)
{
    // The divisor of the perspective map. With a bottom row of 0, 0, 1 it is 1 and the map is
    // plain affine; otherwise it varies with the point, and the caller must pass points where it
    // is not zero. Dividing by it also makes the overall scale of the matrix irrelevant.
    const double w = m[6] * p.x + m[7] * p.y + m[8];
    return CFPoint((m[0] * p.x + m[1] * p.y + m[2]) / w, (m[3] * p.x + m[4] * p.y + m[5]) / w);
}

// The textured ground of the photos without any word.
CPtr<Image::IImage> EmptyScene()
{
    // An empty word list leaves only the ground. The font is looked up here because this free
    // function cannot reach the fixture's `font`.
    return TextTests::RenderScenePhoto(640, 480, {}, 0.05, TextTests::FindWordFont()).Image;
}

// The tests take the `font` they draw with from the base fixture, so the words rendered and the
// ink compared with them share one typeface.
class FindTextOnPhoto : public TextTests::CSceneTextTest {};

TEST_F(FindTextOnPhoto, FindsTheWordsWhereTheyWereDrawnWithTheirCrops)
{
    // `words` holds the flat layout and `photo.Words` the outlines after projection; both use the
    // same index, which is what lets the loop below look up a found area's text and plate.
    const std::vector<TextTests::CPhotoWord> words = TextTests::ScenePhotoWords(640, 480);
    const TextTests::CScenePhoto photo = TextTests::RenderScenePhoto(640, 480, words, 0.05, font);
    BObj::CArray<CTextAreaOnPhoto> areas;
    int sizeClass = -1;
    FrontEnd()->Find(photo.Image.Ptr(), DefaultParams().Ptr(), areas, &sizeClass);
    TextTests::ExpectFoundWhereDrawn(QuadsOf(areas), photo.Words);
    EXPECT_EQ(sizeClass, Image::TSC_Normal);
    for(const CTextAreaOnPhoto& area : areas) {
        SCOPED_TRACE(area.Corners[0].x);
        for(size_t i = 0; i < words.size(); ++i) {
            // Any overlap at all ties an area to a drawn word. A word on a plate is light on dark,
            // so exactly those must be reported as inverted.
            if(TextTests::QuadrilateralIntersection(QuadOf(area), photo.Words[i]) > 0.0) {
                EXPECT_EQ(area.IsInverted, words[i].OnPlate) << words[i].Text;
            }
        }
        EXPECT_FALSE(area.IsVertical);
        EXPECT_NEAR(std::hypot(area.Direction.x, area.Direction.y), 1.0, 1e-9);
        // The direction is a unit vector, so x of at least 0.9 means the text reads rightwards
        // within about 26 degrees of the horizontal. A word read backwards would have a negative
        // x.
        EXPECT_GE(area.Direction.x, 0.9);
        EXPECT_GT(area.LetterHeight, 10.0);
        // The crop: the caller's colour image cut to the straightened size,
        // the quadrilateral's corners mapped onto its corners.
        ASSERT_NE(area.StraightenedImage, nullptr);
        EXPECT_EQ(area.StraightenedImage->GetKind(), Image::IK_Color);
        EXPECT_EQ(SizeOf(*area.StraightenedImage), area.StraightenedSize);
        for(const CFPoint& corner : area.Corners) {
            const CFPoint straight = Mapped(area.Transform, corner);
            // Each coordinate has to land near 0 or near the crop's far edge. The far edge gets
            // the wider tolerance of 1.5 because the crop's size is in whole pixels while the
            // mapped corner is not. Which corner lands where is left open here; the comparison
            // with the drawn word settles the orientation.
            EXPECT_TRUE(std::fabs(straight.x) < 1.0 || std::fabs(straight.x - area.StraightenedSize.cx) < 1.5);
            EXPECT_TRUE(std::fabs(straight.y) < 1.0 || std::fabs(straight.y - area.StraightenedSize.cy) < 1.5);
            // The two matrices need to be inverse only up to a common factor, since the division
            // in Mapped cancels it. The round trip must return to the corner within a millionth of
            // a pixel.
            const CFPoint back = Mapped(area.InverseTransform, straight);
            EXPECT_NEAR(back.x, corner.x, 1e-6);
            EXPECT_NEAR(back.y, corner.y, 1e-6);
        }
    }

    // A second call empties the results first, releasing the earlier crops.
    ASSERT_FALSE(areas.IsEmpty());
    // This pointer adds a second reference to the crop beside the one in `areas`. Once the next
    // call has emptied the array, this must be the last one, so a count above 1 would mean that
    // something still holds the old crop.
    const CPtr<Image::IImage> earlierCrop = areas[0].StraightenedImage;
    const int count = areas.Size();
    FrontEnd()->Find(photo.Image.Ptr(), DefaultParams().Ptr(), areas, &sizeClass);
    // The same photo gives the same number of areas; results appended to the old ones would double
    // it.
    EXPECT_EQ(areas.Size(), count);
    EXPECT_EQ(earlierCrop->RefCount(), 1);
}

// The brightness (0 dark to 1 light) of the colour image's pixels, row by row.
cv::Mat1f Brightness(Image::IImage& image)
{
    // The crop must be a colour image, because its reader is cast to the RGB one. The three
    // weights add up to 1, so a white pixel gives 1 and a pure red one 0.299.
    const BObj::CSize size = SizeOf(image);
    const CPtr<Image::IRGBImageReader> reader = BObj::CheckedCast<Image::IRGBImageReader>(image.GetReader());
    cv::Mat1f brightness(size.cy, size.cx);
    for(int y = 0; y < size.cy; ++y) {
        const Image::BYTE* line = reader->GetLine(y);
        for(int x = 0; x < size.cx; ++x) {
            // Blue, green, red.
            brightness(y, x) =
                static_cast<float>((0.114 * line[3 * x] + 0.587 * line[3 * x + 1] + 0.299 * line[3 * x + 2]) / 255.0);
        }
        // Each line is given back before the next is fetched, so `line` may be used only within
        // its own turn of the loop.
        reader->ReleaseLine(y);
    }
    return brightness;
}

// Pearson's correlation of two images of equal size: 1 for the same pattern, about 0 for unrelated
// ones. Subtracting the means and dividing by the deviations removes differences of overall
// brightness and contrast, so a dim photo can match a crisp drawing. Neither image may be uniform,
// as its deviation of 0 would be the divisor.
double Correlation(const cv::Mat1f& a, const cv::Mat1f& b)
{
    cv::Scalar meanA;
    cv::Scalar deviationA;
    cv::Scalar meanB;
    cv::Scalar deviationB;
    cv::meanStdDev(a, meanA, deviationA);
    cv::meanStdDev(b, meanB, deviationB);
    const double covariance = cv::mean((a - meanA[0]).mul(b - meanB[0]))[0];
    return covariance / (deviationA[0] * deviationB[0]);
}

// The drawn word's brightness (1 - ink coverage) within the box of its ink.
cv::Mat1f DrawnBrightness(const TextTests::CDrawnWordInk& drawn)
{
    // Full ink becomes 0 and bare ground 1, the same sense as Brightness, so a matching crop
    // correlates positively.
    cv::Mat1f brightness(drawn.Height, drawn.Width);
    for(int y = 0; y < drawn.Height; ++y) {
        for(int x = 0; x < drawn.Width; ++x) {
            brightness(y, x) = 1.0F - drawn.Coverage[static_cast<std::size_t>(y * drawn.Width + x)];
        }
    }
    return brightness;
}

// The words of the scene drawn flat, then seen through the photo's
// perspective, and the same turned by 6 degrees on top: the straightened
// crop of the area found on each dark word is that word again. The crop's
// ink (the pixels darker than the midpoint of its levels) is cut to its box
// and scaled to the drawn ink's box; its brightness correlates with the
// drawn word's.
TEST_F(FindTextOnPhoto, StraightenedCropIsTheDrawnWord)
{
    const std::vector<TextTests::CPhotoWord> words = TextTests::ScenePhotoWords(640, 480);
    // A row-major 3 x 3 matrix from the flat layout to the photo, the same tilt of 0.05 that the
    // first test renders with.
    const std::array<double, 9> tilted = TextTests::ScenePhotoView(640, 480, 0.05);
    // A turn about the photo's centre (320, 240), counterclockwise on the screen, after the tilt.
    const double c = std::cos(6.0 * std::numbers::pi / 180.0);
    const double s = std::sin(6.0 * std::numbers::pi / 180.0);
    // The offsets keep the centre fixed: x = 320c + 240s + 320 - 320c - 240s = 320, and y comes
    // back to 240 likewise. The point (420, 240) goes to about (419.5, 229.5), which is up on the
    // screen because y runs downwards.
    const double turn[9] = {c, s, 320.0 - 320.0 * c - 240.0 * s, -s, c, 240.0 + 320.0 * s - 240.0 * c, 0.0, 0.0, 1.0};
    std::array<double, 9> turned{};
    for(int r = 0; r < 3; ++r) {
        for(int k = 0; k < 3; ++k) {
            for(int m = 0; m < 3; ++m) {
                // The matrix product with the turn on the left, so a point is tilted first and
                // turned afterwards. The sums build up in place, which is why `turned` has to
                // start at zero.
                turned[static_cast<std::size_t>(3 * r + k)] += turn[3 * r + m] * tilted[static_cast<std::size_t>(3 * m + k)];
            }
        }
    }
    const std::pair<const char*, std::array<double, 9>> views[] = {{"tilted", tilted}, {"tilted and turned", turned}};
    for(const auto& [what, view] : views) {
        SCOPED_TRACE(what);
        const TextTests::CScenePhoto photo = TextTests::RenderScenePhotoInView(640, 480, words, view, font);
        BObj::CArray<CTextAreaOnPhoto> areas;
        int sizeClass = -1;
        FrontEnd()->Find(photo.Image.Ptr(), DefaultParams().Ptr(), areas, &sizeClass);
        TextTests::ExpectFoundWhereDrawn(QuadsOf(areas), photo.Words);
        for(size_t i = 0; i < words.size(); ++i) {
            // The ink mask below takes the darker pixels. On a plate these are the ground and not
            // the letters, so only dark words can be compared this way.
            if(words[i].OnPlate) {
                continue;
            }
            SCOPED_TRACE(words[i].Text);
            const CTextAreaOnPhoto* found = nullptr;
            for(const CTextAreaOnPhoto& area : areas) {
                // Covering four fifths of the drawn outline is required, so an area that only
                // touches the word or holds a fragment of it is not taken. The pointer stays valid
                // because `areas` is not changed before the next view.
                if(TextTests::QuadrilateralIntersection(QuadOf(area), photo.Words[i]) >=
                   0.8 * TextTests::QuadrilateralArea(photo.Words[i])) {
                    found = &area;
                }
            }
            ASSERT_NE(found, nullptr);
            ASSERT_NE(found->StraightenedImage, nullptr);
            const cv::Mat1f expected = DrawnBrightness(TextTests::DrawnWordInk(words[i], font));
            const cv::Mat1f crop = Brightness(*found->StraightenedImage);
            double lowest = 0.0;
            double highest = 0.0;
            cv::minMaxLoc(crop, &lowest, &highest);
            // Taking the midpoint of the crop's own levels adapts the mask to the photo's
            // contrast: with levels from 0.2 to 0.8, pixels below 0.5 are ink. A uniform crop has
            // no pixel below its midpoint, so its box is empty and the assertion on the area stops
            // the test.
            const cv::Mat1b ink = crop < static_cast<float>(0.5 * (lowest + highest));
            const cv::Rect box = cv::boundingRect(ink);
            ASSERT_GT(box.area(), 0);
            // The whole word, about as wide and high as drawn.
            EXPECT_NEAR(box.width, expected.cols, 0.2 * expected.cols);
            // The size is checked before the scaling, which would hide a clipped or overlarge crop
            // by stretching it to fit. For a word drawn 40 pixels high, 32 to 48 are accepted.
            EXPECT_NEAR(box.height, expected.rows, 0.2 * expected.rows);
            cv::Mat1f straightened;
            // Area interpolation averages the pixels when it shrinks, which resembles the partial
            // coverage at the edges of the drawn ink. The result has the drawn box's size, as
            // Correlation needs.
            cv::resize(crop(box), straightened, expected.size(), 0.0, 0.0, cv::INTER_AREA);
            EXPECT_GT(Correlation(straightened, expected), 0.8);
            // Upside down it would not be the word.
            cv::Mat1f upsideDown;
            // The flip code -1 mirrors about both axes, which is a turn by 180 degrees. Without
            // this counter-check, a measure that scores any dark blob highly would pass as well.
            cv::flip(straightened, upsideDown, -1);
            EXPECT_LT(Correlation(upsideDown, expected), 0.5);
        }
    }
}

// Covers both ways to an empty result: the early return on a photo without contrast, and the full
// search that meets shapes but finds no words.
TEST_F(FindTextOnPhoto, NothingOnBlankPhotos)
{
    struct CCase {
        const char* What;
        CPtr<Image::IImage> Image;
        // A photo without contrast (no block of 64 pixels spans more than 50
        // levels) returns before the text size is measured.
        bool WritesSizeClass;
    };
    const CCase cases[] = {
        {"uniform gray", TestSupport::MakeGrayImage(320, 240, [](int, int) { return 90; }), false},
        {"soft ground", EmptyScene(), false},
        {"scattered shapes", TestSupport::RenderScene(TestSupport::CTexturedScene(5, 640, 480, 120), 640, 480,
                                 [](double x, double y) { return TestSupport::CScenePoint{x, y}; }),
            true},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.What);
        BObj::CArray<CTextAreaOnPhoto> areas;
        // A leftover area shows that the array is emptied even when the call returns early.
        areas.Add(CTextAreaOnPhoto());
        // The marker 77 survives only if the front end never writes the size class, which tells
        // the early return from a completed measurement.
        int sizeClass = 77;
        FrontEnd()->Find(c.Image.Ptr(), DefaultParams().Ptr(), areas, &sizeClass);
        EXPECT_TRUE(areas.IsEmpty());
        EXPECT_EQ(sizeClass != 77, c.WritesSizeClass) << sizeClass;
    }
}

// Runs the search twice, once on a gray image reduced beforehand and once on the full photo with a
// zoom-out of 2, and expects the second result to be the first one scaled by 2. Any difference
// must then come from the scaling back, since both searches see the same working pixels.
TEST_F(FindTextOnPhoto, ZoomOutFindsOnTheReducedPhotoAndCutsFromTheFullOne)
{
    const TextTests::CScenePhoto photo =
        TextTests::RenderScenePhoto(960, 720, TextTests::ScenePhotoWords(960, 720), 0.05, font);
    // What the front end works on with a factor of 2, given to it directly.
    const CPtr<Image::IImage> gray = Image::ConvertImageToGray(photo.Image.Ptr());
    // The reduction is made with the zoom-out class itself, so a 960 x 720 photo becomes 480 x 360
    // with the very pixels that the second run works on.
    const CPtr<Image::CZoomOutImpl> fetcher(new Image::CZoomOutImpl(gray.Ptr(), 2));
    CPtr<Image::IImageServices> services;
    Image::CreateImageServices(services);
    CPtr<Image::IImage> reduced;
    services->CreateFetchedGrayImage(reduced, *fetcher->ReducedImage()->GetInfo(), fetcher.Ptr());

    BObj::CArray<CTextAreaOnPhoto> small;
    BObj::CArray<CTextAreaOnPhoto> zoomed;
    int smallClass = -1;
    int zoomedClass = -1;
    const CPtr<Image::ITextOnNaturalScenesFinderParams> params = DefaultParams();
    // The first run has a gray image and needs no crops, so only the geometry is asked for. The
    // zoom-out must still be at its default here: set any earlier, it would reduce the small image
    // once more.
    params->SetGeometryOnly(true);
    FrontEnd()->Find(reduced.Ptr(), params.Ptr(), small, &smallClass);
    params->SetGeometryOnly(false);
    params->SetZoomOutFactor(2);
    FrontEnd()->Find(photo.Image.Ptr(), params.Ptr(), zoomed, &zoomedClass);
    EXPECT_EQ(zoomedClass, smallClass);
    TextTests::ExpectFoundWhereDrawn(QuadsOf(zoomed), photo.Words);
    // The areas are compared index by index below, so both runs must report the same number in the
    // same order.
    ASSERT_EQ(zoomed.Size(), small.Size());
    for(int i = 0; i < zoomed.Size(); ++i) {
        SCOPED_TRACE(i);
        const CTextAreaOnPhoto& s = small[i];
        const CTextAreaOnPhoto& z = zoomed[i];
        for(int k = 0; k < 4; ++k) {
            // Doubling is exact in binary floating point, so near-identity can be demanded here
            // instead of a tolerance in pixels.
            EXPECT_DOUBLE_EQ(z.Corners[k].x, 2 * s.Corners[k].x);
            EXPECT_DOUBLE_EQ(z.Corners[k].y, 2 * s.Corners[k].y);
        }
        for(int k = 0; k < 2; ++k) {
            EXPECT_DOUBLE_EQ(z.BaseLine[k].x, 2 * s.BaseLine[k].x);
            EXPECT_DOUBLE_EQ(z.MeanLine[k].y, 2 * s.MeanLine[k].y);
        }
        EXPECT_DOUBLE_EQ(z.LetterHeight, 2 * s.LetterHeight);
        EXPECT_EQ(z.StraightenedSize, BObj::CSize(2 * s.StraightenedSize.cx, 2 * s.StraightenedSize.cy));
        // With S = diag(2, 2, 1), the full-size transform is S · T · S⁻¹, because both the photo
        // and the crop grow by 2. The linear part keeps its values, an offset of 5 becomes 10, and
        // a perspective term of 0.001 becomes 0.0005 because it is multiplied by coordinates twice
        // as large.
        const double factors[9] = {1, 1, 2, 1, 1, 2, 0.5, 0.5, 1};
        for(int k = 0; k < 9; ++k) {
            EXPECT_DOUBLE_EQ(z.Transform[k], factors[k] * s.Transform[k]) << k;
        }
        EXPECT_EQ(s.StraightenedImage, nullptr);
        ASSERT_NE(z.StraightenedImage, nullptr);
        // The search works on gray, so a colour crop of the doubled size shows that it was cut
        // from the caller's photo and not from the working image.
        EXPECT_EQ(z.StraightenedImage->GetKind(), Image::IK_Color);
        EXPECT_EQ(SizeOf(*z.StraightenedImage), z.StraightenedSize);
    }
}

TEST_F(FindTextOnPhoto, GeometryOnlyGivesTransformsWithoutCrops)
{
    const TextTests::CScenePhoto photo =
        TextTests::RenderScenePhoto(640, 480, TextTests::ScenePhotoWords(640, 480), 0.0, font);
    const CPtr<Image::ITextOnNaturalScenesFinderParams> params = DefaultParams();
    params->SetGeometryOnly(true);
    BObj::CArray<CTextAreaOnPhoto> areas;
    int sizeClass = -1;
    FrontEnd()->Find(photo.Image.Ptr(), params.Ptr(), areas, &sizeClass);
    TextTests::ExpectFoundWhereDrawn(QuadsOf(areas), photo.Words);
    for(const CTextAreaOnPhoto& area : areas) {
        EXPECT_EQ(area.StraightenedImage, nullptr);
        // The words run along the crop's width, so each must be wider than high even though no
        // pixels were cut.
        EXPECT_GT(area.StraightenedSize.cx, area.StraightenedSize.cy);
        EXPECT_NE(area.Transform[0], 0.0);
        // The bottom row supplies the perspective divisor, so a transform left at zeros would fail
        // here.
        EXPECT_EQ(area.Transform[8] != 0.0 || area.Transform[6] != 0.0, true);
    }
}

TEST_F(FindTextOnPhoto, CentralTextRectangle)
{
    const TextTests::CScenePhoto photo =
        TextTests::RenderScenePhoto(640, 480, TextTests::ScenePhotoWords(640, 480), 0.0, font);
    const BObj::CRect whole = FrontEnd()->FindCentralTextRect(photo.Image.Ptr(), 1.0);
    // The middle line of words lies in it.
    for(int i = 1; i <= 3; ++i) {
        // The corners are cut to whole pixels, so (12.9, 7.2) is tested as (12, 7).
        for(const CFPoint& corner : photo.Words[i]) {
            EXPECT_TRUE(whole.PtInRect(BObj::CPoint(static_cast<int>(corner.x), static_cast<int>(corner.y))))
                << i << ": " << whole.left << ", " << whole.top << ", " << whole.right << ", " << whole.bottom;
        }
    }
    // A photo without text is no error: the answer is the empty rectangle at the origin.
    EXPECT_EQ(FrontEnd()->FindCentralTextRect(EmptyScene().Ptr(), 0.5), BObj::CRect(0, 0, 0, 0));
}

TEST_F(FindTextOnPhoto, RefusesWhatItCannotWorkOn)
{
    // The ramp ends at 39 * 6 = 234, so every value fits into a byte.
    const CPtr<Image::IImage> photo = TestSupport::MakeGrayImage(40, 30, [](int x, int) { return x * 6; });
    const CPtr<Image::IImage> blackWhite = TestSupport::MakeBlackWhiteImage({"#..", ".#."});
    const CPtr<Image::ITextOnNaturalScenesFinderParams> tooFar = DefaultParams();
    // One more than the photo's smaller side of 30, the first factor that would leave less than
    // one pixel.
    tooFar->SetZoomOutFactor(31);
    BObj::CArray<CTextAreaOnPhoto> areas;
    int sizeClass = 0;
    // The actions are only stored here and run in order by the loop below. They share `areas` and
    // `sizeClass` by reference, and the last one touches neither, so the checks after the loop see
    // what the zoom-out case left behind.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"no image", [&] { FrontEnd()->Find(nullptr, DefaultParams().Ptr(), areas, &sizeClass); }},
        {"black and white", [&] { FrontEnd()->Find(blackWhite.Ptr(), DefaultParams().Ptr(), areas, &sizeClass); }},
        {"no parameters", [&] { FrontEnd()->Find(photo.Ptr(), nullptr, areas, &sizeClass); }},
        {"zoom-out above the smaller side", [&] {
             // Added inside the action, right before the call, so that the array is not already
             // empty when the front end is to empty it.
             areas.Add(CTextAreaOnPhoto());
             FrontEnd()->Find(photo.Ptr(), tooFar.Ptr(), areas, &sizeClass);
         }},
        {"central rectangle of black and white", [&] { FrontEnd()->FindCentralTextRect(blackWhite.Ptr(), 0.5); }},
    };
    for(const auto& [what, action] : cases) {
        // The error has to name the front end as its source; one raised by a deeper stage would
        // mean that the bad input had got past the entry checks.
        EXPECT_EQ(TestSupport::InternalErrorSource(action), "FindTextOnPhoto") << what;
    }
    // The results were emptied before the zoom-out was refused.
    EXPECT_TRUE(areas.IsEmpty());
    EXPECT_EQ(sizeClass, 0);
    // It has no stored form: storing is a broken precondition, loading (a
    // stored archive may name any registered class) bad data.
    BObj::CMemoryFile file;
    // A source that is not empty tells that an internal error was thrown; its exact name does not
    // matter for storing.
    EXPECT_FALSE(TestSupport::InternalErrorSource([&] {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        FrontEnd()->Serialize(archive);
    }).empty());
    EXPECT_EQ(TestSupport::CheckErrorId([&] {
        BObj::CArchive archive(file, BObj::CArchive::Loading);
        FrontEnd()->Serialize(archive);
    }), "ERR_BAD_ARCHIVE");
}

// The search's need is its 16 MiB, the photo's gray copy (a byte a pixel)
// and 27 bytes a pixel of the working image; beyond the memory budget it is
// refused before anything is made, once the results are emptied.
TEST_F(FindTextOnPhoto, APhotoBeyondTheMemoryBudgetIsRefusedAtItsZoomOutAndTakenAtALargerOne)
{
    const CPtr<Image::IImage> photo = EmptyScene();
    // The byte counts below hold for these 307200 pixels only. A failed assertion leaves the test
    // here, before the process-wide budget is changed.
    ASSERT_EQ(SizeOf(*photo), BObj::CSize(640, 480));
    // Zoom-out 1: 16777216 + 28 * 307200 = 25378816 bytes (24.2 MiB); 2:
    // 16777216 + (1 + 27 / 4) * 307200 = 19158016 bytes (18.3 MiB).
    EXPECT_EQ(Image::TextOnPhotoMemoryCost(1).Estimate(640, 480), std::size_t(25378816));
    EXPECT_EQ(Image::TextOnPhotoMemoryCost(2).Estimate(640, 480), std::size_t(19158016));
    // 20 MiB are 20971520 bytes, between the two estimates: the search at zoom-out 1 exceeds it
    // and the one at zoom-out 2 fits.
    BObj::SetMemoryBudget(std::size_t(20) << 20);
    BObj::CArray<CTextAreaOnPhoto> areas;
    areas.Add(CTextAreaOnPhoto());
    int sizeClass = 77;
    try {
        FrontEnd()->Find(photo.Ptr(), DefaultParams().Ptr(), areas, &sizeClass);
        ADD_FAILURE() << "no error";
    } catch(const BObj::CCheckError& e) {
        EXPECT_EQ(e.Error(), BObj::ERR_MEMORY_BUDGET);
        // The need of 24.2 MiB is rounded up to 25 in the message, so the number shown is not
        // below the real one.
        EXPECT_STREQ(e.what(), "Finding text on 640 x 480 pixels (zoom-out 1) needs about 25 MiB of memory, more "
                               "than the memory budget of 20 MiB.");
    }
    EXPECT_TRUE(areas.IsEmpty());
    // The untouched marker shows that the refusal comes before the text size is measured.
    EXPECT_EQ(sizeClass, 77);
    const CPtr<Image::ITextOnNaturalScenesFinderParams> reduced = DefaultParams();
    reduced->SetZoomOutFactor(2);
    // A thrown error is recorded here without leaving the test, so the line that restores the
    // budget is still reached.
    EXPECT_NO_THROW(FrontEnd()->Find(photo.Ptr(), reduced.Ptr(), areas, &sizeClass));
    // The budget outlives the test; left at 20 MiB, it could make later tests in the same process
    // fail.
    BObj::SetMemoryBudget(BObj::DefaultMemoryBudget);
}

} // namespace
