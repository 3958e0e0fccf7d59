// The oriented gradient calculator and the zoom-out.
#include "ToolsetTestSupport.h"
#include "toolset/OrientedGradientCalculator.h"
#include "toolset/ZoomOut.h"
#include "brioobj/Errors.h"
#include <cmath>

namespace {

using namespace ToolsetTest;
using Image::IImage;

// Each vector holds one output plane packed row by row, so pixel (x, y) of an image w wide sits at
// index y * w + x.
struct CGradient {
    std::vector<BYTE> First, Second, Third;
};

// Runs the calculator on source and returns copies of its three outputs. The outputs must be gray
// images of the source's size, so they are created from its own width and height, and the vectors
// stay valid after those images are released.
CGradient Calculate(IImage* source)
{
    const CPtr<Image::IImageInfo> info = source->GetInfo();
    CPtr<IImage> outputs[3];
    for(auto& output : outputs) {
        Services()->CreateGrayImage(output, info->GetWidth(), info->GetHeight(), 0, 4);
    }
    Image::COrientedGradientCalculator calculator;
    calculator.Calculate(source, outputs[0].Ptr(), outputs[1].Ptr(), outputs[2].Ptr());
    return CGradient{GrayPixels(*outputs[0]), GrayPixels(*outputs[1]), GrayPixels(*outputs[2])};
}

TEST(OrientedGradient, SobelValues)
{
    // With equal neighbours both differences are 0. A component of 0 is stored as 127, which
    // leaves room for negative values below it, while the strength is stored without an offset.
    const CGradient uniform = Calculate(MakeGrayImage(4, 3, std::vector<BYTE>(12, 90)).Ptr());
    EXPECT_EQ(uniform.First, std::vector<BYTE>(12, 127));
    EXPECT_EQ(uniform.Second, std::vector<BYTE>(12, 127));
    EXPECT_EQ(uniform.Third, std::vector<BYTE>(12, 0));

    // A vertical step from 0 to 255: A = -1020 next to it.
    std::vector<BYTE> step(6 * 4);
    for(int y = 0; y < 4; ++y) {
        for(int x = 3; x < 6; ++x) {
            step[static_cast<std::size_t>(y * 6 + x)] = 255;
        }
    }
    // The step lies between columns 2 and 3, so both see 0 on their left and 255 on their right: 2
    // * -255 - 255 - 255 = -1020. That is the lowest possible A and maps to byte 0; the strength
    // is (1020 / 4 + 0) / 2 = 127. Rows 0 and 3 are included, so the border rows must hold the
    // same values as the inner ones.
    const CGradient edge = Calculate(MakeGrayImage(6, 4, step).Ptr());
    for(int y = 0; y < 4; ++y) {
        for(int x : {2, 3}) {
            const std::size_t i = static_cast<std::size_t>(y * 6 + x);
            EXPECT_EQ(edge.First[i], 0);
            EXPECT_EQ(edge.Second[i], 127);
            EXPECT_EQ(edge.Third[i], 127);
        }
        // Column 1 has zeros on both sides, so the response must not spread further than one pixel
        // from the step.
        EXPECT_EQ(edge.First[static_cast<std::size_t>(y * 6 + 1)], 127);
    }
}

TEST(OrientedGradient, SmallestImageAndColourPath)
{
    // 3 x 3: the only inner column is copied to both borders.
    const CGradient small = Calculate(MakeGrayImage(3, 3, {0, 10, 40, 0, 10, 40, 0, 10, 40}).Ptr());
    const BYTE a = small.First[1];
    // A is 4 * (0 - 40) = -160. Subtracting 510, half of the divisor, rounds a negative value to
    // the nearest step: (-20320 - 510) / 1020 truncates to -20, which gives byte 107.
    EXPECT_EQ(a, 127 + (127 * -160 - 510) / 1020);
    EXPECT_EQ(small.First, std::vector<BYTE>(9, a));

    // Equal channels give the gray components and the rounded root as strength.
    const std::vector<BYTE> gray = {0, 30, 90, 200, 10, 60, 120, 250, 5, 5, 100, 30, 255, 0, 70, 40};
    std::vector<BYTE> tripled;
    for(BYTE v : gray) {
        tripled.insert(tripled.end(), {v, v, v});
    }
    CPtr<IImage> color;
    Services()->CreateColorImage(color, 4, 4, 0, 0);
    const CPtr<Image::IRGBImageWriter> writer = BObj::CheckedCast<Image::IRGBImageWriter>(color->GetWriter());
    for(int y = 0; y < 4; ++y) {
        // A colour line takes three bytes per pixel, so row y of the 4 pixel wide image starts at
        // byte y * 12.
        std::copy(tripled.begin() + y * 12, tripled.begin() + (y + 1) * 12, writer->GetLine(y));
        writer->ReleaseLine(y);
    }
    const CGradient fromGray = Calculate(MakeGrayImage(4, 4, gray).Ptr());
    const CGradient fromColor = Calculate(color.Ptr());
    // Just the two components are compared plane by plane. The strength follows a different
    // formula on each path and is checked separately below.
    EXPECT_EQ(fromColor.First, fromGray.First);
    EXPECT_EQ(fromColor.Second, fromGray.Second);
    // At (1, 1): A and B from the gray values.
    const auto g = [&](int x, int y) { return static_cast<int>(gray[static_cast<std::size_t>(y * 4 + x)]); };
    // The values give A = 2 * (10 - 120) - 90 - 95 = -405 and B = 2 * (30 - 5) - 5 - 10 = 35.
    const int A = 2 * (g(0, 1) - g(2, 1)) + (g(0, 0) - g(2, 0)) + (g(0, 2) - g(2, 2));
    const int B = 2 * (g(1, 0) - g(1, 2)) + (g(0, 0) - g(0, 2)) + (g(2, 0) - g(2, 2));
    // Index 5 is pixel (1, 1). The root of 405 * 405 + 35 * 35 is about 406.5, and an eighth of it
    // rounds to 51.
    EXPECT_EQ(fromColor.Third[5], static_cast<BYTE>(std::lround(std::sqrt(static_cast<double>(A * A + B * B)) / 8)));
    // The gray path averages the two magnitudes in integers instead of taking a root: 405 / 4 =
    // 101 and 35 / 4 = 8, so the strength is 109 / 2 = 54.
    EXPECT_EQ(fromGray.Third[5], (std::min(std::abs(A) / 4, 255) + std::min(std::abs(B) / 4, 255)) / 2);
}

TEST(OrientedGradient, Preconditions)
{
    const CPtr<IImage> source = MakeGrayImage(3, 3, std::vector<BYTE>(9, 0));
    CPtr<IImage> gray;
    CPtr<IImage> wrongSize;
    CPtr<IImage> bw;
    Services()->CreateGrayImage(gray, 3, 3, 0, 4);
    Services()->CreateGrayImage(wrongSize, 4, 3, 0, 4);
    Services()->CreateBlackWhiteImage(bw, 3, 3, 0);
    Image::COrientedGradientCalculator calculator;
    EXPECT_THROW(calculator.Calculate(source.Ptr(), gray.Ptr(), wrongSize.Ptr(), gray.Ptr()), BObj::CInternalError);
    // The black and white image has the right size, so here the refusal depends on the kind of
    // image alone.
    EXPECT_THROW(calculator.Calculate(source.Ptr(), gray.Ptr(), bw.Ptr(), gray.Ptr()), BObj::CInternalError);
    EXPECT_THROW(calculator.Calculate(bw.Ptr(), gray.Ptr(), gray.Ptr(), gray.Ptr()), BObj::CInternalError);
    EXPECT_THROW(calculator.Calculate(MakeGrayImage(2, 3, std::vector<BYTE>(6, 0)).Ptr(), gray.Ptr(), gray.Ptr(), gray.Ptr()),
        BObj::CInternalError);
}

TEST(ZoomOut, ReducedSizeAndBlockAverages)
{
    std::vector<BYTE> pixels(9 * 7, 250);
    pixels[0] = 1;
    pixels[1] = 2;
    // A source row is 9 pixels long, so indexes 9 and 10 are the first two pixels of the second
    // row and complete the top left 2 x 2 block.
    pixels[9] = 2;
    pixels[10] = 2;
    const CPtr<IImage> source = MakeGrayImage(9, 7, pixels, 301);
    const CPtr<Image::CZoomOutImpl> zoom(new Image::CZoomOutImpl(source.Ptr(), 2));
    const CPtr<Image::IImageInfo> info = zoom->ReducedImage()->GetInfo();
    // Sizes and resolution are divided by the factor and truncated: 9 / 2 = 4, 7 / 2 = 3 and 301 /
    // 2 = 150. The odd last column and row therefore belong to no block.
    EXPECT_EQ(info->GetWidth(), 4);
    EXPECT_EQ(info->GetHeight(), 3);
    EXPECT_EQ(info->GetHorizontalResolution(), 150);
    // 65000 lines of 4 pixels make 260000 pixels, the same amount as the 260 lines of 1000 pixels
    // expected in the block test below.
    EXPECT_EQ(zoom->LinesPerFetch(), 65000);

    CPtr<IImage> fetched;
    // The zoom object supplies the pixels of this image, so reading it back checks the averages
    // through the normal reader.
    Services()->CreateFetchedGrayImage(fetched, *info, zoom.Ptr());
    const std::vector<BYTE> reduced = GrayPixels(*fetched);
    EXPECT_EQ(reduced[0], 1); // (1 + 2 + 2 + 2) / 4, truncated
    EXPECT_EQ(std::vector<BYTE>(reduced.begin() + 1, reduced.end()), std::vector<BYTE>(11, 250));

    EXPECT_THROW(Image::CZoomOutImpl(source.Ptr(), 1), BObj::CInternalError);
    // With a factor of 8 the 7 source lines would leave 7 / 8 = 0 reduced lines.
    EXPECT_THROW(Image::CZoomOutImpl(source.Ptr(), 8), BObj::CInternalError);
    CPtr<IImage> color;
    Services()->CreateColorImage(color, 8, 8, 0, 0);
    EXPECT_THROW(Image::CZoomOutImpl(color.Ptr(), 2), BObj::CInternalError);
    EXPECT_THROW(zoom->FetchLine(3, nullptr), BObj::CInternalError);

    // A reduced width above half of the block's pixels gives one line per fetch.
    const CPtr<IImage> wide = MakeGrayImage(260002, 2, std::vector<BYTE>(2 * 260002, 0));
    EXPECT_EQ(Image::CZoomOutImpl(wide.Ptr(), 2).LinesPerFetch(), 1);
}

// Stands in for an image's writer and notes which lines a fetch releases, and in what order.
// GetLine hands out the same buffer whatever the line, so Line ends up with the pixels written
// last.
class CRecordingWriter : public Image::IGrayImageWriter {
public:
    std::vector<int> Committed;
    // 1000 bytes hold one reduced line of the 2000 pixel wide source; a wider one would run past
    // the end.
    std::vector<BYTE> Line = std::vector<BYTE>(1000);
    void ReleaseLine(int y) override { Committed.push_back(y); }
    int GetLineLength() const override { return 1000; }
    BYTE* GetLine(int) override { return Line.data(); }
};

TEST(ZoomOut, FetchFillsTheWholeBlockOfTheLine)
{
    const CPtr<IImage> source = MakeGrayImage(2000, 1100, std::vector<BYTE>(2000 * 1100, 8));
    const CPtr<Image::CZoomOutImpl> zoom(new Image::CZoomOutImpl(source.Ptr(), 2));
    EXPECT_EQ(zoom->LinesPerFetch(), 260);
    const CPtr<CRecordingWriter> writer(new CRecordingWriter);
    zoom->FetchLine(300, writer.Ptr());
    // The assertion stops the test here on a wrong count, because front and back need a vector
    // that is not empty.
    ASSERT_EQ(writer->Committed.size(), 260u);
    EXPECT_EQ(writer->Committed.front(), 260);
    EXPECT_EQ(writer->Committed.back(), 519);
    writer->Committed.clear();
    zoom->FetchLine(549, writer.Ptr());
    ASSERT_EQ(writer->Committed.size(), 30u);
    EXPECT_EQ(writer->Committed.front(), 520);
    EXPECT_EQ(writer->Line[999], 8);
}

} // namespace
