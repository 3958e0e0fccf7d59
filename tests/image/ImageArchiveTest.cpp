// Images and regions in archives: round trips, the byte form, damaged data.
#include "ImageTestSupport.h"
#include "support/ErrorChecks.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <functional>

namespace {

using namespace ImageTest;

// Runs the given store step on a storing archive over a file in memory and returns a copy of the
// bytes written. The image and region helpers and the hand-made records go through it, so real and
// forged data reach the loaders in the same way.
std::vector<BYTE> stored(const std::function<void(BObj::CArchive&)>& store)
{
    BObj::CMemoryFile file;
    {
        // The inner block ends the archive's life before the file's buffer is read below, so the
        // bytes are taken only once the archive has finished with the file. Reading them inside
        // the block could miss data the archive still holds.
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        store(archive);
    }
    return std::vector<BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

std::vector<BYTE> storedImage(Image::IImage& image, bool pack)
{
    return stored([&](BObj::CArchive& a) { Services()->StoreImageToArchive(a, image, pack); });
}

// Each call opens a new loading archive at the first byte, so the same bytes can be loaded again
// and again. An error of the loader passes through to the caller as an exception. Bytes left after
// the image are not checked here.
CPtr<Image::IImage> loadImage(const std::vector<BYTE>& bytes)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    CPtr<Image::IImage> image;
    Services()->LoadImageFromArchive(image, archive);
    return image;
}

CPtr<Image::IRegion> loadRegion(const std::vector<BYTE>& bytes)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    CPtr<Image::IRegion> region;
    Services()->LoadRegionFromArchive(region, archive);
    return region;
}

// Gives the id of the error that the load step raises, so that the tests can tell damaged data
// (ERR_BAD_ARCHIVE) from other failures.
std::string loadError(const std::function<void()>& load)
{
    return TestSupport::CheckErrorId(load);
}

void expectSameImage(Image::IImage& a, Image::IImage& b)
{
    // The kind is a fatal check because the branch below picks the way of comparing from the first
    // image alone. It ends only this helper, and the calling test goes on.
    ASSERT_EQ(a.GetKind(), b.GetKind());
    const CPtr<Image::IImageInfo> x = a.GetInfo();
    const CPtr<Image::IImageInfo> y = b.GetInfo();
    EXPECT_EQ(x->GetWidth(), y->GetWidth());
    EXPECT_EQ(x->GetHeight(), y->GetHeight());
    EXPECT_EQ(x->GetHorizontalResolution(), y->GetHorizontalResolution());
    EXPECT_EQ(x->GetVerticalResolution(), y->GetVerticalResolution());
    // Black-and-white lines are stored as runs, so they are compared as drawn rows; the other
    // kinds are compared byte by byte.
    if(a.GetKind() == Image::IK_BlackWhite) {
        EXPECT_EQ(RowsOf(a), RowsOf(b));
    } else {
        EXPECT_EQ(PixelsOf(a), PixelsOf(b));
    }
}

// Sample images with patterns that make a misplaced byte visible. The gray values step by 37 and
// wrap at 256 (pixel 7 is 259 - 256 = 3); the colour bytes fall by 11 and wrap below zero (byte 24
// is 247). The black-and-white image has an empty line, a full line and lines with several runs.
std::vector<CPtr<Image::IImage>> imagesOfEveryKind()
{
    std::vector<BYTE> gray(7 * 5);
    for(std::size_t i = 0; i < gray.size(); ++i) {
        gray[i] = static_cast<BYTE>(i * 37);
    }
    std::vector<BYTE> color(3 * 6 * 4);
    for(std::size_t i = 0; i < color.size(); ++i) {
        color[i] = static_cast<BYTE>(255 - i * 11);
    }
    // Resolutions of 200 and 100 show an exchange of the two axes, which equal values would hide.
    CPtr<Image::IImage> unequal;
    Services()->CreateImage(unequal, Image::IK_Gray, 3, 2, 200, 100);
    return {MakePixelImage(Image::IK_Gray, 7, 5, gray), MakePixelImage(Image::IK_Color, 6, 4, color),
        MakeBlackWhiteImage({"#..##.#", ".......", "#######", "..#...#"}), unequal};
}

TEST(ImageArchive, EveryKindComesBackPackedOrNot)
{
    for(const CPtr<Image::IImage>& image : imagesOfEveryKind()) {
        for(const bool pack : {false, true}) {
            SCOPED_TRACE(testing::Message() << "kind " << image->GetKind() << (pack ? " packed" : ""));
            const CPtr<Image::IImage> loaded = loadImage(storedImage(*image, pack));
            expectSameImage(*image, *loaded);
        }
    }
}

// Pins the stored bytes themselves. A round trip alone would still pass if storing and loading
// changed in the same way, while archives written earlier would no longer load.
TEST(ImageArchive, ByteFormOfAGrayAndABlackWhiteImage)
{
    const CPtr<Image::IImage> gray = MakePixelImage(Image::IK_Gray, 2, 1, {0x11, 0xEE});
    // In order: version 0, kind 1, width 2, height 1, both resolutions (0x2C, 0x01 is 300, low
    // byte first), the packed flag 0, data size 2 and the two pixels. The header is 2 + 4 * 4 + 1
    // + 4 = 23 bytes.
    const std::vector<BYTE> grayForm = {0x00, 0x01, 2, 0, 0, 0, 1, 0, 0, 0, 0x2C, 0x01, 0, 0, 0x2C, 0x01, 0, 0,
        0x00, 2, 0, 0, 0, 0x11, 0xEE};
    EXPECT_EQ(storedImage(*gray, false), grayForm);
    const CPtr<Image::IImage> bw = MakeBlackWhiteImage({".#.", "..."});
    // This kind has one more field, the word count 3, before the data size of 12 bytes. The first
    // line is the run [1, 2), stored as 01 00 02 00, and the terminator FF 7F FF FF; the empty
    // second line is a terminator alone.
    const std::vector<BYTE> bwForm = {0x00, 0x00, 3, 0, 0, 0, 2, 0, 0, 0, 0x2C, 0x01, 0, 0, 0x2C, 0x01, 0, 0, 0x00,
        3, 0, 0, 0, 12, 0, 0, 0, 0x01, 0x00, 0x02, 0x00, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF};
    EXPECT_EQ(storedImage(*bw, false), bwForm);
}

TEST(ImageArchive, EveryCutOfAStoredImageIsRefused)
{
    for(const CPtr<Image::IImage>& image : imagesOfEveryKind()) {
        for(const bool pack : {false, true}) {
            const std::vector<BYTE> whole = storedImage(*image, pack);
            // Takes every proper prefix, from no bytes at all to one byte short of the whole, so
            // the cut falls inside each header field as well as inside the data. The full length
            // is left out because it loads.
            for(std::size_t size = 0; size < whole.size(); ++size) {
                const std::vector<BYTE> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
                EXPECT_EQ(loadError([&] { loadImage(cut); }), "ERR_BAD_ARCHIVE")
                    << "kind " << image->GetKind() << " packed " << pack << " cut at " << size;
            }
        }
    }
}

// A stored image record with the given header fields and data.
std::vector<BYTE> imageRecord(int version, int kind, int width, int height, int xResolution, int yResolution,
    bool packed, int wordCount, int dataSize, const std::vector<BYTE>& data)
{
    // Writes the fields in the order of the real byte form without checking any of them. The data
    // size and the word count are the caller's claims and need not fit the data that follows,
    // which is how the malformed records are made.
    return stored([&](BObj::CArchive& a) {
        a.WriteSmallValue(version);
        a.WriteSmallValue(kind);
        a << width << height << xResolution << yResolution << packed;
        // Only the black-and-white form has a word count, so for other kinds the argument is
        // ignored and the tests pass 0.
        if(kind == Image::IK_BlackWhite) {
            a << wordCount;
        }
        a << dataSize;
        a.Write(data.data(), static_cast<int>(data.size()));
    });
}

// Lays out run words low byte first, as they stand in an archive. The run [0, 1) is the word
// 0x00010000, with the start in the low half and the end in the high half, and gives 00 00 01 00.
std::vector<BYTE> wordBytes(const std::vector<DWORD>& words)
{
    std::vector<BYTE> bytes;
    for(const DWORD w : words) {
        for(int b = 0; b < 4; ++b) {
            bytes.push_back(static_cast<BYTE>(w >> (8 * b)));
        }
    }
    return bytes;
}

TEST(ImageArchive, MalformedHeadersAndPixelDataAreRefused)
{
    const std::vector<BYTE> four(4, 9);
    const DWORD end = Image::RLETerminator;
    // Two lines of a 3 x 2 image: one with the run [0, 1), one empty. That makes three words, or
    // 12 bytes.
    const std::vector<BYTE> goodRuns = wordBytes({Image::MakeRunWord(0, 1), end, end});
    // A well-formed packed stream of 4 bytes: the data of a packed 2 x 2
    // gray image, after its 23 header bytes.
    const std::vector<BYTE> packedImage = storedImage(*MakePixelImage(Image::IK_Gray, 2, 2, four), true);
    const std::vector<BYTE> packedFour(packedImage.begin() + 23, packedImage.end());
    // These two records, one packed gray and one raw black-and-white, must load. They show that
    // the record builder is right, so the refusals below come from the damage and not from a badly
    // built record. They also show that a resolution of 0 is accepted.
    ASSERT_NO_THROW(loadImage(imageRecord(0, 1, 2, 2, 0, 0, true, 0, static_cast<int>(packedFour.size()), packedFour)));
    ASSERT_NO_THROW(loadImage(imageRecord(0, 0, 3, 2, 0, 0, false, 3, 12, goodRuns)));
    // Some numbers behind the cases: 100000 x 100000 pixels and a colour line of 3 * 0x7FFFFFFF
    // bytes both overflow an int. Column 40000 does not fit the signed 16-bit halves of a run
    // word. The packed stream yields 4 bytes, too few for 2 x 3 and too many for 1 x 2. A line of
    // width 3 holds at most two separate runs and a terminator, so four words cannot belong to one
    // line. Each line needs at least its terminator, so one word cannot serve two lines.
    const struct {
        const char* What;
        std::vector<BYTE> Bytes;
    } cases[] = {
        {"newer version", imageRecord(1, 1, 2, 2, 0, 0, false, 0, 4, four)},
        {"kind 3", imageRecord(0, 3, 2, 2, 0, 0, false, 0, 4, four)},
        {"kind -1", imageRecord(0, -1, 2, 2, 0, 0, false, 0, 4, four)},
        {"width 0", imageRecord(0, 1, 0, 2, 0, 0, false, 0, 0, {})},
        {"negative height", imageRecord(0, 1, 2, -2, 0, 0, false, 0, 4, four)},
        {"negative resolution", imageRecord(0, 1, 2, 2, -1, 0, false, 0, 4, four)},
        {"beyond the pixel limit", imageRecord(0, 2, 100000, 100000, 0, 0, false, 0, 4, four)},
        {"colour line beyond int", imageRecord(0, 2, 0x7FFFFFFF, 1, 0, 0, false, 0, 4, four)},
        {"black-and-white too wide", imageRecord(0, 0, 40000, 1, 0, 0, false, 1, 4, wordBytes({end}))},
        {"raw size differs", imageRecord(0, 1, 2, 2, 0, 0, false, 0, 3, {9, 9, 9})},
        {"size beyond the stream", imageRecord(0, 1, 2, 2, 0, 0, false, 0, 4, {9, 9})},
        {"negative size", imageRecord(0, 1, 2, 2, 0, 0, true, 0, -1, {})},
        {"packed garbage", imageRecord(0, 1, 2, 2, 0, 0, true, 0, 4, four)},
        {"packed, too few bytes", imageRecord(0, 1, 2, 3, 0, 0, true, 0, static_cast<int>(packedFour.size()), packedFour)},
        {"packed, too many bytes", imageRecord(0, 1, 1, 2, 0, 0, true, 0, static_cast<int>(packedFour.size()), packedFour)},
        {"fewer words than lines", imageRecord(0, 0, 3, 2, 0, 0, false, 1, 4, wordBytes({end}))},
        {"more words than lines hold", imageRecord(0, 0, 3, 1, 0, 0, false, 4, 16, wordBytes({end, end, end, end}))},
        {"run beyond the width", imageRecord(0, 0, 3, 2, 0, 0, false, 3, 12, wordBytes({Image::MakeRunWord(1, 4), end, end}))},
        {"runs that fall", imageRecord(0, 0, 3, 2, 0, 0, false, 4, 16,
            wordBytes({Image::MakeRunWord(2, 3), Image::MakeRunWord(0, 1), end, end}))},
        {"a line without terminator", imageRecord(0, 0, 3, 2, 0, 0, false, 3, 12,
            wordBytes({Image::MakeRunWord(0, 1), Image::MakeRunWord(2, 3), end}))},
        {"words left over", imageRecord(0, 0, 3, 1, 0, 0, false, 2, 8, wordBytes({end, end}))},
        // Headers within the pixel limit whose data is not there: refused
        // before the image's 50 million lines or the unpacked words take memory.
        {"tall image, raw lines missing", imageRecord(0, 0, 1, 50000000, 0, 0, false, 50000000, 200000000, {})},
        {"tall image, packed lines missing", imageRecord(0, 0, 1, 50000000, 0, 0, true, 50000000,
            static_cast<int>(packedFour.size()), packedFour)},
    };
    for(const auto& c : cases) {
        EXPECT_EQ(loadError([&] { loadImage(c.Bytes); }), "ERR_BAD_ARCHIVE") << c.What;
    }
}

// A 10 x 10 image has 100 pixels: a limit of 99 refuses it and a limit of 100 takes it, so the
// limit itself is still allowed. The image is stored before the limit is changed.
TEST(ImageArchive, TheSizeIsCheckedAgainstThePixelLimit)
{
    const CPtr<Image::IImage> image = MakePixelImage(Image::IK_Gray, 10, 10, std::vector<BYTE>(100, 1));
    const std::vector<BYTE> bytes = storedImage(*image, true);
    // The limit is shared by the whole process. The destructor puts the default back however the
    // test ends; otherwise later tests would load under a limit of 100 pixels.
    struct CLimitScope {
        ~CLimitScope() { Image::SetImageFilePixelLimit(Image::DefaultImageFilePixelLimit); }
    } restore;
    Image::SetImageFilePixelLimit(99);
    EXPECT_EQ(loadError([&] { loadImage(bytes); }), "ERR_BAD_ARCHIVE");
    Image::SetImageFilePixelLimit(100);
    EXPECT_NO_THROW(loadImage(bytes));
}

TEST(ImageArchive, DirectionMustMatchTheOperation)
{
    const CPtr<Image::IImage> image = MakePixelImage(Image::IK_Gray, 1, 1, {5});
    BObj::CMemoryFile file;
    BObj::CArchive storing(file, BObj::CArchive::Storing);
    CPtr<Image::IImage> loaded;
    // A wrong direction is a mistake of the calling code and not bad data, so it raises an
    // internal error instead of ERR_BAD_ARCHIVE.
    EXPECT_THROW(Services()->LoadImageFromArchive(loaded, storing), BObj::CInternalError);
    CPtr<Image::IRegion> region;
    EXPECT_THROW(Services()->LoadRegionFromArchive(region, storing), BObj::CInternalError);
}

std::vector<CPtr<Image::IRegion>> regions()
{
    auto make = [] { return BObj::CreateObject<Image::IRegion>(u"Image.Region"); };
    CPtr<Image::IRegion> empty = make();
    CPtr<Image::IRegion> rect = make();
    rect->SetRect(BObj::CRect(-10, -5, 3, 4));
    CPtr<Image::IRegion> polygon = make();
    const BObj::CPoint corners[] = {{2, 1}, {30, 8}, {12, 25}};
    polygon->SetPolygon(corners, 3);
    polygon->CutOutRect(BObj::CRect(10, 10, 14, 14));
    CPtr<Image::IRegion> far = make();
    far->SetRect(BObj::CRect(32000, 100000, 32766, 100003));
    return {empty, rect, polygon, far};
}

std::vector<BYTE> storedRegion(const Image::IRegion& region)
{
    return stored([&](BObj::CArchive& a) { Services()->StoreRegionToArchive(a, region); });
}

TEST(RegionArchive, RegionsComeBackEqual)
{
    for(const CPtr<Image::IRegion>& region : regions()) {
        const CPtr<Image::IRegion> loaded = loadRegion(storedRegion(*region));
        EXPECT_TRUE(loaded->IsEqual(*region)) << region->GetArea();
        EXPECT_EQ(loaded->GetBoundingRect(), region->GetBoundingRect());
    }
    // Version 0, top -5 (FB FF FF FF), 9 lines (from -5 up to 4, the bottom not included) and 18
    // words, as each line of a rectangle is one run and a terminator.
    const std::vector<BYTE> rectForm = {0x00, 0xFB, 0xFF, 0xFF, 0xFF, 9, 0, 0, 0, 18, 0, 0, 0};
    const std::vector<BYTE> rectBytes = storedRegion(*regions()[1]);
    // 13 header bytes and 18 words of 4 bytes make 85. The check is fatal because the comparisons
    // below read up to byte 21.
    ASSERT_EQ(rectBytes.size(), rectForm.size() + 18 * 4);
    EXPECT_TRUE(std::equal(rectForm.begin(), rectForm.end(), rectBytes.begin()));
    // The first line: the run [-10, 3) and the terminator.
    EXPECT_EQ(std::vector<BYTE>(rectBytes.begin() + 13, rectBytes.begin() + 21),
        (std::vector<BYTE>{0xF6, 0xFF, 0x03, 0x00, 0xFF, 0x7F, 0xFF, 0xFF}));
}

// A region record has neither a data size nor a packed flag: the word count alone tells how much
// follows. The counts are written as given, whatever the number of words passed.
std::vector<BYTE> regionRecord(int version, int top, int lineCount, int wordCount, const std::vector<DWORD>& words)
{
    return stored([&](BObj::CArchive& a) {
        a.WriteSmallValue(version);
        a << top << lineCount << wordCount;
        for(const DWORD w : words) {
            a << w;
        }
    });
}

TEST(RegionArchive, DamagedRegionsAreRefused)
{
    for(const CPtr<Image::IRegion>& region : regions()) {
        const std::vector<BYTE> whole = storedRegion(*region);
        for(std::size_t size = 0; size < whole.size(); ++size) {
            const std::vector<BYTE> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
            EXPECT_EQ(loadError([&] { loadRegion(cut); }), "ERR_BAD_ARCHIVE") << "cut at " << size;
        }
    }
    const DWORD end = Image::RLETerminator;
    const DWORD run = Image::MakeRunWord(1, 4);
    ASSERT_NO_THROW(loadRegion(regionRecord(0, 7, 2, 3, {run, end, end})));
    // The widest run that is accepted, from column -32768 to 32766. Its partner in the table below
    // ends one column further and is refused.
    ASSERT_NO_THROW(loadRegion(regionRecord(0, 7, 1, 2, {Image::MakeRunWord(-32768, 32766), end})));
    // With the top at 0x7FFFFFFF a second line would pass the largest int. In "words left over"
    // the first terminator already closes the only line. A run must end after it starts, so [3, 3)
    // is refused, and [1, 4) may not follow [5, 6).
    const struct {
        const char* What;
        std::vector<BYTE> Bytes;
    } cases[] = {
        {"newer version", regionRecord(1, 7, 1, 2, {run, end})},
        {"negative line count", regionRecord(0, 7, -1, 1, {end})},
        {"more lines than words", regionRecord(0, 7, 3, 2, {end, end})},
        {"negative word count", regionRecord(0, 7, 0, -1, {})},
        {"words beyond the stream", regionRecord(0, 7, 1, 1000, {end})},
        {"lines beyond the row range", regionRecord(0, 0x7FFFFFFF, 2, 2, {end, end})},
        {"no terminator", regionRecord(0, 7, 1, 1, {run})},
        {"runs that fall", regionRecord(0, 7, 1, 3, {Image::MakeRunWord(5, 6), run, end})},
        {"an empty run", regionRecord(0, 7, 1, 2, {Image::MakeRunWord(3, 3), end})},
        {"words left over", regionRecord(0, 7, 1, 2, {end, end})},
        // The terminator's column: no region operation can take it.
        {"a run ending at column 32767", regionRecord(0, 7, 1, 2, {Image::MakeRunWord(0, 32767), end})},
    };
    for(const auto& c : cases) {
        EXPECT_EQ(loadError([&] { loadRegion(c.Bytes); }), "ERR_BAD_ARCHIVE") << c.What;
    }
}

} // namespace
