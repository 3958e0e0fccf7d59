// The mobile language-group detector: document crop, nine segments, the
// small stored segment network (scores (d, 1 - d, 0, 0, 0) of a segment's
// mean darkness d) and the aggregation of the segment scores.
#include "LanguageGroupTestNetworks.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "pageclass/LanguageGroupDetectorMobile.h"
#include "features/ImageToGray.h"
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <cmath>

namespace {

using namespace Image::LanguageGroup;
using BObj::CSize;

BObj::CPtr<IDetectorMobile> mobileDetector()
{
    const BObj::CPtr<IDetectorMobile> created = BObj::CreateObject<IDetectorMobile>(DetectorMobileClassName);
    EXPECT_NE(created, nullptr);
    return created;
}

// Wraps the five values as the scores of a single segment, so the sums over the segments are the
// values themselves.
CMobileAnswer aggregate(std::initializer_list<float> sums)
{
    BObj::CArray<BObj::CArray<float>> scores;
    scores.Add(BObj::CArray<float>(sums));
    return AggregateMobileScores(scores);
}

TEST(LanguageGroupDetectorMobile, ScoresAreNormalisedSumsWithASecondClassWhenUnsure)
{
    // The score is the sum divided by the Euclidean length of all sums: 3 / sqrt(9 + 9) = 0.707.
    // Of two equal sums the lower class comes first.
    const CMobileAnswer tie = aggregate({3, 3, 0, 0, 0});
    EXPECT_EQ(tie.FirstClass, 0);
    EXPECT_NEAR(tie.FirstScore, std::sqrt(0.5), 1e-6);
    EXPECT_EQ(tie.SecondClass, 1);
    EXPECT_NEAR(tie.SecondScore, std::sqrt(0.5), 1e-6);

    const CMobileAnswer lastSecond = aggregate({1, 0, 0, 0, 1});
    EXPECT_EQ(lastSecond.FirstClass, 0);
    EXPECT_EQ(lastSecond.SecondClass, 4);
    // Class 4 has the same sum as class 0, which would be a share of 0.707, but as second class it
    // is reported with score 0.
    EXPECT_EQ(lastSecond.SecondScore, 0.0f);

    const CMobileAnswer sure = aggregate({9, 0, 0, 0, 0});
    EXPECT_EQ(sure.FirstClass, 0);
    // 9 / (9 + 1.19e-7): 1 in single precision.
    EXPECT_LE(sure.FirstScore, 1.0f);
    EXPECT_GT(sure.FirstScore, 0.999f);
    // Classes 1 to 4 all have sum 0, and by order class 1 would be next. A sure answer gives 4 as
    // its second class instead.
    EXPECT_EQ(sure.SecondClass, 4);

    // Sums over the segments, in record order.
    BObj::CArray<BObj::CArray<float>> nine;
    // Class 1 gets 1 from three segments and class 3 gets 1 from all nine, so the sums are (0, 3,
    // 0, 9, 0) with length sqrt(9 + 81) = sqrt(90).
    for(int i = 0; i < 9; ++i) {
        nine.Add(BObj::CArray<float>{0, i < 3 ? 1.0f : 0.0f, 0, 1, 0});
    }
    const CMobileAnswer summed = AggregateMobileScores(nine);
    EXPECT_EQ(summed.FirstClass, 3);
    EXPECT_NEAR(summed.FirstScore, 9 / std::sqrt(90.0), 1e-6);
    EXPECT_EQ(summed.SecondClass, 1);

    // A NaN score must end in an error and not in some class picked by comparisons that are all
    // false.
    EXPECT_THROW(aggregate({NAN, 0, 0, 0, 0}), BObj::CInternalError);
}

TEST(LanguageGroupDetectorMobile, NineSegmentsOfAThirdEach)
{
    // Column 99 and row 99 are black: no segment reaches them.
    const BObj::CPtr<Image::IImage> image =
        TestSupport::MakeGrayImage(100, 100, [](int x, int y) { return x == 99 || y == 99 ? 255 : 0; });
    BObj::CArray<BObj::CPtr<Image::IImage>> segments;
    SplitIntoSegments(image.Ptr(), segments);
    ASSERT_EQ(segments.Size(), 9);
    for(const BObj::CPtr<Image::IImage>& segment : segments) {
        // 100 / 3 is cut to 33, so the segments cover columns and rows 0 to 98 and the remainder
        // at the right and bottom edges is dropped.
        EXPECT_EQ(CSize(segment->GetInfo()->GetWidth(), segment->GetInfo()->GetHeight()), CSize(33, 33));
        std::vector<BObj::BYTE> pixels;
        Image::ReadGrayPixels(segment.Ptr(), pixels);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 255), 0);
    }
    // The array still holds the nine segments of the first call. The split expects an empty array
    // and refuses to append to a filled one.
    EXPECT_THROW(SplitIntoSegments(image.Ptr(), segments), BObj::CInternalError);
}

TEST(LanguageGroupDetectorMobile, DetectRunsTheNetworkOnEverySegment)
{
    const LanguageGroupTest::CModelFolder folder;
    folder.SaveMobileNetwork();
    // The top third black, the rest white: sums (3, 6, 0, 0, 0).
    const BObj::CPtr<Image::IImage> image =
        TestSupport::MakeGrayImage(90, 90, [](int, int y) { return y < 30 ? 255 : 0; });
    // Three segments have darkness 1 and score (1, 0, 0, 0, 0), six have darkness 0 and score (0,
    // 1, 0, 0, 0). The length is sqrt(9 + 36) = 6.71, giving 0.894 and 0.447. This holds only if
    // the document crop leaves the proportions of this image as they are.
    const BObj::CPtr<IDetectionResultMobile> result = mobileDetector()->Detect(image.Ptr(), CMobileDetectionParams());
    EXPECT_EQ(result->GetFirstClass(), 1);
    EXPECT_NEAR(result->GetFirstScore(), 6 / std::sqrt(45.0), 1e-4);
    EXPECT_EQ(result->GetSecondClass(), 0);
    EXPECT_NEAR(result->GetSecondScore(), 3 / std::sqrt(45.0), 1e-4);
}

TEST(LanguageGroupDetectorMobile, ResultsBelongToTheCaller)
{
    const LanguageGroupTest::CModelFolder folder;
    folder.SaveMobileNetwork();
    // Both calls must go to the same detector: with two detectors, a result object kept and reused
    // inside one of them would not show.
    const BObj::CPtr<IDetectorMobile> detector = mobileDetector();
    const BObj::CPtr<Image::IImage> black = TestSupport::MakeGrayImage(60, 60, [](int, int) { return 255; });
    const BObj::CPtr<Image::IImage> white = TestSupport::MakeGrayImage(60, 60, [](int, int) { return 0; });
    const BObj::CPtr<IDetectionResultMobile> first = detector->Detect(black.Ptr(), CMobileDetectionParams());
    const BObj::CPtr<IDetectionResultMobile> second = detector->Detect(white.Ptr(), CMobileDetectionParams());
    // A kept answer is not overwritten by the next call.
    EXPECT_EQ(first->GetFirstClass(), 0);
    EXPECT_EQ(second->GetFirstClass(), 1);
    EXPECT_NE(first, second);
}

TEST(LanguageGroupDetectorMobile, BrokenCallsAreInternalErrors)
{
    // No network: mode 1 fails before any model is asked for.
    const LanguageGroupTest::CModelFolder folder;
    const BObj::CPtr<Image::IImage> image = TestSupport::MakeGrayImage(30, 30, [](int, int) { return 0; });
    CMobileDetectionParams mode1;
    mode1.Mode = 1;
    EXPECT_EQ(TestSupport::InternalErrorSource([&] { mobileDetector()->Detect(image.Ptr(), mode1); }),
              "LanguageGroupDetectorMobile");
    EXPECT_THROW(mobileDetector()->Detect(nullptr, CMobileDetectionParams()), BObj::CInternalError);

    const LanguageGroupTest::CModelFolder wrong;
    // Four outputs instead of the five classes: the wrong length must be refused before the scores
    // are added up.
    wrong.SaveMobileNetwork(4);
    EXPECT_THROW(mobileDetector()->Detect(image.Ptr(), CMobileDetectionParams()), BObj::CInternalError);
}

// A photo of a white 300 x 420 page turned by 15 degrees and tilted away
// from the camera on a dark textured desk; the page carries a black square
// near each corner, the top-left one larger.
struct CPagePhoto {
    BObj::CPtr<Image::IImage> Image;
};

// The page's size in the units of seen() and also in pixels of the drawn page, so the same
// coordinates serve for both.
constexpr double PageWidth = 300;
constexpr double PageHeight = 420;
// Marks: centres at 12 % of the page's sides from its corners.
constexpr double MarkInset = 0.12;

// Maps a page point to the photo: turn about the page's centre, tilt about the horizontal axis,
// then divide by the depth z. The page's centre has z = 900 and lands in the middle of the photo.
// Points lower on the page are farther away and come out smaller: ty = 210 gives z = 972, ty =
// -210 gives z = 828.
cv::Point2d seen(double x, double y, const cv::Size& photo)
{
    const double turn = 15 * CV_PI / 180;
    const double tilt = 20 * CV_PI / 180;
    const double cx = x - PageWidth / 2;
    const double cy = y - PageHeight / 2;
    const double tx = std::cos(turn) * cx - std::sin(turn) * cy;
    const double ty = std::sin(turn) * cx + std::cos(turn) * cy;
    const double z = 900 + ty * std::sin(tilt);
    return cv::Point2d(photo.width / 2.0 + 700 * tx / z, photo.height / 2.0 + 700 * ty * std::cos(tilt) / z);
}

BObj::CPtr<Image::IImage> photographPage()
{
    const cv::Size size(640, 560);
    // The fixed seed repeats the same desk from run to run, so a failure can be reproduced.
    cv::RNG random(11);
    cv::Mat desk(size, CV_8UC1);
    random.fill(desk, cv::RNG::UNIFORM, cv::Scalar(20), cv::Scalar(80));
    cv::GaussianBlur(desk, desk, cv::Size(3, 3), 0);
    for(int i = 0; i < 60; ++i) {
        const cv::Point a(random.uniform(0, size.width), random.uniform(0, size.height));
        cv::line(desk, a, a + cv::Point(random.uniform(-80, 80), random.uniform(-20, 20)),
                 cv::Scalar(random.uniform(10, 110)), 1, cv::LINE_AA);
    }
    cv::Mat page(static_cast<int>(PageHeight), static_cast<int>(PageWidth), CV_8UC1, cv::Scalar(245));
    const cv::Point2d centres[4] = {{MarkInset, MarkInset}, {1 - MarkInset, MarkInset},
                                    {1 - MarkInset, 1 - MarkInset}, {MarkInset, 1 - MarkInset}};
    for(int i = 0; i < 4; ++i) {
        // The squares include both end rows and columns, so their sides are 2 · 16 + 1 = 33 and 2
        // · 9 + 1 = 19 pixels, and the areas 1089 and 361.
        const int half = i == 0 ? 16 : 9;
        const cv::Point centre(static_cast<int>(centres[i].x * PageWidth), static_cast<int>(centres[i].y * PageHeight));
        cv::rectangle(page, centre - cv::Point(half, half), centre + cv::Point(half, half), cv::Scalar(0), cv::FILLED);
    }
    cv::Point2f from[4];
    cv::Point2f to[4];
    const cv::Point2d corners[4] = {{0, 0}, {PageWidth, 0}, {PageWidth, PageHeight}, {0, PageHeight}};
    for(int i = 0; i < 4; ++i) {
        // OpenCV puts pixel centres at whole coordinates, so the outer edge of the first pixel
        // lies at -0.5. Both point sets need this shift, or the page would sit half a pixel off.
        // The corners run clockwise from the top left in both, paired by index.
        from[i] = cv::Point2f(corners[i] - cv::Point2d(0.5, 0.5));
        to[i] = cv::Point2f(seen(corners[i].x, corners[i].y, size) - cv::Point2d(0.5, 0.5));
    }
    const cv::Mat homography = cv::getPerspectiveTransform(from, to);
    cv::Mat view;
    cv::Mat mask;
    cv::warpPerspective(page, view, homography, size, cv::INTER_LINEAR);
    // A white sheet sent through the same mapping gives the page's share of each photo pixel: 255
    // inside, 0 outside, values between along the edge.
    cv::warpPerspective(cv::Mat(page.size(), CV_8UC1, cv::Scalar(255)), mask, homography, size, cv::INTER_LINEAR);
    std::vector<BObj::BYTE> darkness(static_cast<std::size_t>(size.area()));
    for(int y = 0; y < size.height; ++y) {
        for(int x = 0; x < size.width; ++x) {
            const double a = mask.at<BObj::BYTE>(y, x) / 255.0;
            // The share mixes page and desk, which gives the page a soft edge as in a real photo
            // instead of a jagged one.
            const double brightness = a * view.at<BObj::BYTE>(y, x) + (1 - a) * desk.at<BObj::BYTE>(y, x);
            // Test images store darkness, so the brightness is inverted: the page's 245 becomes 10
            // and a black mark 255.
            darkness[static_cast<std::size_t>(y * size.width + x)] = cv::saturate_cast<BObj::BYTE>(255 - brightness);
        }
    }
    return TestSupport::MakeGrayImage(size.width, size.height, darkness);
}

TEST(LanguageGroupDetectorMobile, CropBringsThePageBackUprightAndRectangular)
{
    const BObj::CPtr<Image::IImage> page = CropDocument(photographPage().Ptr());
    const int width = page->GetInfo()->GetWidth();
    const int height = page->GetInfo()->GetHeight();
    // The expected ratio is 420 / 300 = 1.4. Turn and tilt must both be undone to reach it.
    EXPECT_NEAR(static_cast<double>(height) / width, PageHeight / PageWidth, 0.06);
    std::vector<BObj::BYTE> pixels;
    Image::ReadGrayPixels(page.Ptr(), pixels);
    // Each quadrant holds one mark: its centre lies where the page has it,
    // within 2 % of the page's size, and the top-left one is the large one.
    const double expected[4][2] = {{MarkInset, MarkInset}, {1 - MarkInset, MarkInset},
                                   {1 - MarkInset, 1 - MarkInset}, {MarkInset, 1 - MarkInset}};
    double areas[4] = {};
    for(int q = 0; q < 4; ++q) {
        // Quadrants run clockwise from the top left, in the order of the expected centres: 1 and 2
        // are on the right, 2 and 3 at the bottom.
        const int x0 = q == 1 || q == 2 ? width / 2 : 0;
        const int y0 = q >= 2 ? height / 2 : 0;
        double sumX = 0;
        double sumY = 0;
        // A twentieth of the page on each side is left out: the cut may take a sliver of the desk.
        for(int y = std::max(y0, height / 20); y < std::min(y0 + height / 2, height - height / 20); ++y) {
            for(int x = std::max(x0, width / 20); x < std::min(x0 + width / 2, width - width / 20); ++x) {
                // The values are darkness: the page lies near 10 and the marks near 255, so 128
                // separates them even where the edges are blurred.
                if(pixels[static_cast<std::size_t>(y * width + x)] > 128) {
                    // Adding 0.5 takes the middle of the pixel, so that dividing by the width
                    // gives a true share of the page.
                    sumX += x + 0.5;
                    sumY += y + 0.5;
                    areas[q] += 1;
                }
            }
        }
        // This must stop the test: with no dark pixels the centroid below would be 0 / 0.
        ASSERT_GT(areas[q], 0) << "quadrant " << q;
        EXPECT_NEAR(sumX / areas[q] / width, expected[q][0], 0.02) << "quadrant " << q;
        EXPECT_NEAR(sumY / areas[q] / height, expected[q][1], 0.02) << "quadrant " << q;
    }
    for(int q = 1; q < 4; ++q) {
        // The four centres look the same after a half turn, so only the larger mark shows that the
        // page is not upside down. The drawn areas differ by a factor of 3; asking for 2 leaves
        // room for losses in the two resamplings.
        EXPECT_GT(areas[0], 2 * areas[q]) << "quadrant " << q;
    }
}

} // namespace
