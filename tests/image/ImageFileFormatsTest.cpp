// Image file formats: the choice by signature, the pixel limit, resolution,
// the layouts each reader takes and refusal of cut or damaged files. Every
// file is made here: by the module's writers, or byte by byte.
#include "ImageTestSupport.h"
#include "brioobj/Errors.h"
#include <zlib.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>

namespace {

using namespace ImageTest;
using Image::IImage;
using Bytes = std::vector<BYTE>;

// Outcome of one load. On success Image is set and Error is null; on a refusal Image stays null
// and Error points at one of the module's own error constants, so tests compare it by address.
struct CLoaded {
    CPtr<IImage> Image;
    const BObj::CError* Error = nullptr;
    BObj::CUnicodeString Size; // the size parameter of a too-large refusal
};

// Turns a refusal into data that a test can compare. Only CCheckError is caught, so an internal
// error or a standard exception still escapes and fails the calling test.
CLoaded Load(const Bytes& bytes)
{
    CLoaded loaded;
    try {
        Services()->LoadImageFromMemory(loaded.Image, bytes.data(), static_cast<int>(bytes.size()), u"fixture");
    } catch(const BObj::CCheckError& e) {
        // The exception object ends with this handler, so its error is matched by value against
        // these constants and the constant's address is kept instead.
        static const BObj::CError* const known[] = {&Image::ERR_IMAGE_FILE_DAMAGED,
            &Image::ERR_IMAGE_FILE_FORMAT_UNSUPPORTED, &Image::ERR_IMAGE_FILE_TOO_LARGE};
        for(const BObj::CError* error : known) {
            if(e.Error() == *error) {
                loaded.Error = error;
            }
        }
        // A check error outside the three known ones fails the test here and prints its
        // identifier, since the result itself can't carry it.
        EXPECT_NE(loaded.Error, nullptr) << e.Error().Identifier();
        // The first parameter of a refusal has to be the name passed to LoadImageFromMemory,
        // whichever of the errors was raised.
        EXPECT_EQ(e.Param(1), BObj::CUnicodeString(u"fixture"));
        loaded.Size = e.Param(2);
    }
    return loaded;
}

const char* ErrorName(const CLoaded& loaded)
{
    return loaded.Error == nullptr ? "loaded" : loaded.Error->Identifier();
}

// The extension selects the writer. The result is copied into a std::vector so that tests can cut,
// patch and compare it like the handmade files.
Bytes Save(IImage& image, const char16_t* extension)
{
    BObj::CArray<BYTE> bytes;
    Services()->SaveImageToMemory(image, extension, bytes);
    return Bytes(bytes.begin(), bytes.end());
}

// Overwrites in place and never grows the vector, so at + count must lie within it. Bytes of the
// value above count are dropped: with count 2, 0x00012345 is stored as 45 23.
void PutLE(Bytes& bytes, std::size_t at, std::uint32_t value, int count)
{
    for(int i = 0; i < count; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
    }
}

// Highest byte first, the order PNG and JPEG use. With count 2, 30000 (0x7530) is appended as 75
// 30.
void AppendBE(Bytes& bytes, std::uint32_t value, int count)
{
    for(int i = count - 1; i >= 0; --i) {
        bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
    }
}

// `more` must be a different vector from `bytes`: inserting a vector's own range into itself is
// undefined.
void Append(Bytes& bytes, const Bytes& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
}

// PNG: signature, chunks with their checksums, the rows (each with its
// filter byte) packed in one IDAT.
Bytes PngChunk(const char* type, const Bytes& data)
{
    Bytes chunk;
    // The length field counts the data alone, not the type, the checksum or itself.
    AppendBE(chunk, static_cast<std::uint32_t>(data.size()), 4);
    chunk.insert(chunk.end(), type, type + 4);
    Append(chunk, data);
    // The checksum covers the type and the data but not the length, hence the start at byte 4.
    // With empty data, as in IEND, it covers the four type letters alone.
    const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    AppendBE(chunk, static_cast<std::uint32_t>(crc), 4);
    return chunk;
}

// The 13 data bytes of an IHDR chunk. The two fixed zeros are the compression and filter methods,
// for which PNG defines no other value.
Bytes PngHeaderData(std::uint32_t width, std::uint32_t height, int depth, int colorType, int interlace = 0)
{
    Bytes data;
    AppendBE(data, width, 4);
    AppendBE(data, height, 4);
    data.push_back(static_cast<BYTE>(depth));
    data.push_back(static_cast<BYTE>(colorType));
    data.push_back(0);
    data.push_back(0);
    data.push_back(static_cast<BYTE>(interlace));
    return data;
}

// `beforeData` lands between IHDR and IDAT, where PLTE, tRNS and pHYs belong. The rows are not
// compared with the header, so a test can pair a header with too few rows or none.
Bytes Png(const Bytes& header, const std::vector<Bytes>& beforeData, const Bytes& rows)
{
    Bytes file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Append(file, PngChunk("IHDR", header));
    for(const Bytes& chunk : beforeData) {
        Append(file, chunk);
    }
    // compressBound gives the worst case; compress then overwrites packedSize with the real
    // length. Without the resize below, the unused tail would become part of IDAT.
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    Bytes packed(packedSize);
    EXPECT_EQ(compress(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size())), Z_OK);
    packed.resize(packedSize);
    Append(file, PngChunk("IDAT", packed));
    Append(file, PngChunk("IEND", {}));
    return file;
}

// TIFF: header, the pixel data at offset 8, then one directory whose
// out-of-line values follow it.
struct CTiffTag {
    std::uint16_t Tag;
    std::uint16_t Type; // 3 short, 4 long, 5 rational (values in pairs)
    // For a rational, numerator and denominator alternate, so {11811, 100} is the single value
    // 118.11.
    std::vector<std::uint32_t> Values;
};

// `bigEndian` governs the header and the directory only. Pixel bytes are copied as given, so
// 16-bit samples must already be in the file's order. Tags are written in the order received, and
// TIFF wants them ascending.
Bytes Tiff(bool bigEndian, const std::vector<CTiffTag>& tags, const Bytes& pixels)
{
    Bytes file(8 + pixels.size());
    const auto put = [&](Bytes& bytes, std::size_t at, std::uint32_t value, int count) {
        // The file grows as values are put beyond its end, and the gaps become zero. That fills
        // the padding before the directory and the unused bytes of short inline values.
        if(bytes.size() < at + static_cast<std::size_t>(count)) {
            bytes.resize(at + static_cast<std::size_t>(count));
        }
        for(int i = 0; i < count; ++i) {
            const int shift = bigEndian ? 8 * (count - 1 - i) : 8 * i;
            bytes[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(value >> shift);
        }
    };
    file[0] = file[1] = bigEndian ? 'M' : 'I';
    put(file, 2, 42, 2);
    std::copy(pixels.begin(), pixels.end(), file.begin() + 8);
    // TIFF wants the directory on an even offset. With 3 pixel bytes the file is 11 bytes long, so
    // the directory starts at 12.
    std::size_t directory = file.size() + file.size() % 2;
    put(file, 4, static_cast<std::uint32_t>(directory), 4);
    put(file, directory, static_cast<std::uint32_t>(tags.size()), 2);
    // First free byte after the directory: a 2-byte entry count, 12 bytes an entry and the 4-byte
    // offset of a next directory. Three tags in a directory at 8 give 8 + 2 + 36 + 4 = 50.
    std::size_t extra = directory + 2 + 12 * tags.size() + 4;
    // A next-directory offset of zero marks this directory as the last.
    put(file, extra - 4, 0, 4);
    for(std::size_t i = 0; i < tags.size(); ++i) {
        const CTiffTag& tag = tags[i];
        const int size = tag.Type == 3 ? 2 : 4;
        // The count field counts rationals, not their halves, while the bytes below are still
        // computed from the halves: one rational has count 1 and takes 8 bytes.
        const std::size_t count = tag.Type == 5 ? tag.Values.size() / 2 : tag.Values.size();
        const std::size_t entry = directory + 2 + 12 * i;
        put(file, entry, tag.Tag, 2);
        put(file, entry + 2, tag.Type, 2);
        put(file, entry + 4, static_cast<std::uint32_t>(count), 4);
        std::size_t at = entry + 8;
        // Up to 4 bytes of values sit in the entry itself, starting at its first byte; more go to
        // `extra` and the entry holds their offset. One short stays inline, while the three shorts
        // of an RGB bit depth need 6 bytes and move out.
        if(tag.Values.size() * static_cast<std::size_t>(size) > 4) {
            put(file, entry + 8, static_cast<std::uint32_t>(extra), 4);
            at = extra;
            extra += tag.Values.size() * static_cast<std::size_t>(size);
        }
        for(const std::uint32_t value : tag.Values) {
            put(file, at, value, size);
            at += static_cast<std::size_t>(size);
        }
    }
    return file;
}

// The tags of an uncompressed one-strip image.
std::vector<CTiffTag> TiffTags(std::uint32_t width, std::uint32_t height, std::vector<std::uint32_t> bits,
    std::uint32_t photometric, std::uint32_t dataSize, std::vector<CTiffTag> more = {})
{
    // Must be taken before the next statement, which moves `bits` away.
    const std::uint32_t samples = static_cast<std::uint32_t>(bits.size());
    // Strip offset 8 is where Tiff() puts the pixels, and rows per strip equals the height, so a
    // single strip holds the image. `dataSize` is the caller's claim and may exceed the pixels
    // really supplied.
    std::vector<CTiffTag> tags = {{256, 4, {width}}, {257, 4, {height}}, {258, 3, std::move(bits)}, {259, 3, {1}},
        {262, 3, {photometric}}, {273, 4, {8}}, {277, 3, {samples}}, {278, 4, {height}}, {279, 4, {dataSize}}};
    // A tag in `more` replaces the default of the same number, as a different compression does;
    // otherwise it is added. Two entries with one number can't arise, because a later one replaces
    // an earlier one.
    for(const CTiffTag& tag : more) {
        const auto same = std::find_if(tags.begin(), tags.end(), [&](const CTiffTag& t) { return t.Tag == tag.Tag; });
        if(same != tags.end()) {
            *same = tag;
        } else {
            tags.push_back(tag);
        }
    }
    // Directory entries must ascend by tag number, and the added tags were appended at the end.
    std::sort(tags.begin(), tags.end(), [](const CTiffTag& a, const CTiffTag& b) { return a.Tag < b.Tag; });
    return tags;
}

// BMP: file header, information header (40 bytes unless `core`), masks,
// palette (blue, green, red, 0), pixel data.
struct CBmpFields {
    std::int32_t Width = 1;
    // A negative height means that the lines are stored top-down; a positive one, bottom-up.
    std::int32_t Height = 1;
    std::uint16_t Bits = 24;
    // The tests use 0 for plain pixels, 1 for 8-bit run-length, 2 for 4-bit run-length and 3 for
    // explicit masks.
    std::uint32_t Compression = 0;
    // Zero stands for a full palette of the bit depth: 2, 16 or 256 entries. A shorter palette has
    // to state its length here.
    std::uint32_t ColorsUsed = 0;
    std::int32_t DotsPerMetreX = 0;
    std::int32_t DotsPerMetreY = 0;
    bool Core = false;
    std::vector<std::uint32_t> Masks;
    std::vector<std::uint32_t> Palette;
    // Written as it stands, so the caller supplies the padding of each line to a multiple of 4
    // bytes and, for compressed files, the codes.
    Bytes Pixels;
};

// Writes the fields without checking that they agree, which lets tests build contradictory
// headers. Fields not set here, such as the image data size, stay zero.
Bytes Bmp(const CBmpFields& f)
{
    const std::size_t info = f.Core ? 12 : 40;
    const std::size_t entry = f.Core ? 3 : 4;
    // Pixels follow directly after the palette. A plain 24-bit file has them at 14 + 40 = 54, and
    // 256 palette entries move them to 1078.
    const std::size_t offset = 14 + info + 4 * f.Masks.size() + entry * f.Palette.size();
    Bytes file(offset);
    file[0] = 'B';
    file[1] = 'M';
    PutLE(file, 2, static_cast<std::uint32_t>(offset + f.Pixels.size()), 4);
    PutLE(file, 10, static_cast<std::uint32_t>(offset), 4);
    PutLE(file, 14, static_cast<std::uint32_t>(info), 4);
    // The core header holds width and height in 16 bits and has no compression, resolution or
    // colour count, so those members are ignored for it.
    if(f.Core) {
        PutLE(file, 18, static_cast<std::uint32_t>(f.Width), 2);
        PutLE(file, 20, static_cast<std::uint32_t>(f.Height), 2);
        PutLE(file, 22, 1, 2);
        PutLE(file, 24, f.Bits, 2);
    } else {
        // The cast keeps the two's complement bits, so a height of -2 is stored as FE FF FF FF and
        // reads back as negative.
        PutLE(file, 18, static_cast<std::uint32_t>(f.Width), 4);
        PutLE(file, 22, static_cast<std::uint32_t>(f.Height), 4);
        PutLE(file, 26, 1, 2);
        PutLE(file, 28, f.Bits, 2);
        PutLE(file, 30, f.Compression, 4);
        PutLE(file, 38, static_cast<std::uint32_t>(f.DotsPerMetreX), 4);
        PutLE(file, 42, static_cast<std::uint32_t>(f.DotsPerMetreY), 4);
        PutLE(file, 46, f.ColorsUsed, 4);
    }
    std::size_t at = 14 + info;
    for(const std::uint32_t mask : f.Masks) {
        PutLE(file, at, mask, 4);
        at += 4;
    }
    for(const std::uint32_t color : f.Palette) {
        // A colour is 0xRRGGBB, and little-endian order puts blue first: 0x1E140A becomes 0A 14
        // 1E. With the 3-byte core entries the zero top byte is dropped.
        PutLE(file, at, color, static_cast<int>(entry));
        at += entry;
    }
    Append(file, f.Pixels);
    return file;
}

// An even ramp from black to white. `count` must be at least 2, since the step divides by count -
// 1. With 16 entries the step is 17, so entry 8 is 136.
std::vector<std::uint32_t> GrayPalette(int count)
{
    std::vector<std::uint32_t> palette;
    for(int i = 0; i < count; ++i) {
        const std::uint32_t v = static_cast<std::uint32_t>(i * 255 / (count - 1));
        // Multiplying by 0x010101 repeats the level in blue, green and red: 0x88 becomes 0x888888.
        palette.push_back(v * 0x010101u);
    }
    return palette;
}

// What a test expects of a loaded image.
struct CExpected {
    int Kind;
    int Width;
    int Height;
    // Rows run from the top down with no padding between them, whatever the order in the file.
    Bytes Pixels; // gray darkness, or blue, green, red
};

void ExpectImage(const CLoaded& loaded, const CExpected& expected, const std::string& what)
{
    // A fatal assertion leaves only this helper, which is enough to avoid using a null image; the
    // caller goes on to its next case.
    ASSERT_FALSE(loaded.Image.IsNull()) << what << ": " << ErrorName(loaded);
    EXPECT_EQ(loaded.Image->GetKind(), expected.Kind) << what;
    EXPECT_EQ(loaded.Image->GetInfo()->GetWidth(), expected.Width) << what;
    EXPECT_EQ(loaded.Image->GetInfo()->GetHeight(), expected.Height) << what;
    EXPECT_EQ(PixelsOf(*loaded.Image), expected.Pixels) << what;
}

void ExpectResolution(const CLoaded& loaded, int horizontal, int vertical, const std::string& what)
{
    ASSERT_FALSE(loaded.Image.IsNull()) << what << ": " << ErrorName(loaded);
    EXPECT_EQ(loaded.Image->GetInfo()->GetHorizontalResolution(), horizontal) << what;
    EXPECT_EQ(loaded.Image->GetInfo()->GetVerticalResolution(), vertical) << what;
}

// A busy colour picture with the given resolution.
CPtr<IImage> Picture(int width, int height, int horizontalResolution, int verticalResolution)
{
    CPtr<IImage> image;
    Services()->CreateColorImage(image, width, height, horizontalResolution, verticalResolution);
    const CPtr<Image::IRGBImageWriter> writer = BObj::CheckedCast<Image::IRGBImageWriter>(image->GetWriter());
    for(int y = 0; y < height; ++y) {
        BYTE* line = writer->GetLine(y);
        for(int i = 0; i < 3 * width; ++i) {
            // Neighbouring bytes differ by 29 and lines by 71, modulo 256, so swapped channels,
            // rows or columns show up. The first pixel is 0, 29, 58 and the second line starts
            // with 71.
            line[i] = static_cast<BYTE>((i * 29 + y * 71) % 256);
        }
        writer->ReleaseLine(y);
    }
    return image;
}

// Restores the pixel limit a test changes.
struct CPixelLimitScope {
    // The destructor also runs when an assertion leaves the test early. It sets the default limit
    // rather than the previous one, so these scopes are not meant to be nested.
    explicit CPixelLimitScope(long long limit) { Image::SetImageFilePixelLimit(limit); }
    ~CPixelLimitScope() { Image::SetImageFilePixelLimit(Image::DefaultImageFilePixelLimit); }
};

TEST(ImageFileFormats, OnlyTheFourSignaturesReachADecoder)
{
    Bytes dicom(128, 0);
    for(const char c : std::string("DICM")) {
        dicom.push_back(static_cast<BYTE>(c));
    }
    // Near misses of the accepted signatures as well as foreign formats. A reader that matched
    // just the first bytes would call the cut PNG damaged rather than unsupported.
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"DICM after 128 zero bytes", dicom},
        {"zero bytes", Bytes(64, 0)},
        {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}},
        {"PNG signature cut short", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}},
        {"big-endian TIFF with the little-endian mark", {'M', 'M', 0x2A, 0, 0, 0, 0, 8}},
        {"text", {'P', '5', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 0}},
    };
    for(const auto& [what, bytes] : cases) {
        EXPECT_EQ(Load(bytes).Error, &Image::ERR_IMAGE_FILE_FORMAT_UNSUPPORTED) << what;
    }
    // The extension of a file read does not matter, only its bytes do.
    EXPECT_EQ(Load(Save(*Picture(3, 2, 0, 0), u"a.bmp")).Image->GetKind(), Image::IK_Color);
}

TEST(ImageFileFormats, HeadersClaimingHugeImagesAreRefusedBeforeDecoding)
{
    // Makes sure that no earlier test has left its own limit behind, since this test relies on the
    // default.
    EXPECT_EQ(Image::GetImageFilePixelLimit(), Image::DefaultImageFilePixelLimit);
    EXPECT_GE(Image::DefaultImageFilePixelLimit, 7016LL * 9921);

    // A start marker and a baseline frame header of length 11: precision, size and one component.
    // The scan header follows without tables or image data, so a reader that decoded first would
    // not report the size.
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8};
    AppendBE(jpeg, 30000, 2); // height
    AppendBE(jpeg, 30000, 2); // width
    Append(jpeg, {1, 1, 0x11, 0, 0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0});
    // No pixel data is set, so these files end after 54 bytes. The size refusal must therefore
    // come before the check that the lines fit into the file.
    CBmpFields bmp;
    bmp.Width = 30000;
    bmp.Height = 30000;
    CBmpFields topDown = bmp;
    // The message still has to say 30000: the sign is a line order and not part of the size.
    topDown.Height = -30000;
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"PNG", Png(PngHeaderData(30000, 30000, 8, 2), {}, {})},
        {"JPEG", jpeg},
        {"BMP", Bmp(bmp)},
        {"top-down BMP", Bmp(topDown)},
        {"TIFF", Tiff(false, TiffTags(30000, 30000, {8, 8, 8}, 2, 100, {{259, 3, {5}}}), Bytes(100, 0))},
    };
    for(const auto& [what, bytes] : cases) {
        const CLoaded loaded = Load(bytes);
        EXPECT_EQ(loaded.Error, &Image::ERR_IMAGE_FILE_TOO_LARGE) << what << ": " << ErrorName(loaded);
        EXPECT_EQ(loaded.Size, BObj::CUnicodeString(u"30000 x 30000")) << what;
    }
}

TEST(ImageFileFormats, PixelLimitIsASetting)
{
    // 20 x 10 is 200 pixels, so the limits 199 and 200 below show that an image of exactly the
    // limit is accepted.
    const CPtr<IImage> picture = Picture(20, 10, 0, 0);
    for(const char16_t* extension : {u".png", u".jpg", u".bmp", u".tif"}) {
        const Bytes file = Save(*picture, extension);
        {
            const CPixelLimitScope limit(199);
            EXPECT_EQ(Load(file).Error, &Image::ERR_IMAGE_FILE_TOO_LARGE);
        }
        {
            const CPixelLimitScope limit(200);
            EXPECT_FALSE(Load(file).Image.IsNull());
        }
    }
    // A limit of zero is a caller's error, not a file error. The next check shows that the refused
    // call has changed nothing.
    EXPECT_THROW(Image::SetImageFilePixelLimit(0), BObj::CInternalError);
    EXPECT_EQ(Image::GetImageFilePixelLimit(), Image::DefaultImageFilePixelLimit);
}

TEST(ImageFileFormats, EveryFormatRoundTripsItsPixelsAndResolution)
{
    // Unequal resolutions reveal a swap of the axes. Nine pixels make 27 bytes a line, so the BMP
    // line needs padding, and a 1-bit line of nine pixels runs into a second byte.
    const CPtr<IImage> color = Picture(9, 7, 300, 200);
    Bytes grayPixels(9 * 7);
    for(std::size_t i = 0; i < grayPixels.size(); ++i) {
        grayPixels[i] = static_cast<BYTE>(i * 41 % 256);
    }
    CPtr<IImage> gray;
    Services()->CreateGrayImageWithResolution(gray, 9, 7, 600, 600, 0, 0);
    {
        const CPtr<Image::IGrayImageWriter> writer = BObj::CheckedCast<Image::IGrayImageWriter>(gray->GetWriter());
        for(int y = 0; y < 7; ++y) {
            std::copy(grayPixels.begin() + 9 * y, grayPixels.begin() + 9 * (y + 1), writer->GetLine(y));
            writer->ReleaseLine(y);
        }
    }
    const CPtr<IImage> bw = MakeBlackWhiteImage({"#..#.##..", ".##.#..##"});
    for(const char16_t* extension : {u".png", u".jpg", u".bmp", u".tif"}) {
        const std::string what = BObj::Utf16ToUtf8(extension);
        const bool lossy = std::u16string_view(extension) == u".jpg";
        for(const CPtr<IImage>& image : {color, gray}) {
            const CLoaded loaded = Load(Save(*image, extension));
            ASSERT_FALSE(loaded.Image.IsNull()) << what;
            EXPECT_EQ(loaded.Image->GetKind(), image->GetKind()) << what;
            // Equality is exact even where the file stores another unit: 300 per inch is 11811 per
            // metre, which reads back as 299.9994 and must be rounded.
            const int resolution = image->GetInfo()->GetHorizontalResolution();
            ExpectResolution(loaded, resolution, image->GetInfo()->GetVerticalResolution(), what);
            const Bytes expected = PixelsOf(*image);
            const Bytes actual = PixelsOf(*loaded.Image);
            ASSERT_EQ(actual.size(), expected.size()) << what;
            // Mean absolute difference per byte. BYTE operands are promoted to int, so the
            // subtraction can go negative before std::abs.
            double error = 0;
            for(std::size_t i = 0; i < actual.size(); ++i) {
                error += std::abs(actual[i] - expected[i]);
            }
            error /= static_cast<double>(actual.size());
            // A busy picture: the lossy format keeps it roughly.
            EXPECT_LE(error, lossy ? 40.0 : 0.0) << what;
        }
        // Black-and-white goes out as two levels and comes back as gray darkness.
        const CLoaded loaded = Load(Save(*bw, extension));
        ASSERT_FALSE(loaded.Image.IsNull()) << what;
        EXPECT_EQ(loaded.Image->GetKind(), Image::IK_Gray) << what;
        const Bytes pixels = PixelsOf(*loaded.Image);
        for(std::size_t i = 0; i < pixels.size(); ++i) {
            const bool black = RowsOf(*bw)[i / 9][i % 9] == '#';
            // A threshold halfway through the range, so that the deviations of the lossy format
            // don't matter.
            EXPECT_EQ(pixels[i] > 128, black) << what << " " << i;
        }
        // No resolution: none is written, none is read.
        ExpectResolution(Load(Save(*Picture(2, 2, 0, 0), extension)), 0, 0, what);
    }
}

// Resolution as other writers put it: units, fields and blocks made by hand.
TEST(ImageFileFormats, ResolutionIsReadFromEveryFormatsFields)
{
    const Bytes grayRow = {0, 0x80, 0xFF};
    // The same three samples with the filter byte 0 in front, as a PNG row needs it.
    const Bytes pngRows = {0, 0, 0x80, 0xFF};
    const auto phys = [](std::uint32_t x, std::uint32_t y, BYTE unit) {
        Bytes data;
        AppendBE(data, x, 4);
        AppendBE(data, y, 4);
        data.push_back(unit);
        return PngChunk("pHYs", data);
    };
    CBmpFields bmp;
    bmp.Width = 1;
    bmp.Pixels = {1, 2, 3, 0};
    // Dots per metre times 0.0254 gives dots per inch: 3937 is 99.9998 and 7874 is 199.9996, read
    // as 100 and 200 after rounding.
    bmp.DotsPerMetreX = 3937;
    bmp.DotsPerMetreY = 7874;
    const std::vector<std::uint32_t> bits8 = {8};
    struct CCase {
        std::string What;
        Bytes File;
        int Horizontal;
        int Vertical;
    };
    // Conversions round to the nearest integer: 11811 per metre is 299.9994, and 5906 is 150.01. A
    // unit of "none" gives only a ratio, so the expected resolution is 0, whereas a TIFF lacking
    // the unit tag counts in inches.
    std::vector<CCase> cases = {
        {"PNG pHYs per metre", Png(PngHeaderData(3, 1, 8, 0), {phys(11811, 5906, 1)}, pngRows), 300, 150},
        {"PNG pHYs of no unit", Png(PngHeaderData(3, 1, 8, 0), {phys(2, 1, 0)}, pngRows), 0, 0},
        {"BMP dots per metre", Bmp(bmp), 100, 200},
        {"TIFF per centimetre", Tiff(true, TiffTags(3, 1, bits8, 1, 3, {{282, 5, {11811, 100}}, {283, 5, {5906, 100}},
            {296, 3, {3}}}), grayRow), 300, 150},
        {"TIFF inch by default", Tiff(false, TiffTags(3, 1, bits8, 1, 3, {{282, 5, {72, 1}}, {283, 5, {96, 1}}}),
            grayRow), 72, 96},
        {"TIFF of no unit", Tiff(false, TiffTags(3, 1, bits8, 1, 3, {{282, 5, {72, 1}}, {283, 5, {72, 1}},
            {296, 3, {1}}}), grayRow), 0, 0},
    };
    // JPEG: the writer's file with its JFIF density changed, or with no unit
    // there and an EXIF block after it.
    const Bytes jpeg = Save(*Picture(8, 8, 0, 0), u".jpg");
    // The patches below use fixed offsets: start marker at 0, JFIF segment at 2, its name at 6,
    // unit at 13 and densities from 14 to 17. If the writer put another segment first, they would
    // overwrite something else.
    ASSERT_EQ(std::string(jpeg.begin() + 6, jpeg.begin() + 10), "JFIF");
    const auto jfif = [&](BYTE unit, std::uint32_t x, std::uint32_t y) {
        Bytes file = jpeg;
        file[13] = unit;
        file[14] = static_cast<BYTE>(x >> 8);
        file[15] = static_cast<BYTE>(x);
        file[16] = static_cast<BYTE>(y >> 8);
        file[17] = static_cast<BYTE>(y);
        return file;
    };
    // An EXIF block is a small TIFF file without pixels, so Tiff() builds it with its directory at
    // offset 8.
    const auto exif = [&](bool bigEndian, std::vector<CTiffTag> tags) {
        Bytes block = Tiff(bigEndian, tags, {});
        Bytes segment = {0xFF, 0xE1};
        // The segment length counts its own 2 bytes and the 6-byte "Exif" name, hence the 8. Two
        // rationals and a short make a 66-byte block and a length of 74.
        AppendBE(segment, static_cast<std::uint32_t>(block.size() + 8), 2);
        Append(segment, {'E', 'x', 'i', 'f', 0, 0});
        Append(segment, block);
        // The JFIF unit is set to none so that the resolution can only come from the EXIF block.
        Bytes file = jfif(0, 1, 1);
        // Offset 20 is the end of the JFIF segment: 2 bytes of start marker, 2 of segment marker
        // and 16 of content.
        file.insert(file.begin() + 20, segment.begin(), segment.end());
        return file;
    };
    cases.push_back({"JFIF per inch", jfif(1, 300, 150), 300, 150});
    // 118 and 59 per centimetre are 299.72 and 149.86 per inch, so truncation would give 299 and
    // 149.
    cases.push_back({"JFIF per centimetre", jfif(2, 118, 59), 300, 150});
    cases.push_back({"JFIF of no unit", jfif(0, 1, 2), 0, 0});
    // 144/2 on the vertical axis shows that the denominator is applied and not just the numerator
    // read.
    cases.push_back({"EXIF little-endian", exif(false, {{282, 5, {72, 1}}, {283, 5, {144, 2}}, {296, 3, {2}}}), 72, 72});
    cases.push_back({"EXIF big-endian per centimetre", exif(true, {{282, 5, {118, 1}}, {283, 5, {59, 1}},
        {296, 3, {3}}}), 300, 150});
    cases.push_back({"EXIF inch by default", exif(true, {{282, 5, {200, 1}}, {283, 5, {200, 1}}}), 200, 200});
    // A zero denominator must neither be divided by nor refuse the file: the image loads with no
    // resolution.
    cases.push_back({"EXIF of a zero denominator", exif(false, {{282, 5, {200, 0}}, {283, 5, {200, 0}}}), 0, 0});
    for(const CCase& c : cases) {
        ExpectResolution(Load(c.File), c.Horizontal, c.Vertical, c.What);
    }
}

TEST(ImageFileFormats, OrientationTagsLeaveThePixelsAsStored)
{
    // With unequal sides, a turned image would differ in its size as well as in its pixels.
    const Bytes plain = Save(*Picture(6, 2, 0, 0), u".jpg");
    Bytes rotated = plain;
    // EXIF orientation 6 (turned a quarter): the pixels are not turned.
    Bytes block = Tiff(false, {{274, 3, {6}}}, {});
    Bytes segment = {0xFF, 0xE1};
    AppendBE(segment, static_cast<std::uint32_t>(block.size() + 8), 2);
    Append(segment, {'E', 'x', 'i', 'f', 0, 0});
    Append(segment, block);
    rotated.insert(rotated.begin() + 20, segment.begin(), segment.end());
    // JPEG is lossy, so the reference is the decoded plain file rather than the picture drawn.
    const CLoaded fromPlain = Load(plain);
    ASSERT_FALSE(fromPlain.Image.IsNull());
    ExpectImage(Load(rotated), {Image::IK_Color, 6, 2, PixelsOf(*fromPlain.Image)}, "EXIF orientation");

    // TIFF orientation 3 (bottom right), a line-by-line and a palette layout.
    const Bytes gray = {10, 20, 30, 40};
    // Light samples turn into darkness, 255 - 10 = 245. An image turned by half would start with
    // 215 instead.
    ExpectImage(Load(Tiff(false, TiffTags(2, 2, {8}, 1, 4, {{274, 3, {3}}}), gray)),
        {Image::IK_Gray, 2, 2, {245, 235, 225, 215}}, "TIFF orientation");
    // A TIFF colour map holds 256 reds, then 256 greens, then 256 blues, each 16 bits wide. Blue
    // of entry 2 is thus at index 514.
    std::vector<std::uint32_t> colormap(3 * 256, 0);
    colormap[1] = 0xFFFF;          // red of entry 1
    colormap[512 + 2] = 0xFFFF;    // blue of entry 2
    ExpectImage(Load(Tiff(false, TiffTags(2, 1, {8}, 3, 2, {{274, 3, {3}}, {320, 3, colormap}}), {1, 2})),
        {Image::IK_Color, 2, 1, {0, 0, 255, 255, 0, 0}}, "TIFF palette orientation");
}

TEST(ImageFileFormats, PngLayouts)
{
    struct CCase {
        std::string What;
        Bytes File;
        CExpected Expected;
    };
    // Two entries in red, green, blue order; the loaded pixels hold blue first, so 10, 20, 30
    // comes back as 30, 20, 10.
    const Bytes paletteData = {10, 20, 30, 40, 50, 60};
    // Each row starts with filter byte 0. Transparency is dropped, not blended: gray 200 with
    // alpha 0 gives darkness 55. In the 2-bit case 0x1B holds 0, 1, 2, 3, which are grays 0, 85,
    // 170, 255 and so darkness 255, 170, 85, 0. A 16-bit sample of 0x8080 becomes 128, darkness
    // 127.
    const std::vector<CCase> cases = {
        {"palette with transparency", Png(PngHeaderData(2, 1, 8, 3), {PngChunk("PLTE", paletteData),
            PngChunk("tRNS", {0})}, {0, 0, 1}), {Image::IK_Color, 2, 1, {30, 20, 10, 60, 50, 40}}},
        {"16-bit gray", Png(PngHeaderData(3, 1, 16, 0), {}, {0, 0xFF, 0xFF, 0, 0, 0x80, 0x80}),
            {Image::IK_Gray, 3, 1, {0, 255, 127}}},
        {"2-bit gray", Png(PngHeaderData(4, 1, 2, 0), {}, {0, 0x1B}), {Image::IK_Gray, 4, 1, {255, 170, 85, 0}}},
        {"gray with alpha", Png(PngHeaderData(2, 1, 8, 4), {}, {0, 200, 0, 100, 255}),
            {Image::IK_Gray, 2, 1, {55, 155}}},
        {"16-bit colour with alpha", Png(PngHeaderData(1, 1, 16, 6), {}, {0, 0xFF, 0xFF, 0, 0, 0x80, 0x80, 0, 0}),
            {Image::IK_Color, 1, 1, {128, 0, 255}}},
        {"interlaced", Png(PngHeaderData(1, 1, 8, 2, 1), {}, {0, 1, 2, 3}), {Image::IK_Color, 1, 1, {3, 2, 1}}},
    };
    for(const CCase& c : cases) {
        ExpectImage(Load(c.File), c.Expected, c.What);
    }
    Bytes badChecksum = Png(PngHeaderData(1, 1, 8, 0), {}, {0, 0});
    // Byte 29 starts the checksum of IHDR: 8 of signature, 4 of length, 4 of type and 13 of data
    // come before it.
    badChecksum[29] ^= 1;
    // The 4 x 4 gray image needs four rows of 5 bytes, but one is given. The last case has a width
    // of zero.
    const std::vector<std::pair<std::string, Bytes>> damaged = {
        {"header checksum", badChecksum},
        {"too little image data", Png(PngHeaderData(4, 4, 8, 0), {}, {0, 1, 2, 3, 4})},
        {"no image data", Png(PngHeaderData(0, 1, 8, 0), {}, {0})},
    };
    for(const auto& [what, bytes] : damaged) {
        EXPECT_EQ(Load(bytes).Error, &Image::ERR_IMAGE_FILE_DAMAGED) << what;
    }
}

TEST(ImageFileFormats, TiffLayouts)
{
    struct CCase {
        std::string What;
        Bytes File;
        CExpected Expected;
    };
    // Tile sides are multiples of 16, so the 2 x 2 image fills just a corner of one tile. Its
    // second row starts at index 16, and the zeros around it must not reach the result.
    Bytes tile(16 * 16, 0);
    tile[0] = 10;
    tile[1] = 20;
    tile[16] = 30;
    tile[17] = 40;
    // Written out by hand because TiffTags() describes strips. The tile offset is 8, where Tiff()
    // puts the pixels, and the byte count is 16 x 16 = 256. The tags are already in ascending
    // order.
    const std::vector<CTiffTag> tiled = {{256, 4, {2}}, {257, 4, {2}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}},
        {277, 3, {1}}, {322, 4, {16}}, {323, 4, {16}}, {324, 4, {8}}, {325, 4, {256}}};
    // With photometric 1 darkness is 255 minus the sample; with 0 it is the sample itself. In the
    // 1-bit case 0xA0 is 10100000 and the top two bits of 0xC0 are set, so the set bits come back
    // as 255. Alpha is ignored, and RGB returns as blue, green, red.
    const std::vector<CCase> cases = {
        {"8-bit gray", Tiff(false, TiffTags(3, 1, {8}, 1, 3), {0, 0x80, 0xFF}), {Image::IK_Gray, 3, 1, {255, 127, 0}}},
        {"8-bit gray, white is zero", Tiff(false, TiffTags(2, 1, {8}, 0, 2), {0, 200}), {Image::IK_Gray, 2, 1, {0, 200}}},
        {"1-bit, white is zero", Tiff(false, TiffTags(10, 1, {1}, 0, 2), {0xA0, 0xC0}),
            {Image::IK_Gray, 10, 1, {255, 0, 255, 0, 0, 0, 0, 0, 255, 255}}},
        {"16-bit gray, big-endian", Tiff(true, TiffTags(3, 1, {16}, 1, 6), {0xFF, 0xFF, 0, 0, 0x80, 0x80}),
            {Image::IK_Gray, 3, 1, {0, 255, 127}}},
        {"8-bit RGB", Tiff(false, TiffTags(2, 1, {8, 8, 8}, 2, 6), {1, 2, 3, 4, 5, 6}),
            {Image::IK_Color, 2, 1, {3, 2, 1, 6, 5, 4}}},
        {"RGB with alpha", Tiff(false, TiffTags(1, 1, {8, 8, 8, 8}, 2, 4, {{338, 3, {2}}}), {1, 2, 3, 0}),
            {Image::IK_Color, 1, 1, {3, 2, 1}}},
        {"16-bit RGB", Tiff(false, TiffTags(1, 1, {16, 16, 16}, 2, 6), {0xFF, 0xFF, 0, 0, 0, 0}),
            {Image::IK_Color, 1, 1, {0, 0, 255}}},
        {"tiled gray", Tiff(false, tiled, tile), {Image::IK_Gray, 2, 2, {245, 235, 225, 215}}},
    };
    for(const CCase& c : cases) {
        ExpectImage(Load(c.File), c.Expected, c.What);
    }
    // Floating-point samples are a variant the readers do not take.
    const Bytes floats = Tiff(false, TiffTags(1, 1, {32}, 1, 4, {{339, 3, {3}}}), {0, 0, 0x80, 0x3F});
    EXPECT_EQ(Load(floats).Error, &Image::ERR_IMAGE_FILE_FORMAT_UNSUPPORTED);
    // A strip that lies beyond the file's end.
    EXPECT_EQ(Load(Tiff(false, TiffTags(40, 40, {8}, 1, 1600), {1, 2})).Error, &Image::ERR_IMAGE_FILE_DAMAGED);
}

TEST(ImageFileFormats, BmpLayouts)
{
    // Starts from the defaults of CBmpFields, a 24-bit image of 1 x 1, so a case states only what
    // differs.
    const auto bmp = [](auto change) {
        CBmpFields fields;
        change(fields);
        return Bmp(fields);
    };
    struct CCase {
        std::string What;
        Bytes File;
        CExpected Expected;
    };
    const std::vector<CCase> cases = {
        {"24-bit bottom-up", bmp([](CBmpFields& f) {
            f.Width = 2;
            f.Height = 2;
            // Six bytes of pixels and two of padding a line. The first stored line is the bottom
            // one, so the loaded image starts with 7, 8, 9.
            f.Pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
        }), {Image::IK_Color, 2, 2, {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}}},
        {"24-bit top-down", bmp([](CBmpFields& f) {
            f.Width = 2;
            f.Height = -2;
            f.Pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
        }), {Image::IK_Color, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}},
        {"8-bit gray palette", bmp([](CBmpFields& f) {
            f.Width = 3;
            f.Bits = 8;
            f.Palette = GrayPalette(256);
            // A palette with only grays loads as a gray image. Level 128 becomes darkness 127, and
            // the fourth byte is padding.
            f.Pixels = {0, 128, 255, 0};
        }), {Image::IK_Gray, 3, 1, {255, 127, 0}}},
        {"8-bit colour palette of two", bmp([](CBmpFields& f) {
            f.Width = 2;
            f.Bits = 8;
            f.ColorsUsed = 2;
            f.Palette = {0x1E140A, 0x3C3228};
            f.Pixels = {0, 1, 0, 0};
        }), {Image::IK_Color, 2, 1, {10, 20, 30, 40, 50, 60}}},
        {"index beyond the palette", bmp([](CBmpFields& f) {
            f.Width = 2;
            f.Bits = 8;
            f.ColorsUsed = 2;
            f.Palette = {0xFFFFFF, 0x808080};
            // Index 7 has no entry and reads as black, darkness 255, instead of refusing the file.
            f.Pixels = {1, 7, 0, 0};
        }), {Image::IK_Gray, 2, 1, {127, 255}}},
        {"1-bit", bmp([](CBmpFields& f) {
            f.Width = 10;
            f.Bits = 1;
            f.Palette = {0, 0xFFFFFF};
            // 0xA0 is 10100000 and entry 1 is white, so set bits give darkness 0. Pixels nine and
            // ten are the top bits of 0xC0.
            f.Pixels = {0xA0, 0xC0, 0, 0};
        }), {Image::IK_Gray, 10, 1, {0, 255, 0, 255, 255, 255, 255, 255, 0, 0}}},
        {"4-bit", bmp([](CBmpFields& f) {
            f.Width = 3;
            f.Bits = 4;
            f.Palette = GrayPalette(16);
            // The high half of a byte is the left pixel: indices 0, 15, 8. Entry 8 is 8 x 17 =
            // 136, darkness 119.
            f.Pixels = {0x0F, 0x80, 0, 0};
        }), {Image::IK_Gray, 3, 1, {255, 0, 119}}},
        {"8-bit run-length", bmp([](CBmpFields& f) {
            f.Width = 4;
            f.Height = 2;
            f.Bits = 8;
            f.Compression = 1;
            f.Palette = GrayPalette(256);
            // Four pixels of 200, end of line, then a literal run of 10, 20, 30 with a zero to
            // make it even, one pixel of 40, and end of image. Lines are stored bottom-up, so the
            // 200s (darkness 55) end up below.
            f.Pixels = {4, 200, 0, 0, 0, 3, 10, 20, 30, 0, 1, 40, 0, 1};
        }), {Image::IK_Gray, 4, 2, {245, 235, 225, 215, 55, 55, 55, 55}}},
        {"8-bit run-length with a move", bmp([](CBmpFields& f) {
            f.Width = 3;
            f.Height = 2;
            f.Bits = 8;
            f.Compression = 1;
            f.Palette = GrayPalette(256);
            // 0, 2, 1, 1 moves one pixel right and one line up; the skipped pixels keep index 0,
            // black here. The run of nine then has room for two pixels, and the rest must be
            // dropped at the line's end.
            f.Pixels = {0, 2, 1, 1, 9, 255, 0, 1};
        }), {Image::IK_Gray, 3, 2, {255, 0, 0, 255, 255, 255}}},
        {"4-bit run-length", bmp([](CBmpFields& f) {
            f.Width = 5;
            f.Bits = 4;
            f.Compression = 2;
            f.Palette = GrayPalette(16);
            // A 4-bit run alternates both halves: 1, 15, 1, 15. The literal run offers 15, 1, 15,
            // but the line of five has room for the first alone.
            f.Pixels = {4, 0x1F, 0, 3, 0xF1, 0xF0, 0, 1};
        }), {Image::IK_Gray, 5, 1, {238, 0, 238, 0, 0}}},
        {"16-bit", bmp([](CBmpFields& f) {
            f.Width = 2;
            f.Bits = 16;
            // Without masks 16 bits mean five a channel: 0x001F is full blue and 0x7C00 full red.
            // The value 31 has to be widened to 255.
            f.Pixels = {0x1F, 0x00, 0x00, 0x7C};
        }), {Image::IK_Color, 2, 1, {255, 0, 0, 0, 0, 255}}},
        {"16-bit with masks", bmp([](CBmpFields& f) {
            f.Width = 2;
            f.Bits = 16;
            f.Compression = 3;
            // Red, green and blue masks of 5, 6 and 5 bits. The pixels 0x07E0 and 0xF800 are then
            // full green and full red.
            f.Masks = {0xF800, 0x07E0, 0x001F};
            f.Pixels = {0xE0, 0x07, 0x00, 0xF8};
        }), {Image::IK_Color, 2, 1, {0, 255, 0, 0, 0, 255}}},
        {"32-bit", bmp([](CBmpFields& f) {
            f.Bits = 32;
            // The fourth byte is not taken for a channel, whatever it holds.
            f.Pixels = {1, 2, 3, 0xFF};
        }), {Image::IK_Color, 1, 1, {1, 2, 3}}},
        {"core header", bmp([](CBmpFields& f) {
            f.Core = true;
            f.Pixels = {5, 6, 7, 0};
        }), {Image::IK_Color, 1, 1, {5, 6, 7}}},
    };
    for(const CCase& c : cases) {
        ExpectImage(Load(c.File), c.Expected, c.What);
    }
}

TEST(ImageFileFormats, BmpHeaderFieldsAreCheckedAgainstTheFile)
{
    // A consistent 2 x 2 image of 70 bytes: 54 of headers and two lines of 8. Each case below
    // spoils one aspect, so the expected error can be put down to it.
    CBmpFields base;
    base.Width = 2;
    base.Height = 2;
    base.Pixels = Bytes(16, 9);
    // Changes bytes of the finished file, leaving the other fields as they were. The offsets are
    // those of Bmp() with the 40-byte header: 18 is the width, 22 the height and 28 the bit depth.
    const auto patched = [&](std::size_t at, std::uint32_t value, int count) {
        Bytes file = Bmp(base);
        PutLE(file, at, value, count);
        return file;
    };
    // Works on a copy of `base` and rebuilds the file, so offsets and the stored size stay in step
    // with the changed fields.
    const auto bmp = [&](auto change) {
        CBmpFields fields = base;
        change(fields);
        return Bmp(fields);
    };
    const Bytes whole = Bmp(base);
    const std::uint32_t size = static_cast<std::uint32_t>(whole.size());
    // size + 1 is 71, one past the end. A height of 3 needs 24 bytes of lines where 16 are stored,
    // and pixels at 20 would start inside the 54 bytes of headers. The two last cases are
    // well-formed variants that aren't taken, hence the other error.
    const std::vector<std::tuple<std::string, Bytes, const BObj::CError*>> cases = {
        {"stored size beyond the file", patched(2, size + 1, 4), &Image::ERR_IMAGE_FILE_DAMAGED},
        {"pixels beyond the file", patched(10, size + 1, 4), &Image::ERR_IMAGE_FILE_DAMAGED},
        {"pixels inside the header", patched(10, 20, 4), &Image::ERR_IMAGE_FILE_DAMAGED},
        {"header beyond the file", patched(14, 1000, 4), &Image::ERR_IMAGE_FILE_DAMAGED},
        {"header of an unknown size", patched(14, 20, 4), &Image::ERR_IMAGE_FILE_DAMAGED},
        {"no planes", patched(26, 0, 2), &Image::ERR_IMAGE_FILE_DAMAGED},
        {"no width", patched(18, 0, 4), &Image::ERR_IMAGE_FILE_DAMAGED},
        {"negative width", patched(18, 0xFFFFFFFE, 4), &Image::ERR_IMAGE_FILE_DAMAGED},
        {"lines beyond the file", patched(22, 3, 4), &Image::ERR_IMAGE_FILE_DAMAGED},
        {"palette beyond the pixels offset", bmp([](CBmpFields& f) {
            f.Bits = 8;
            // 200 entries would take 800 bytes, but only 8 lie between the header and the pixels.
            f.ColorsUsed = 200;
            f.Palette = {0, 0xFFFFFF};
        }), &Image::ERR_IMAGE_FILE_DAMAGED},
        {"run-length lines top-down", bmp([](CBmpFields& f) {
            f.Height = -2;
            f.Bits = 8;
            f.Compression = 1;
            f.Palette = GrayPalette(256);
            // The end code alone would be enough data, so the negative height is what gets this
            // file refused.
            f.Pixels = {0, 1};
        }), &Image::ERR_IMAGE_FILE_DAMAGED},
        {"run-length lines cut off", bmp([](CBmpFields& f) {
            f.Bits = 8;
            f.Compression = 1;
            f.Palette = GrayPalette(256);
            // One line of two pixels and its end code, but no second line and no end of image.
            // Running out of codes is damage, whereas an explicit end code may leave pixels unset.
            f.Pixels = {2, 7, 0, 0};
        }), &Image::ERR_IMAGE_FILE_DAMAGED},
        {"literal run beyond the file", bmp([](CBmpFields& f) {
            f.Bits = 8;
            f.Compression = 1;
            f.Palette = GrayPalette(256);
            // The literal run announces five pixels, and two bytes follow.
            f.Pixels = {0, 5, 1, 2};
        }), &Image::ERR_IMAGE_FILE_DAMAGED},
        {"broken mask", bmp([](CBmpFields& f) {
            f.Bits = 16;
            f.Compression = 3;
            // 0xF0F0 has a gap between its set bits, so it describes no single channel value. The
            // 16 pixel bytes are more than the lines need, so length is not the cause.
            f.Masks = {0xF0F0, 0x0F00, 0x000F};
        }), &Image::ERR_IMAGE_FILE_DAMAGED},
        {"2-bit pixels", patched(28, 2, 2), &Image::ERR_IMAGE_FILE_FORMAT_UNSUPPORTED},
        {"embedded JPEG", patched(30, 4, 4), &Image::ERR_IMAGE_FILE_FORMAT_UNSUPPORTED},
    };
    for(const auto& [what, bytes, error] : cases) {
        const CLoaded loaded = Load(bytes);
        EXPECT_EQ(loaded.Error, error) << what << ": " << ErrorName(loaded);
    }
}

// Every shorter piece of a file is refused: as damaged once the signature is
// whole, as of no supported format before.
TEST(ImageFileFormats, CutFilesOfEveryFormatAreRefused)
{
    const CPtr<IImage> color = Picture(12, 9, 300, 300);
    const CPtr<IImage> gray = MakePixelImage(Image::IK_Gray, 5, 4, Bytes(20, 77));
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"PNG", Save(*color, u".png")}, {"PNG gray", Save(*gray, u".png")},
        {"JPEG", Save(*color, u".jpg")}, {"JPEG gray", Save(*gray, u".jpg")},
        {"BMP", Save(*color, u".bmp")}, {"BMP gray", Save(*gray, u".bmp")},
        {"TIFF", Save(*color, u".tif")}, {"TIFF gray", Save(*gray, u".tif")},
    };
    for(const auto& [what, file] : files) {
        // The whole file must load, or the refusals of its pieces would prove nothing.
        ASSERT_FALSE(Load(file).Image.IsNull()) << what;
        // Length of the signature by format. The prefix test also covers the gray variants, and
        // TIFF is what remains.
        const std::size_t signature = what.starts_with("PNG") ? 8 : what.starts_with("JPEG") ? 3 : what.starts_with("BMP") ? 2 : 4;
        // Runs up to one byte short of the whole file, so losing just the last byte must be
        // noticed too.
        for(std::size_t size = 1; size < file.size(); ++size) {
            const CLoaded loaded = Load(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size)));
            const BObj::CError* expected = size < signature ? &Image::ERR_IMAGE_FILE_FORMAT_UNSUPPORTED
                                                            : &Image::ERR_IMAGE_FILE_DAMAGED;
            EXPECT_EQ(loaded.Error, expected) << what << " cut to " << size << " of " << file.size() << " bytes: "
                                              << ErrorName(loaded);
        }
    }
}

} // namespace
