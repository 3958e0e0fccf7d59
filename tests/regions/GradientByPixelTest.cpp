/*
 * Checks gradient magnitudes of small gray images against values worked out by hand, and the way
 * the calculator reads its rows. A counting image, which serves as its own info and reader,
 * records each fetch and release. The calculator takes a row together with its neighbours when it
 * needs them and gives them back when it moves on or is destroyed, so the totals are compared only
 * after it has gone out of scope. Refused images and Gauss smoothing are covered at the end.
 */
#include "InternalErrorMatcher.h"
#include "RegionTestImages.h"
#include "regions/GradientByPixelCalculator.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "image/ImageServices.h"
#include <map>
#include <vector>

using namespace Image;
using RegionTests::MakeGrayImage;

namespace {

// A gray image that counts the line fetches and releases of its readers.
class CCountingImage : public IImage, public IImageInfo, public IGrayImageReader {
public:
    CCountingImage(int width, int height, int value) : width(width), height(height), pixels(width * height, value) {}

    // A row gets an entry when it is first touched, so an empty map means that nothing was read.
    std::map<int, int> Fetches;
    std::map<int, int> Releases;
    std::vector<int> FetchOrder;

    BObj::CPtr<IImageInfo> GetInfo() const override { return BObj::CPtr<IImageInfo>(const_cast<CCountingImage*>(this)); }
    int GetKind() const override { return IK_Gray; }
    BObj::CPtr<BObj::IObject> GetReader() override { return BObj::CPtr<BObj::IObject>(static_cast<IGrayImageReader*>(this)); }
    BObj::CPtr<BObj::IObject> GetWriter() override { return nullptr; }
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    int GetHorizontalResolution() const override { return 300; }
    int GetVerticalResolution() const override { return 300; }
    int GetImageKind() const override { return IK_Gray; }
    void ReleaseLine(int y) override { ++Releases[y]; }
    const BYTE* GetLine(int y) override
    {
        ++Fetches[y];
        FetchOrder.push_back(y);
        return pixels.data() + y * width;
    }

private:
    int width;
    int height;
    std::vector<BYTE> pixels;
};

} // namespace

TEST(GradientByPixelTest, CentralDifferencesOneSidedAtTheBorders)
{
    // A vertical step from 0 to 255 between columns 3 and 4.
    const auto step = MakeGrayImage(8, 5, [](int x, int) { return x <= 3 ? 0 : 255; });
    CGradientByPixelCalculator gradient(step.Ptr());
    // The difference spans two columns and is not halved: at x = 3 it is pixel 4 minus pixel 2,
    // 255 - 0, and at x = 4 pixel 5 minus pixel 3, again 255. At x = 5 both neighbours are 255,
    // which gives 0.
    for(int y = 0; y < 5; ++y) {
        for(int x = 0; x < 8; ++x) {
            EXPECT_EQ(gradient.GetGradientMagnitude(x, y), x == 3 || x == 4 ? 255 : 0) << x << ", " << y;
        }
    }

    // One row: the neighbours above and below are the row itself.
    const auto row = MakeGrayImage(4, 1, [](int x, int) { return x * 10; });
    CGradientByPixelCalculator single(row.Ptr());
    // At the left end 10 - 0, inside 20 - 0, at the right end 30 - 20.
    EXPECT_EQ(single.GetGradientMagnitude(0, 0), 10);
    EXPECT_EQ(single.GetGradientMagnitude(1, 0), 20);
    EXPECT_EQ(single.GetGradientMagnitude(3, 0), 10);

    const auto column = MakeGrayImage(1, 3, [](int, int y) { return y * y * 10; });
    CGradientByPixelCalculator narrow(column.Ptr());
    // The pixels are 0, 10, 40, so the differences are 10 - 0, 40 - 0 and 40 - 10.
    EXPECT_EQ(narrow.GetGradientMagnitude(0, 0), 10);
    EXPECT_EQ(narrow.GetGradientMagnitude(0, 1), 40);
    EXPECT_EQ(narrow.GetGradientMagnitude(0, 2), 30);

    // Both directions: sqrt(dx^2 + dy^2).
    const auto ramp = MakeGrayImage(5, 5, [](int x, int y) { return 3 * x + 4 * y; });
    CGradientByPixelCalculator both(ramp.Ptr());
    // dx is 2 * 3 = 6 and dy is 2 * 4 = 8, so the magnitude is sqrt(36 + 64) = 10.
    EXPECT_EQ(both.GetGradientMagnitude(2, 2), 10);
}

TEST(GradientByPixelTest, RowWindowIsFetchedAndReleasedOnce)
{
    BObj::CPtr<CCountingImage> image(new CCountingImage(6, 10, 9));
    {
        CGradientByPixelCalculator gradient(image.Ptr());
        EXPECT_TRUE(image->Fetches.empty());
        gradient.GetGradientMagnitude(1, 5);
        gradient.GetGradientMagnitude(2, 5);
        // The row itself comes first, then the one above and the one below. The second query stays
        // in row 5 and fetches nothing.
        EXPECT_EQ(image->FetchOrder, (std::vector<int>{5, 4, 6}));
        gradient.SelectRow(6);
        // Moving on gives back the whole window, even rows 5 and 6, which the next window fetches
        // again.
        EXPECT_EQ(image->Releases, (std::map<int, int>{{4, 1}, {5, 1}, {6, 1}}));
        EXPECT_EQ(image->FetchOrder, (std::vector<int>{5, 4, 6, 6, 5, 7}));
        gradient.SelectRow(0);
        gradient.SelectRow(9);
    }
    // Every fetched line is released exactly as often as it was fetched.
    EXPECT_EQ(image->Fetches, image->Releases);
    // Row 0 stands in for its missing neighbour above, and row 9 for the one below, without a
    // second fetch.
    EXPECT_EQ(image->Fetches[0], 1);
    EXPECT_EQ(image->Fetches[9], 1);
}

TEST(GradientByPixelTest, MissingImageOrWrongReaderIsAnInternalError)
{
    EXPECT_INTERNAL_ERROR(CGradientByPixelCalculator(nullptr));
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    BObj::CPtr<IImage> colour;
    services->CreateColorImage(colour, 4, 4, 300, 300);
    EXPECT_INTERNAL_ERROR(CGradientByPixelCalculator(colour.Ptr()));
}

TEST(GradientByPixelTest, GaussSmoothingGoesThroughTheImageModule)
{
    const auto image = MakeGrayImage(21, 21, [](int x, int y) { return x == 10 && y == 10 ? 255 : 0; });
    BObj::CPtr<IImage> smoothed;
    SmoothImageByGauss(smoothed, image.Ptr(), 2.0, nullptr);
    ASSERT_NE(smoothed, nullptr);
    EXPECT_EQ(smoothed->GetInfo()->GetWidth(), 21);
    const BObj::CPtr<IGrayImageReader> reader = GetGrayImageReader(smoothed.Ptr());
    const BYTE* centre = reader->GetLine(10);
    // The peak spreads: lower in the middle, above zero beside it.
    EXPECT_LT(centre[10], 255);
    EXPECT_GT(centre[12], 0);
    EXPECT_GT(centre[10], centre[12]);
    reader->ReleaseLine(10);
}
