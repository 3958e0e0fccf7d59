// The digital-image features: colour runs on drawn rows, profile steps of
// images with known sums, and a rendered screenshot against a noisy photo.
#include "pageclass/DigitalImageFeatures.h"
#include "support/ErrorChecks.h"
#include "support/FreeTypeFont.h"
#include "support/TestImages.h"
#include "image/Algorithm.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using BObj::BYTE;
using BObj::CPtr;
using Image::CDigitalFeaturesExtractor;
using Image::IImage;
using TColor = std::array<BYTE, 3>; // red, green, blue

constexpr int FirstRowStep = 4;
constexpr int FirstColumnStep = 4 + CDigitalFeaturesExtractor::StepsCount;

constexpr TColor White = {255, 255, 255};
constexpr TColor Red = {200, 0, 0};
constexpr TColor Green = {0, 160, 0};
constexpr TColor Blue = {20, 40, 220};

CPtr<IImage> MakeColorImage(int width, int height, const std::function<TColor(int x, int y)>& color)
{
    CPtr<IImage> image;
    BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices")->CreateColorImage(image, width, height, 0, 0);
    const CPtr<Image::IRGBImageWriter> writer = BObj::CheckedCast<Image::IRGBImageWriter>(image->GetWriter());
    for(int y = 0; y < height; ++y) {
        BYTE* line = writer->GetLine(y);
        for(int x = 0; x < width; ++x) {
            const TColor c = color(x, y);
            line[3 * x] = c[2];
            line[3 * x + 1] = c[1];
            line[3 * x + 2] = c[0];
        }
        writer->ReleaseLine(y);
    }
    return image;
}

// A row of segments (length, colour) one after the other.
using TRow = std::vector<std::pair<int, TColor>>;

TColor ColorAt(const TRow& row, int x)
{
    for(const auto& [length, color] : row) {
        if(x < length) {
            return color;
        }
        x -= length;
    }
    return White;
}

int WidthOf(const TRow& row)
{
    int width = 0;
    for(const auto& segment : row) {
        width += segment.first;
    }
    return width;
}

std::vector<float> Features(IImage* image)
{
    CDigitalFeaturesExtractor extractor;
    const VexML::CFloatVector vector = extractor.Extract(image);
    return std::vector<float>(vector.GetPtr(), vector.GetPtr() + vector.Size());
}

std::vector<float> RunValues(const std::vector<float>& features)
{
    return std::vector<float>(features.begin(), features.begin() + 4);
}

// Run values of a run count, longest, middle and mean run: as the vector holds them.
std::vector<float> Runs(int width, int height, int count, int longest, int middle, double mean)
{
    return {static_cast<float>(count / (std::ceil(width / 20.0) * std::ceil(height * 0.5))),
            static_cast<float>(static_cast<double>(longest) / width),
            static_cast<float>(static_cast<double>(middle) / width), static_cast<float>(mean / width)};
}

TEST(DigitalImageFeatures, RunsOfOneColourOnARow)
{
    const TColor lightGrey = {215, 210, 230}; // smallest 210, spread 20: breaks runs
    const TColor greyish = {200, 200, 230};   // spread 30: a colour like any other
    const struct {
        const char* Name;
        TRow Row;
        int Count, Longest, Middle;
        double Mean;
    } cases[] = {
        {"100 red then white", {{100, Red}, {20, White}}, 1, 100, 100, 100},
        {"21 equal pixels make a run", {{21, Red}, {30, White}}, 1, 21, 21, 21},
        {"20 do not", {{20, Red}, {30, White}}, 0, 0, 0, 0},
        {"30, 50 and 40", {{30, Red}, {5, White}, {50, Green}, {5, White}, {40, Blue}, {5, White}}, 3, 50, 50, 40},
        {"two runs: the larger is the middle", {{30, Red}, {45, Blue}}, 2, 45, 45, 37.5},
        {"a run ends where the colour changes", {{25, Red}, {25, Green}}, 2, 25, 25, 25},
        {"black from the start counts", {{25, {0, 0, 0}}, {30, White}}, 1, 25, 25, 25},
        {"light grey breaks a run", {{15, Red}, {1, lightGrey}, {15, Red}, {20, White}}, 0, 0, 0, 0},
        {"greyish is a colour", {{40, greyish}}, 1, 40, 40, 40},
        {"a run reaching the row's end", {{10, White}, {60, Blue}}, 1, 60, 60, 60},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const int width = WidthOf(c.Row);
        // Row 1 holds a long run of its own: odd rows are not read.
        const CPtr<IImage> image =
            MakeColorImage(width, 2, [&](int x, int y) { return y == 0 ? ColorAt(c.Row, x) : Green; });
        EXPECT_EQ(RunValues(Features(image.Ptr())), Runs(width, 2, c.Count, c.Longest, c.Middle, c.Mean));
    }
}

TEST(DigitalImageFeatures, RunsOfEveryEvenRowCount)
{
    // Rows 0, 2 and 4 of 5 are read, each with a green run of 70 and a red
    // one of 30: six runs of at most 5 x 3, sorted 30, 30, 30, 70, 70, 70,
    // the middle one at index 3.
    const CPtr<IImage> image = MakeColorImage(100, 5, [](int x, int) { return x < 70 ? Green : Red; });
    EXPECT_EQ(RunValues(Features(image.Ptr())), Runs(100, 5, 6, 70, 70, 50));
}

TEST(DigitalImageFeatures, ImagesWithoutRunsGiveZeroRunValues)
{
    const CPtr<IImage> white = MakeColorImage(200, 40, [](int, int) { return White; });
    const CPtr<IImage> gray = TestSupport::MakeGrayImage(200, 40, [](int x, int) { return x < 150 ? 90 : 0; });
    const CPtr<IImage> blackWhite = TestSupport::MakeBlackWhiteImage(
        {std::string(64, '#'), std::string(64, '#'), std::string(64, '.'), std::string(64, '.')});
    for(const CPtr<IImage>& image : {white, gray, blackWhite}) {
        EXPECT_EQ(RunValues(Features(image.Ptr())), std::vector<float>(4, 0.0f));
    }
}

// The steps of both profiles as the vector holds them.
struct CSteps {
    std::vector<float> Rows;
    std::vector<float> Columns;
};

CSteps StepsOf(const std::vector<float>& features)
{
    const auto rows = features.begin() + FirstRowStep;
    const auto columns = features.begin() + FirstColumnStep;
    return {std::vector<float>(rows, columns), std::vector<float>(columns, features.end())};
}

// Steps of the given largest values, zeros after them.
std::vector<float> Largest(std::initializer_list<double> values)
{
    std::vector<float> steps(CDigitalFeaturesExtractor::StepsCount, 0.0f);
    std::size_t i = 0;
    for(const double value : values) {
        steps[i++] = static_cast<float>(value);
    }
    return steps;
}

TEST(DigitalImageFeatures, ProfileStepsOfKnownImages)
{
    // Darkness 0 is white paper, 255 full ink; the largest step is 255 x 512.
    const double largest = 255.0 * 512;
    const struct {
        const char* Name;
        CPtr<IImage> Image;
        std::vector<float> Rows;
        std::vector<float> Columns;
    } cases[] = {
        {"uniform gray", TestSupport::MakeGrayImage(600, 300, [](int, int) { return 77; }), Largest({}), Largest({})},
        {"ink below white, every row sampled once",
         TestSupport::MakeGrayImage(512, 512, [](int, int y) { return y < 256 ? 0 : 255; }), Largest({1.0}),
         Largest({})},
        {"a colour image is made gray first",
         MakeColorImage(1024, 1024,
                        [](int x, int) {
                            return x < 512 ? White : TColor{0, 0, 0};
                        }),
         Largest({}), Largest({1.0})},
        // 3 x 2 pixels: every column and row is sampled many times; only the
        // two changes of column are steps, of 512 samples by 100 each.
        {"smaller than the grid", TestSupport::MakeGrayImage(3, 2, [](int x, int) { return 100 * x; }), Largest({}),
         Largest({51200 / largest, 51200 / largest})},
        {"steps sorted largest first", TestSupport::MakeGrayImage(512, 4, [](int, int y) { return 20 * y * y; }),
         Largest({100 * 512 / largest, 60 * 512 / largest, 20 * 512 / largest}), Largest({})},
        {"a black-and-white image by its gray copy", TestSupport::MakeBlackWhiteImage({"....", "####"}), Largest({1.0}),
         Largest({})},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<float> features = Features(c.Image.Ptr());
        ASSERT_EQ(features.size(), static_cast<std::size_t>(CDigitalFeaturesExtractor::FeaturesCount));
        const CSteps steps = StepsOf(features);
        EXPECT_EQ(steps.Rows, c.Rows);
        EXPECT_EQ(steps.Columns, c.Columns);
    }
}

// A colour photo's profiles are those of its gray copy converted whole:
// shaded, noisy pixels, sizes above, below and at the grid's, of any ratio.
TEST(DigitalImageFeatures, ColourProfilesAreThoseOfTheWholeGrayCopy)
{
    const CPtr<Image::IImageTransformer> toGray =
        BObj::CreateObject<Image::IImageTransformer>(u"Image.ColorityConversionToGrayTransformer");
    for(const auto& [width, height] : {std::pair{1037, 611}, {300, 200}, {512, 512}, {2000, 70}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        std::mt19937 random(static_cast<unsigned>(width));
        std::uniform_int_distribution<int> noise(-25, 25);
        const CPtr<IImage> photo = MakeColorImage(width, height, [&](int x, int y) {
            const auto channel = [&](int base) {
                return static_cast<BYTE>(std::clamp(base + 120 * x / width - 80 * y / height + noise(random), 0, 255));
            };
            return TColor{channel(150), channel(110), channel(70)};
        });
        CPtr<IImage> gray;
        toGray->Transform(gray, photo.Ptr(), nullptr, nullptr);
        ASSERT_EQ(gray->GetKind(), Image::IK_Gray);
        const CSteps expected = StepsOf(Features(gray.Ptr()));
        const CSteps steps = StepsOf(Features(photo.Ptr()));
        EXPECT_EQ(steps.Rows, expected.Rows);
        EXPECT_EQ(steps.Columns, expected.Columns);
        EXPECT_GT(steps.Rows.front(), 0.0f);
    }
}

TEST(DigitalImageFeatures, AnExtractorServesSeveralImages)
{
    const CPtr<IImage> runs = MakeColorImage(100, 4, [](int, int y) { return y < 2 ? Red : Blue; });
    const CPtr<IImage> gray = TestSupport::MakeGrayImage(100, 4, [](int, int) { return 30; });
    CDigitalFeaturesExtractor extractor;
    const VexML::CFloatVector first = extractor.Extract(runs.Ptr());
    EXPECT_GT(first[0], 0.0f);
    const VexML::CFloatVector second = extractor.Extract(gray.Ptr());
    EXPECT_EQ(std::vector<float>(second.GetPtr(), second.GetPtr() + second.Size()), Features(gray.Ptr()));
}

// A screenshot: a blue title bar, a white page with a grey side panel and
// lines of black DejaVu text.
CPtr<IImage> Screenshot(const std::string& fontPath)
{
    const int width = 640;
    const int height = 480;
    std::vector<int> ink(static_cast<std::size_t>(width * height), 0);
    TestSupport::CFreeTypeFace freeType(fontPath);
    FT_Face face = freeType.Face();
    FT_Set_Pixel_Sizes(face, 0, 16);
    const std::string lines[] = {"Quarterly report", "Revenue grew by 12 percent", "See the table below"};
    int baseline = 90;
    for(const std::string& line : lines) {
        int pen = 180;
        for(const char ch : line) {
            FT_Load_Char(face, static_cast<unsigned char>(ch), FT_LOAD_RENDER);
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            for(int r = 0; r < static_cast<int>(bitmap.rows); ++r) {
                for(int col = 0; col < static_cast<int>(bitmap.width); ++col) {
                    const int x = pen + face->glyph->bitmap_left + col;
                    const int y = baseline - face->glyph->bitmap_top + r;
                    if(x >= 0 && y >= 0 && x < width && y < height) {
                        ink[static_cast<std::size_t>(y * width + x)] = bitmap.buffer[r * bitmap.pitch + col];
                    }
                }
            }
            pen += static_cast<int>(face->glyph->advance.x / 64);
        }
        baseline += 40;
    }
    return MakeColorImage(width, height, [&](int x, int y) {
        if(y < 30) {
            return Blue;
        }
        const int coverage = ink[static_cast<std::size_t>(y * width + x)];
        if(coverage > 0) {
            const auto level = static_cast<BYTE>(255 - coverage);
            return TColor{level, level, level};
        }
        return x < 150 ? TColor{225, 225, 225} : White;
    });
}

// A photo: smooth light and shade with sensor noise on every pixel.
CPtr<IImage> NoisyPhoto()
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 6.0);
    return MakeColorImage(640, 480, [&](int x, int y) {
        TColor color{};
        for(int channel = 0; channel < 3; ++channel) {
            const double value = 60 + 0.15 * x + 0.1 * y + 25 * channel + noise(random);
            color[static_cast<std::size_t>(channel)] = static_cast<BYTE>(std::clamp(value, 0.0, 255.0));
        }
        return color;
    });
}

TEST(DigitalImageFeatures, AScreenshotStandsApartFromAPhoto)
{
    const std::string font = TestSupport::FindDejaVuFont();
    if(font.empty()) {
        GTEST_SKIP() << "no DejaVu font installed";
    }
    const std::vector<float> screenshot = Features(Screenshot(font).Ptr());
    const std::vector<float> photo = Features(NoisyPhoto().Ptr());
    // Runs: the title bar rows are one run each the width of the image.
    EXPECT_GT(screenshot[0], 0.0f);
    EXPECT_FLOAT_EQ(screenshot[1], 1.0f);
    EXPECT_EQ(RunValues(photo), std::vector<float>(4, 0.0f));
    // The title bar's edge is a sharp step of the row profile, the panel's of
    // the column profile; the photo's profiles change gently.
    EXPECT_GT(screenshot[FirstRowStep], 0.3f);
    EXPECT_GT(screenshot[FirstColumnStep], 0.05f);
    EXPECT_LT(photo[FirstRowStep], 0.02f);
    EXPECT_LT(photo[FirstColumnStep], 0.02f);
    for(const std::vector<float>* features : {&screenshot, &photo}) {
        for(const float value : *features) {
            EXPECT_TRUE(value >= 0.0f && value <= 1.0f);
        }
    }
}

TEST(DigitalImageFeatures, ANullImageIsAnInternalError)
{
    CDigitalFeaturesExtractor extractor;
    EXPECT_FALSE(TestSupport::InternalErrorSource([&] { extractor.Extract(nullptr); }).empty());
}

} // namespace
