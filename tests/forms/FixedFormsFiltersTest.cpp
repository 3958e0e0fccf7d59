/*
 * Runs the fixed-form filters end to end on small networks whose weights are set by hand, so each
 * expected pixel can be worked out on paper. A test saves the networks it needs into a model
 * folder, creates a filter through the object factory, feeds it synthetic images in which red
 * carries the signal, and reads single pixels back. Working-size arithmetic, stored byte layouts
 * and refused input are checked as well. Where a filter needs a model, the folder object must stay
 * alive and hold that model when the filter is called, not when it is created.
 */
#include "FormFilterNetworks.h"
#include "support/ErrorChecks.h"
#include "support/StoredBytes.h"
#include "toolset/ModuleServices.h"
#include "image/Morphology.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <utility>

namespace {

using namespace Image;
using CnnTest::TPixel;
using TestSupport::InternalErrorSource;

// Bytes lie three to a pixel in the order blue, green, red, so index 2 of the result is the red
// that the networks read. The pixel is copied before the row is released, because the row pointer
// must not be used after that.
TPixel pixelAt(IImage& image, int x, int y)
{
    const BObj::CPtr<IRGBImageReader> reader = BObj::CheckedCast<IRGBImageReader>(image.GetReader());
    const BYTE* line = reader->GetLine(y);
    const TPixel pixel{line[3 * x], line[3 * x + 1], line[3 * x + 2]};
    reader->ReleaseLine(y);
    return pixel;
}

// The cast demands a gray reader, so a mask of another kind fails here instead of being read with
// the wrong byte step.
BYTE grayAt(IImage& image, int x, int y)
{
    const BObj::CPtr<IGrayImageReader> reader = BObj::CheckedCast<IGrayImageReader>(image.GetReader());
    const BYTE value = reader->GetLine(y)[x];
    reader->ReleaseLine(y);
    return value;
}

// A colour image whose pixel (x, y) is pixel(x, y), at the resolutions.
BObj::CPtr<IImage> colorImageAt(int width, int height, int horizontal, int vertical,
    const std::function<TPixel(int, int)>& pixel)
{
    BObj::CPtr<IImage> image;
    // Callers that check resolutions mostly pass unlike horizontal and vertical values, so that a
    // swap of the two shows up in the result.
    CnnTest::ImageServices()->CreateColorImage(image, width, height, horizontal, vertical);
    const BObj::CPtr<IRGBImageWriter> writer = BObj::CheckedCast<IRGBImageWriter>(image->GetWriter());
    for(int y = 0; y < height; ++y) {
        BYTE* line = writer->GetLine(y);
        for(int x = 0; x < width; ++x) {
            const TPixel p = pixel(x, y);
            for(int c = 0; c < 3; ++c) {
                // The cast keeps only the low eight bits, so the function must return components
                // from 0 to 255; the brightest red the callers here produce is 200.
                line[3 * x + c] = static_cast<BYTE>(p[c]);
            }
        }
        writer->ReleaseLine(y);
    }
    return image;
}

// Packs both resolutions into one size, horizontal as cx and vertical as cy, so that a single
// comparison covers the pair.
BObj::CSize resolutionsOf(IImage& image)
{
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    return BObj::CSize(info->GetHorizontalResolution(), info->GetVerticalResolution());
}

TEST(FixedFormsWorkingSizes, Variations)
{
    const CFixedFormsVariationsMetaparams params;
    // Expected sizes are 64 rows high with the width brought to the nearest multiple of 32, at
    // least one. For example, 640 x 480 at 64 rows is 85.3 wide, or 2.67 multiples, giving 96,
    // while 300 is 9.375 multiples and gives 288. 50 x 1000 would be 3.2 wide and gets 32. A width
    // of 8192 still passes at 64 rows; 8208 falls to 2048 x 32.
    const std::pair<BObj::CSize, BObj::CSize> cases[] = {{{1000, 100}, {640, 64}}, {{300, 64}, {288, 64}},
        {{100, 100}, {64, 64}}, {{640, 480}, {96, 64}}, {{50, 1000}, {32, 64}}, {{8192, 64}, {8192, 64}},
        {{8208, 64}, {2048, 32}}, {{20000, 100}, {2048, 32}}};
    for(const auto& [size, working] : cases) {
        EXPECT_EQ(FixedForms::VariationsWorkingSize(size.cx, size.cy, params), working) << size.cx << "x" << size.cy;
    }
}

TEST(FixedFormsWorkingSizes, Fields)
{
    const CFixedFormsMetaparams params;
    // Here the multiple is 16 and the requested height 64, to which a low image is also enlarged:
    // 300 x 40 becomes 480 x 64. 4992 columns are kept, but 5000 drop to 2496, and the height
    // follows: 64 * 2496 / 5000 is 31.9, hence 32. For 20000 x 100 the height would be 12.5 and
    // comes out as one multiple, 16.
    const std::pair<BObj::CSize, BObj::CSize> cases[] = {{{1000, 100}, {640, 64}}, {{300, 40}, {480, 64}},
        {{50, 1000}, {16, 64}}, {{4992, 64}, {4992, 64}}, {{5000, 64}, {2496, 32}}, {{20000, 100}, {2496, 16}}};
    for(const auto& [size, working] : cases) {
        EXPECT_EQ(FixedForms::CalculateFieldWorkingSize(size.cx, size.cy, 64, params), working)
            << size.cx << "x" << size.cy;
    }
    EXPECT_EQ(FixedForms::FeatureMapSize({384, 96}, 16), BObj::CSize(24, 6));
    // An image smaller than one cell still has a map of one cell, not an empty one.
    EXPECT_EQ(FixedForms::FeatureMapSize({8, 4}, 16), BObj::CSize(1, 1));

    const TestSupport::CModelFolder folder("forms-feature-sizes");
    FormsTest::SaveVariantsNetwork(folder);
    // The first case fits the mean of the two sizes, 390 x 95, with each side taken to the nearest
    // multiple of 16: 384 x 96. The other heights are brought into 64 to 128 and the width
    // follows: 400 x 30 becomes 853.3 x 64 and then 848 x 64, 2000 x 200 is reduced to 1280 x 128,
    // and 6 x 5 grows to 76.8 x 64, then 80 x 64.
    const std::pair<BObj::CArray<BObj::CSize>, BObj::CSize> features[] = {{{{400, 90}, {380, 100}}, {384, 96}},
        {{{400, 30}}, {848, 64}}, {{{2000, 200}}, {1280, 128}}, {{{6, 5}}, {80, 64}}};
    for(const auto& [sizes, working] : features) {
        EXPECT_EQ(FixedForms::CalculateFeaturesWorkingSize(sizes), working);
    }
    // With no sizes there is nothing to derive a working size from, so the call is refused.
    EXPECT_NE(InternalErrorSource([] { FixedForms::CalculateFeaturesWorkingSize({}); }), "");
}

TEST(FixedFormsMetaparams, StoredFormsAndRefusedValues)
{
    const auto store = [](BObj::IObject& object) {
        BObj::CMemoryFile file;
        {
            // The archive lives in its own block so that it is finished before the file's buffer
            // is read below.
            BObj::CArchive archive(file, BObj::CArchive::Storing);
            object.Serialize(archive);
        }
        // The bytes are copied out because the buffer belongs to the local file, which is gone
        // after the return.
        return TestSupport::TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    };
    // Turns a failed load into its error identifier. The object is passed by reference, so its
    // state after a refused load can be examined too.
    const auto load = [](BObj::IObject& object, const TestSupport::TBytes& bytes) {
        return TestSupport::CheckErrorId([&] {
            BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
            BObj::CArchive archive(file, BObj::CArchive::Loading);
            object.Serialize(archive);
        });
    };
    CFixedFormsVariationsMetaparams variations;
    EXPECT_EQ(store(variations), TestSupport::Joined({TestSupport::TBytes{0}, TestSupport::IntBytes({32, 2048, 256, 4})}));
    CFixedFormsMetaparams fields;
    // The minimum height is not part of the stored form: the value 10 set here leaves no trace in
    // the bytes, and the load below brings the field back to 64.
    fields.MinHeight = 10;
    EXPECT_EQ(store(fields), TestSupport::Joined({TestSupport::TBytes{0}, TestSupport::IntBytes({16, 2496, 128})}));
    EXPECT_EQ(load(fields, TestSupport::Joined({TestSupport::TBytes{0}, TestSupport::IntBytes({8, 100, 50})})), "");
    EXPECT_EQ(fields.SizeMultiple, 8);
    EXPECT_EQ(fields.MinHeight, 64);
    // A size multiple of 0 is refused as a damaged archive; rounding to a multiple could not work
    // with it.
    EXPECT_EQ(load(variations, TestSupport::Joined({TestSupport::TBytes{0}, TestSupport::IntBytes({0, 1, 1, 4})})),
        BObj::ERR_BAD_ARCHIVE.Identifier());
    EXPECT_EQ(load(fields, TestSupport::Joined({TestSupport::TBytes{0}, TestSupport::IntBytes({16, -1, 128})})),
        BObj::ERR_BAD_ARCHIVE.Identifier());
    // The refused bytes began with a valid 16, yet the 8 from the earlier load remains: a failed
    // load must not leave the object half changed.
    EXPECT_EQ(fields.SizeMultiple, 8);
    // The leading byte is checked as well: the same three numbers that are stored after a 0 are
    // refused after a 1.
    EXPECT_NE(load(fields, TestSupport::Joined({TestSupport::TBytes{1}, TestSupport::IntBytes({16, 2496, 128})})), "");
}

// A 128 x 64 target: red 200 where the field's content is (a 40 x 20 block),
// red 100 elsewhere; the variation's red is 150 everywhere.
TPixel targetPixel(int x, int y)
{
    // The bounds are half open: columns 30 to 69 and rows 20 to 39 are content.
    const bool content = x >= 30 && x < 70 && y >= 20 && y < 40;
    // Against a red of 150 the content differs by +50 and the rest by -50, which the networks turn
    // into 0.695 and 0.305, well to either side of the threshold.
    return {40, 60, content ? 200 : 100};
}

TEST(FixedFormsVariationsFiltering, KeepsTheTargetWhereTheNetworkSaysAndWhitensTheRest)
{
    const TestSupport::CModelFolder folder("forms-variations");
    FormsTest::SaveVariationsNetwork(folder);
    // The target has resolutions of its own (the variations are at 300 dpi);
    // the result carries the target's.
    const BObj::CArray<BObj::CPtr<IImage>> images{colorImageAt(128, 64, 240, 120, targetPixel),
        CnnTest::ColorImage(128, 64, [](int, int) { return TPixel{40, 60, 150}; }),
        CnnTest::ColorImage(128, 64, [](int, int) { return TPixel{0, 0, 0}; }),
        CnnTest::ColorImage(128, 64, [](int, int) { return TPixel{9, 9, 9}; })};
    const auto filter = BObj::CreateObject<IFixedFormsVariationsFiltering>(FixedFormsVariationsFilteringClassName);
    const BObj::CPtr<IImage> result = filter->Filter(images);
    // This check stops the test on failure, since the loop below reads pixels by the expected
    // size.
    ASSERT_EQ(FixedForms::SizeOf(result.Ptr()), BObj::CSize(128, 64));
    EXPECT_EQ(resolutionsOf(*result), BObj::CSize(240, 120));
    for(int y = 0; y < 64; ++y) {
        for(int x = 0; x < 128; ++x) {
            // The image already has its working size, so no stretching blurs the block and its
            // edges and corners can be compared exactly. In bytes the mask is 78 on the content
            // and 178 around it.
            const TPixel expected = targetPixel(x, y)[2] == 200 ? targetPixel(x, y) : TPixel{255, 255, 255};
            ASSERT_EQ(pixelAt(*result, x, y), expected) << x << " " << y;
        }
    }
}

TEST(FixedFormsVariationsFiltering, LargerTargetComesBackAtItsOwnSizeAndResolutions)
{
    // 512 x 256 works at 128 x 64: the stretch down and back runs. Each
    // half of the target (red 200 on the left, 100 on the right) against
    // the variation's 150.
    const TestSupport::CModelFolder folder("forms-variations-large");
    FormsTest::SaveVariationsNetwork(folder);
    // The edge at column 256 falls on column 64 of the 128 working columns, a whole column, so
    // both halves stay even after the reduction.
    const auto half = [](int x, int) { return TPixel{40, 60, x < 256 ? 200 : 100}; };
    const auto plain = [](int, int) { return TPixel{40, 60, 150}; };
    // The variations are at 72 dpi, unlike the target, so a result that took its resolutions from
    // the wrong image would fail.
    const BObj::CArray<BObj::CPtr<IImage>> images{colorImageAt(512, 256, 600, 150, half),
        colorImageAt(512, 256, 72, 72, plain), colorImageAt(512, 256, 72, 72, plain),
        colorImageAt(512, 256, 72, 72, plain)};
    const auto filter = BObj::CreateObject<IFixedFormsVariationsFiltering>(FixedFormsVariationsFilteringClassName);
    const BObj::CPtr<IImage> result = filter->Filter(images);
    ASSERT_EQ(FixedForms::SizeOf(result.Ptr()), BObj::CSize(512, 256));
    EXPECT_EQ(resolutionsOf(*result), BObj::CSize(600, 150));
    // Columns 100 and 400 correspond to working columns 25 and 100, far from the edge at 64 where
    // stretching mixes the two halves.
    EXPECT_EQ(pixelAt(*result, 100, 128), (TPixel{40, 60, 200}));
    EXPECT_EQ(pixelAt(*result, 400, 128), (TPixel{255, 255, 255}));
    // The first and the last column are copied like the others.
    EXPECT_EQ(pixelAt(*result, 0, 0), (TPixel{40, 60, 200}));
    EXPECT_EQ(pixelAt(*result, 0, 255), (TPixel{40, 60, 200}));
    EXPECT_EQ(pixelAt(*result, 511, 255), (TPixel{255, 255, 255}));
}

TEST(FixedFormsVariationsFiltering, MaskKeepsBelow128)
{
    // Channel 2 is 0.5 + d / 256 for a red difference d, so the mask byte
    // 255 - trunc(255 (0.5 + d / 256)) is 128 at d = 0 (white) and 127 at
    // d = 1 (kept). Stripes of 32 columns, one difference each; their
    // middles are beyond the smoothing's reach.
    const TestSupport::CModelFolder folder("forms-variations-threshold");
    FormsTest::SaveVariationsNetwork(folder);
    // The outer stripes give mask bytes 129 at -1 and 126 at 2, so the four stripes step through
    // 129, 128, 127 and 126 across the threshold.
    const int differences[] = {-1, 0, 1, 2};
    const auto target = [&differences](int x, int) { return TPixel{40, 60, 150 + differences[x / 32]}; };
    const auto plain = [](int, int) { return TPixel{40, 60, 150}; };
    const BObj::CArray<BObj::CPtr<IImage>> images{CnnTest::ColorImage(128, 64, target),
        CnnTest::ColorImage(128, 64, plain), CnnTest::ColorImage(128, 64, plain), CnnTest::ColorImage(128, 64, plain)};
    const auto filter = BObj::CreateObject<IFixedFormsVariationsFiltering>(FixedFormsVariationsFilteringClassName);
    const BObj::CPtr<IImage> result = filter->Filter(images);
    for(int stripe = 0; stripe < 4; ++stripe) {
        // Samples columns 16, 48, 80 and 112, the middle of each stripe.
        const int x = 32 * stripe + 16;
        const TPixel expected = differences[stripe] >= 1 ? target(x, 32) : TPixel{255, 255, 255};
        EXPECT_EQ(pixelAt(*result, x, 32), expected) << "difference " << differences[stripe];
    }
}

TEST(FixedFormsVariationsFiltering, RefusedRequests)
{
    const TestSupport::CModelFolder folder("forms-variations-refused");
    // Creating the filter succeeds with no model in the folder; the model is first needed by
    // Filter. The same filter object then serves all the calls below, so each newly saved network
    // must take effect on the next call.
    const auto filter = BObj::CreateObject<IFixedFormsVariationsFiltering>(FixedFormsVariationsFilteringClassName);
    const auto image = [](int width) { return CnnTest::ColorImage(width, 64, targetPixel); };
    const BObj::CArray<BObj::CPtr<IImage>> four{image(128), image(128), image(128), image(128)};
    try {
        filter->Filter(four);
        // Reached only if Filter returns; another type of exception would leave the test and fail
        // it as well.
        ADD_FAILURE() << "no model, yet a result";
    } catch(const BObj::CFileException& e) {
        EXPECT_EQ(e.FileName(), BObj::CUnicodeString(FixedFormsVariationsModelName));
    }
    // The network still has four inputs, but its metaparameters now say 3, so four images are
    // refused: the stored count decides, not the number of inputs.
    FormsTest::SaveVariationsNetwork(folder, 3);
    EXPECT_NE(InternalErrorSource([&] { filter->Filter(four); }), "");
    FormsTest::SaveVariationsNetwork(folder);
    EXPECT_NE(InternalErrorSource([&] { filter->Filter({image(128), image(128), image(128), image(128), image(128)}); }),
        "");
    // One column of difference in one variation is enough for a refusal; the images are not
    // stretched to a common size here, unlike a template in the field filter.
    EXPECT_NE(InternalErrorSource([&] { filter->Filter({image(128), image(127), image(128), image(128)}); }), "");
    EXPECT_NE(InternalErrorSource([&] { filter->Filter({image(128), nullptr, image(128), image(128)}); }), "");
    EXPECT_NE(InternalErrorSource([&] { filter->Filter({}); }), "");
    // With a stored count of 5 the same filter accepts five images, although the network has only
    // four image inputs. All five are alike, so only the size of the result is of interest.
    FormsTest::SaveVariationsNetwork(folder, 5);
    EXPECT_EQ(FixedForms::SizeOf(filter->Filter({image(128), image(128), image(128), image(128), image(128)}).Ptr()),
        BObj::CSize(128, 64));
}

TEST(FixedFormsFieldFiltering, ByTemplateKeepsThePixelsTheTemplateLacks)
{
    const TestSupport::CModelFolder folder("forms-template");
    FormsTest::SaveTemplateNetwork(folder);
    const auto filter = BObj::CreateObject<IFixedFormsFieldFiltering>(FixedFormsFieldFilteringClassName);
    // The template is smaller and of another aspect ratio: it is stretched
    // to the target's working size.
    const BObj::CPtr<IImage> target = colorImageAt(128, 64, 200, 100, targetPixel);
    // The template is one plain colour, so stretching it leaves a red of 150 at each pixel and the
    // exact comparison below still holds. Its blue and green differ from the target's, which must
    // not matter.
    const BObj::CPtr<IImage> templateImage = CnnTest::ColorImage(50, 40, [](int, int) { return TPixel{1, 2, 150}; });
    const BObj::CPtr<IImage> result = filter->FilterByTemplate(target.Ptr(), templateImage.Ptr());
    ASSERT_EQ(FixedForms::SizeOf(result.Ptr()), BObj::CSize(128, 64));
    EXPECT_EQ(resolutionsOf(*result), BObj::CSize(200, 100));
    for(int y = 0; y < 64; ++y) {
        for(int x = 0; x < 128; ++x) {
            const TPixel expected = targetPixel(x, y)[2] == 200 ? targetPixel(x, y) : TPixel{255, 255, 255};
            ASSERT_EQ(pixelAt(*result, x, y), expected) << x << " " << y;
        }
    }
    EXPECT_NE(InternalErrorSource([&] { filter->FilterByTemplate(nullptr, templateImage.Ptr()); }), "");
    EXPECT_NE(InternalErrorSource([&] { filter->FilterByTemplate(target.Ptr(), nullptr); }), "");
}

TEST(FixedFormsFieldFiltering, ByTemplateLargerTargetComesBackAtItsOwnSizeAndResolutions)
{
    // 256 x 128 works at 128 x 64.
    const TestSupport::CModelFolder folder("forms-template-large");
    FormsTest::SaveTemplateNetwork(folder);
    const auto filter = BObj::CreateObject<IFixedFormsFieldFiltering>(FixedFormsFieldFilteringClassName);
    // The edge at column 128 lands on working column 64, and the columns 50 and 200 sampled below
    // on 25 and 100.
    const BObj::CPtr<IImage> target =
        colorImageAt(256, 128, 400, 300, [](int x, int) { return TPixel{40, 60, x < 128 ? 200 : 100}; });
    const BObj::CPtr<IImage> templateImage = CnnTest::ColorImage(256, 128, [](int, int) { return TPixel{1, 2, 150}; });
    const BObj::CPtr<IImage> result = filter->FilterByTemplate(target.Ptr(), templateImage.Ptr());
    ASSERT_EQ(FixedForms::SizeOf(result.Ptr()), BObj::CSize(256, 128));
    EXPECT_EQ(resolutionsOf(*result), BObj::CSize(400, 300));
    EXPECT_EQ(pixelAt(*result, 50, 64), (TPixel{40, 60, 200}));
    EXPECT_EQ(pixelAt(*result, 200, 64), (TPixel{255, 255, 255}));
    EXPECT_EQ(pixelAt(*result, 0, 0), (TPixel{40, 60, 200}));
    EXPECT_EQ(pixelAt(*result, 0, 127), (TPixel{40, 60, 200}));
}

TEST(FixedFormsFieldFiltering, TemplateMaskKeepsAChannelOneAboveOne)
{
    // A red difference of 155 gives channel 1 the value 0.5 + 155 / 256 =
    // 1.105, beyond the byte range: the mask is 255 and the pixel is kept.
    const TestSupport::CModelFolder folder("forms-template-above-one");
    FormsTest::SaveTemplateNetwork(folder);
    const auto filter = BObj::CreateObject<IFixedFormsFieldFiltering>(FixedFormsFieldFilteringClassName);
    const BObj::CPtr<IImage> target = CnnTest::ColorImage(128, 64, [](int, int) { return TPixel{1, 2, 205}; });
    const BObj::CPtr<IImage> templateImage = CnnTest::ColorImage(128, 64, [](int, int) { return TPixel{1, 2, 50}; });
    const BObj::CPtr<IImage> result = filter->FilterByTemplate(target.Ptr(), templateImage.Ptr());
    // Without the limit, trunc(255 * 1.105) = 281 would wrap to 25 in a byte, fall below the
    // threshold and whiten the image.
    for(const auto& [x, y] : {std::pair{0, 0}, std::pair{64, 32}, std::pair{127, 63}}) {
        EXPECT_EQ(pixelAt(*result, x, y), (TPixel{1, 2, 205})) << x << " " << y;
    }
}

TEST(FixedFormsFieldFiltering, TemplateMaskKeepsFrom127)
{
    // Channel 1 is 0.5 + d / 256 for a red difference d, channels 0 and 2
    // are 0.25, so channel 1 leads and the mask byte trunc(255 (0.5 +
    // d / 256)) is 125 at d = -2, 126 at d = -1 (both white) and 127 at
    // d = 0 (kept). With channels 0 and 2 at 0.5, d = -1 loses the lead
    // and gives 0 (white) as well.
    const int differences[] = {-2, -1, 0, 1};
    const auto target = [&differences](int x, int) { return TPixel{40, 60, 150 + differences[x / 32]}; };
    const auto plain = [](int, int) { return TPixel{40, 60, 150}; };
    const BObj::CPtr<IImage> targetImage = CnnTest::ColorImage(128, 64, target);
    const BObj::CPtr<IImage> templateImage = CnnTest::ColorImage(128, 64, plain);
    const auto filter = BObj::CreateObject<IFixedFormsFieldFiltering>(FixedFormsFieldFilteringClassName);
    // At 0.5 the stripe with d = 0 is a tie of all three channels, and it must still be kept:
    // channel 1 loses the lead only to a strictly higher one. At 0.25 the byte threshold alone
    // decides.
    for(const float otherLevel : {0.25f, 0.5f}) {
        // The folder is made anew in each round while the filter lives on, so the second round
        // must use the newly saved network and not the first one.
        const TestSupport::CModelFolder folder("forms-template-threshold");
        FormsTest::SaveTemplateNetwork(folder, otherLevel);
        const BObj::CPtr<IImage> result = filter->FilterByTemplate(targetImage.Ptr(), templateImage.Ptr());
        for(int stripe = 0; stripe < 4; ++stripe) {
            const int x = 32 * stripe + 16;
            const TPixel expected = differences[stripe] >= 0 ? target(x, 32) : TPixel{255, 255, 255};
            EXPECT_EQ(pixelAt(*result, x, 32), expected)
                << "difference " << differences[stripe] << ", other channels " << otherLevel;
        }
    }
}

// Field images, 64 x 64 at `scale` 1: red `base` with a brighter 8 x 8
// square at (16, 32), a quarter of the feature cell it lies in; `scale`
// enlarges the whole field.
BObj::CPtr<IImage> fieldImage(int base, int scale = 1, int horizontal = 300, int vertical = 300)
{
    return colorImageAt(64 * scale, 64 * scale, horizontal, vertical, [base, scale](int x, int y) {
        const bool mark = x >= 16 * scale && x < 24 * scale && y >= 32 * scale && y < 40 * scale;
        // The square is 64 gray levels, or 1.0 after normalisation, above the base. The base must
        // not exceed 191, or the sum no longer fits in a byte.
        return TPixel{0, 0, mark ? base + 64 : base};
    });
}

TEST(FixedFormsFieldFiltering, FieldFeaturesAreTheMeanOfTheNetworksOutputs)
{
    const TestSupport::CModelFolder folder("forms-features");
    FormsTest::SaveFeatureNetwork(folder);
    // The feature network yields the vectors, while the by-variants network carries the field
    // metaparameters; both are in place before features are calculated.
    FormsTest::SaveVariantsNetwork(folder);
    const auto filter = BObj::CreateObject<IFixedFormsFieldFiltering>(FixedFormsFieldFilteringClassName);
    const BObj::CPtr<IFixedFormsFieldFeature> first = filter->CalculateFieldFeatures({fieldImage(64)});
    const BObj::CPtr<IFixedFormsFieldFeature> second = filter->CalculateFieldFeatures({fieldImage(128)});
    const BObj::CPtr<IFixedFormsFieldFeature> both = filter->CalculateFieldFeatures({fieldImage(64), fieldImage(128)});
    EXPECT_EQ(both->GetWorkingSize(), BObj::CSize(64, 64));
    const VexML::CFloatVector a = first->GetFeatureVector();
    const VexML::CFloatVector b = second->GetFeatureVector();
    const VexML::CFloatVector mean = both->GetFeatureVector();
    // A 64 x 64 working size has 4 x 4 cells of 16 pixels with 256 channels each. The loop below
    // also indexes the two single vectors by this length.
    ASSERT_EQ(mean.Size(), 4 * 4 * 256);
    for(int i = 0; i < mean.Size(); ++i) {
        // In a plain cell the two inputs are -1 and 0 and the mean is -0.5; in the square's cell
        // they are -0.75 and 0.25, giving -0.25.
        EXPECT_FLOAT_EQ(mean[i], (a[i] + b[i]) / 2) << i;
    }
    // Channel 0 of a plain cell is the cell's normalised red.
    EXPECT_FLOAT_EQ(a[0], (64.0f - 128) / 64);
    // The channels of one cell lie next to each other, so index 1 is channel 1 of the first cell
    // and not the second cell.
    EXPECT_EQ(a[1], 0.0f);
    EXPECT_NE(InternalErrorSource([&] { filter->CalculateFieldFeatures({fieldImage(64), nullptr}); }), "");
    EXPECT_NE(InternalErrorSource([&] { filter->CalculateFieldFeatures({}); }), "");
}

TEST(FixedFormsFieldFiltering, ByVariantsGivesTheMaskOfTheImage)
{
    const TestSupport::CModelFolder folder("forms-variants");
    FormsTest::SaveFeatureNetwork(folder);
    FormsTest::SaveVariantsNetwork(folder);
    const auto filter = BObj::CreateObject<IFixedFormsFieldFiltering>(FixedFormsFieldFilteringClassName);
    // The features come from the same field as the image filtered below. Normalised, the base is
    // -1, the square 0 and its cell's mean -0.75, so the square gives 0.5 + 0.25 * 0.75 = 0.6875
    // and its surroundings in the cell 0.5 - 0.25 * 0.25 = 0.4375.
    const BObj::CPtr<IFixedFormsFieldFeature> features = filter->CalculateFieldFeatures({fieldImage(64)});
    ASSERT_EQ(features->GetWorkingSize(), BObj::CSize(64, 64));
    // A larger image of the field (four times the working size each way, at
    // resolutions of its own): fitted to the stored working size, its mask
    // stretched back to its own size and resolutions.
    const BObj::CPtr<IImage> image = fieldImage(64, 4, 600, 200);
    const BObj::CPtr<IImage> mask = filter->FilterByVariants(image.Ptr(), features.Ptr());
    ASSERT_EQ(mask->GetKind(), IK_Gray);
    ASSERT_EQ(FixedForms::SizeOf(mask.Ptr()), BObj::CSize(256, 256));
    EXPECT_EQ(resolutionsOf(*mask), BObj::CSize(600, 200));
    // Output 0.5 + 0.25 (red - the cell's mean red), normalised: 0.5 on
    // plain cells; in the square's cell (mean 16 above the base) 0.6875 on
    // the square and 0.4375 beside it. A higher output is darker. Points in
    // the middle of each area, in pixels of the larger image.
    EXPECT_EQ(grayAt(*mask, 20, 20), 127);
    // Column 80 and row 144 are working column 20 and row 36, inside the square; 112 and 176 are
    // 28 and 44, in the same cell but outside it. Bytes are truncated: 255 * 0.6875 = 175.3 gives
    // 175.
    EXPECT_EQ(grayAt(*mask, 80, 144), 175);
    EXPECT_EQ(grayAt(*mask, 112, 176), 111);
    EXPECT_EQ(grayAt(*mask, 0, 0), 127);
    EXPECT_EQ(grayAt(*mask, 255, 255), 127);
    // The stretch back interpolates: column 95 lies at 23.375 working
    // columns, 3/8 of the way from the square's last column (175) to the
    // next (111): 175 - 0.375 * 64 = 151.
    EXPECT_NEAR(grayAt(*mask, 95, 150), 151, 1);
    // An image of the working size itself keeps its resolutions too.
    const BObj::CPtr<IImage> same = fieldImage(64, 1, 150, 75);
    const BObj::CPtr<IImage> sameMask = filter->FilterByVariants(same.Ptr(), features.Ptr());
    EXPECT_EQ(resolutionsOf(*sameMask), BObj::CSize(150, 75));
    EXPECT_EQ(grayAt(*sameMask, 20, 36), 175);
    EXPECT_EQ(grayAt(*sameMask, 0, 0), 127);
    EXPECT_EQ(grayAt(*sameMask, 63, 63), 127);
    // Red 255 everywhere: 0.5 + 0.25 (127 / 64 + 1) = 1.246 on plain cells
    // and 0.5 + 0.25 (127 / 64 + 0.75) = 1.18 in the square's cell, both
    // beyond the byte range: 255.
    const BObj::CPtr<IImage> bright = CnnTest::ColorImage(64, 64, [](int, int) { return TPixel{0, 0, 255}; });
    const BObj::CPtr<IImage> brightMask = filter->FilterByVariants(bright.Ptr(), features.Ptr());
    // Wrapped instead of limited, the two outputs would give bytes 61 and 45.
    EXPECT_EQ(grayAt(*brightMask, 5, 5), 255);
    EXPECT_EQ(grayAt(*brightMask, 20, 36), 255);
    // Features of another working size do not fit the network.
    const BObj::CPtr<IFixedFormsFieldFeature> wide =
        filter->CalculateFieldFeatures({CnnTest::ColorImage(200, 64, [](int, int) { return TPixel{0, 0, 9}; })});
    // Makes sure that the vector really is of another length, or the refusal below would prove
    // nothing.
    ASSERT_NE(wide->GetWorkingSize(), BObj::CSize(64, 64));
    // The constructor accepts a vector that does not match the size given with it; the
    // disagreement is found only when the features are used for filtering.
    const BObj::CPtr<IFixedFormsFieldFeature> mismatched(
        new CFixedFormsFieldFeatures(wide->GetFeatureVector(), BObj::CSize(64, 64)));
    EXPECT_NE(InternalErrorSource([&] { filter->FilterByVariants(image.Ptr(), mismatched.Ptr()); }), "");
    EXPECT_NE(InternalErrorSource([&] { filter->FilterByVariants(nullptr, features.Ptr()); }), "");
    EXPECT_NE(InternalErrorSource([&] { filter->FilterByVariants(image.Ptr(), nullptr); }), "");
}

TEST(FixedFormsFieldFiltering, ByVariantsMaskOfANotANumberOutputIsZero)
{
    // Features whose first cell is not a number: the network's output there
    // is not a number either and counts as 0; the other cells keep theirs
    // (0.5 + 0.25 (red 64 - red 64) = 0.5, byte 127).
    const TestSupport::CModelFolder folder("forms-variants-nan");
    FormsTest::SaveFeatureNetwork(folder);
    FormsTest::SaveVariantsNetwork(folder);
    const auto filter = BObj::CreateObject<IFixedFormsFieldFiltering>(FixedFormsFieldFilteringClassName);
    VexML::CFloatVector vector(4 * 4 * 256);
    for(int cell = 0; cell < 16; ++cell) {
        // Channel 0 of each cell is set to -1, the normalised red of the plain image, so that
        // image and features cancel out. The other channels have no weight in the network.
        vector.SetAt(cell * 256, (64.0f - 128) / 64);
    }
    // Must come after the loop, which also writes this element.
    vector.SetAt(0, std::nanf(""));
    const BObj::CPtr<IFixedFormsFieldFeature> features(new CFixedFormsFieldFeatures(vector, BObj::CSize(64, 64)));
    const BObj::CPtr<IImage> plain = CnnTest::ColorImage(64, 64, [](int, int) { return TPixel{0, 0, 64}; });
    const BObj::CPtr<IImage> mask = filter->FilterByVariants(plain.Ptr(), features.Ptr());
    // Converting a value that is not a number to an integer is undefined in C++, so the mask needs
    // a fixed result for it. Pixel (5, 5) lies in the first cell and (40, 5) in the third.
    EXPECT_EQ(grayAt(*mask, 5, 5), 0);
    EXPECT_EQ(grayAt(*mask, 40, 5), 127);
}

TEST(FixedFormsFieldFiltering, ByVariantsRefusesAnOutputSmallerThanTheWorkingSize)
{
    // A network with outputs at every second pixel only: 32 x 32 values
    // for a 64 x 64 working size.
    const TestSupport::CModelFolder folder("forms-variants-short");
    FormsTest::SaveFeatureNetwork(folder);
    // The stride affects only the by-variants network, so calculating the features still works and
    // the refusal belongs to FilterByVariants, which gets 1024 values where 4096 are needed.
    FormsTest::SaveVariantsNetwork(folder, 2);
    const auto filter = BObj::CreateObject<IFixedFormsFieldFiltering>(FixedFormsFieldFilteringClassName);
    const BObj::CPtr<IFixedFormsFieldFeature> features = filter->CalculateFieldFeatures({fieldImage(64)});
    ASSERT_EQ(features->GetWorkingSize(), BObj::CSize(64, 64));
    const BObj::CPtr<IImage> image = fieldImage(64);
    EXPECT_NE(InternalErrorSource([&] { filter->FilterByVariants(image.Ptr(), features.Ptr()); }), "");
}

TEST(FixedFormsFieldFiltering, FieldFeaturesRoundTrip)
{
    // No model folder is made: storing and loading features needs no network.
    const auto filter = BObj::CreateObject<IFixedFormsFieldFiltering>(FixedFormsFieldFilteringClassName);
    // Element 1 is deliberately not set; it is expected to be stored as 0.
    VexML::CFloatVector vector(3);
    vector.SetAt(0, 1.5f);
    vector.SetAt(2, -0.25f);
    // Three values do not fill a 48 x 32 field, yet they are stored and loaded: the round trip
    // does not compare the vector's length with the size.
    const BObj::CPtr<IFixedFormsFieldFeature> features(new CFixedFormsFieldFeatures(vector, BObj::CSize(48, 32)));
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        filter->SaveFieldFeatures(archive, features.Ptr());
        // Both refused calls use the archive that already holds the features, and the exact
        // comparison below shows that they add no bytes to it.
        EXPECT_NE(InternalErrorSource([&] { filter->LoadFieldFeatures(archive); }), "");
        EXPECT_NE(InternalErrorSource([&] { filter->SaveFieldFeatures(archive, nullptr); }), "");
    }
    const TestSupport::TBytes bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    // The layout is a zero byte, the number of values, the values themselves, then the width and
    // the height.
    EXPECT_EQ(bytes, TestSupport::Joined({TestSupport::TBytes{0}, TestSupport::IntBytes({3}),
                         TestSupport::FloatBytes(1.5f), TestSupport::FloatBytes(0), TestSupport::FloatBytes(-0.25f),
                         TestSupport::IntBytes({48, 32})}));
    const auto load = [&filter](const TestSupport::TBytes& stored) {
        BObj::CMemoryFile in(stored.data(), static_cast<int>(stored.size()));
        BObj::CArchive archive(in, BObj::CArchive::Loading);
        return filter->LoadFieldFeatures(archive);
    };
    const BObj::CPtr<IFixedFormsFieldFeature> loaded = load(bytes);
    EXPECT_EQ(loaded->GetWorkingSize(), BObj::CSize(48, 32));
    EXPECT_EQ(loaded->GetFeatureVector()[2], -0.25f);
    {
        // The reverse mismatch: an archive opened for loading refuses to store.
        BObj::CMemoryFile in(bytes.data(), static_cast<int>(bytes.size()));
        BObj::CArchive archive(in, BObj::CArchive::Loading);
        EXPECT_NE(InternalErrorSource([&] { filter->SaveFieldFeatures(archive, features.Ptr()); }), "");
    }
    // In turn: a count of 2^28 values, 1 GiB of floats, with no data behind it; a negative count;
    // a width of 0 after an empty vector; and a value that is not a number with an otherwise valid
    // size. Each must end in the error for a damaged archive, not in a failed allocation or a
    // loaded object.
    const TestSupport::TBytes damaged[] = {
        TestSupport::Joined({TestSupport::TBytes{0}, TestSupport::IntBytes({1 << 28})}),
        TestSupport::Joined({TestSupport::TBytes{0}, TestSupport::IntBytes({-1, 1, 1})}),
        TestSupport::Joined({TestSupport::TBytes{0}, TestSupport::IntBytes({0, 0, 32})}),
        TestSupport::Joined({TestSupport::TBytes{0}, TestSupport::IntBytes({1}),
            TestSupport::FloatBytes(std::nanf("")), TestSupport::IntBytes({4, 4})})};
    for(const TestSupport::TBytes& stored : damaged) {
        EXPECT_EQ(TestSupport::CheckErrorId([&] { load(stored); }), BObj::ERR_BAD_ARCHIVE.Identifier());
    }
}

} // namespace
