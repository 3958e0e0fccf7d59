// The stamp cleaner over small real networks saved as "StampCleaner.cnnmodel":
// convolutions whose output channels each pass the filler's value channel
// (the brightest colour byte / 255) of one input pixel through, scaled and
// shifted, with the metaparameters telling which pixel each channel
// predicts. A cleaned pixel is then the mean of the values predicted for it.
#include "cnn/CnnTestSupport.h"
#include "support/ErrorChecks.h"
#include "support/ModelFolder.h"
#include "support/TestImages.h"
#include "toolset/ImageHelpers.h"
#include "pagequality/StampCleaner.h"
#include "features/ImageToGray.h"
#include "cnnservices/KeyValueMetaparams.h"
#include "vexml/SettingsReader.h"
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <array>
#include <functional>
#include <vector>

using namespace Image;
using CnnTest::TPixel;

namespace {

constexpr int ValueChannel = 3; // of the filler's five

// One output channel: takes the value channel at (PickX, PickY) of its
// filter window, times Weight plus FreeTerm, and claims to predict the
// pixel at the offset.
struct CChannel {
    // Counted from the window's top left corner and used unchecked in the filter index, so both
    // picks must stay in 0 to FilterSide - 1.
    int PickX = 0;
    int PickY = 0;
    int OffsetX = 0;
    int OffsetY = 0;
    float Weight = 1;
    // In units of the value channel, where 1 is full brightness: 0.7f / 255 adds 0.7 of a
    // brightness level.
    float FreeTerm = 0;
};

struct CNetwork {
    int FilterSide = 1; // the shrink is FilterSide - 1
    int Margin = 0;     // on every side
    std::vector<CChannel> Channels{CChannel{}};
    // Deviations from a sound model: a shrink off by this much, offsets
    // beyond the channels, another filler or metaparameters class, and a
    // right margin other than Margin (when not -1).
    int ShrinkError = 0;
    int ExtraOffsets = 0;
    bool OwnFiller = true;
    bool OwnMetaparameters = true;
    int RightMarginOnly = -1;
};

// The value channel passed through one pixel, with margins of one padding
// colour, shrinking by 2 (a 3 x 3 window picks its centre).
CNetwork CentrePassThrough()
{
    // For a width of n the padded frame is n + 2 wide, and the 3 x 3 window takes the 2 away
    // again. The window's centre at output x is then image pixel x, not padding.
    return CNetwork{.FilterSide = 3, .Margin = 1, .Channels = {CChannel{.PickX = 1, .PickY = 1}}};
}

// A folder that holds the model the cleaner loads. Save may be called again on the same object to
// put another network in its place.
class CStampModel : public TestSupport::CModelFolder {
public:
    CStampModel() : TestSupport::CModelFolder("stamp-models") {}

    void Save(const CNetwork& network) const
    {
        Cnn::CStorageBuilder builder;
        builder.AddSource("image");
        if(network.OwnFiller) {
            const BObj::CPtr<CStampCleanerBlobFiller> filler(new CStampCleanerBlobFiller);
            filler->TopDelta = filler->BottomDelta = filler->LeftDelta = network.Margin;
            filler->RightDelta = network.RightMarginOnly >= 0 ? network.RightMarginOnly : network.Margin;
            // Gives the padding a value channel of 90 / 255 rather than 0, so padding that leaks
            // into a result changes its brightness instead of passing for black.
            filler->PaddingRed = 90;
            builder.SetFiller("image", filler.Ptr());
        } else {
            builder.SetFiller("image", CnnTest::ColorFiller(0, 0).Ptr());
        }
        const int side = network.FilterSide;
        const int count = static_cast<int>(network.Channels.size());
        const int inputs = network.OwnFiller ? CStampCleanerBlobFiller::ChannelsCount : 3;
        std::vector<float> filter(static_cast<std::size_t>(count * side * side * inputs), 0.0f);
        std::vector<float> freeTerms;
        const BObj::CPtr<CStampCleanerCnnParams> params(new CStampCleanerCnnParams);
        for(int c = 0; c < count; ++c) {
            const CChannel& channel = network.Channels[static_cast<std::size_t>(c)];
            // With the other filler there are just 3 inputs, so the pick drops from 3 to 2 and the
            // index below stays inside the filter.
            const int picked = std::min(ValueChannel, inputs - 1);
            // The filter is stored by output channel, then row, column and input channel, the last
            // running fastest. For the centre pick of a 3 x 3 window with 5 inputs the index is
            // ((0 * 3 + 1) * 3 + 1) * 5 + 3 = 23 of 45.
            filter[static_cast<std::size_t>(((c * side + channel.PickY) * side + channel.PickX) * inputs + picked)] =
                channel.Weight;
            freeTerms.push_back(channel.FreeTerm);
            params->OffsetsX.Add(channel.OffsetX);
            params->OffsetsY.Add(channel.OffsetY);
        }
        for(int i = 0; i < network.ExtraOffsets; ++i) {
            params->OffsetsX.Add(0);
        }
        // The window cuts side - 1 pixels off each dimension: 0 for a side of 1, 2 for a side of
        // 3. With a ShrinkError of 2 and a side of 1 the model claims 2 while its output loses
        // nothing.
        params->Shrink = side - 1 + network.ShrinkError;
        params->OutputChannels = count;
        builder.AddConv("cleaner", "image",
                        {.FilterCount = count, .FilterHeight = side, .FilterWidth = side, .InputChannels = inputs},
                        filter, freeTerms);
        builder.AddSink("cleaned", "cleaner");
        if(network.OwnMetaparameters) {
            builder.SetMetaparameters(params.Ptr());
        } else {
            builder.SetMetaparameters(new Cnn::CKeyValueMetaparams({{u"Shrink", u"2"}}));
        }
        TestSupport::CModelFolder::Save(builder, StampCleanerModelName);
    }
};

BObj::CPtr<IStampCleaner> Cleaner()
{
    return BObj::CreateObject<IStampCleaner>(StampCleanerClassName);
}

// The bytes lie in blue, green, red order. They are copied before the line is released, since the
// pointer is meant for use only between GetLine and ReleaseLine.
TPixel PixelAt(IImage& image, int x, int y)
{
    const BObj::CPtr<IRGBImageReader> reader = BObj::CheckedCast<IRGBImageReader>(image.GetReader());
    const BObj::BYTE* line = reader->GetLine(y);
    const TPixel pixel{line[3 * x], line[3 * x + 1], line[3 * x + 2]};
    reader->ReleaseLine(y);
    return pixel;
}

int Brightest(const TPixel& pixel)
{
    return std::max({pixel[0], pixel[1], pixel[2]});
}

TPixel GrayPixel(int value)
{
    return {value, value, value};
}

// Every pixel of the result against expected(x, y), and the result's size.
void ExpectPixels(IImage& result, int width, int height, const std::function<TPixel(int, int)>& expected)
{
    // A failed ASSERT leaves just this helper, and the calling test goes on. The kind is checked
    // first because PixelAt casts to the colour reader; the result is a colour image even where
    // its pixels are gray.
    ASSERT_EQ(IK_Color, result.GetKind());
    ASSERT_EQ(width, result.GetInfo()->GetWidth());
    ASSERT_EQ(height, result.GetInfo()->GetHeight());
    for(int y = 0; y < height; ++y) {
        for(int x = 0; x < width; ++x) {
            ASSERT_EQ(expected(x, y), PixelAt(result, x, y)) << "at " << x << ", " << y;
        }
    }
}

// Four columns of one brightest byte each, in different colours: black,
// green 100, red 200, blue 50.
TPixel Columns(int x, int)
{
    static const TPixel columns[4] = {{0, 0, 0}, {0, 100, 0}, {0, 0, 200}, {50, 0, 0}};
    return columns[x];
}

std::vector<BObj::CRect> Rects(std::initializer_list<BObj::CRect> rects)
{
    return rects;
}

} // namespace

TEST(StampCleanerTest, TilesCoverTheImageWithStripsOfTheMinimumWidth)
{
    struct CCase {
        BObj::CSize Image;
        BObj::CSize Tile;
        int MinimumStrip;
        // Compared in order: whole tiles row by row, then the bottom strip, the right strip and
        // last the corner.
        std::vector<BObj::CRect> Expected;
    };
    // A strip starts at the end of the whole tiles or at the image side less the minimum strip,
    // whichever is smaller. At 600 with tiles of 256 that is min(512, 599) = 512 for a minimum of
    // 1 and min(512, 500) = 500 for 100; at 257 with a minimum of 5 it is min(256, 252) = 252.
    // Where the tiles fit exactly, as in 512, there is no strip, even with a minimum of 9.
    const CCase cases[] = {
        {{600, 600}, {256, 256}, 1,
         Rects({{0, 0, 256, 256}, {256, 0, 512, 256}, {0, 256, 256, 512}, {256, 256, 512, 512},
                {0, 512, 256, 600}, {256, 512, 512, 600},
                {512, 0, 600, 256}, {512, 256, 600, 512},
                {512, 512, 600, 600}})},
        // Strips wider than the 88 remaining pixels overlap the tiles.
        {{600, 600}, {256, 256}, 100,
         Rects({{0, 0, 256, 256}, {256, 0, 512, 256}, {0, 256, 256, 512}, {256, 256, 512, 512},
                {0, 500, 256, 600}, {256, 500, 512, 600},
                {500, 0, 600, 256}, {500, 256, 600, 512},
                {500, 500, 600, 600}})},
        {{257, 100}, {256, 100}, 1, Rects({{0, 0, 256, 100}, {256, 0, 257, 100}})},
        {{257, 100}, {256, 100}, 5, Rects({{0, 0, 256, 100}, {252, 0, 257, 100}})},
        {{100, 300}, {100, 256}, 3, Rects({{0, 0, 100, 256}, {0, 256, 100, 300}})},
        {{512, 256}, {256, 256}, 9, Rects({{0, 0, 256, 256}, {256, 0, 512, 256}})},
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(c.Expected, StampCleanerTiles(c.Image, c.Tile, c.MinimumStrip))
            << c.Image.cx << " x " << c.Image.cy << ", strip " << c.MinimumStrip;
    }
}

TEST(StampCleanerTest, CleanedPixelsAreTheRoundedClampedMeansOfTheirPredictions)
{
    struct CCase {
        const char* What;
        CNetwork Network;
        std::vector<int> Row; // the expected brightness of the four columns
    };
    // The input row is 0, 100, 200, 50. With two predictions column 1 is (100 + 0) / 2 = 50,
    // column 2 is (200 + 100) / 2 = 150 and column 3 is (50 + 200) / 2 = 125, while column 0 has
    // only its own. Doubling takes 200 to 400, clamped to 255. A free term of -0.6f is -153
    // levels, which leaves 200 at 47 and takes the others below zero, clamped to 0.
    const CCase cases[] = {
        {"passed through", CNetwork{}, {0, 100, 200, 50}},
        {"passed through with a shrink of 2", CentrePassThrough(), {0, 100, 200, 50}},
        // Channel 1 predicts each pixel's right neighbour from the pixel
        // itself: from column 1 on, the mean of a pixel and its left one.
        {"two predictions averaged",
         CNetwork{.FilterSide = 3,
                  .Margin = 1,
                  .Channels = {CChannel{.PickX = 1, .PickY = 1}, CChannel{.PickX = 1, .PickY = 1, .OffsetX = 1}}},
         {0, 50, 150, 125}},
        {"doubled and clamped", CNetwork{.Channels = {CChannel{.Weight = 2}}}, {0, 200, 255, 100}},
        {"rounded to nearest, up", CNetwork{.Channels = {CChannel{.FreeTerm = 0.7f / 255}}}, {1, 101, 201, 51}},
        {"rounded to nearest, down", CNetwork{.Channels = {CChannel{.FreeTerm = 0.3f / 255}}}, {0, 100, 200, 50}},
        {"clamped at black", CNetwork{.Channels = {CChannel{.FreeTerm = -0.6f}}}, {0, 0, 47, 0}},
    };
    const BObj::CPtr<IImage> image = CnnTest::ColorImage(4, 5, Columns);
    for(const CCase& c : cases) {
        const CStampModel model;
        model.Save(c.Network);
        const BObj::CPtr<IImage> cleaned = Cleaner()->Clean(image.Ptr(), nullptr);
        ASSERT_NE(nullptr, cleaned) << c.What;
        SCOPED_TRACE(c.What);
        ExpectPixels(*cleaned, 4, 5, [&](int x, int) { return GrayPixel(c.Row[static_cast<std::size_t>(x)]); });
    }
}

TEST(StampCleanerTest, LargeImagesAreCleanedTileByTileIntoOnePage)
{
    const CStampModel model;
    model.Save(CentrePassThrough());
    const BObj::CPtr<IStampCleaner> cleaner = Cleaner();
    // One cleaner takes all three sizes in turn. As the network passes brightness through, a pixel
    // that is skipped, shifted or filled from padding at a tile's edge shows up as a difference
    // from its own input.
    for(const BObj::CSize size : {BObj::CSize(600, 300), BObj::CSize(258, 100), BObj::CSize(256, 256)}) {
        const BObj::CPtr<IImage> image = CnnTest::ColorImage(size.cx, size.cy, CnnTest::Gradient);
        const BObj::CPtr<IImage> cleaned = cleaner->Clean(image.Ptr(), nullptr);
        ExpectPixels(*cleaned, size.cx, size.cy,
                     [](int x, int y) { return GrayPixel(Brightest(CnnTest::Gradient(x, y))); });
    }
}

TEST(StampCleanerTest, ImagesNoLargerThanTheShrinkComeBackAsTheirGrayConversion)
{
    const CStampModel model;
    model.Save(CentrePassThrough());
    const BObj::CPtr<IStampCleaner> cleaner = Cleaner();
    // One short side is enough: 3 x 10 and 300 x 3 are long the other way and still come back
    // converted.
    for(const BObj::CSize size : {BObj::CSize(3, 10), BObj::CSize(300, 3), BObj::CSize(2, 2)}) {
        const BObj::CPtr<IImage> image = CnnTest::ColorImage(size.cx, size.cy, CnnTest::Gradient);
        const BObj::CPtr<IImage> gray = ConvertImageToGray(image.Ptr());
        const BObj::CPtr<IGrayImageReader> reader = BObj::CheckedCast<IGrayImageReader>(gray->GetReader());
        const BObj::CPtr<IImage> cleaned = cleaner->Clean(image.Ptr(), nullptr);
        ExpectPixels(*cleaned, size.cx, size.cy, [&](int x, int y) {
            // The gray image counts darkness, with 0 for white, so brightness is 255 minus the
            // byte.
            const int brightness = 255 - reader->GetLine(y)[x];
            reader->ReleaseLine(y);
            return GrayPixel(brightness);
        });
    }
}

TEST(StampCleanerTest, OnlyTheRegionsPixelsInsideTheImageAreReplaced)
{
    const CStampModel model;
    model.Save(CentrePassThrough());
    const BObj::CPtr<IStampCleaner> cleaner = Cleaner();
    const BObj::CPtr<IImage> image = CnnTest::ColorImage(24, 16, CnnTest::Gradient);
    const BObj::CPtr<IRegion> rectangle = CreateRectRegion(BObj::CRect(3, 2, 15, 11));
    // An L whose bounding rectangle holds pixels outside it.
    const BObj::CPtr<IRegion> ell = CreateRegion();
    // The bounding rectangle is (2, 3) to (20, 14). A point such as (10, 5) lies in it but in
    // neither arm, so it must keep its colour.
    const BObj::CRect ellRects[] = {BObj::CRect(2, 3, 6, 14), BObj::CRect(2, 10, 20, 14)};
    ell->FillFromRects(ellRects, 2);
    // Reaches past the 24 x 16 image on the right and below; only columns 18 to 23 and rows 10 to
    // 15 are replaced.
    const BObj::CPtr<IRegion> beyond = CreateRectRegion(BObj::CRect(18, 10, 40, 30));
    // An empty region replaces nothing, unlike a null one, with which the other tests clean the
    // whole image.
    const BObj::CPtr<IRegion> empty = CreateRegion();
    const BObj::CPtr<IRegion> outside = CreateRectRegion(BObj::CRect(30, 0, 40, 5));
    for(const IRegion* region : {rectangle.Ptr(), ell.Ptr(), beyond.Ptr(), empty.Ptr(), outside.Ptr()}) {
        const BObj::CPtr<IImage> cleaned = cleaner->Clean(image.Ptr(), region);
        ExpectPixels(*cleaned, 24, 16, [&](int x, int y) {
            const TPixel input = CnnTest::Gradient(x, y);
            return region->ContainsPoint(BObj::CPoint(x, y)) ? GrayPixel(Brightest(input)) : input;
        });
    }
    // The caller's image is left as it was.
    ExpectPixels(*image, 24, 16, CnnTest::Gradient);
}

TEST(StampCleanerTest, FillerGivesLabValueAndSaturationOfThePaddedPixels)
{
    // A red and a blue pixel (blue, green, red bytes) under one row and
    // beside one column of the padding colour.
    CStampCleanerBlobFiller filler;
    filler.TopDelta = 1;
    filler.LeftDelta = 1;
    filler.PaddingRed = 10;
    filler.PaddingGreen = 200;
    filler.PaddingBlue = 60;
    const BObj::CPtr<IImage> image =
        CnnTest::ColorImage(2, 1, [](int x, int) { return x == 0 ? TPixel{0, 30, 220} : TPixel{240, 0, 20}; });
    // Two objects, each with one margin row on top and one margin column at the left: height 1 +
    // 1, width 2 + 1.
    const VexML::CBlobDesc desc = filler.GetBlobDesc(BObj::CSize(2, 1), 2);
    EXPECT_EQ(2, desc.ObjectCount());
    EXPECT_EQ(2, desc.Height());
    EXPECT_EQ(3, desc.Width());
    EXPECT_EQ(5, desc.Channels());
    const Cnn::CStorageBuilder engine;
    const BObj::CPtr<VexML::CDnnBlob> blob = filler.CreateBlob(engine.MathEngine(), BObj::CSize(2, 1), 2);
    filler.FillBlob(image.Ptr(), 1, blob.Ptr());
    std::vector<float> values(static_cast<std::size_t>(blob->GetDataSize()));
    blob->CopyTo(values.data());

    // Red, green, blue of the padded frame, row by row.
    const std::vector<std::array<unsigned char, 3>> frame = {
        {10, 200, 60}, {10, 200, 60}, {10, 200, 60}, {10, 200, 60}, {220, 30, 0}, {20, 0, 240}};
    for(std::size_t i = 0; i < frame.size(); ++i) {
        // The Mat wraps the frame's bytes without copying them, which takes a non-const pointer;
        // cvtColor only reads its source.
        cv::Mat rgb(1, 1, CV_8UC3, const_cast<unsigned char*>(frame[i].data()));
        cv::Mat lab;
        cv::Mat hsv;
        cv::cvtColor(rgb, lab, cv::COLOR_RGB2Lab);
        // The full-range variant differs from the plain one in hue alone, and hue is not among the
        // filler's channels.
        cv::cvtColor(rgb, hsv, cv::COLOR_RGB2HSV_FULL);
        const cv::Vec3b l = lab.at<cv::Vec3b>(0, 0);
        const cv::Vec3b h = hsv.at<cv::Vec3b>(0, 0);
        // Lab comes first, then value, then saturation. The comparison is exact, so the filler
        // must start from the same 8-bit conversion results and divide them by 255 in float.
        const std::vector<float> expected = {l[0] / 255.0f, l[1] / 255.0f, l[2] / 255.0f, h[2] / 255.0f,
                                             h[1] / 255.0f};
        // Object 1 begins halfway through the blob: 2 * 2 * 3 * 5 = 60 values, so at 30. Pixel 4
        // then starts at 30 + 4 * 5 = 50.
        const std::size_t at = values.size() / 2 + i * 5;
        EXPECT_EQ(expected, std::vector<float>(values.begin() + static_cast<long>(at),
                                               values.begin() + static_cast<long>(at + 5)))
            << "pixel " << i;
    }
    EXPECT_EQ("StampCleaner", TestSupport::InternalErrorSource([&] {
                  filler.FillBlob(TestSupport::MakeGrayImage(2, 1, [](int, int) { return 0; }).Ptr(), 0, blob.Ptr());
              }));
}

TEST(StampCleanerTest, FillerSettingsAreDecimalIntegersAndColoursKeepTheirLowByte)
{
    VexML::CDnnSettingsReader settings;
    const char* const group = "SourceBlobFillerParams";
    settings.SetNetworkLayerParam("image", group, "TopDelta", "3");
    settings.SetNetworkLayerParam("image", group, "RightDelta", "+12");
    // 300 - 256 leaves 44, and the -1 below becomes 255.
    settings.SetNetworkLayerParam("image", group, "PaddingRed", "300");
    settings.SetNetworkLayerParam("image", group, "PaddingBlue", "-1");
    settings.SetNetworkLayerParam("other", group, "LeftDelta", "7");
    CStampCleanerBlobFiller filler;
    // Set beforehand to show that ReadSettings overwrites an absent setting with 0 and does not
    // keep the old value.
    filler.BottomDelta = 5;
    filler.PaddingGreen = 9;
    filler.ReadSettings(settings, "image");
    EXPECT_EQ(3, filler.TopDelta);
    EXPECT_EQ(0, filler.BottomDelta); // absent: 0
    EXPECT_EQ(0, filler.LeftDelta);
    EXPECT_EQ(12, filler.RightDelta);
    EXPECT_EQ(44, filler.PaddingRed);
    EXPECT_EQ(0, filler.PaddingGreen);
    EXPECT_EQ(255, filler.PaddingBlue);

    // Unlike colours, margins are not wrapped: -3 and 8193 fall outside 0 to 8192 and are refused
    // just as text that is no integer. The error carries the offending text as its parameter 1.
    for(const char* text : {"2.5", "ten", "", "-3", "8193"}) {
        VexML::CDnnSettingsReader bad;
        bad.SetNetworkLayerParam("image", group, "LeftDelta", text);
        CStampCleanerBlobFiller target;
        const BObj::CCheckError error = TestSupport::CheckErrorOf([&] { target.ReadSettings(bad, "image"); });
        EXPECT_EQ(std::string("ERR_INVALID_STRING_VALUE"), error.Error().Identifier()) << text;
        EXPECT_EQ(BObj::CUnicodeString(BObj::CString(text).CreateUnicodeString()), error.Param(1)) << text;
    }
}

TEST(StampCleanerTest, WrongImagesModelsAndOutputsAreInternalErrors)
{
    const CStampModel model;
    model.Save(CentrePassThrough());
    const BObj::CPtr<IImage> gray = TestSupport::MakeGrayImage(10, 10, [](int x, int) { return x; });
    EXPECT_EQ("StampCleaner", TestSupport::InternalErrorSource([&] { Cleaner()->Clean(gray.Ptr(), nullptr); }));
    EXPECT_EQ("StampCleaner", TestSupport::InternalErrorSource([&] { Cleaner()->Clean(nullptr, nullptr); }));

    struct CCase {
        const char* What;
        CNetwork Network;
    };
    // The 1 x 1 window has a real shrink of 0 and, without a margin at the top, an OffsetY of -1
    // makes row 0 predict row -1, which does not exist.
    const CCase cases[] = {
        {"metaparameters of another class", CNetwork{.OwnMetaparameters = false}},
        {"an input made by another filler", CNetwork{.OwnFiller = false}},
        {"a shrink the output does not have", CNetwork{.ShrinkError = 2}},
        {"more offsets than channels", CNetwork{.ExtraOffsets = 1}},
        // Column 0 is predicted by nothing; the last column's prediction
        // falls into the right margin.
        {"a pixel without prediction", CNetwork{.Channels = {CChannel{.OffsetX = 1}}, .RightMarginOnly = 1}},
        {"a prediction outside the frame", CNetwork{.Channels = {CChannel{.OffsetY = -1}}}},
    };
    const BObj::CPtr<IImage> image = CnnTest::ColorImage(12, 9, CnnTest::Gradient);
    for(const CCase& c : cases) {
        // Replaces the model in the same folder, including the one the two image checks above
        // used. The cleaner is created anew each round, so it meets the new network.
        model.Save(c.Network);
        EXPECT_EQ("StampCleaner", TestSupport::InternalErrorSource([&] { Cleaner()->Clean(image.Ptr(), nullptr); }))
            << c.What;
    }
}

TEST(StampCleanerTest, CreatedWithoutItsModelWhichTheFirstCleaningNeeds)
{
    // No Save follows, so the folder holds no model. Creating the cleaner must still work; the
    // failure belongs to the first Clean.
    const TestSupport::CModelFolder empty("stamp-no-model");
    const BObj::CPtr<IStampCleaner> cleaner = Cleaner();
    ASSERT_NE(nullptr, cleaner);
    const BObj::CPtr<IImage> image = CnnTest::ColorImage(8, 8, CnnTest::Gradient);
    EXPECT_ANY_THROW(cleaner->Clean(image.Ptr(), nullptr));
}
