// The Gabor filter, the gradient magnitudes, the brightness corrections and
// the halving against OpenCV and hand-made fixtures.
#include "FilterTestSupport.h"
#include "image/ToneFilters.h"
#include <opencv2/imgproc.hpp>
#include <cmath>

namespace {

using namespace ImageTest;
using Image::IImage;

template<class T>
CPtr<T> Params(const char16_t* name)
{
    return BObj::CreateObject<T>(name);
}

struct CGabor {
    double Wavelength;
    double Orientation;
    double Sigma;
    double AspectRatio;
};

CPtr<Image::IGaborFilteringParams> gaborParams(const CGabor& g)
{
    const auto params = Params<Image::IGaborFilteringParams>(u"Image.GaborFilteringParams");
    params->SetWavelength(g.Wavelength);
    params->SetOrientation(g.Orientation);
    params->SetSigma(g.Sigma);
    params->SetAspectRatio(g.AspectRatio);
    return params;
}

// The response as documented, computed with OpenCV directly.
cv::Mat gaborResponse(const cv::Mat& darkness, const CGabor& g)
{
    const int radius = std::max(1, static_cast<int>(std::ceil(3 * g.Sigma * std::max(1.0, 1.0 / g.AspectRatio))));
    cv::Mat source;
    darkness.convertTo(source, CV_64F);
    cv::Mat responses[2];
    for(int phase = 0; phase < 2; ++phase) {
        cv::Mat kernel = cv::getGaborKernel(cv::Size(2 * radius + 1, 2 * radius + 1), g.Sigma, g.Orientation,
            g.Wavelength, g.AspectRatio, phase * CV_PI / 2, CV_64F);
        kernel -= cv::mean(kernel)[0];
        kernel /= cv::norm(kernel, cv::NORM_L1);
        cv::filter2D(source, responses[phase], CV_64F, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    }
    cv::Mat amplitude;
    cv::magnitude(responses[0], responses[1], amplitude);
    cv::Mat result;
    amplitude.convertTo(result, CV_8U);
    return result;
}

TEST(GaborFiltering, AgreesWithTheKernelsFilteredByOpenCV)
{
    IMAGE_TEST_REQUIRE_FONT();
    const cv::Mat darkness = PageDarkness(256, 160, 16);
    const CPtr<IImage> source = ImageOf(darkness, Image::IK_Gray);
    // Records as a filter bank gives them: long and short waves, several
    // orientations, round and elongated envelopes.
    // Then the same filter again, and filters that differ from the one
    // before in one setting only.
    const CGabor filters[] = {
        {20.0, 0.0, 11.2, 0.5},
        {5.0, CV_PI / 4, 2.8, 0.5},
        {2.5, CV_PI / 2, 1.4, 1.0},
        {8.0, 2 * CV_PI / 3, 4.0, 2.0},
        {8.0, 2 * CV_PI / 3, 4.0, 2.0},
        {8.0, CV_PI / 3, 4.0, 2.0},
        {8.0, CV_PI / 3, 4.0, 1.0},
        {8.0, CV_PI / 3, 3.0, 1.0},
        {6.0, CV_PI / 3, 3.0, 1.0},
    };
    for(const CGabor& g : filters) {
        SCOPED_TRACE(::testing::Message() << g.Wavelength << " " << &g - filters);
        const CPtr<IImage> filtered = Transform(u"Image.GaborFilteringTransformer", source.Ptr(), gaborParams(g).Ptr());
        ASSERT_EQ(filtered->GetKind(), Image::IK_Gray);
        const cv::Mat response = MatOf(*filtered);
        ASSERT_EQ(response.size(), darkness.size());
        EXPECT_EQ(CountDifferent(response, gaborResponse(darkness, g), 1), 0);
        EXPECT_GT(cv::countNonZero(response), 0);
    }
}

// Photographed pages of the sizes a descriptor works at and others, down to
// one line or column, and one that the frequency-domain correlation takes
// in several blocks; kernels of every size from below the frequency-domain
// threshold to wider than the image. The bytes equal the two kernels
// filtered by OpenCV, magnitude and rounding, as computed directly, also
// when the same filter comes again for another image size and when the
// whole bank comes again.
TEST(GaborFiltering, AgreesExactlyWithOpenCVOnPhotographedPagesOfEverySize)
{
    IMAGE_TEST_REQUIRE_FONT();
    const cv::Mat page = PhotographedPage(640, 520, 18, 21);
    cv::Mat gist;
    cv::resize(page, gist, cv::Size(181, 256), 0, 0, cv::INTER_AREA);
    const std::vector<std::pair<const char*, cv::Mat>> images = {{"descriptor size", gist},
        {"odd size", page(cv::Rect(11, 7, 97, 63)).clone()}, {"one line", page.rowRange(100, 101).clone()},
        {"one column", page.colRange(300, 301).clone()}, {"two columns", page.colRange(40, 42).clone()},
        {"several blocks", page}};
    const CGabor filters[] = {
        {40.0, 0.0, 22.5, 0.5},       // 271 x 271, wider than the images
        {8.0, CV_PI / 4, 1.0, 1.0},   // 7 x 7: filtered directly
        {8.0, CV_PI / 4, 1.2, 1.0},   // 9 x 9
        {5.0, CV_PI / 2, 2.8, 0.5},
        {12.0, 2 * CV_PI / 3, 5.0, 2.0},
    };
    // The bank twice over: the second time with the kernels kept.
    for(int pass = 0; pass < 2; ++pass) {
        for(const CGabor& g : filters) {
            for(const auto& [name, darkness] : images) {
                const CPtr<IImage> filtered = Transform(u"Image.GaborFilteringTransformer",
                    ImageOf(darkness, Image::IK_Gray).Ptr(), gaborParams(g).Ptr());
                const cv::Mat response = MatOf(*filtered);
                ASSERT_EQ(response.size(), darkness.size());
                EXPECT_EQ(CountDifferent(response, gaborResponse(darkness, g)), 0)
                    << name << ", wavelength " << g.Wavelength << ", sigma " << g.Sigma << ", pass " << pass;
            }
        }
    }
}

TEST(GaborFiltering, RespondsToStripesOfItsOrientationAndWavelength)
{
    // Vertical stripes of period 8: waves along x.
    cv::Mat stripes(64, 64, CV_8UC1);
    for(int x = 0; x < 64; ++x) {
        stripes.col(x).setTo(x % 8 < 4 ? 200 : 20);
    }
    const CPtr<IImage> source = ImageOf(stripes, Image::IK_Gray);
    auto meanResponse = [&](double orientation, double wavelength) {
        const CGabor g{wavelength, orientation, 4.0, 1.0};
        return cv::mean(MatOf(*Transform(u"Image.GaborFilteringTransformer", source.Ptr(), gaborParams(g).Ptr())))[0];
    };
    const double along = meanResponse(0, 8);
    EXPECT_GT(along, 10 * meanResponse(CV_PI / 2, 8));
    EXPECT_GT(along, 3 * meanResponse(0, 24));
    // A colour source is filtered by its luminance darkness.
    cv::Mat color;
    cv::cvtColor(255 - stripes, color, cv::COLOR_GRAY2BGR);
    const CGabor g{8, 0, 4, 1};
    EXPECT_EQ(CountDifferent(MatOf(*Transform(u"Image.GaborFilteringTransformer", ImageOf(color, Image::IK_Color).Ptr(),
        gaborParams(g).Ptr())), gaborResponse(stripes, g)), 0);
    EXPECT_THROW(Transform(u"Image.GaborFilteringTransformer", MakeBlackWhiteImage({"#."}).Ptr(), gaborParams(g).Ptr()),
        BObj::CInternalError);
    EXPECT_THROW(Transform(u"Image.GaborFilteringTransformer", source.Ptr(), nullptr), BObj::CInternalError);
}

TEST(GaborFiltering, ParamsRoundTripAndRefuseBadSettings)
{
    const auto params = gaborParams({40.0, 0.3490658503988659, 22.486875015513306, 0.5022});
    const auto loaded = StoredAndLoaded(params.Ptr());
    EXPECT_EQ(loaded->GetWavelength(), 40.0);
    EXPECT_EQ(loaded->GetOrientation(), 0.3490658503988659);
    EXPECT_EQ(loaded->GetSigma(), 22.486875015513306);
    EXPECT_EQ(loaded->GetAspectRatio(), 0.5022);
    const double nan = std::nan("");
    for(double bad : {0.0, -1.0, 2e6, nan}) {
        ExpectSettingRefused([&] { params->SetWavelength(bad); }, u"Wavelength");
    }
    for(double bad : {0.0, 100.5, nan}) {
        ExpectSettingRefused([&] { params->SetSigma(bad); }, u"Sigma");
    }
    for(double bad : {0.2, 4.5, nan}) {
        ExpectSettingRefused([&] { params->SetAspectRatio(bad); }, u"AspectRatio");
    }
    ExpectSettingRefused([&] { params->SetOrientation(INFINITY); }, u"Orientation");
    EXPECT_EQ(params->GetSigma(), 22.486875015513306);
}

// OpenCV's Sobel derivatives, magnitude and conversion with a scale of a quarter.
cv::Mat sobelQuarterMagnitude(const cv::Mat& darkness)
{
    cv::Mat dx;
    cv::Mat dy;
    cv::Sobel(darkness, dx, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(darkness, dy, CV_32F, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Mat magnitude;
    cv::magnitude(dx, dy, magnitude);
    cv::Mat expected;
    magnitude.convertTo(expected, CV_8U, 0.25);
    return expected;
}

TEST(GradientMagnitude, AgreesWithSobel)
{
    IMAGE_TEST_REQUIRE_FONT();
    const cv::Mat darkness = PageDarkness(200, 160, 16);
    const cv::Mat expected = sobelQuarterMagnitude(darkness);
    const CPtr<IImage> result = Transform(u"Image.GradientMagnitudeCalculator", ImageOf(darkness, Image::IK_Gray).Ptr(), nullptr);
    ASSERT_EQ(result->GetKind(), Image::IK_Gray);
    EXPECT_EQ(CountDifferent(MatOf(*result), expected), 0);
    // A step of 100 levels: Sobel 400 across it, magnitude 100.
    cv::Mat step(4, 6, CV_8UC1, cv::Scalar(0));
    step.colRange(3, 6).setTo(100);
    EXPECT_EQ(MatOf(*Transform(u"Image.GradientMagnitudeCalculator", ImageOf(step, Image::IK_Gray).Ptr(), nullptr))
        .at<BYTE>(1, 2), 100);
    EXPECT_THROW(Transform(u"Image.GradientMagnitudeCalculator", MakeBlackWhiteImage({"#."}).Ptr(), nullptr),
        BObj::CInternalError);
}

// Darkness as a phone photographs a page: light falling off across it, a
// slight blur and sensor noise, on sizes that are no multiple of the vector
// width, down to one line or one column, and a magnitude past 255.
TEST(GradientMagnitude, AgreesWithSobelOnPhotographedAndEdgeSizes)
{
    IMAGE_TEST_REQUIRE_FONT();
    const cv::Mat page = PageDarkness(203, 157, 14);
    cv::Mat shaded(page.size(), CV_32F);
    cv::RNG random(11);
    for(int y = 0; y < page.rows; ++y) {
        for(int x = 0; x < page.cols; ++x) {
            const float light = 1.0F - 0.4F * static_cast<float>(x + y) / static_cast<float>(page.cols + page.rows);
            shaded.at<float>(y, x) = 255.0F - (255.0F - page.at<BYTE>(y, x)) * light;
        }
    }
    cv::GaussianBlur(shaded, shaded, cv::Size(0, 0), 0.7);
    cv::Mat noise(page.size(), CV_32F);
    random.fill(noise, cv::RNG::NORMAL, 0, 6);
    cv::Mat photographed;
    cv::Mat(shaded + noise).convertTo(photographed, CV_8U);
    // Black, a column from black to white, white: at the centre dx = 4 x 255
    // and dy = 2 x 255, a quarter of the magnitude 285.
    const cv::Mat saturating = (cv::Mat_<BYTE>(3, 3) << 0, 0, 255, 0, 128, 255, 0, 255, 255);
    cv::Mat noisy(37, 29, CV_8UC1);
    random.fill(noisy, cv::RNG::UNIFORM, 0, 256);
    const std::vector<std::pair<const char*, cv::Mat>> cases = {{"photographed", photographed},
        {"saturating", saturating}, {"noise", noisy}, {"one line", photographed.rowRange(40, 41).clone()},
        {"one column", photographed.colRange(50, 51).clone()}, {"one pixel", photographed(cv::Rect(9, 9, 1, 1)).clone()},
        {"two by two", noisy(cv::Rect(3, 3, 2, 2)).clone()}, {"narrow", noisy.colRange(0, 7).clone()}};
    for(const auto& [name, darkness] : cases) {
        const CPtr<IImage> result =
            Transform(u"Image.GradientMagnitudeCalculator", ImageOf(darkness, Image::IK_Gray).Ptr(), nullptr);
        ASSERT_EQ(result->GetKind(), Image::IK_Gray) << name;
        EXPECT_EQ(CountDifferent(MatOf(*result), sobelQuarterMagnitude(darkness)), 0) << name;
    }
    const CPtr<IImage> saturated =
        Transform(u"Image.GradientMagnitudeCalculator", ImageOf(saturating, Image::IK_Gray).Ptr(), nullptr);
    EXPECT_EQ(MatOf(*saturated).at<BYTE>(1, 1), 255);
}

CPtr<IImage> equalize(IImage* source, int level)
{
    const auto params = Params<Image::IBrightnessEqualizationParams>(u"Image.BrightnessEqualizationParams");
    params->SetLevel(level);
    return Transform(u"Image.BrightnessEqualizationTransformer", source, params.Ptr());
}

// Mean brightness of eight vertical bands.
std::vector<double> bandMeans(const cv::Mat& brightness)
{
    std::vector<double> means;
    const int band = brightness.cols / 8;
    for(int i = 0; i < 8; ++i) {
        means.push_back(cv::mean(brightness.colRange(i * band, (i + 1) * band))[0]);
    }
    return means;
}

double spread(const std::vector<double>& values)
{
    return *std::max_element(values.begin(), values.end()) / *std::min_element(values.begin(), values.end());
}

TEST(BrightnessEqualization, EvensOutUnevenLight)
{
    IMAGE_TEST_REQUIRE_FONT();
    // A page whose light falls from 1 to 0.4 from left to right.
    cv::Mat brightness;
    cv::Mat(255 - PageDarkness(512, 256, 20)).convertTo(brightness, CV_32F);
    for(int x = 0; x < brightness.cols; ++x) {
        brightness.col(x) *= 1.0 - 0.6 * x / (brightness.cols - 1);
    }
    cv::Mat lit;
    brightness.convertTo(lit, CV_8U);
    ASSERT_GT(spread(bandMeans(lit)), 2.0);

    // Settings 2 then 3, on gray and on colour.
    const CPtr<IImage> gray = equalize(equalize(ImageOf(255 - lit, Image::IK_Gray).Ptr(), 2).Ptr(), 3);
    EXPECT_LT(spread(bandMeans(255 - MatOf(*gray))), 1.1);
    cv::Mat tinted;
    cv::merge(std::vector<cv::Mat>{lit * 0.5, lit * 0.8, lit}, tinted);
    const cv::Mat colorResult = MatOf(*equalize(equalize(ImageOf(tinted, Image::IK_Color).Ptr(), 2).Ptr(), 3));
    std::vector<cv::Mat> channels;
    cv::split(colorResult, channels);
    EXPECT_LT(spread(bandMeans(channels[2])), 1.1);
    // The channels keep their proportions.
    EXPECT_NEAR(cv::mean(channels[0])[0] / cv::mean(channels[2])[0], 0.5, 0.02);

    // One cell (level 0) spans the image: no change.
    EXPECT_EQ(CountDifferent(MatOf(*equalize(ImageOf(255 - lit, Image::IK_Gray).Ptr(), 0)), 255 - lit, 1), 0);
}

TEST(BrightnessEqualization, CellMeansOfAFixture)
{
    // 8 x 4 pixels, level 1: two cells of 4 x 4, brightness 50 and 150
    // (darkness 205 and 105); the mean is 100. Far from the cells' border
    // the factors are 2 and 2/3.
    cv::Mat darkness(4, 8, CV_8UC1, cv::Scalar(205));
    darkness.colRange(4, 8).setTo(105);
    const cv::Mat result = MatOf(*equalize(ImageOf(darkness, Image::IK_Gray).Ptr(), 1));
    EXPECT_EQ(result.at<BYTE>(0, 0), 255 - 100);
    EXPECT_EQ(result.at<BYTE>(3, 7), 255 - 100);
    EXPECT_THROW(equalize(MakeBlackWhiteImage({"#."}).Ptr(), 1), BObj::CInternalError);
    const auto params = Params<Image::IBrightnessEqualizationParams>(u"Image.BrightnessEqualizationParams");
    EXPECT_EQ(params->GetLevel(), 3);
    params->SetLevel(7);
    EXPECT_EQ(StoredAndLoaded(params.Ptr())->GetLevel(), 7);
    ExpectSettingRefused([&] { params->SetLevel(11); }, u"Level");
    ExpectSettingRefused([&] { params->SetLevel(-1); }, u"Level");
}

TEST(BrightnessContrastCorrection, ToneCurveFixtures)
{
    struct CCase {
        int Settings[5];
        int Brightness;
        int Expected;
    };
    // brightness, contrast, gamma, shadows, highlights.
    const CCase cases[] = {
        {{0, 0, 0, 0, 0}, 77, 77},
        // + 30 / 200 of the range: 100 + 38.25.
        {{30, 0, 0, 0, 0}, 100, 138},
        {{-20, 0, 0, 0, 0}, 10, 0},
        // (200 - 127.5) 1.5 + 127.5 = 236.25.
        {{0, 50, 0, 0, 0}, 200, 236},
        {{0, -100, 0, 0, 0}, 3, 128},
        // 255 (64 / 255)^(1/2) = 127.75.
        {{0, 0, 100, 0, 0}, 64, 128},
        // 255 (128 / 255)^2 = 64.25.
        {{0, 0, -100, 0, 0}, 128, 64},
        // Black lifted by 30 / 200: 38.25; white untouched.
        {{0, 0, 0, 30, 0}, 0, 38},
        {{0, 0, 0, 30, 0}, 255, 255},
        // White lowered by 30 / 200: 216.75; black untouched.
        {{0, 0, 0, 0, -30}, 255, 217},
        {{0, 0, 0, 0, -30}, 0, 0},
    };
    for(const CCase& c : cases) {
        const auto params = Params<Image::IBrightnessContrastCorrectionParams>(u"Image.BrightnessContrastCorrectionParams");
        params->SetBrightness(c.Settings[0]);
        params->SetContrast(c.Settings[1]);
        params->SetGamma(c.Settings[2]);
        params->SetShadows(c.Settings[3]);
        params->SetHighlights(c.Settings[4]);
        SCOPED_TRACE(c.Brightness);
        const CPtr<IImage> gray = Transform(u"Image.BrightnessContrastCorrectionTransformer",
            MakePixelImage(Image::IK_Gray, 1, 1, {static_cast<BYTE>(255 - c.Brightness)}).Ptr(), params.Ptr());
        EXPECT_EQ(PixelsOf(*gray), std::vector<BYTE>{static_cast<BYTE>(255 - c.Expected)});
        const BYTE level = static_cast<BYTE>(c.Brightness);
        const CPtr<IImage> color = Transform(u"Image.BrightnessContrastCorrectionTransformer",
            MakePixelImage(Image::IK_Color, 2, 1, {level, level, level, 255, 255, 255}).Ptr(), params.Ptr());
        EXPECT_EQ(PixelsOf(*color)[1], c.Expected);
    }
}

TEST(BrightnessContrastCorrection, ParamsRoundTripAndRefuseBadSettings)
{
    const auto params = Params<Image::IBrightnessContrastCorrectionParams>(u"Image.BrightnessContrastCorrectionParams");
    params->SetBrightness(-20);
    params->SetContrast(7);
    params->SetGamma(100);
    params->SetShadows(-100);
    params->SetHighlights(3);
    const auto loaded = StoredAndLoaded(params.Ptr());
    EXPECT_EQ(loaded->GetBrightness(), -20);
    EXPECT_EQ(loaded->GetContrast(), 7);
    EXPECT_EQ(loaded->GetGamma(), 100);
    EXPECT_EQ(loaded->GetShadows(), -100);
    EXPECT_EQ(loaded->GetHighlights(), 3);
    ExpectSettingRefused([&] { params->SetBrightness(101); }, u"Brightness");
    ExpectSettingRefused([&] { params->SetContrast(-101); }, u"Contrast");
    ExpectSettingRefused([&] { params->SetGamma(200); }, u"Gamma");
    ExpectSettingRefused([&] { params->SetShadows(-1000); }, u"Shadows");
    ExpectSettingRefused([&] { params->SetHighlights(101); }, u"Highlights");
    EXPECT_THROW(Transform(u"Image.BrightnessContrastCorrectionTransformer", MakeBlackWhiteImage({"#."}).Ptr(), params.Ptr()),
        BObj::CInternalError);
}

// Lines of 10 x the row number, fetched only when read.
class CRowFetcher : public Image::IGrayImageFetcher {
public:
    int Calls = 0;
    void FetchLine(int y, Image::IGrayImageWriter* writer) override
    {
        ++Calls;
        BYTE* line = writer->GetLine(y);
        std::fill(line, line + writer->GetLineLength(), static_cast<BYTE>(10 * y));
        writer->ReleaseLine(y);
    }
};

TEST(ScaleDownTwice, HalvesEvenSizesAndFetchedLines)
{
    // 4 x 2 gray: the means of the two 2 x 2 blocks.
    const CPtr<IImage> gray = MakePixelImage(Image::IK_Gray, 4, 2, {0, 4, 10, 20, 8, 12, 30, 40});
    const CPtr<IImage> half = Transform(u"Image.ScaleDownTwiceTransformer", gray.Ptr(), nullptr);
    EXPECT_EQ(PixelsOf(*half), (std::vector<BYTE>{6, 25}));
    // The source is left as it was.
    EXPECT_EQ(PixelsOf(*gray), (std::vector<BYTE>{0, 4, 10, 20, 8, 12, 30, 40}));

    // A fetched 2 x 4 image: every line is fetched once, the rows 0 and 1
    // give 5, the rows 2 and 3 give 25.
    CPtr<IImage> pattern;
    BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices")->CreateGrayImage(pattern, 2, 4, 0, 0);
    const CPtr<CRowFetcher> fetcher(new CRowFetcher);
    CPtr<IImage> fetched;
    BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices")
        ->CreateFetchedGrayImage(fetched, *pattern->GetInfo(), fetcher.Ptr());
    EXPECT_EQ(PixelsOf(*Transform(u"Image.ScaleDownTwiceTransformer", fetched.Ptr(), nullptr)),
        (std::vector<BYTE>{5, 25}));
    EXPECT_EQ(fetcher->Calls, 4);
}

TEST(ScaleDownTwice, HalvesEveryKindAndMapsPointsBack)
{
    // 5 x 3 gray: blocks of 2 x 2, the last column and row repeated.
    const CPtr<IImage> gray = MakePixelImage(Image::IK_Gray, 5, 3, {
        0, 4, 10, 20, 7,
        8, 12, 30, 40, 9,
        100, 50, 1, 3, 255,
    });
    const CPtr<Image::ICompoundCoordinatesConverter> compound =
        BObj::CreateObject<Image::ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    const CPtr<IImage> half = Transform(u"Image.ScaleDownTwiceTransformer", gray.Ptr(),
        Params<Image::IScaleDownTwiceParams>(u"Image.ScaleDownTwiceParams").Ptr(), compound.Ptr());
    EXPECT_EQ(half->GetInfo()->GetWidth(), 3);
    EXPECT_EQ(half->GetInfo()->GetHeight(), 2);
    EXPECT_EQ(half->GetInfo()->GetHorizontalResolution(), 150);
    EXPECT_EQ(PixelsOf(*half), (std::vector<BYTE>{6, 25, 8, 75, 2, 255}));
    ASSERT_EQ(compound->GetStepsCount(), 1);
    EXPECT_EQ(compound->GetResultSize(), BObj::CSize(3, 2));
    // Pixel (2, 1) of the half stands for the block from (4, 2).
    BObj::CPoint pixel(2, 1);
    compound->ConvertPointBack(&pixel, false);
    EXPECT_EQ(pixel, BObj::CPoint(4, 2));
    BObj::CPoint source(3, 1);
    compound->ConvertPoint(&source, true);
    EXPECT_EQ(source, BObj::CPoint(1, 0));

    // Black-and-white: black when at least the threshold of the block is.
    const CPtr<IImage> bw = MakeBlackWhiteImage({"#.##.#", "....##", "#..#.."});
    const auto params = Params<Image::IScaleDownTwiceParams>(u"Image.ScaleDownTwiceParams");
    EXPECT_EQ(params->GetBlackThreshold(), 2);
    EXPECT_EQ(RowsOf(*Transform(u"Image.ScaleDownTwiceTransformer", bw.Ptr(), params.Ptr())),
        (std::vector<std::string>{".##", "##."}));
    params->SetBlackThreshold(1);
    EXPECT_EQ(RowsOf(*Transform(u"Image.ScaleDownTwiceTransformer", bw.Ptr(), params.Ptr())),
        (std::vector<std::string>{"###", "##."}));
    params->SetBlackThreshold(3);
    EXPECT_EQ(RowsOf(*Transform(u"Image.ScaleDownTwiceTransformer", bw.Ptr(), params.Ptr())),
        (std::vector<std::string>{"..#", "..."}));

    // Colour: each channel's block mean.
    const CPtr<IImage> color = MakePixelImage(Image::IK_Color, 2, 2, {0, 10, 200, 4, 10, 100, 8, 10, 0, 12, 14, 0});
    EXPECT_EQ(PixelsOf(*Transform(u"Image.ScaleDownTwiceTransformer", color.Ptr(), nullptr)), (std::vector<BYTE>{6, 11, 75}));

    EXPECT_EQ(StoredAndLoaded(params.Ptr())->GetBlackThreshold(), 3);
    ExpectSettingRefused([&] { params->SetBlackThreshold(0); }, u"BlackThreshold");
    ExpectSettingRefused([&] { params->SetBlackThreshold(5); }, u"BlackThreshold");
}

} // namespace
