/*
 * Checks the thumbnail code on pages drawn from a predicate that says which pixels are black.
 * page() turns the predicate into run lines, and the results are read back one pixel at a time,
 * with blackAt() for padded pages and grayAt() for thumbnails. The cases go from padding a page to
 * a square, through splitting a side into overlapping windows, to the black share of each window.
 * Refused arguments are expected to make InternalErrorSource return a non-empty string.
 */
#include "classifiers/LegacyThumbnails.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "image/ImageServices.h"
#include "image/RunLine.h"
#include <gtest/gtest.h>
#include <functional>

namespace {

namespace Legacy = Image::LegacyThumbnails;
using TestSupport::InternalErrorSource;

BObj::CSize sizeOf(Image::IImage& image)
{
    return BObj::CSize(image.GetInfo()->GetWidth(), image.GetInfo()->GetHeight());
}

// A black-and-white page of the size whose pixel (x, y) is black when
// black(x, y), written as runs.
BObj::CPtr<Image::IImage> page(int width, int height, const std::function<bool(int, int)>& black)
{
    BObj::CPtr<Image::IImageServices> services;
    Image::CreateImageServices(services);
    BObj::CPtr<Image::IImage> image;
    services->CreateBlackWhiteImage(image, width, height, 300);
    BObj::CPtr<Image::IRLEImageWriter> writer;
    Image::GetRLEImageWriter(image.Ptr(), writer);
    for(int y = 0; y < height; ++y) {
        BObj::DWORD* words = writer->GetLine(y);
        BObj::DWORD* at = words;
        for(int x = 0; x < width;) {
            if(!black(x, y)) {
                ++x;
                continue;
            }
            // Runs are half open: x stops at the first pixel that is not black or at the width, so
            // black pixels 2, 3 and 4 become the run (2, 5).
            const int start = x;
            while(x < width && black(x, y)) {
                ++x;
            }
            *at++ = Image::MakeRunWord(start, x);
        }
        *at++ = Image::RLETerminator;
        // The end passed is one past the terminator, so a line with no black pixel still holds one
        // word, and blackAt() can stop on it.
        writer->SetLineEnd(y, at);
        writer->ReleaseLine(y);
    }
    return image;
}

bool blackAt(Image::IImage& image, int x, int y)
{
    BObj::CPtr<Image::IRLEImageReader> reader;
    Image::GetRLEImageReader(&image, reader);
    bool black = false;
    for(const BObj::DWORD* run = reader->GetLine(y); *run != Image::RLETerminator; ++run) {
        black = black || (Image::RunStart(*run) <= x && x < Image::RunEnd(*run));
    }
    reader->ReleaseLine(y);
    return black;
}

BObj::BYTE grayAt(Image::IImage& image, int x, int y)
{
    const auto reader = Image::GetGrayImageReader(&image);
    const BObj::BYTE value = reader->GetLine(y)[x];
    reader->ReleaseLine(y);
    return value;
}

TEST(LegacyThumbnails, PagesArePaddedToASquare)
{
    const auto wide = page(600, 400, [](int x, int y) { return x == 0 && y == 0; });
    const auto square = Legacy::MakeSquareImage(wide.Ptr());
    EXPECT_EQ(sizeOf(*square), BObj::CSize(600, 600));
    EXPECT_TRUE(blackAt(*square, 0, 100));
    EXPECT_FALSE(blackAt(*square, 0, 0));
    const auto tall = page(400, 601, [](int x, int y) { return x == 399 && y == 5; });
    const auto padded = Legacy::MakeSquareImage(tall.Ptr());
    EXPECT_EQ(sizeOf(*padded), BObj::CSize(601, 601));
    // An odd shortfall of 201 columns splits into 100 on the left and 101 on the right: 399 + 100
    // = 499.
    EXPECT_TRUE(blackAt(*padded, 499, 5));
    const auto already = page(700, 700, [](int, int) { return false; });
    // A page that is already square is expected back as the same image, not as a copy.
    EXPECT_EQ(Legacy::MakeSquareImage(already.Ptr()), already);
    // Adding nothing at all is refused, and so is a negative count even when the total stays
    // positive (-1 + 2 = 1).
    EXPECT_NE(InternalErrorSource([&] { Legacy::AddEmptyLines(wide.Ptr(), 0, 0); }), "");
    EXPECT_NE(InternalErrorSource([&] { Legacy::AddEmptyColumns(wide.Ptr(), -1, 2); }), "");
}

TEST(LegacyThumbnails, WindowsOverlapAndCoverThePage)
{
    const Legacy::CWindows small = Legacy::MakeWindows(501, 50);
    EXPECT_EQ(small.Cell, 13);
    // Ends are exclusive: window 1 starts at 23 - 13 = 10, so it shares columns 10 to 12 with
    // window 0. The last end must equal the side, or the page's edge would be lost.
    EXPECT_EQ(small.Ends[0], 13);
    EXPECT_EQ(small.Ends[1], 23);
    EXPECT_EQ(small.Ends[49], 501);
    const Legacy::CWindows large = Legacy::MakeWindows(2000, 50);
    EXPECT_EQ(large.Cell, 50);
    EXPECT_EQ(large.Ends[1], 90);
    EXPECT_EQ(large.Ends[48], 1960);
    EXPECT_EQ(large.Ends[49], 2000);
}

TEST(LegacyThumbnails, PixelsAreTheBlackShareOfTheirWindows)
{
    EXPECT_EQ(Legacy::CreateThumbnail(page(500, 300, [](int, int) { return true; }).Ptr()), nullptr);
    // The longer side decides: 501 is just enough where 500 gives null, and a height of 10 does
    // not matter.
    const auto line = Legacy::CreateThumbnail(page(501, 10, [](int, int) { return false; }).Ptr());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(sizeOf(*line), BObj::CSize(50, 50));
    const auto black = Legacy::CreateThumbnail(page(600, 600, [](int, int) { return true; }).Ptr());
    const auto white = Legacy::CreateThumbnail(page(600, 600, [](int, int) { return false; }).Ptr());
    for(const auto& [x, y] : {std::pair{0, 0}, std::pair{25, 31}, std::pair{49, 49}}) {
        EXPECT_EQ(grayAt(*black, x, y), 255);
        EXPECT_EQ(grayAt(*white, x, y), 0);
    }
    // 501 x 501, cell 13 (169 pixels): windows 0 and 1 cover columns 0..12
    // and 10..22. One black pixel at (11, 11) lies in windows 0 and 1 both
    // ways: (255 + 84) / 169 = 2 in each.
    const auto dot = Legacy::CreateThumbnail(page(501, 501, [](int x, int y) { return x == 11 && y == 11; }).Ptr());
    EXPECT_EQ(grayAt(*dot, 0, 0), 2);
    EXPECT_EQ(grayAt(*dot, 1, 0), 2);
    EXPECT_EQ(grayAt(*dot, 0, 1), 2);
    EXPECT_EQ(grayAt(*dot, 1, 1), 2);
    EXPECT_EQ(grayAt(*dot, 2, 2), 0);
    // Unlike a page that is too small, which quietly gives null, a null page or a gray one is an
    // internal error. The gray image is 600 x 600, so its size is not the reason.
    EXPECT_NE(InternalErrorSource([] { Legacy::CreateThumbnail(nullptr); }), "");
    const auto gray = TestSupport::MakeGrayImage(600, 600, [](int, int) { return 0; });
    EXPECT_NE(InternalErrorSource([&] { Legacy::CreateThumbnail(gray.Ptr()); }), "");
}

} // namespace
