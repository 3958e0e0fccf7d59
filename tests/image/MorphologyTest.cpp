// The morphological filter, the gray morphology and the transposing of
// black-and-white images against OpenCV and small fixtures.
#include "FilterTestSupport.h"
#include "image/Binarization.h"
#include "image/Morphology.h"
#include <opencv2/imgproc.hpp>
#include <array>

namespace {

using namespace ImageTest;
using Image::IImage;

// The values go through the checking setters, so a width or height that is even or too large
// throws here, before any filtering.
CPtr<Image::IMorphologicalFilteringParams> filterParams(int width, int height, int repetitions)
{
    const CPtr<Image::IMorphologicalFilteringParams> params =
        BObj::CreateObject<Image::IMorphologicalFilteringParams>(u"Image.MorphologicalFilteringParams");
    params->SetWidth(width);
    params->SetHeight(height);
    params->SetRepetitions(repetitions);
    return params;
}

// The reference result, for matrices in which high values are ink. OpenCV repeats a closing by
// dilating `repetitions` times and then eroding as often, which differs from closing again and
// again: 3 x 3 with 4 repetitions reaches 4 pixels to each side, like a single closing by 9 x 9.
cv::Mat closed(const cv::Mat& ink, int width, int height, int repetitions)
{
    cv::Mat result;
    cv::morphologyEx(ink, result, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(width, height)),
        cv::Point(-1, -1), repetitions);
    return result;
}

int partsCount(const cv::Mat& mask)
{
    cv::Mat labels;
    // OpenCV counts the background as a component too, hence the 1 taken off. Parts that touch at
    // a corner count as one.
    return cv::connectedComponents(mask, labels, 8) - 1;
}

TEST(MorphologicalFilter, MergesTheLettersOfWords)
{
    IMAGE_TEST_REQUIRE_FONT();
    // The page is binarised first, so that the filter gets a black-and-white image and its result
    // can be compared bit for bit with the closing of the same letters.
    const CPtr<IImage> page = Transform(u"Image.MainBinarizer", ImageOf(PageDarkness(800, 240, 32), Image::IK_Gray).Ptr(),
        nullptr);
    const cv::Mat letters = MatOf(*page);
    const CPtr<IImage> words = Transform(u"Image.MorphologicalFilter", page.Ptr(), filterParams(3, 3, 4).Ptr());
    ASSERT_EQ(words->GetKind(), Image::IK_BlackWhite);
    const cv::Mat merged = MatOf(*words);
    EXPECT_EQ(CountDifferent(merged, closed(letters, 3, 3, 4)), 0);
    // A closing only adds ink, and leaves far fewer parts than letters.
    EXPECT_EQ(cv::countNonZero(letters & ~merged), 0);
    // On average more than three parts of the letters must have grown into one.
    EXPECT_LT(3 * partsCount(merged), partsCount(letters));
}

// Near the borders the result depends on how pixels outside the image are treated, so the
// comparison demands equality there as well.
TEST(MorphologicalFilter, BlackWhiteClosingAgreesWithOpenCVAtTheBorders)
{
    // Random specks and bars touching every border, closed by rectangles
    // of each shape and reach, some wider than the image.
    cv::RNG random(21);
    // The generator has a fixed seed, so each run draws the same ink. The width of 97 is no
    // multiple of 64, which leaves the last word of a row partly filled.
    cv::Mat ink(53, 97, CV_8UC1, cv::Scalar(0));
    for(int i = 0; i < 60; ++i) {
        // Starting as far as 5 before the image and reaching past its far sides, some rectangles
        // are cut off by the borders.
        const int x = random.uniform(-5, 97);
        const int y = random.uniform(-5, 53);
        cv::rectangle(ink, cv::Rect(x, y, random.uniform(1, 12), random.uniform(1, 6)), cv::Scalar(255), cv::FILLED);
    }
    const CPtr<IImage> source = ImageOf(ink, Image::IK_BlackWhite);
    // Width, height and repetitions. {3, 3, 30} reaches 30 pixels each way, more than half of the
    // 53 rows; {255, 3, 1} reaches 127 to either side, beyond the whole width; {1, 1, 5} must
    // change nothing however often it is repeated.
    const int shapes[][3] = {{3, 3, 1}, {3, 3, 4}, {5, 1, 2}, {1, 7, 3}, {9, 5, 1}, {3, 3, 30}, {255, 3, 1}, {1, 1, 5}};
    for(const auto& shape : shapes) {
        const cv::Mat filtered =
            MatOf(*Transform(u"Image.MorphologicalFilter", source.Ptr(), filterParams(shape[0], shape[1], shape[2]).Ptr()));
        EXPECT_EQ(CountDifferent(filtered, closed(ink, shape[0], shape[1], shape[2])), 0)
            << shape[0] << " x " << shape[1] << " x " << shape[2];
    }
    // No repetition leaves the image as it was.
    EXPECT_EQ(CountDifferent(MatOf(*Transform(u"Image.MorphologicalFilter", source.Ptr(), filterParams(3, 3, 0).Ptr())),
        ink), 0);
}

// A phone photograph of a page binarised: uneven light, blur and noise
// leave ragged letters and specks. Widths on and beside the 64-pixel words,
// down to one column, with ink running into every border.
TEST(MorphologicalFilter, BlackWhiteClosingOfPhotographedPagesAgreesWithOpenCV)
{
    IMAGE_TEST_REQUIRE_FONT();
    // Here high values are dark, so shading, noise and threshold all work on ink rather than on
    // brightness.
    const cv::Mat page = PageDarkness(300, 160, 16);
    cv::Mat shaded(page.size(), CV_32F);
    for(int y = 0; y < page.rows; ++y) {
        for(int x = 0; x < page.cols; ++x) {
            // The darkness fades from its full value at the left border to about half at the right
            // one, so one threshold for the whole page leaves thinner, more broken letters towards
            // the right.
            shaded.at<float>(y, x) = page.at<BYTE>(y, x) * (1.0F - 0.5F * static_cast<float>(x) / page.cols);
        }
    }
    cv::GaussianBlur(shaded, shaded, cv::Size(0, 0), 0.8);
    cv::Mat noise(page.size(), CV_32F);
    cv::RNG(5).fill(noise, cv::RNG::NORMAL, 0, 25);
    cv::Mat ink;
    // The threshold of a float matrix is again a float matrix of 0 and 255; the conversion after
    // it gives the bytes that the image and the comparison need.
    cv::threshold(shaded + noise, ink, 70, 255, cv::THRESH_BINARY);
    ink.convertTo(ink, CV_8U);
    // Ink in the outermost columns makes the closing deal with strokes that touch the left and
    // right borders in every row.
    ink.col(0).setTo(255);
    ink.col(ink.cols - 1).setTo(255);
    // A black line from border to border, and one black but for a pixel.
    ink.row(20).setTo(255);
    ink.row(50).setTo(255);
    // The single white pixel sits 40 from the right border. The parts below are cut from the
    // right, so every part at least 63 wide contains it, in column width - 40.
    ink.at<BYTE>(50, ink.cols - 40) = 0;
    // 64 and 128 fill their words exactly, 63 leaves one bit unused, and 65 and 129 need another
    // word for a single column. The part of width 1 is the last column, which is all ink.
    for(const int width : {1, 63, 64, 65, 128, 129, 300}) {
        const cv::Mat part = ink.colRange(ink.cols - width, ink.cols).clone();
        const CPtr<IImage> source = ImageOf(part, Image::IK_BlackWhite);
        // {201, 1, 1} reaches 100 pixels to either side, further than a whole word and across all
        // of the narrower parts; {1, 5, 2} works between rows alone.
        for(const auto& shape : {std::array<int, 3>{3, 3, 4}, {3, 3, 1}, {31, 3, 1}, {3, 3, 20}, {201, 1, 1}, {7, 1, 3},
                 {1, 5, 2}}) {
            const cv::Mat filtered = MatOf(
                *Transform(u"Image.MorphologicalFilter", source.Ptr(), filterParams(shape[0], shape[1], shape[2]).Ptr()));
            EXPECT_EQ(CountDifferent(filtered, closed(part, shape[0], shape[1], shape[2])), 0)
                << "width " << width << ", " << shape[0] << " x " << shape[1] << " x " << shape[2];
        }
    }
}

TEST(MorphologicalFilter, GrayAndColourInk)
{
    IMAGE_TEST_REQUIRE_FONT();
    const cv::Mat darkness = PageDarkness(240, 160, 16);
    // Gray images carry darkness, so their values are ink as they stand and the closing applies to
    // them directly.
    const cv::Mat gray = MatOf(*Transform(u"Image.MorphologicalFilter", ImageOf(darkness, Image::IK_Gray).Ptr(),
        filterParams(3, 5, 2).Ptr()));
    EXPECT_EQ(CountDifferent(gray, closed(darkness, 3, 5, 2)), 0);

    // Colour channels hold brightness: their ink is 255 minus them.
    std::vector<cv::Mat> channels = {255 - darkness, 255 - darkness / 2, cv::Mat(darkness.size(), CV_8UC1, cv::Scalar(200))};
    cv::Mat color;
    cv::merge(channels, color);
    const cv::Mat filtered = MatOf(*Transform(u"Image.MorphologicalFilter", ImageOf(color, Image::IK_Color).Ptr(),
        filterParams(3, 3, 1).Ptr()));
    // Closing the ink is the same as opening the brightness, so the expected image is inverted
    // before the closing and once more after it. The three channels differ, so a mix-up between
    // them would show; the constant one has to stay 200.
    cv::Mat expected = 255 - closed(255 - color, 3, 3, 1);
    EXPECT_EQ(CountDifferent(filtered, expected), 0);
    // No repetition is a copy.
    EXPECT_EQ(CountDifferent(MatOf(*Transform(u"Image.MorphologicalFilter", ImageOf(darkness, Image::IK_Gray).Ptr(),
        filterParams(3, 3, 0).Ptr())), darkness), 0);
    // The params are required; there is no falling back to the defaults.
    EXPECT_THROW(Transform(u"Image.MorphologicalFilter", ImageOf(darkness, Image::IK_Gray).Ptr(), nullptr),
        BObj::CInternalError);
}

TEST(MorphologicalFilter, ParamsRoundTripAndRefuseBadSettings)
{
    const CPtr<Image::IMorphologicalFilteringParams> defaults =
        BObj::CreateObject<Image::IMorphologicalFilteringParams>(u"Image.MorphologicalFilteringParams");
    EXPECT_EQ(defaults->GetWidth(), 3);
    EXPECT_EQ(defaults->GetHeight(), 3);
    EXPECT_EQ(defaults->GetRepetitions(), 1);
    // All three values differ from the defaults 3, 3 and 1, so a setting lost on the way would
    // show.
    const CPtr<Image::IMorphologicalFilteringParams> loaded = StoredAndLoaded(filterParams(5, 1, 12).Ptr());
    EXPECT_EQ(loaded->GetWidth(), 5);
    EXPECT_EQ(loaded->GetHeight(), 1);
    EXPECT_EQ(loaded->GetRepetitions(), 12);
    // 0 and -3 are not positive, 2 is even and would have no centre pixel, and 257 is odd but too
    // large, while 255 is accepted above.
    for(int bad : {0, 2, 257, -3}) {
        ExpectSettingRefused([&] { defaults->SetWidth(bad); }, u"Width");
        ExpectSettingRefused([&] { defaults->SetHeight(bad); }, u"Height");
    }
    // Zero repetitions are valid and mean a plain copy, so the refusal starts at -1.
    ExpectSettingRefused([&] { defaults->SetRepetitions(-1); }, u"Repetitions");
    ExpectSettingRefused([&] { defaults->SetRepetitions(1001); }, u"Repetitions");
}

// Takes plain numbers as well as the enumerators. The order is operation, radius, shape, so (1, 2,
// 0) is a closing of radius 2 with a square.
CPtr<Image::IGrayMorphologyParams> grayParams(int operation, int radius, int shape)
{
    const CPtr<Image::IGrayMorphologyParams> params =
        BObj::CreateObject<Image::IGrayMorphologyParams>(u"Image.GrayMorphologyParams");
    params->SetOperation(operation);
    params->SetRadius(radius);
    params->SetShape(shape);
    return params;
}

TEST(GrayMorphology, EachOperationAndShapeAgreesWithOpenCV)
{
    IMAGE_TEST_REQUIRE_FONT();
    const cv::Mat darkness = PageDarkness(200, 140, 14);
    const CPtr<IImage> source = ImageOf(darkness, Image::IK_Gray);
    struct CCase {
        int Operation;
        int CvOperation;
        int Shape;
        int CvShape;
        int Radius;
    };
    // Each of the four operations and each of the three shapes occurs at least once, though not
    // every pair of them. The column Operation also names the failing case in the trace.
    const CCase cases[] = {
        {Image::IGrayMorphologyParams::O_Opening, cv::MORPH_OPEN, Image::IGrayMorphologyParams::S_Square, cv::MORPH_RECT, 1},
        {Image::IGrayMorphologyParams::O_Closing, cv::MORPH_CLOSE, Image::IGrayMorphologyParams::S_Square, cv::MORPH_RECT, 2},
        {Image::IGrayMorphologyParams::O_Erosion, cv::MORPH_ERODE, Image::IGrayMorphologyParams::S_Cross, cv::MORPH_CROSS, 2},
        {Image::IGrayMorphologyParams::O_Dilation, cv::MORPH_DILATE, Image::IGrayMorphologyParams::S_Disc, cv::MORPH_ELLIPSE, 3},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Operation);
        cv::Mat expected;
        // A radius r stands for a side of 2 * r + 1, so the radii 1, 2 and 3 compare with elements
        // of 3, 5 and 7 pixels.
        cv::morphologyEx(darkness, expected, c.CvOperation,
            cv::getStructuringElement(c.CvShape, cv::Size(2 * c.Radius + 1, 2 * c.Radius + 1)));
        const CPtr<IImage> result = Transform(u"Image.GrayMorphologyTransformer", source.Ptr(),
            grayParams(c.Operation, c.Radius, c.Shape).Ptr());
        ASSERT_EQ(result->GetKind(), Image::IK_Gray);
        EXPECT_EQ(CountDifferent(MatOf(*result), expected), 0);
    }
    // Radius 0 means a single pixel, which leaves every value as it was.
    EXPECT_EQ(CountDifferent(MatOf(*Transform(u"Image.GrayMorphologyTransformer", source.Ptr(), grayParams(1, 0, 0).Ptr())),
        darkness), 0);
}

TEST(GrayMorphology, ClosingFillsLightGapsOfAMask)
{
    // The settings 1, 2, 0: a closing by a 5 x 5 square fills light gaps of
    // up to four pixels inside dark parts.
    cv::Mat mask(20, 30, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(5, 5, 20, 10)).setTo(200);
    // A hole of 3 x 3 in the dark block. The dilation reaches 2 pixels into it from each side, and
    // 2 + 2 covers the 3; the erosion then takes back the growth on the outside but does not
    // reopen the hole.
    mask(cv::Rect(12, 8, 3, 3)).setTo(0);
    const cv::Mat result = MatOf(*Transform(u"Image.GrayMorphologyTransformer", ImageOf(mask, Image::IK_Gray).Ptr(),
        grayParams(1, 2, 0).Ptr()));
    // The block without its hole, with the outline unmoved. The block keeps 5 pixels from the
    // borders, more than the radius of 2, so they have no part in the result.
    cv::Mat expected(20, 30, CV_8UC1, cv::Scalar(0));
    expected(cv::Rect(5, 5, 20, 10)).setTo(200);
    EXPECT_EQ(CountDifferent(result, expected), 0);
}

TEST(GrayMorphology, KindsAndSettings)
{
    // The params are valid in both calls, so it is the kind of the image that is refused: neither
    // black-and-white nor colour is accepted.
    EXPECT_THROW(Transform(u"Image.GrayMorphologyTransformer", MakeBlackWhiteImage({"#."}).Ptr(), grayParams(1, 2, 0).Ptr()),
        BObj::CInternalError);
    EXPECT_THROW(Transform(u"Image.GrayMorphologyTransformer", ImageOf(cv::Mat(2, 2, CV_8UC3, cv::Scalar(0)), Image::IK_Color).Ptr(),
        grayParams(1, 2, 0).Ptr()), BObj::CInternalError);
    // 3 and 2 are the highest operation and shape accepted, as the refusals of 4 and 3 below show,
    // so the round trip covers the upper ends of both ranges.
    const CPtr<Image::IGrayMorphologyParams> loaded = StoredAndLoaded(grayParams(3, 7, 2).Ptr());
    EXPECT_EQ(loaded->GetOperation(), 3);
    EXPECT_EQ(loaded->GetRadius(), 7);
    EXPECT_EQ(loaded->GetShape(), 2);
    const CPtr<Image::IGrayMorphologyParams> params = grayParams(1, 2, 0);
    ExpectSettingRefused([&] { params->SetOperation(4); }, u"Operation");
    ExpectSettingRefused([&] { params->SetOperation(-1); }, u"Operation");
    ExpectSettingRefused([&] { params->SetRadius(101); }, u"Radius");
    ExpectSettingRefused([&] { params->SetShape(3); }, u"Shape");
}

TEST(BWImageTransposing, MirrorsAtTheDiagonalAndMapsPointsBack)
{
    const CPtr<IImage> source = MakeBlackWhiteImage({"##...", "....#", ".#.#."});
    const CPtr<Image::ICompoundCoordinatesConverter> compound =
        BObj::CreateObject<Image::ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    // The transposing needs no params. It adds its step to the compound converter passed along,
    // which the checks below use to map points between source and result.
    const CPtr<IImage> transposed = Transform(u"Image.BWImageTransposingTransformer", source.Ptr(), nullptr, compound.Ptr());
    // Row 0 of the source, "##...", turns into column 0 read downwards, and so 5 x 3 pixels become
    // 3 x 5. With unequal sides a mix-up of width and height would show.
    EXPECT_EQ(RowsOf(*transposed), (std::vector<std::string>{"#..", "#.#", "...", "..#", ".#."}));
    EXPECT_EQ(transposed->GetInfo()->GetWidth(), 3);
    EXPECT_EQ(transposed->GetInfo()->GetHeight(), 5);
    ASSERT_EQ(compound->GetStepsCount(), 1);
    EXPECT_EQ(compound->GetResultSize(), BObj::CSize(3, 5));
    // The black pixel (4, 1) of the source is (1, 4) of the result and back.
    BObj::CPoint pixel(4, 1);
    // The point is converted in place, so the way back starts from the result of the way there and
    // has to end at (4, 1) again.
    compound->ConvertPoint(&pixel, true);
    EXPECT_EQ(pixel, BObj::CPoint(1, 4));
    compound->ConvertPointBack(&pixel, true);
    EXPECT_EQ(pixel, BObj::CPoint(4, 1));
    double x = 2.5;
    double y = 0.25;
    // Fractions pass unrounded: (2.5, 0.25) of the result is (0.25, 2.5) of the source, a plain
    // exchange without any shift by half a pixel.
    compound->ConvertFloatPointBack(x, y);
    EXPECT_DOUBLE_EQ(x, 0.25);
    EXPECT_DOUBLE_EQ(y, 2.5);
    // Null params are fine for this transformer, as shown above, so the error comes from the gray
    // image.
    EXPECT_THROW(Transform(u"Image.BWImageTransposingTransformer", ImageOf(cv::Mat(2, 3, CV_8UC1, cv::Scalar(0)), Image::IK_Gray).Ptr(),
        nullptr), BObj::CInternalError);
}

} // namespace
