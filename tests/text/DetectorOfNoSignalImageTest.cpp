// The no-signal check: blocks of a gray image whose robust brightness range
// stays within the threshold.
#include "text/DetectorOfNoSignalImage.h"
#include "support/TestImages.h"
#include <gtest/gtest.h>

using namespace Image;
using TestSupport::MakeGrayImage;

namespace {

// The front end's detector.
bool IsNoSignal(const BObj::CPtr<IImage>& image)
{
    CDetectorOfNoSignalImage detector(64, 50);
    return detector.IsNoSignal(image.Ptr());
}

} // namespace

TEST(DetectorOfNoSignalImageTest, BlockContrastSkipsHalfAPercentAtEitherEnd)
{
    CDetectorOfNoSignalImage::CHistogram histogram{};
    // 4096 pixels: the limit is 20, so 20 pixels at either end do not count.
    histogram[100] = 4056;
    histogram[0] = 20;
    histogram[255] = 20;
    EXPECT_EQ(0, CDetectorOfNoSignalImage::GetBlockContrast(histogram));
    histogram[0] = 21;
    histogram[255] = 19;
    histogram[100] = 4056;
    EXPECT_EQ(100, CDetectorOfNoSignalImage::GetBlockContrast(histogram));
    CDetectorOfNoSignalImage::CHistogram empty{};
    EXPECT_THROW(CDetectorOfNoSignalImage::GetBlockContrast(empty), BObj::CInternalError);
}

TEST(DetectorOfNoSignalImageTest, ContrastAboveTheThresholdIsSignal)
{
    struct CCase {
        int Dark;
        int Bright;
        bool NoSignal;
    };
    // Half the block at each level: the 0.5 % levels are the two levels.
    const CCase cases[] = {{100, 100, true}, {100, 150, true}, {100, 151, false}};
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Bright - c.Dark);
        EXPECT_EQ(c.NoSignal,
                  IsNoSignal(MakeGrayImage(64, 64, [&](int x, int) { return x < 32 ? c.Dark : c.Bright; })));
    }
}

TEST(DetectorOfNoSignalImageTest, StrayPixelsWithinTheToleranceAreNoSignal)
{
    // 20 black and 20 white pixels in a full block stay within the tolerance; 21 do not.
    const auto strays = [](int count) {
        return MakeGrayImage(64, 64, [count](int x, int y) {
            const int i = y * 64 + x;
            return i < count ? 0 : (i >= 4096 - count ? 255 : 120);
        });
    };
    EXPECT_TRUE(IsNoSignal(strays(20)));
    EXPECT_FALSE(IsNoSignal(strays(21)));
}

TEST(DetectorOfNoSignalImageTest, PartialBlocksAreMeasuredOverTheirRealPixels)
{
    // 70 x 70: the last block column and row are 6 pixels wide. Edge in the
    // narrow column: 36 pixels of 0 among its 384, far above the 1 allowed.
    EXPECT_FALSE(IsNoSignal(MakeGrayImage(70, 70, [](int x, int y) { return x >= 64 && y < 6 ? 0 : 200; })));
    EXPECT_TRUE(IsNoSignal(MakeGrayImage(70, 70, [](int, int) { return 77; })));
    // One row only: every block is one line high.
    EXPECT_FALSE(IsNoSignal(MakeGrayImage(130, 1, [](int x, int) { return x >= 100 ? 255 : 0; })));
}

TEST(DetectorOfNoSignalImageTest, RefusesWhatItCannotMeasure)
{
    EXPECT_THROW(CDetectorOfNoSignalImage(0, 50), BObj::CInternalError);
    EXPECT_THROW(CDetectorOfNoSignalImage(64, 0), BObj::CInternalError);
    CDetectorOfNoSignalImage detector(64, 50);
    EXPECT_THROW(detector.IsNoSignal(nullptr), BObj::CInternalError);
    const auto bw = TestSupport::MakeBlackWhiteImage({"#.", ".#"});
    EXPECT_THROW(detector.IsNoSignal(bw.Ptr()), BObj::CInternalError);
}
