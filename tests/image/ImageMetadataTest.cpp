// The metadata query reader of images read from JPEG files with an EXIF block.
#include "ImageTestSupport.h"
#include "image/Metadata.h"
#include "brioobj/Errors.h"
#include <cstring>
#include <string>

namespace {

using namespace ImageTest;

// One directory entry: tag, type (2 ASCII, 3 short, 5 rational, 7
// undefined), count and the value bytes in the block's byte order.
struct CEntry {
    int Tag;
    int Type;
    int Count;
    std::vector<BYTE> Value;
};

// TIFF-structured EXIF blocks in either byte order, written by hand.
class CExifBuilder {
public:
    explicit CExifBuilder(bool little) : little(little) {}

    std::vector<BYTE> Short(int value) const { return number(value, 2); }
    std::vector<BYTE> Rational(int numerator, int denominator) const
    {
        std::vector<BYTE> bytes = number(numerator, 4);
        const std::vector<BYTE> d = number(denominator, 4);
        bytes.insert(bytes.end(), d.begin(), d.end());
        return bytes;
    }
    static CEntry Text(int tag, const std::string& text)
    {
        std::vector<BYTE> bytes(text.begin(), text.end());
        bytes.push_back(0);
        return {tag, 2, static_cast<int>(bytes.size()), bytes};
    }

    // "Exif\0\0", the header, the main directory (with a pointer to the EXIF
    // directory when it has entries), the EXIF directory and the values that
    // do not fit into their entries.
    std::vector<BYTE> Build(std::vector<CEntry> main, const std::vector<CEntry>& exif) const
    {
        if(!exif.empty()) {
            main.push_back({34665, 4, 1, number(0, 4)}); // patched below
        }
        std::vector<BYTE> tiff = little ? std::vector<BYTE>{'I', 'I', 42, 0} : std::vector<BYTE>{'M', 'M', 0, 42};
        append(tiff, number(8, 4));
        const std::size_t exifAt = 8 + directorySize(main);
        if(!exif.empty()) {
            main.back().Value = number(static_cast<int>(exifAt), 4);
        }
        std::vector<BYTE> values;
        const std::size_t valuesAt = exifAt + (exif.empty() ? 0 : directorySize(exif));
        writeDirectory(tiff, main, valuesAt, values);
        if(!exif.empty()) {
            writeDirectory(tiff, exif, valuesAt, values);
        }
        append(tiff, values);
        std::vector<BYTE> block = {'E', 'x', 'i', 'f', 0, 0};
        append(block, tiff);
        return block;
    }

private:
    bool little;

    std::vector<BYTE> number(long long value, int bytes) const
    {
        std::vector<BYTE> out(static_cast<std::size_t>(bytes));
        for(int i = 0; i < bytes; ++i) {
            out[static_cast<std::size_t>(little ? i : bytes - 1 - i)] = static_cast<BYTE>(value >> (8 * i));
        }
        return out;
    }
    static void append(std::vector<BYTE>& to, const std::vector<BYTE>& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }
    static std::size_t directorySize(const std::vector<CEntry>& entries) { return 2 + 12 * entries.size() + 4; }

    void writeDirectory(std::vector<BYTE>& tiff, const std::vector<CEntry>& entries, std::size_t valuesAt,
        std::vector<BYTE>& values) const
    {
        append(tiff, number(static_cast<long long>(entries.size()), 2));
        for(const CEntry& e : entries) {
            append(tiff, number(e.Tag, 2));
            append(tiff, number(e.Type, 2));
            append(tiff, number(e.Count, 4));
            if(e.Value.size() <= 4) {
                std::vector<BYTE> inPlace = e.Value;
                inPlace.resize(4, 0);
                append(tiff, inPlace);
            } else {
                append(tiff, number(static_cast<long long>(valuesAt + values.size()), 4));
                append(values, e.Value);
            }
        }
        append(tiff, number(0, 4)); // no next directory
    }
};

// A JPEG the layer wrote, with the block inserted as an APP1 segment after its start marker.
std::vector<BYTE> jpegWithSegment(const std::vector<BYTE>& block)
{
    const CPtr<Image::IImage> image = MakePixelImage(Image::IK_Gray, 4, 3, std::vector<BYTE>(12, 40));
    BObj::CArray<BYTE> file;
    Services()->SaveImageToMemory(*image, u".jpg", file);
    std::vector<BYTE> bytes(file.GetPtr(), file.GetPtr() + file.Size());
    const std::size_t length = block.size() + 2;
    std::vector<BYTE> segment = {0xFF, 0xE1, static_cast<BYTE>(length >> 8), static_cast<BYTE>(length)};
    segment.insert(segment.end(), block.begin(), block.end());
    bytes.insert(bytes.begin() + 2, segment.begin(), segment.end());
    return bytes;
}

CPtr<Image::IImage> loadFromMemory(const std::vector<BYTE>& bytes)
{
    CPtr<Image::IImage> image;
    Services()->LoadImageFromMemory(image, bytes.data(), static_cast<int>(bytes.size()), u"exif.jpg");
    return image;
}

CPtr<Image::IMetadataQueryReader> readerOf(const std::vector<BYTE>& block)
{
    return loadFromMemory(jpegWithSegment(block))->GetInfo()->GetMetadataQueryReader();
}

std::vector<BYTE> bytesOf(const Image::IMetadataValue& value)
{
    BObj::CArray<BYTE> bytes;
    value.GetBytes(bytes);
    return std::vector<BYTE>(bytes.GetPtr(), bytes.GetPtr() + bytes.Size());
}

std::string textOf(const Image::IMetadataValue& value)
{
    return BObj::Utf16ToUtf8(value.GetText().View());
}

TEST(ImageMetadata, TagsAreReadBackFromBothDirectoriesInBothByteOrders)
{
    for(const bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        const CExifBuilder b(little);
        const std::vector<BYTE> block = b.Build(
            {CExifBuilder::Text(271, "Acme"), CExifBuilder::Text(272, "Zoom 5 Pro"), {41487, 5, 1, b.Rational(300, 1)}},
            {{37386, 5, 1, b.Rational(35, 10)}, {41728, 7, 1, {3}}, {41729, 7, 1, {'1'}}, {37385, 3, 1, b.Short(16)},
                {33434, 5, 1, b.Rational(1, 125)}, {34850, 3, 2, [&] {
                    std::vector<BYTE> v = b.Short(2);
                    const std::vector<BYTE> w = b.Short(7);
                    v.insert(v.end(), w.begin(), w.end());
                    return v;
                }()}});
        const CPtr<Image::IMetadataQueryReader> reader = readerOf(block);
        ASSERT_FALSE(reader.IsNull());
        const struct {
            const char16_t* Path;
            std::string Text;
            std::vector<BYTE> Bytes;
        } cases[] = {
            {u"/ifd/{id=271}", "Acme", {'A', 'c', 'm', 'e', 0}},
            {u"/ifd/{id=272}", "Zoom 5 Pro", {'Z', 'o', 'o', 'm', ' ', '5', ' ', 'P', 'r', 'o', 0}},
            {u"/ifd/{id=41487}", "300/1", b.Rational(300, 1)},
            {u"/ifd/exif/{id=37386}", "35/10", b.Rational(35, 10)},
            {u"/ifd/exif/{id=41728}", "\x03", {3}},
            {u"/ifd/exif/{id=41729}", "1", {'1'}},
            {u"/ifd/exif/{id=37385}", "16", b.Short(16)},
            {u"/ifd/exif/{id=33434}", "1/125", b.Rational(1, 125)},
            {u"/ifd/exif/{id=34850}", "2, 7", {}},
        };
        for(const auto& c : cases) {
            SCOPED_TRACE(BObj::Utf16ToUtf8(c.Path));
            const CPtr<Image::IMetadataValue> value = reader->GetMetadataByName(c.Path);
            ASSERT_FALSE(value.IsNull());
            EXPECT_EQ(textOf(*value), c.Text);
            if(!c.Bytes.empty()) {
                EXPECT_EQ(bytesOf(*value), c.Bytes);
            }
        }
        // Absent tags: never stored, or stored in the other directory only.
        for(const char16_t* path : {u"/ifd/exif/{id=37377}", u"/ifd/{id=41728}", u"/ifd/exif/{id=271}",
                u"/ifd/exif/{id=41487}", u"/ifd/{id=0}"}) {
            EXPECT_TRUE(reader->GetMetadataByName(path).IsNull()) << BObj::Utf16ToUtf8(path);
        }
    }
}

TEST(ImageMetadata, FilesWithoutABlockHaveNoReader)
{
    const CPtr<Image::IImage> gray = MakePixelImage(Image::IK_Gray, 4, 3, std::vector<BYTE>(12, 40));
    for(const char16_t* extension : {u".jpg", u".png", u".tif", u".bmp"}) {
        BObj::CArray<BYTE> file;
        Services()->SaveImageToMemory(*gray, extension, file);
        CPtr<Image::IImage> loaded;
        Services()->LoadImageFromMemory(loaded, file.GetPtr(), file.Size(), u"plain");
        EXPECT_TRUE(loaded->GetInfo()->GetMetadataQueryReader().IsNull()) << BObj::Utf16ToUtf8(extension);
    }
    EXPECT_TRUE(gray->GetInfo()->GetMetadataQueryReader().IsNull());
}

TEST(ImageMetadata, DamagedBlocksLoadTheImageAndAnswerWhatCanBeRead)
{
    const CExifBuilder b(true);
    const std::vector<BYTE> whole = b.Build({CExifBuilder::Text(271, "Acme")}, {{41728, 7, 1, {3}}});
    // The EXIF directory pointer leads beyond the block, the header is cut,
    // the main directory's count exceeds the block.
    std::vector<BYTE> pointerOut = whole;
    std::vector<BYTE> cut(whole.begin(), whole.begin() + 12);
    std::vector<BYTE> countOut = whole;
    countOut[6 + 8] = 0xFF;
    countOut[6 + 9] = 0x7F;
    const std::size_t pointer = 6 + 8 + 2 + 12 + 8; // the second entry's value
    pointerOut[pointer] = 0xF0;
    pointerOut[pointer + 1] = 0xFF;
    for(const auto& block : {pointerOut, cut, countOut}) {
        CPtr<Image::IImage> image;
        ASSERT_NO_THROW(image = loadFromMemory(jpegWithSegment(block)));
        EXPECT_EQ(image->GetInfo()->GetWidth(), 4);
        const CPtr<Image::IMetadataQueryReader> reader = image->GetInfo()->GetMetadataQueryReader();
        if(!reader.IsNull()) {
            EXPECT_NO_THROW(reader->GetMetadataByName(u"/ifd/exif/{id=41728}"));
        }
    }
    const CPtr<Image::IMetadataQueryReader> reader = readerOf(pointerOut);
    ASSERT_FALSE(reader.IsNull());
    EXPECT_EQ(textOf(*reader->GetMetadataByName(u"/ifd/{id=271}")), "Acme");
    EXPECT_TRUE(reader->GetMetadataByName(u"/ifd/exif/{id=41728}").IsNull());
    EXPECT_TRUE(readerOf(cut)->GetMetadataByName(u"/ifd/{id=271}").IsNull());
}

TEST(ImageMetadata, CopiesAndConversionsKeepTheReader)
{
    const CExifBuilder b(true);
    const CPtr<Image::IImage> image = loadFromMemory(jpegWithSegment(b.Build({CExifBuilder::Text(272, "Zoom")}, {})));
    CPtr<Image::IImage> copy;
    Services()->CopyImage(copy, *image);
    CPtr<Image::IImage> gray;
    Services()->ConvertImage(gray, *image, Image::IC_Gray8);
    for(const CPtr<Image::IImage>& derived : {copy, gray}) {
        const CPtr<Image::IMetadataQueryReader> reader = derived->GetInfo()->GetMetadataQueryReader();
        ASSERT_FALSE(reader.IsNull());
        EXPECT_EQ(textOf(*reader->GetMetadataByName(u"/ifd/{id=272}")), "Zoom");
    }
}

TEST(ImageMetadata, PathsOfOtherFormsAreInternalErrors)
{
    const CExifBuilder b(true);
    const CPtr<Image::IMetadataQueryReader> reader = readerOf(b.Build({CExifBuilder::Text(271, "Acme")}, {}));
    ASSERT_FALSE(reader.IsNull());
    for(const char16_t* path : {u"", u"/ifd/271", u"/ifd/{id=}", u"/ifd/{id=65536}", u"ifd/{id=271}",
            u"/ifd/{id=27x}", u"/ifd/{id=-1}", u"/ifd/gps/{id=1}", u"/ifd/exif/{id=271}/", u"/ifd/{id=271"}) {
        EXPECT_THROW(reader->GetMetadataByName(path), BObj::CInternalError) << BObj::Utf16ToUtf8(path);
    }
}

} // namespace
