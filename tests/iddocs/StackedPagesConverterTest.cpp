/*
 * Checks a converter that stacks equally sized windows of one source image into a single tall
 * result, where each page takes its own band of rows. Two fixed windows serve both tests: one
 * sends points forth and back, the other takes the converter through an archive in memory. Damaged
 * archives are made from the good bytes, by overwriting a number at a computed offset or by
 * cutting off the end.
 */
#include "iddocs/StackedPagesConverter.h"
#include "geometry/FPoint.h"
#include "support/ErrorChecks.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Image::IDReader::CStackedPagesConverter;

// Two pages of 30 x 20 out of a 100 x 80 source: the windows at (10, 5) and (60, 50).
BObj::CPtr<CStackedPagesConverter> twoWindows()
{
    const BObj::CPtr<Image::ICoordinatesConvertersCreator> creator =
        BObj::CreateObject<Image::ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
    BObj::CArray<BObj::CPtr<Image::ICoordinatesConverter>> pages;
    pages.Add(creator->CreateWindowConverter(BObj::CSize(100, 80), BObj::CRect(10, 5, 40, 25)));
    pages.Add(creator->CreateWindowConverter(BObj::CSize(100, 80), BObj::CRect(60, 50, 90, 70)));
    return BObj::CPtr<CStackedPagesConverter>(
        new CStackedPagesConverter(pages, BObj::CSize(100, 80), BObj::CSize(30, 20)));
}

TEST(StackedPagesConverterTest, PagesTakeTheirRowBands)
{
    const BObj::CPtr<CStackedPagesConverter> converter = twoWindows();
    EXPECT_EQ(converter->GetResultSize(), BObj::CSize(30, 40));
    struct CCase {
        CFPoint Source;
        CFPoint Result;
    };
    // A point loses its window's corner and gains the rows of the pages above: (89, 69) less (60,
    // 50) is (29, 19), and the first page's 20 rows make it (29, 39).
    const CCase cases[] = {
        {{10.0, 5.0}, {0.0, 0.0}},
        {{35.5, 20.0}, {25.5, 15.0}},
        {{60.0, 50.0}, {0.0, 20.0}}, // the second page starts at row 20
        {{89.0, 69.0}, {29.0, 39.0}},
    };
    for(const CCase& c : cases) {
        double x = c.Source.x;
        double y = c.Source.y;
        converter->ConvertFloatPoint(x, y);
        EXPECT_DOUBLE_EQ(x, c.Result.x);
        EXPECT_DOUBLE_EQ(y, c.Result.y);
        // The same variables go back, so this starts from the converted point and has to find the
        // page from its row.
        converter->ConvertFloatPointBack(x, y);
        EXPECT_DOUBLE_EQ(x, c.Source.x);
        EXPECT_DOUBLE_EQ(y, c.Source.y);
    }
    // A source point beside both pages goes to the nearer one.
    double x = 95.0;
    double y = 75.0;
    converter->ConvertFloatPoint(x, y);
    // 75 - 50 + 20: the point is not clamped, although row 45 lies below the 40 rows of the
    // result.
    EXPECT_DOUBLE_EQ(y, 45.0);
    BObj::CPoint pixel(29, 39);
    converter->ConvertPointBack(&pixel, true);
    EXPECT_EQ(pixel, BObj::CPoint(89, 69));
}

std::vector<BObj::BYTE> stored(BObj::IObject* object)
{
    BObj::CMemoryFile file;
    {
        // The archive ends with this scope, before the buffer and its length are read.
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(object);
    }
    return std::vector<BObj::BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

BObj::CPtr<BObj::IObject> loaded(const std::vector<BObj::BYTE>& bytes)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    return archive.ReadObject();
}

TEST(StackedPagesConverterTest, StoresAndRefusesPagesThatDoNotFit)
{
    const std::vector<BObj::BYTE> bytes = stored(twoWindows().Ptr());
    const BObj::CPtr<Image::ICoordinatesConverter> back =
        BObj::CheckedCast<Image::ICoordinatesConverter>(loaded(bytes));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetSourceSize(), BObj::CSize(100, 80));
    EXPECT_EQ(back->GetResultSize(), BObj::CSize(30, 40));
    double x = 60.0;
    double y = 50.0;
    back->ConvertFloatPoint(x, y);
    EXPECT_DOUBLE_EQ(y, 20.0);

    // The page height 20 (the fourth int after the version and the name) made 21:
    // the windows' results no longer fit the page size.
    std::vector<BObj::BYTE> wrongPage = bytes;
    const std::size_t nameLength = 1 + std::char_traits<char>::length("Image.Analysis.IDReader.StackedPagesConverter");
    // One byte and the 45 characters of the name, one version byte and three ints of four bytes
    // put the page height at byte 59. The assertion below stops the test if the layout has moved,
    // before a wrong byte is changed.
    const std::size_t pageHeightAt = nameLength + 1 + 3 * 4;
    ASSERT_EQ(wrongPage[pageHeightAt], 20);
    wrongPage[pageHeightAt] = 21;
    EXPECT_EQ(TestSupport::CheckErrorId([&] { loaded(wrongPage); }), "ERR_BAD_ARCHIVE");
    // No page.
    std::vector<BObj::BYTE> noPage = bytes;
    // The page count follows the page height; clearing its low byte turns 2 into 0.
    noPage[pageHeightAt + 4] = 0;
    EXPECT_EQ(TestSupport::CheckErrorId([&] { loaded(noPage); }), "ERR_BAD_ARCHIVE");
    for(std::size_t cut = 1; cut < bytes.size(); cut += 5) {
        const std::vector<BObj::BYTE> shortened(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(TestSupport::CheckErrorId([&] { loaded(shortened); }), "ERR_BAD_ARCHIVE") << cut;
    }
    // Storing a converter without pages is an internal error, not bad archive data.
    CStackedPagesConverter empty;
    EXPECT_NE(TestSupport::InternalErrorSource([&] { stored(&empty); }), "");
}

} // namespace
