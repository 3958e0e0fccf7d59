// Low-resolution descriptors of hand-made gray images (bytes of darkness:
// the descriptor works on brightness, 255 less the byte).
#include "retrieval/LowResDescriptorProcessor.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>

namespace {

using BObj::CArray;
using BObj::CPtr;
using BObj::CRect;
using BObj::CSize;
using Image::CLowResImageDescriptor;
using Image::ILowResDescriptorProcessor;
using TestSupport::InternalErrorSource;
using TestSupport::MakeGrayImage;

CPtr<ILowResDescriptorProcessor> Processor()
{
    // The processor is asked for by its registered name and used through the interface, so these
    // tests depend on no concrete class.
    return BObj::CreateObject<ILowResDescriptorProcessor>(u"Image.Analysis.LowResDescriptorProcessor");
}

// With the same byte in each pixel, a thumbnail of whatever size has that one value throughout, so
// the expected results need no knowledge of how the image is scaled down.
CPtr<Image::IImage> Uniform(int darkness, int width = 16, int height = 12)
{
    return MakeGrayImage(width, height, [darkness](int, int) { return darkness; });
}

// Copies the values in stored order into a standard vector, so that a whole descriptor can be
// compared, and printed on failure, in one expectation.
std::vector<int> Values(const CLowResImageDescriptor& descriptor)
{
    return std::vector<int>(descriptor.GetValues().begin(), descriptor.GetValues().end());
}

TEST(LowResDescriptor, SinglePixelWithTwoLevelsSplitsAtHalfBrightness)
{
    struct CCase {
        int darkness;
        int expected;
    };
    // The four cases are the ends of the byte range and the two neighbours of the split. Darkness
    // 127 is brightness 128, and 128 * 2 / 256 = 1; darkness 128 is brightness 127, and 127 * 2 /
    // 256 rounds down to 0.
    for(const CCase item : {CCase{0, 1}, CCase{127, 1}, CCase{128, 0}, CCase{255, 0}}) {
        const CLowResImageDescriptor descriptor = Processor()->CreateDescriptor(Uniform(item.darkness).Ptr(),
                                                                                CSize(1, 1), 2, false);
        EXPECT_EQ(Values(descriptor), std::vector<int>{item.expected}) << "darkness " << item.darkness;
        EXPECT_EQ(descriptor.GetRect(), CRect(0, 0, 1, 1));
    }
}

TEST(LowResDescriptor, CentringMapsAnyUniformGrayToTheMiddleLevel)
{
    for(const int darkness : {0, 40, 200, 255}) {
        // Centring moves the mean to 128 before the levels are applied, so the image's own gray
        // drops out of the result. The expected level is 1 for 2 levels, 1 for 3 (384 / 256
        // rounded down), 3 for 7 (896 / 256 rounded down) and 128 for 256. The 12 values are the 4
        // x 3 thumbnail.
        for(const int levels : {2, 3, 7, 256}) {
            const CLowResImageDescriptor descriptor = Processor()->CreateDescriptor(Uniform(darkness).Ptr(),
                                                                                    CSize(4, 3), levels, true);
            EXPECT_TRUE(descriptor.IsCentred());
            EXPECT_EQ(Values(descriptor), std::vector<int>(12, 128 * levels / 256)) << darkness << " " << levels;
        }
    }
}

TEST(LowResDescriptor, LevelsQuantiseBrightnessAndCentringShiftsByTheMean)
{
    // Brightness 0, 100, 200, 255 in one row (mean 138); the thumbnail is the image itself.
    const std::vector<BObj::BYTE> darkness{255, 155, 55, 0};
    const CPtr<Image::IImage> image = MakeGrayImage(4, 1, darkness);
    // With 256 levels, b * levels / 256 is b itself, so this case shows the plain brightness
    // before coarser levels are tried.
    EXPECT_EQ(Values(Processor()->CreateDescriptor(image.Ptr(), CSize(4, 1), 256, false)),
              (std::vector<int>{0, 100, 200, 255}));
    // The product is divided by 256 and rounded down: 100 * 4 / 256 = 1.56 gives 1, 200 * 4 / 256
    // = 3.125 gives 3, and 255 stays at 3, the top level.
    EXPECT_EQ(Values(Processor()->CreateDescriptor(image.Ptr(), CSize(4, 1), 4, false)),
              (std::vector<int>{0, 1, 3, 3}));
    // v = clamp(b + 128 - 138): 0, 90, 190, 245.
    EXPECT_EQ(Values(Processor()->CreateDescriptor(image.Ptr(), CSize(4, 1), 256, true)),
              (std::vector<int>{0, 90, 190, 245}));
}

TEST(LowResDescriptor, CombinationsComeRectangleThenLevelsThenFlag)
{
    const CPtr<Image::IImage> image = MakeGrayImage(8, 6, [](int x, int y) { return (x * 37 + y * 53) % 256; });
    const CArray<CRect> rects{CRect(0, 0, 8, 6), CRect(2, 1, 5, 4)};
    const CArray<int> levels{2, 16, 256};
    const CArray<std::int32_t> flags{0, 1};
    CArray<CLowResImageDescriptor> descriptors;
    // A leftover element is put in first, so the count of 12 (2 rectangles x 3 levels x 2 flags)
    // also proves that the call replaces the array's contents and does not append to them.
    descriptors.Add(CLowResImageDescriptor(CSize(1, 1), CRect(0, 0, 1, 1), 2, false));
    Processor()->CreateDescriptors(image.Ptr(), CSize(8, 6), rects, levels, flags, descriptors);
    ASSERT_EQ(descriptors.Size(), 12);
    for(int i = 0; i < 2; ++i) {
        for(int j = 0; j < 3; ++j) {
            for(int k = 0; k < 2; ++k) {
                // The flag changes fastest and the rectangle slowest: the second rectangle with
                // 256 levels, uncentred, is i = 1, j = 2, k = 0, at position (1 * 3 + 2) * 2 + 0 =
                // 10.
                const CLowResImageDescriptor& descriptor = descriptors[(i * 3 + j) * 2 + k];
                EXPECT_EQ(descriptor.GetRect(), rects[i]);
                EXPECT_EQ(descriptor.GetLevels(), levels[j]);
                EXPECT_EQ(descriptor.IsCentred(), flags[k] != 0);
                // A descriptor of a part must equal the same part of the full descriptor. For the
                // centred ones this means that the mean is that of the whole thumbnail, not of the
                // rectangle.
                const CLowResImageDescriptor whole =
                    Processor()->CreateDescriptor(image.Ptr(), CSize(8, 6), levels[j], flags[k] != 0);
                ASSERT_EQ(descriptor.GetValues().Size(), rects[i].Width() * rects[i].Height());
                for(int y = rects[i].top; y < rects[i].bottom; ++y) {
                    for(int x = rects[i].left; x < rects[i].right; ++x) {
                        // Both calls take thumbnail coordinates, not offsets from the rectangle's
                        // corner.
                        EXPECT_EQ(descriptor.GetValue(x, y), whole.GetValue(x, y));
                    }
                }
            }
        }
    }
    // No rectangles means no combinations, and the 12 earlier results must be gone.
    Processor()->CreateDescriptors(image.Ptr(), CSize(8, 6), {}, levels, flags, descriptors);
    EXPECT_TRUE(descriptors.IsEmpty());
}

TEST(LowResDescriptor, BadRequestsAreInternalErrors)
{
    const CPtr<Image::IImage> image = Uniform(0);
    const CArray<int> levels{2};
    const CArray<std::int32_t> flags{0};
    struct CCase {
        const char* name;
        CRect rect;
        int levels;
    };
    // Right and bottom edges are exclusive, so on the 8 x 6 thumbnail a right edge of 8 fits and 9
    // does not. Levels may run from 2 to 256, and the last two cases stand just outside that
    // range.
    for(const CCase& item : {CCase{"past the right edge", CRect(2, 0, 9, 6), 2}, CCase{"zero width", CRect(3, 0, 3, 6), 2},
                             CCase{"negative left", CRect(-1, 0, 3, 6), 2}, CCase{"one level", CRect(0, 0, 8, 6), 1},
                             CCase{"257 levels", CRect(0, 0, 8, 6), 257}}) {
        CArray<CLowResImageDescriptor> descriptors;
        EXPECT_EQ(InternalErrorSource([&] {
            Processor()->CreateDescriptors(image.Ptr(), CSize(8, 6), {item.rect}, {item.levels}, flags, descriptors);
        }),
                  "LowResImageDescriptor")
            << item.name;
    }
    // The single-descriptor call reports bad arguments under the processor's own name, even for
    // one level, which the call above reports under the descriptor's name.
    EXPECT_EQ(InternalErrorSource([&] { Processor()->CreateDescriptor(nullptr, CSize(4, 4), 2, false); }), "LowResDescriptorProcessor");
    EXPECT_EQ(InternalErrorSource([&] { Processor()->CreateDescriptor(image.Ptr(), CSize(0, 4), 2, false); }), "LowResDescriptorProcessor");
    EXPECT_EQ(InternalErrorSource([&] { Processor()->CreateDescriptor(image.Ptr(), CSize(4, 4), 1, false); }), "LowResDescriptorProcessor");

    CLowResImageDescriptor descriptor(CSize(4, 4), CRect(1, 1, 3, 3), 4, false);
    EXPECT_EQ(Values(descriptor), std::vector<int>(4, 0));
    // Values are kept row by row within the rectangle: (2, 2) lies one row and one column past the
    // corner (1, 1), so it is element 1 * 2 + 1 = 3.
    descriptor.SetValue(2, 2, 3);
    EXPECT_EQ(Values(descriptor), (std::vector<int>{0, 0, 0, 3}));
    // Column 3 is the exclusive right edge, already outside.
    EXPECT_EQ(InternalErrorSource([&] { descriptor.SetValue(3, 2, 0); }), "LowResImageDescriptor");
    // With 4 levels the largest value is 3.
    EXPECT_EQ(InternalErrorSource([&] { descriptor.SetValue(2, 2, 4); }), "LowResImageDescriptor");
}

} // namespace
