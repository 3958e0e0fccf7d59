// The main binarizer, the Otsu threshold finder, the fast binarizer's
// thresholds and the garbage removal on
// rendered text and small fixtures.
#include "FilterTestSupport.h"
#include "image/Binarization.h"
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <cstring>
#include <tuple>

namespace {

using namespace ImageTest;
using Image::IImage;

// The page under light falling from the left: brightness times 1 down to 0.45.
cv::Mat unevenlyLit(const cv::Mat& darkness)
{
    // Works on brightness because light scales brightness, not darkness, and in floating point so
    // that rounding happens once, at the end. White paper (darkness 0) at the right edge becomes
    // 255 * 0.45 = 114.75, rounded to 115, which is darkness 140. The page needs at least two
    // columns, as the divisor is cols - 1.
    cv::Mat brightness;
    cv::Mat(255 - darkness).convertTo(brightness, CV_32F);
    for(int x = 0; x < brightness.cols; ++x) {
        brightness.col(x) *= 1.0 - 0.55 * x / (brightness.cols - 1);
    }
    cv::Mat lit;
    brightness.convertTo(lit, CV_8U);
    return 255 - lit;
}

CPtr<IImage> binarize(IImage* image, BObj::IObject* params = nullptr)
{
    return Transform(u"Image.MainBinarizer", image, params);
}

TEST(MainBinarizer, FindsTheLettersOfAnUnevenlyLitPage)
{
    IMAGE_TEST_REQUIRE_FONT();
    // The letters' true mask comes from the evenly lit page, where one global threshold separates
    // ink from paper; the binarizer is given only the unevenly lit copy.
    const cv::Mat clean = PageDarkness(900, 300, 36);
    cv::Mat ink;
    cv::threshold(clean, ink, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    const cv::Mat uneven = unevenlyLit(clean);

    const CPtr<IImage> result = binarize(ImageOf(uneven, Image::IK_Gray).Ptr());
    ASSERT_EQ(result->GetKind(), Image::IK_BlackWhite);
    const cv::Mat black = MatOf(*result);
    ASSERT_EQ(black.size(), uneven.size());
    // The default window at 300 dots per inch is 31 pixels, the offset 10.
    cv::Mat expected;
    // The pixels hold darkness, and OpenCV subtracts its constant from the mean, so -10 marks a
    // pixel black when it is darker than its local mean by more than 10. The match has to be exact
    // to the pixel.
    cv::adaptiveThreshold(uneven, expected, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 31, -10);
    EXPECT_EQ(CountDifferent(black, expected), 0);

    const int inkCount = cv::countNonZero(ink);
    const int found = cv::countNonZero(black & ink);
    // Black more than a pixel away from the letters.
    cv::Mat nearInk;
    // A 3 x 3 kernel grows the letters by one pixel in all eight directions, so a slightly thicker
    // outline isn't counted as stray black.
    cv::dilate(ink, nearInk, cv::Mat::ones(3, 3, CV_8U));
    const int extra = cv::countNonZero(black & ~nearInk);
    EXPECT_GT(found, inkCount * 9 / 10);
    EXPECT_LT(extra, inkCount / 10);
    // One global threshold loses the dark side's paper or the light side's letters.
    cv::Mat global;
    // Shows that the page really needs a local threshold. The right side of the comparison is
    // three times the adaptive result's own errors, stray black plus missed ink, and the global
    // threshold has to do worse than that. If the lighting were made too mild, this line would
    // fail first.
    cv::threshold(uneven, global, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    EXPECT_GT(cv::countNonZero(global & ~nearInk) + cv::countNonZero(~global & ink), 3 * (extra + inkCount - found));
}

TEST(MainBinarizer, SettingsAndColourSources)
{
    IMAGE_TEST_REQUIRE_FONT();
    const cv::Mat darkness = PageDarkness(300, 200, 20);
    cv::Mat color;
    // Colour pixels hold brightness, hence the inversion. The three channels are equal, so the
    // luminance is that same value and the colour source must give the very mask of the gray one.
    cv::cvtColor(255 - darkness, color, cv::COLOR_GRAY2BGR);
    const CPtr<Image::IBinarizationParams> params = BObj::CreateObject<Image::IBinarizationParams>(u"Image.BinarizationParams");
    // The default 0 isn't a size that could be used as a window; it leaves the size to the
    // binarizer, which takes 31 pixels at 300 dots per inch.
    EXPECT_EQ(params->GetWindowSize(), 0);
    EXPECT_EQ(params->GetOffset(), 10);
    params->SetWindowSize(15);
    params->SetOffset(30);
    cv::Mat expected;
    cv::adaptiveThreshold(darkness, expected, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 15, -30);
    EXPECT_EQ(CountDifferent(MatOf(*binarize(ImageOf(darkness, Image::IK_Gray).Ptr(), params.Ptr())), expected), 0);
    EXPECT_EQ(CountDifferent(MatOf(*binarize(ImageOf(color, Image::IK_Color).Ptr(), params.Ptr())), expected), 0);

    const CPtr<Image::IBinarizationParams> loaded = StoredAndLoaded(params.Ptr());
    EXPECT_EQ(loaded->GetWindowSize(), 15);
    EXPECT_EQ(loaded->GetOffset(), 30);
    // Windows have to be odd so that they have a centre pixel: 2 and 14 fail for that, 1 and -1
    // are too small, and 1003 is odd but too large (1001 is still accepted).
    for(int bad : {1, 2, 14, 1003, -1}) {
        ExpectSettingRefused([&] { params->SetWindowSize(bad); }, u"WindowSize");
    }
    ExpectSettingRefused([&] { params->SetOffset(256); }, u"Offset");
    ExpectSettingRefused([&] { params->SetOffset(-1); }, u"Offset");
    // A refused value leaves the earlier setting in place.
    EXPECT_EQ(params->GetWindowSize(), 15);
    // A black-and-white source is not taken.
    EXPECT_THROW(binarize(MakeBlackWhiteImage({"#."}).Ptr()), BObj::CInternalError);
}

// OpenCV's mean adaptive threshold on photographed pages, noise and edge
// sizes (one column or line, widths beside the vector widths), with windows
// whose sums fit 16 bits and wider ones, one wider than the image, and
// offsets where the mean plus the offset passes 255.
TEST(MainBinarizer, AgreesWithTheAdaptiveThresholdOnPhotographedPagesAndEdgeSizes)
{
    IMAGE_TEST_REQUIRE_FONT();
    const cv::Mat photographed = PhotographedPage(397, 211, 17, 3);
    // The generator's seed is fixed, so each run sees the same noise. The upper bound 256 is
    // exclusive, which makes 255 the largest value.
    cv::Mat noisy(41, 35, CV_8UC1);
    cv::RNG(8).fill(noisy, cv::RNG::UNIFORM, 0, 256);
    // Each strip is cloned, so it owns continuous pixels instead of being a view with the wide
    // page's line step.
    const std::vector<std::pair<const char*, cv::Mat>> cases = {{"photographed", photographed}, {"noise", noisy},
        {"one column", photographed.colRange(100, 101).clone()}, {"two columns", photographed.colRange(7, 9).clone()},
        {"15 columns", photographed.colRange(200, 215).clone()}, {"16 columns", photographed.colRange(30, 46).clone()},
        {"17 columns", photographed.colRange(60, 77).clone()}, {"63 columns", photographed.colRange(300, 363).clone()},
        {"one line", photographed.rowRange(90, 91).clone()}, {"one pixel", photographed(cv::Rect(5, 5, 1, 1)).clone()}};
    const CPtr<Image::IBinarizationParams> params = BObj::CreateObject<Image::IBinarizationParams>(u"Image.BinarizationParams");
    for(const auto& [name, darkness] : cases) {
        const CPtr<IImage> gray = ImageOf(darkness, Image::IK_Gray);
        // A 15 x 15 window sums to at most 225 * 255 = 57375, which fits 16 bits; 17 x 17 can
        // reach 289 * 255 = 73695, which doesn't. These two sizes therefore stand on either side
        // of that limit. 1001 is wider and higher than every image here, so the window always
        // reaches past the borders.
        for(const int window : {3, 15, 17, 31, 101, 1001}) {
            // Offset 0 leaves flat areas white, since a pixel equal to its mean isn't above it.
            // With 255 no pixel can exceed the mean plus the offset, so the whole result is white.
            for(const int offset : {0, 10, 255}) {
                params->SetWindowSize(window);
                params->SetOffset(offset);
                cv::Mat expected;
                cv::adaptiveThreshold(darkness, expected, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, window,
                    -offset);
                const CPtr<IImage> result = binarize(gray.Ptr(), params.Ptr());
                // The kind is asserted, not just expected, because the comparison below makes
                // sense for a black-and-white result only.
                ASSERT_EQ(result->GetKind(), Image::IK_BlackWhite);
                EXPECT_EQ(CountDifferent(MatOf(*result), expected), 0)
                    << name << ", window " << window << ", offset " << offset;
            }
        }
    }
    // A colour photograph goes by its luminance.
    cv::Mat color;
    cv::cvtColor(255 - photographed, color, cv::COLOR_GRAY2BGR);
    params->SetWindowSize(31);
    params->SetOffset(10);
    cv::Mat expected;
    cv::adaptiveThreshold(photographed, expected, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 31, -10);
    EXPECT_EQ(CountDifferent(MatOf(*binarize(ImageOf(color, Image::IK_Color).Ptr(), params.Ptr())), expected), 0);
}

// Loading must check the range itself: bytes changed in the stored form never pass through the
// setter that refuses them.
TEST(MainBinarizer, StoredSettingsOutOfRangeAreBadData)
{
    const CPtr<Image::IBinarizationParams> params = BObj::CreateObject<Image::IBinarizationParams>(u"Image.BinarizationParams");
    params->SetWindowSize(21);
    std::vector<BYTE> bytes = StoredBytes(params.Ptr());
    // The window size is the second-last int of the stored form.
    const std::size_t at = bytes.size() - 8;
    // Confirms that the offset really points at the window size's low byte before it is changed.
    // If a field were added to the end of the stored form, the test would stop here instead of
    // damaging some other value.
    ASSERT_EQ(bytes[at], 21);
    // Changing 21 to 22 alters one byte and makes the window even; everything else in the stored
    // form stays valid, so a refusal can only come from the window check.
    bytes[at] = 22;
    try {
        LoadBytes(bytes);
        ADD_FAILURE() << "an even window was loaded";
    } catch(const BObj::CCheckError& e) {
        EXPECT_TRUE(e.Error() == BObj::ERR_BAD_ARCHIVE);
    }
}

TEST(OtsuThresholdFinder, AgreesWithOpenCV)
{
    IMAGE_TEST_REQUIRE_FONT();
    const CPtr<Image::IOtsuThresholdFinder> finder = BObj::CreateObject<Image::IOtsuThresholdFinder>(u"Image.OtsuThresholdFinder");
    const cv::Mat page = PageDarkness(400, 260, 30);
    // Two groups of values with a wide gap: columns 0 to 19 hold 40 to 59, columns 20 to 63 hold
    // 200 to 243. Every threshold from 59 to 199 splits them alike, so the ramp also checks that
    // the finder picks the same one of these equals as OpenCV does.
    cv::Mat ramp(16, 64, CV_8UC1);
    for(int x = 0; x < ramp.cols; ++x) {
        ramp.col(x).setTo(x < 20 ? 40 + x : 180 + x);
    }
    for(const cv::Mat& pixels : {page, ramp}) {
        cv::Mat unused;
        const double expected = cv::threshold(pixels, unused, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        EXPECT_EQ(finder->FindThreshold(ImageOf(pixels, Image::IK_Gray).Ptr()), static_cast<int>(expected));
    }
    // Neither a colour image nor a null one has a gray histogram to work on; both are refused as
    // internal errors.
    EXPECT_THROW(finder->FindThreshold(ImageOf(cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3)), Image::IK_Color).Ptr()),
        BObj::CInternalError);
    EXPECT_THROW(finder->FindThreshold(nullptr), BObj::CInternalError);
}

TEST(FastBinarizer, AnswersTheImagesOtsuThresholdAtEveryPoint)
{
    const CPtr<Image::IBinarizationFast> binarizer = BObj::CreateObject<Image::IBinarizationFast>(u"Image.FastBinarizer");
    EXPECT_THROW(binarizer->GetThreshold(0, 0), BObj::CInternalError); // no image yet
    cv::Mat ramp(16, 64, CV_8UC1);
    for(int x = 0; x < ramp.cols; ++x) {
        ramp.col(x).setTo(x < 20 ? 40 + x : 180 + x);
    }
    const CPtr<IImage> image = ImageOf(ramp, Image::IK_Gray);
    binarizer->SetImage(image.Ptr());
    // The expected value comes from the finder itself, so this test checks only that the two
    // objects agree; the finder is compared with OpenCV in its own test.
    const int expected = BObj::CreateObject<Image::IOtsuThresholdFinder>(u"Image.OtsuThresholdFinder")->FindThreshold(image.Ptr());
    EXPECT_EQ(expected, binarizer->GetThreshold(0, 0));
    // The last pixel of the 64 x 16 image; together with (0, 0) it covers opposite corners.
    EXPECT_EQ(expected, binarizer->GetThreshold(63, 15));
    // Points one step past the left, right and bottom borders: the width 64 and the height 16 are
    // themselves already outside.
    for(const BObj::CPoint outside : {BObj::CPoint(-1, 0), BObj::CPoint(64, 0), BObj::CPoint(0, 16)}) {
        EXPECT_THROW(binarizer->GetThreshold(outside.x, outside.y), BObj::CInternalError);
    }
    EXPECT_THROW(binarizer->SetImage(ImageOf(cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3)), Image::IK_Color).Ptr()),
        BObj::CInternalError);
}

// A null area means the whole image, and a size of -1 leaves the limit to the transformer, which
// takes it from the resolution.
CPtr<Image::IGarbageRemovalParams> garbageParams(const Image::IRegion* area, int size, bool fillWhite)
{
    const CPtr<Image::IGarbageRemovalParams> params =
        BObj::CreateObject<Image::IGarbageRemovalParams>(u"Image.GarbageRemovalParams");
    params->SetArea(area);
    params->SetMaxSpeckSize(size);
    params->SetFillWhiteSpecks(fillWhite);
    return params;
}

TEST(GarbageRemoval, RemovesSmallPartsOnly)
{
    const CPtr<IImage> source = MakeBlackWhiteImage({
        "#..........##..",
        "...###.....##..",
        "...###.........",
        "...###..#####..",
        "...............",
        ".#######..#....",
        ".#.....#...#...",
        ".#..#..#....#..",
        ".#.....#.....#.",
        ".#######.......",
    });
    const CPtr<Image::IRegion> whole = BObj::CreateObject<Image::IRegion>(u"Image.Region");
    // The right and bottom edges are exclusive, so this covers all 15 columns and 10 lines.
    whole->SetRect(BObj::CRect(0, 0, 15, 10));
    // At 300 dots per inch the default -1 removes parts up to 3 x 3: the
    // line of five, the frame and the diagonal (joined at corners) stay.
    const std::vector<std::string> expected = {
        "...............",
        "...............",
        "...............",
        "........#####..",
        "...............",
        ".#######..#....",
        ".#.....#...#...",
        ".#.....#....#..",
        ".#.....#.....#.",
        ".#######.......",
    };
    // The dot inside the frame touches nothing, so it is a part of its own, 1 x 1, and goes
    // although the frame around it stays. The diagonal spans 4 x 4 only because corners join its
    // pixels; if they didn't, it would be four single pixels and vanish.
    EXPECT_EQ(RowsOf(*Transform(u"Image.GarbageRemovalTransformer", source.Ptr(),
        garbageParams(whole.Ptr(), -1, false).Ptr())), expected);
    // Parts reaching out of the area stay.
    const CPtr<Image::IRegion> left = BObj::CreateObject<Image::IRegion>(u"Image.Region");
    // The area holds columns 0 to 4. The 3 x 3 block takes columns 3 to 5, so one of its columns
    // lies outside and the whole block stays, though its size alone would let it go. The single
    // pixel at the top left and the dot in the frame, at column 4, lie inside and are removed.
    left->SetRect(BObj::CRect(0, 0, 5, 10));
    const std::vector<std::string> keptRight = RowsOf(*Transform(u"Image.GarbageRemovalTransformer", source.Ptr(),
        garbageParams(left.Ptr(), 3, false).Ptr()));
    EXPECT_EQ(keptRight[0], "...........##..");
    EXPECT_EQ(keptRight[1], "...###.....##..");
    EXPECT_EQ(keptRight[7], ".#.....#....#..");
    // With the flag, the holes of black parts fill as well.
    const CPtr<IImage> holes = MakeBlackWhiteImage({"#######", "#.#####", "#######", "#.....#", "#######"});
    const std::vector<std::string> filled = RowsOf(*Transform(u"Image.GarbageRemovalTransformer", holes.Ptr(),
        garbageParams(nullptr, 1, true).Ptr()));
    EXPECT_EQ(filled[1], "#######");
    EXPECT_EQ(filled[3], "#.....#");
    // Size 0 keeps everything.
    EXPECT_EQ(RowsOf(*Transform(u"Image.GarbageRemovalTransformer", source.Ptr(),
        garbageParams(nullptr, 0, false).Ptr())), RowsOf(*source));
    // Only black-and-white images have parts to remove, so a gray source is refused even without
    // params.
    EXPECT_THROW(Transform(u"Image.GarbageRemovalTransformer", ImageOf(cv::Mat(2, 2, CV_8UC1, cv::Scalar(0)), Image::IK_Gray).Ptr(),
        nullptr), BObj::CInternalError);
}

TEST(GarbageRemoval, CleansSpecksFromABinarizedPage)
{
    IMAGE_TEST_REQUIRE_FONT();
    const CPtr<IImage> page = binarize(ImageOf(PageDarkness(600, 320, 36), Image::IK_Gray).Ptr());
    cv::Mat dirty = MatOf(*page);
    // Specks of one and two pixels on a grid over the page.
    cv::Mat specks(dirty.size(), CV_8UC1, cv::Scalar(0));
    for(int y = 3; y < dirty.rows - 3; y += 17) {
        for(int x = 5; x < dirty.cols - 3; x += 23) {
            // Width and height alternate between 1 and 2 along the grid: x = 5 gives 1 + 0 = 1, x
            // = 28 gives 1 + 1 = 2. The loops stop three pixels short of the borders, so no
            // rectangle reaches outside the image, which OpenCV would refuse.
            specks(cv::Rect(x, y, 1 + (x / 23) % 2, 1 + (y / 17) % 2)).setTo(255);
        }
    }
    // Only specks clear of the letters (two pixels around) count.
    cv::Mat near;
    // A speck touching a letter would be joined to it and rightly stay, so such specks are taken
    // out before the page is made dirty.
    cv::dilate(dirty, near, cv::Mat::ones(5, 5, CV_8U));
    specks &= ~near;
    dirty |= specks;
    // Without enough specks left, the checks below would pass with nothing to remove.
    ASSERT_GT(cv::countNonZero(specks), 100);

    const cv::Mat cleaned = MatOf(*Transform(u"Image.GarbageRemovalTransformer", ImageOf(dirty, Image::IK_BlackWhite).Ptr(),
        garbageParams(nullptr, -1, false).Ptr()));
    // Three separate claims: no speck survives, nothing turns black that wasn't, and at least 99
    // percent of the letters' ink stays. The last one isn't exact because small parts of the
    // binarized text itself may fall under the size limit.
    EXPECT_EQ(cv::countNonZero(cleaned & specks), 0);
    EXPECT_EQ(cv::countNonZero(cleaned & ~dirty), 0);
    const cv::Mat letters = MatOf(*page);
    EXPECT_GT(cv::countNonZero(cleaned & letters), cv::countNonZero(letters) * 99 / 100);
}

// The documented removal computed with OpenCV's 8-connected components:
// parts whose bounding rectangle is at most `maxSize` on both sides and
// which lie wholly where `allowed` is set (everywhere when empty) cleared.
cv::Mat withoutSpecks(const cv::Mat& mask, const cv::Mat& allowed, int maxSize)
{
    // Decides per label first and clears pixels afterwards, because one pixel outside the allowed
    // area saves its whole part, wherever the scan meets it.
    cv::Mat labels;
    cv::Mat stats;
    cv::Mat centroids;
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    std::vector<bool> removed(static_cast<std::size_t>(count), false);
    // Label 0 is the background and is left unremoved, so the clearing loop below can look up each
    // pixel's label without a special case.
    for(int label = 1; label < count; ++label) {
        removed[static_cast<std::size_t>(label)] = stats.at<int>(label, cv::CC_STAT_WIDTH) <= maxSize
            && stats.at<int>(label, cv::CC_STAT_HEIGHT) <= maxSize;
    }
    // An empty `allowed` skips the scan entirely, so then the size alone decides.
    for(int y = 0; y < mask.rows && !allowed.empty(); ++y) {
        for(int x = 0; x < mask.cols; ++x) {
            if(allowed.at<BYTE>(y, x) == 0) {
                removed[static_cast<std::size_t>(labels.at<int>(y, x))] = false;
            }
        }
    }
    cv::Mat result = mask.clone();
    for(int y = 0; y < mask.rows; ++y) {
        for(int x = 0; x < mask.cols; ++x) {
            if(removed[static_cast<std::size_t>(labels.at<int>(y, x))]) {
                result.at<BYTE>(y, x) = 0;
            }
        }
    }
    return result;
}

// A photographed page binarised, with specks, holes, ink on every border
// and a black line from border to border; speck sizes from none to larger
// than the letters, with and without filling white specks, in no area, in
// an area of two rectangles (one reaching past the image) and in the whole
// image; edge sizes down to one line or column.
TEST(GarbageRemoval, AgreesWithConnectedComponentsOnPhotographedPages)
{
    IMAGE_TEST_REQUIRE_FONT();
    cv::Mat ink;
    cv::adaptiveThreshold(PhotographedPage(311, 173, 17, 13), ink, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY,
        15, -8);
    cv::RNG random(17);
    for(int i = 0; i < 300; ++i) {
        // The upper bounds are exclusive: sides are 1 to 3 pixels, and starts run from -2 to the
        // last column or line.
        const cv::Rect speck(random.uniform(-2, 311), random.uniform(-2, 173), random.uniform(1, 4), random.uniform(1, 4));
        // Clipping keeps the rectangle within the image; a speck at -2 with width 1 lies wholly
        // outside, and the empty cut then sets nothing. Every third speck is white and punches
        // holes into the ink, the others are black.
        ink(speck & cv::Rect(0, 0, ink.cols, ink.rows)).setTo(i % 3 == 0 ? 0 : 255);
    }
    ink.col(0).setTo(255);
    ink.row(ink.rows - 1).colRange(0, 9).setTo(255);
    ink.row(60).setTo(255);
    // The corner begins at (280, 140) and measures 31 x 33, so it ends exactly at the page's last
    // column and line.
    const std::vector<std::pair<const char*, cv::Mat>> images = {{"page", ink}, {"one line", ink.rowRange(30, 31).clone()},
        {"one column", ink.colRange(150, 151).clone()}, {"corner", ink(cv::Rect(280, 140, 31, 33)).clone()}};
    for(const auto& [name, mask] : images) {
        const CPtr<IImage> source = ImageOf(mask, Image::IK_BlackWhite);
        const CPtr<Image::IRegion> area = BObj::CreateObject<Image::IRegion>(u"Image.Region");
        // CRect takes right and bottom edges where cv::Rect takes width and height: (3, 2, 120,
        // 90) is the 117 x 88 rectangle below. Change both forms together, or the expectation
        // describes another area.
        area->SetRect(BObj::CRect(3, 2, 120, 90));
        area->UniteWithRect(BObj::CRect(200, 50, 400, 300));
        cv::Mat allowed(mask.size(), CV_8UC1, cv::Scalar(0));
        // The mask has to be clipped to the image while the region is passed as it is. For the
        // one-line and one-column images both rectangles miss the image altogether, so there
        // nothing may be removed.
        allowed(cv::Rect(3, 2, 117, 88) & cv::Rect(0, 0, mask.cols, mask.rows)).setTo(255);
        allowed(cv::Rect(200, 50, 200, 250) & cv::Rect(0, 0, mask.cols, mask.rows)).setTo(255);
        const CPtr<Image::IRegion> whole = BObj::CreateObject<Image::IRegion>(u"Image.Region");
        whole->SetRect(BObj::CRect(0, 0, mask.cols, mask.rows));
        const std::vector<std::tuple<const char*, const Image::IRegion*, cv::Mat>> areas = {
            {"everywhere", nullptr, cv::Mat()}, {"two rectangles", area.Ptr(), allowed},
            {"whole", whole.Ptr(), cv::Mat(mask.size(), CV_8UC1, cv::Scalar(255))}};
        for(const auto& [areaName, region, inside] : areas) {
            // Size 0 removes nothing, as even a single pixel measures 1 x 1.
            for(const int size : {0, 1, 2, 3, 5, 40}) {
                for(const bool fill : {false, true}) {
                    cv::Mat expected = withoutSpecks(mask, inside, size);
                    if(fill) {
                        // White specks are sought by inverting the mask after the black ones have
                        // gone, so a hole that held a black speck counts as one whole hole. Any
                        // small white part is filled this way, also one at the image's border, and
                        // the same area limits it.
                        expected = 255 - withoutSpecks(255 - expected, inside, size);
                    }
                    const cv::Mat cleaned = MatOf(*Transform(u"Image.GarbageRemovalTransformer", source.Ptr(),
                        garbageParams(region, size, fill).Ptr()));
                    EXPECT_EQ(CountDifferent(cleaned, expected), 0)
                        << name << ", " << areaName << ", size " << size << (fill ? ", filled" : "");
                }
            }
        }
    }
}

TEST(GarbageRemoval, ParamsRoundTripAndRefuseBadSizes)
{
    const CPtr<Image::IRegion> area = BObj::CreateObject<Image::IRegion>(u"Image.Region");
    area->SetRect(BObj::CRect(2, 3, 40, 9));
    area->UniteWithRect(BObj::CRect(50, 0, 52, 20));
    const CPtr<Image::IGarbageRemovalParams> params = garbageParams(area.Ptr(), 7, true);
    // The params hold a copy of the area.
    area->SetEmpty();
    const CPtr<Image::IGarbageRemovalParams> loaded = StoredAndLoaded(params.Ptr());
    ASSERT_FALSE(loaded->GetArea().IsNull());
    EXPECT_TRUE(loaded->GetArea()->IsEqual(*params->GetArea()));
    // The two rectangles don't overlap: 38 x 6 pixels plus 2 x 20.
    EXPECT_EQ(loaded->GetArea()->GetArea(), 38 * 6 + 40);
    EXPECT_EQ(loaded->GetMaxSpeckSize(), 7);
    EXPECT_TRUE(loaded->GetFillWhiteSpecks());

    const CPtr<Image::IGarbageRemovalParams> defaults = StoredAndLoaded(
        BObj::CreateObject<Image::IGarbageRemovalParams>(u"Image.GarbageRemovalParams").Ptr());
    EXPECT_TRUE(defaults->GetArea().IsNull());
    EXPECT_EQ(defaults->GetMaxSpeckSize(), -1);
    EXPECT_FALSE(defaults->GetFillWhiteSpecks());
    // A stored line whose run ends before it starts is bad data.
    std::vector<BYTE> bytes = StoredBytes(params.Ptr());
    const BYTE terminator[4] = {0xFF, 0x7F, 0xFF, 0xFF};
    // Finds the first match. The assertion below keeps the end iterator from being dereferenced
    // when there is none.
    const auto at = std::search(bytes.begin(), bytes.end(), terminator, terminator + 4);
    ASSERT_NE(at, bytes.end());
    // A run from 9 to 4 takes the place of four bytes, so the stored length is unchanged and the
    // broken run is the only thing wrong with the data.
    const BObj::DWORD broken = Image::MakeRunWord(9, 4);
    std::memcpy(&*at, &broken, 4);
    try {
        LoadBytes(bytes);
        ADD_FAILURE() << "a broken area was loaded";
    } catch(const BObj::CCheckError& e) {
        EXPECT_TRUE(e.Error() == BObj::ERR_BAD_ARCHIVE);
    }
    // -1 is a valid value, the default, so -2 is the first one below the range.
    ExpectSettingRefused([&] { params->SetMaxSpeckSize(-2); }, u"MaxSpeckSize");
    ExpectSettingRefused([&] { params->SetMaxSpeckSize(32768); }, u"MaxSpeckSize");
}

} // namespace
