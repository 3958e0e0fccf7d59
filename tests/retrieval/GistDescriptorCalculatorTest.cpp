// The GIST descriptor on hand-made images and filter banks: the cell grid
// with its remainders, the descriptor's layout and length, the filters'
// settings reaching the Gabor transformer, and the descriptor image.
#include "retrieval/GistDescriptorCalculator.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "features/ImageToGray.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using BObj::CArray;
using BObj::CPtr;
using Image::CGaborFilter;
using Image::CGistParams;
using Image::IGistDescriptorCalculator;
using Image::IImage;
using TestSupport::InternalErrorSource;
using TestSupport::MakeGrayImage;

CPtr<IGistDescriptorCalculator> Calculator()
{
    return BObj::CreateObject<IGistDescriptorCalculator>(u"Image.Analysis.GistDescriptorCalculator");
}

// Records (wavelength, sigma, orientation, aspect ratio) as the transformer reads them.
CPtr<Image::IGaborFilterBank> Bank(const std::vector<CGaborFilter>& filters)
{
    CArray<CGaborFilter> records;
    for(const CGaborFilter& filter : filters) {
        records.Add(filter);
    }
    return new Image::CBaseGaborFilterBank(records);
}

CGistParams Params(const CPtr<Image::IGaborFilterBank>& bank, int width, int height, int across, int down)
{
    CGistParams params;
    params.FilterBank = bank;
    params.Width = width;
    params.Height = height;
    params.CellsAcross = across;
    params.CellsDown = down;
    return params;
}

// Vertical stripes of period 8: dark 4 columns, light 4 columns.
CPtr<IImage> Stripes(int width, int height)
{
    return MakeGrayImage(width, height, [](int x, int) { return (x / 4) % 2 == 0 ? 230 : 25; });
}

std::vector<double> CellMeans(const CPtr<IImage>& image, int across, int down)
{
    CArray<double> values;
    values.Add(7.0);
    Image::AppendCellMeans(image.Ptr(), across, down, values);
    return std::vector<double>(values.begin() + 1, values.end());
}

std::vector<int> Lengths(int length, int count)
{
    CArray<int> cellOfPixel;
    CArray<int> lengths;
    Image::SplitIntoCells(length, count, cellOfPixel, lengths);
    return std::vector<int>(lengths.begin(), lengths.end());
}

TEST(GistCellGrid, RemaindersWidenTheFirstCells)
{
    EXPECT_EQ(Lengths(256, 4), (std::vector<int>{64, 64, 64, 64}));
    EXPECT_EQ(Lengths(255, 4), (std::vector<int>{64, 64, 64, 63}));
    EXPECT_EQ(Lengths(7, 3), (std::vector<int>{3, 2, 2}));
    EXPECT_EQ(Lengths(1, 1), (std::vector<int>{1}));
}

TEST(GistCellMeans, EveryPixelCountsOnceInItsOwnCell)
{
    // 255 x 258 over 4 x 4 cells: columns 64, 64, 64, 63; rows 65, 65, 64, 64.
    const std::vector<double> full = CellMeans(MakeGrayImage(255, 258, [](int, int) { return 255; }), 4, 4);
    ASSERT_EQ(full.size(), 16u);
    for(const double value : full) {
        EXPECT_DOUBLE_EQ(value, 1.0);
    }
    // One full pixel column at the last pixel of the third cell column and
    // one at the image's last column; one full row at the last pixel row
    // of the second cell row.
    const std::vector<double> lines = CellMeans(
        MakeGrayImage(255, 258, [](int x, int y) { return x == 191 || x == 254 || y == 129 ? 255 : 0; }), 4, 4);
    ASSERT_EQ(lines.size(), 16u);
    const std::vector<double> rowHeights{65, 65, 64, 64};
    const std::vector<double> columnWidths{64, 64, 64, 63};
    for(int r = 0; r < 4; ++r) {
        for(int c = 0; c < 4; ++c) {
            const double height = rowHeights[r];
            const double width = columnWidths[c];
            const bool fullColumn = c >= 2;
            double lit = fullColumn ? height : 0.0;
            if(r == 1) {
                lit += width - (fullColumn ? 1.0 : 0.0);
            }
            EXPECT_NEAR(lines[r * 4 + c], lit / (width * height), 1e-12) << "cell " << r << ", " << c;
        }
    }
}

TEST(GistDescriptor, LayoutIsFilterByFilterAndTheSettingsReachTheTransformer)
{
    // Vertical stripes of period 8 answer most to the filter of wavelength 8
    // across them, less to the same filter along them, and less to a filter
    // of half the wavelength. The source has the working size (scale 1).
    const CPtr<Image::IGaborFilterBank> bank = Bank({{4.0, 2.0, 0.0, 1.0}, {8.0, 4.0, 0.0, 1.0},
                                                     {8.0, 4.0, std::numbers::pi / 2, 1.0}});
    const CPtr<IGistDescriptorCalculator> calculator = Calculator();
    calculator->SetImage(Stripes(256, 256).Ptr());
    CArray<double> values;
    values.Add(-1.0);
    calculator->CalculateDescriptor(Params(bank, 256, 256, 4, 4), values);
    ASSERT_EQ(values.Size(), 3 * 16);
    std::vector<double> meanOfFilter(3, 0.0);
    for(int i = 0; i < values.Size(); ++i) {
        EXPECT_GE(values[i], 0.0);
        EXPECT_LE(values[i], 1.0);
        meanOfFilter[i / 16] += values[i] / 16;
    }
    EXPECT_GT(meanOfFilter[1], 0.3);
    EXPECT_GT(meanOfFilter[1], 2 * meanOfFilter[2]);
    EXPECT_GT(meanOfFilter[1], 2 * meanOfFilter[0]);
    // Every cell of the uniform stripes sees the same response.
    for(int cell = 0; cell < 16; ++cell) {
        EXPECT_NEAR(values[16 + cell], meanOfFilter[1], 0.02);
    }

    CPtr<Image::IPointDescriptor> point;
    calculator->CalculatePointDescriptor(point, Params(bank, 256, 256, 4, 4));
    ASSERT_EQ(point->GetFloatsCount(), values.Size());
    for(int i = 0; i < values.Size(); ++i) {
        EXPECT_EQ(point->GetFloatData()[i], static_cast<float>(values[i]));
    }
}

TEST(GistDescriptor, WorkingImageFitsTheTargetAndWidthNeedNotDivide)
{
    // 250 x 200 over 4 x 4 cells: the image is fitted into 250 x 200 (scale 1
    // for a source of that size); the width leaves a remainder of 2.
    const CPtr<Image::IGaborFilterBank> bank = Bank({{8.0, 4.0, 0.0, 1.0}});
    const CPtr<IGistDescriptorCalculator> calculator = Calculator();
    calculator->SetImage(Stripes(250, 200).Ptr());
    CArray<double> values;
    calculator->CalculateDescriptor(Params(bank, 250, 200, 4, 4), values);
    EXPECT_EQ(values.Size(), 16);
    // A small image grows to fit.
    calculator->SetImage(Stripes(64, 48).Ptr());
    calculator->CalculateDescriptor(Params(bank, 256, 256, 4, 4), values);
    EXPECT_EQ(values.Size(), 16);
}

TEST(GistDescriptor, BrokenPreconditionsAreInternalErrors)
{
    const CPtr<Image::IGaborFilterBank> bank = Bank({{8.0, 4.0, 0.0, 1.0}});
    const CPtr<Image::IGaborFilterBank> empty = Bank({});
    struct CCase {
        const char* name;
        CGistParams params;
        int imageWidth;
        int imageHeight;
    };
    const std::vector<CCase> cases{
        {"height not a multiple of the cell rows", Params(bank, 256, 250, 4, 4), 256, 256},
        {"no cell columns", Params(bank, 256, 256, 0, 4), 256, 256},
        {"no cell rows", Params(bank, 256, 256, 4, 0), 256, 256},
        {"zero width", Params(bank, 0, 256, 4, 4), 256, 256},
        {"no bank", Params(nullptr, 256, 256, 4, 4), 256, 256},
        {"empty bank", Params(empty, 256, 256, 4, 4), 256, 256},
        // 2 x 200 fitted into 256 x 256 is 3 x 256: cells below one pixel wide.
        {"cell below one pixel", Params(bank, 256, 256, 4, 4), 2, 200},
    };
    for(const CCase& item : cases) {
        const CPtr<IGistDescriptorCalculator> calculator = Calculator();
        calculator->SetImage(Stripes(item.imageWidth, item.imageHeight).Ptr());
        CArray<double> values;
        EXPECT_EQ(InternalErrorSource([&] { calculator->CalculateDescriptor(item.params, values); }), "GistDescriptorCalculator")
            << item.name;
    }
    const CPtr<IGistDescriptorCalculator> calculator = Calculator();
    CArray<double> values;
    EXPECT_EQ(InternalErrorSource([&] { calculator->CalculateDescriptor(Params(bank, 256, 256, 4, 4), values); }),
              "GistDescriptorCalculator");
    EXPECT_EQ(InternalErrorSource([&] { calculator->SetImage(nullptr); }), "GistDescriptorCalculator");
    BObj::CMemoryFile file;
    EXPECT_EQ(InternalErrorSource([&] {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        calculator->Serialize(archive);
    }),
              "Object");
}

// The descriptor image's pixels, row by row.
std::vector<BObj::BYTE> Pixels(const CPtr<IImage>& image)
{
    std::vector<BObj::BYTE> pixels;
    Image::ReadGrayPixels(image.Ptr(), pixels);
    return pixels;
}

TEST(GistDescriptorImage, GroupsByFirstScaleSortedByOrientation)
{
    // 8 wavelengths of 9 orientations each, given in a shuffled order; two
    // orientation's wavelengths are 0.0005 longer: they stay in their
    // groups but sort after the group's other filters.
    std::vector<CGaborFilter> filters;
    for(int o = 8; o >= 0; --o) {
        for(int s = 0; s < 8; ++s) {
            const double wavelength = 2.0 + s + (o == 4 ? 0.0005 : 0.0);
            filters.push_back({wavelength, 1.0 + 0.1 * s, o * std::numbers::pi / 9, 1.0});
        }
    }
    const CPtr<Image::IGaborFilterBank> bank = Bank(filters);
    const CPtr<IGistDescriptorCalculator> calculator = Calculator();
    calculator->SetImage(MakeGrayImage(96, 64, [](int x, int y) { return (x * 7 + y * 13) % 256; }, 300).Ptr());
    const CGistParams params = Params(bank, 48, 32, 4, 2);
    CArray<double> values;
    calculator->CalculateDescriptor(params, values);
    CPtr<IImage> image;
    calculator->CreateDescriptorImage(image, params);
    const CPtr<Image::IImageInfo> info = image->GetInfo();
    ASSERT_EQ(info->GetWidth(), 9 * 4);
    ASSERT_EQ(info->GetHeight(), 8 * 2);
    EXPECT_EQ(info->GetHorizontalResolution(), 300);
    const std::vector<BObj::BYTE> pixels = Pixels(image);
    // Filter (o, s) was given at position (8 - o) * 8 + s; it is drawn in
    // group s at place o, the longer ones last.
    for(int o = 0; o < 9; ++o) {
        const int place = o < 4 ? o : o == 4 ? 8 : o - 1;
        for(int s = 0; s < 8; ++s) {
            const int given = (8 - o) * 8 + s;
            for(int r = 0; r < 2; ++r) {
                for(int c = 0; c < 4; ++c) {
                    const int expected = static_cast<int>(values[given * 8 + r * 4 + c] * 255);
                    EXPECT_EQ(pixels[(s * 2 + r) * 36 + place * 4 + c], expected) << o << " " << s;
                }
            }
        }
    }
}

TEST(GistDescriptorImage, OneGroupIsOneBandAndShortGroupsKeepTheBackground)
{
    const CPtr<IImage> source = MakeGrayImage(64, 64, [](int x, int y) { return (x * 7 + y * 13) % 256; });
    const CPtr<IGistDescriptorCalculator> calculator = Calculator();
    calculator->SetImage(source.Ptr());
    CPtr<IImage> image;
    calculator->CreateDescriptorImage(
        image, Params(Bank({{8.0, 4.0, 0.5, 1.0}, {8.0, 4.0, 0.0, 1.0}, {8.0, 4.0, 1.0, 1.0}}), 64, 64, 2, 2));
    EXPECT_EQ(image->GetInfo()->GetWidth(), 3 * 2);
    EXPECT_EQ(image->GetInfo()->GetHeight(), 2);

    // Groups of one filter (wavelength 4) and two (wavelength 8): the first
    // band's right half stays white.
    calculator->CreateDescriptorImage(
        image, Params(Bank({{8.0, 4.0, 0.0, 1.0}, {4.0, 2.0, 0.0, 1.0}, {8.0, 4.0, 1.0, 1.0}}), 64, 64, 2, 2));
    ASSERT_EQ(image->GetInfo()->GetWidth(), 4);
    ASSERT_EQ(image->GetInfo()->GetHeight(), 4);
    const std::vector<BObj::BYTE> pixels = Pixels(image);
    for(int y = 0; y < 4; ++y) {
        for(int x = 0; x < 4; ++x) {
            if(y < 2 && x >= 2) {
                EXPECT_EQ(pixels[y * 4 + x], 0) << x << " " << y;
            } else {
                EXPECT_GT(pixels[y * 4 + x], 0) << x << " " << y;
            }
        }
    }

    // Unequal resolutions cannot be carried over.
    calculator->SetImage(MakeGrayImage(64, 64, [](int, int) { return 0; }, 300, 200).Ptr());
    EXPECT_EQ(InternalErrorSource([&] {
        calculator->CreateDescriptorImage(image, Params(Bank({{8.0, 4.0, 0.0, 1.0}}), 64, 64, 2, 2));
    }),
              "ModuleServices");
}

} // namespace
