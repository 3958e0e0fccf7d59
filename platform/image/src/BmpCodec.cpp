// BMP files, read and written here. Read: the core (12-byte) header and the
// information headers of 40 bytes and more; 1-, 4- and 8-bit palettes,
// uncompressed or run-length coded (8 and 4 bits), 16- and 32-bit pixels with
// or without bit masks, 24-bit pixels; lines bottom-up or top-down. Every
// offset and size the header states is checked against the file's size
// before it is used. Written: 8-bit gray with a gray palette, or 24-bit colour.
#include "ImageFiles.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <bit>
#include <climits>

namespace Image::Detail {

namespace {

// Decoding turns the bytes of a BMP into image lines, and encoding lays an image out as one byte
// vector. DecodeBmp first has readHeader reduce the header to a CBmpHeader, then reads the
// palette, because a palette holding nothing but grays gives one channel instead of three. Only
// then does it start the target and pass its lines to the uncompressed or the run-length reader.
// Both readers rely on the offsets readHeader has checked, so it must run first. Bad input leaves
// through the target's Damaged and Unsupported, which must not return.
constexpr std::size_t FileHeaderSize = 14;
constexpr std::uint32_t CoreHeaderSize = 12;
constexpr std::uint32_t InfoHeaderSize = 40;

// The header's raw 32-bit number is compared with these values. A number not listed, such as 4 or
// 5, ends in the default case of readHeader and is reported as unsupported.
enum TBmpCompression : std::uint32_t {
    BC_None = 0,
    BC_Rle8 = 1,
    BC_Rle4 = 2,
    BC_BitFields = 3,
    BC_AlphaBitFields = 6,
};

// Little-endian fields of the file.
struct CBmpBytes {
    // Points into the caller's bytes and does not own them. The accessors below do not compare an
    // offset with Size; that is left to their callers.
    const BYTE* Data;
    std::size_t Size;

    // Built byte by byte, so neither alignment nor the machine's byte order matters: 0x34 0x12
    // gives 0x1234.
    std::uint32_t U16(std::size_t at) const { return Data[at] | (Data[at + 1] << 8); }
    std::uint32_t U32(std::size_t at) const { return U16(at) | (U16(at + 2) << 16); }
    // The same 32 bits taken as signed. 0xFFFFFFFE gives -2, which as a height means two lines
    // stored from the top down.
    std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }
};

// One colour channel of a bit mask: where it lies and its largest value.
struct CMaskChannel {
    int Shift = 0;
    std::uint32_t Maximum = 0;

    // Scales the channel's bits to 0..255. An absent channel gives 0, which also keeps the
    // division below away from zero.
    BYTE Of(std::uint32_t pixel) const
    {
        if(Maximum == 0) {
            return 0;
        }
        // 64 bits wide, because a channel of more than 24 bits times 255 would not fit in 32.
        const std::uint64_t value = (pixel >> Shift) & Maximum;
        // Half the maximum is added to round to nearest. For 5 bits, 16 gives (4080 + 15) / 31 =
        // 132 and 31 gives exactly 255.
        return static_cast<BYTE>((value * 255 + Maximum / 2) / Maximum);
    }
};

// What the readers need, whichever header form it came from. The defaults suit a core header,
// which has no compression or resolution fields. Width and height are wide enough to negate the
// lowest 32-bit height without overflow.
struct CBmpHeader {
    long long Width = 0;
    long long Height = 0;
    bool TopDown = false;
    int Bits = 0;
    std::uint32_t Compression = BC_None;
    std::size_t PixelsOffset = 0;
    std::size_t PaletteOffset = 0;
    std::size_t PaletteEntrySize = 4;
    // Entries stored in the file, which may be fewer than the pixel bits can address.
    std::size_t PaletteCount = 0;
    // Blue, green, red.
    CMaskChannel Masks[3];
    int HorizontalResolution = 0;
    int VerticalResolution = 0;
};

// A contiguous mask (zero: the channel is absent).
bool maskChannel(std::uint32_t mask, CMaskChannel& channel)
{
    if(mask == 0) {
        channel = CMaskChannel{};
        return true;
    }
    // Dropping the low zero bits leaves the channel's largest value: 0x03E0 gives shift 5 and
    // maximum 31.
    channel.Shift = std::countr_zero(mask);
    channel.Maximum = mask >> channel.Shift;
    // A run of ones plus one shares no bit with itself: 31 & 32 is 0. A mask with a gap fails: 5 &
    // 6 is 4.
    return (channel.Maximum & (channel.Maximum + 1)) == 0;
}

// Fills the masks of 16- and 32-bit files that carry none, so readUncompressed can treat both
// kinds alike. The top bit or byte is ignored.
void defaultMasks(int bits, CBmpHeader& header)
{
    // 16 bits: 5 bits a channel; 32 bits: a byte each (blue lowest).
    const std::uint32_t masks[3] = {bits == 16 ? 0x001Fu : 0x0000FFu, bits == 16 ? 0x03E0u : 0x00FF00u,
        bits == 16 ? 0x7C00u : 0xFF0000u};
    for(int c = 0; c < 3; ++c) {
        maskChannel(masks[c], header.Masks[c]);
    }
}

// The header of a file; raises the file errors for what it cannot take.
CBmpHeader readHeader(const CBmpBytes& file, const CDecodedImage& target)
{
    // 14 bytes of file header and the 4-byte header size must exist before either is read; this
    // also keeps the subtraction below from wrapping.
    if(file.Size < FileHeaderSize + 4) {
        target.Damaged();
    }
    // A stated size of 0 is accepted as not filled in, and so is one below the real size. A larger
    // one means that the end of the file is gone.
    const std::uint32_t storedSize = file.U32(2);
    const std::uint32_t infoSize = file.U32(FileHeaderSize);
    if((storedSize != 0 && storedSize > file.Size) || infoSize < CoreHeaderSize
        || infoSize > file.Size - FileHeaderSize) {
        target.Damaged();
    }
    CBmpHeader header;
    const std::size_t info = FileHeaderSize;
    std::uint32_t planes = 0;
    std::uint32_t colorsUsed = 0;
    // The core header holds unsigned 16-bit sizes, so it can't be top-down, and its palette
    // entries take 3 bytes rather than 4. Header sizes between 12 and 40 match neither form and
    // are damaged.
    if(infoSize == CoreHeaderSize) {
        header.Width = file.U16(info + 4);
        header.Height = file.U16(info + 6);
        planes = file.U16(info + 8);
        header.Bits = static_cast<int>(file.U16(info + 10));
        header.PaletteEntrySize = 3;
    } else if(infoSize >= InfoHeaderSize) {
        header.Width = file.I32(info + 4);
        header.Height = file.I32(info + 8);
        planes = file.U16(info + 12);
        header.Bits = static_cast<int>(file.U16(info + 14));
        header.Compression = file.U32(info + 16);
        header.HorizontalResolution = DpiFromDotsPerMetre(file.I32(info + 24));
        header.VerticalResolution = DpiFromDotsPerMetre(file.I32(info + 28));
        colorsUsed = file.U32(info + 32);
    } else {
        target.Damaged();
    }
    // The sign only tells the line order. It is removed before CheckSize, so that the size check
    // and the readers see a plain count of lines.
    if(header.Height < 0) {
        header.TopDown = true;
        header.Height = -header.Height;
    }
    target.CheckSize(header.Width, header.Height);
    if(planes != 1) {
        target.Damaged();
    }
    std::size_t afterHeader = info + infoSize;
    switch(header.Compression) {
        case BC_None:
            if(header.Bits != 1 && header.Bits != 4 && header.Bits != 8 && header.Bits != 16 && header.Bits != 24
                && header.Bits != 32) {
                target.Unsupported();
            }
            if(header.Bits == 16 || header.Bits == 32) {
                defaultMasks(header.Bits, header);
            }
            break;
        case BC_Rle8:
        case BC_Rle4:
            // The run-length code must match the pixel depth, and readRunLength counts its rows
            // from the bottom, so a top-down file is refused here.
            if(header.Bits != (header.Compression == BC_Rle8 ? 8 : 4) || header.TopDown) {
                target.Damaged();
            }
            break;
        case BC_BitFields:
        case BC_AlphaBitFields: {
            if(header.Bits != 16 && header.Bits != 32) {
                target.Damaged();
            }
            // The masks follow a 40-byte header, or are part of a longer one.
            const std::size_t masks = info + InfoHeaderSize;
            // With a 40-byte header the masks lie outside infoSize, so the palette or pixels can't
            // begin before 14 + 40 + 12 = 66, or 70 with an alpha mask.
            if(infoSize == InfoHeaderSize) {
                afterHeader += header.Compression == BC_AlphaBitFields ? 16 : 12;
            }
            if(afterHeader > file.Size) {
                target.Damaged();
            }
            // Stored red first but kept blue first, the order of the output bytes. An alpha mask
            // is skipped over and not used.
            const std::uint32_t red = file.U32(masks);
            const std::uint32_t green = file.U32(masks + 4);
            const std::uint32_t blue = file.U32(masks + 8);
            if(!maskChannel(blue, header.Masks[0]) || !maskChannel(green, header.Masks[1])
                || !maskChannel(red, header.Masks[2])) {
                target.Damaged();
            }
            break;
        }
        default:
            target.Unsupported();
    }
    header.PixelsOffset = file.U32(10);
    header.PaletteOffset = afterHeader;
    // Keeps the pixels from overlapping the header, and makes the later subtractions of
    // PixelsOffset from the file size unable to wrap.
    if(header.PixelsOffset < afterHeader || header.PixelsOffset > file.Size) {
        target.Damaged();
    }
    if(header.Bits <= 8) {
        const std::size_t most = std::size_t{1} << header.Bits;
        // Zero means a full palette, and a count above what the bits can address is cut: at 4
        // bits, both 0 and 300 give 16.
        header.PaletteCount = colorsUsed == 0 || colorsUsed > most ? most : colorsUsed;
        // The palette has to fit between header and pixels. 256 entries of 4 bytes need a gap of
        // at least 1024.
        if(header.PaletteCount * header.PaletteEntrySize > header.PixelsOffset - header.PaletteOffset) {
            target.Damaged();
        }
    }
    return header;
}

// The palette as blue, green, red; whether every entry is gray.
bool readPalette(const CBmpBytes& file, const CBmpHeader& header, std::vector<BYTE>& palette)
{
    // Sized for every index the bits can express, not just the stored entries. A pixel beyond
    // PaletteCount then reads black instead of running past the end, so the pixel loops need no
    // index check.
    palette.assign(3 * (std::size_t{1} << header.Bits), 0);
    bool gray = true;
    for(std::size_t i = 0; i < header.PaletteCount; ++i) {
        const BYTE* entry = file.Data + header.PaletteOffset + i * header.PaletteEntrySize;
        std::copy(entry, entry + 3, palette.begin() + static_cast<std::ptrdiff_t>(3 * i));
        gray = gray && entry[0] == entry[1] && entry[1] == entry[2];
    }
    return gray;
}

// Writes palette entry `index` at column x of a line.
void putIndex(BYTE* line, int x, std::size_t index, const std::vector<BYTE>& palette, int channels)
{
    const BYTE* entry = palette.data() + 3 * index;
    // One channel is used only when the whole palette is gray, so the first byte stands for all
    // three.
    if(channels == 1) {
        line[x] = entry[0];
    } else {
        std::copy(entry, entry + 3, line + 3 * x);
    }
}

void readUncompressed(const CBmpBytes& file, const CBmpHeader& header, const std::vector<BYTE>& palette,
    int channels, const CPixelLines& lines, const CDecodedImage& target)
{
    const std::size_t width = static_cast<std::size_t>(header.Width);
    // Lines are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, 16
    // bytes.
    const std::size_t stride = (width * static_cast<std::size_t>(header.Bits) + 31) / 32 * 4;
    const std::size_t height = static_cast<std::size_t>(header.Height);
    // Checked once for the whole image, padding of the last line included, so the loops below can
    // read without further tests.
    if(stride * height > file.Size - header.PixelsOffset) {
        target.Damaged();
    }
    for(std::size_t row = 0; row < height; ++row) {
        const BYTE* in = file.Data + header.PixelsOffset + row * stride;
        BYTE* out = lines.Line(static_cast<int>(header.TopDown ? row : height - 1 - row));
        for(std::size_t x = 0; x < width; ++x) {
            switch(header.Bits) {
                case 1:
                case 4:
                case 8: {
                    const std::size_t bit = x * static_cast<std::size_t>(header.Bits);
                    // The leftmost pixel sits in the highest bits. At 4 bits, x = 1 starts at bit
                    // 4 and gets shift 0, the low half; at 1 bit, x = 10 is in byte 1 with shift
                    // 5.
                    const int shift = 8 - header.Bits - static_cast<int>(bit % 8);
                    putIndex(out, static_cast<int>(x), (in[bit / 8] >> shift) & ((1 << header.Bits) - 1), palette,
                        channels);
                    break;
                }
                case 24:
                    std::copy(in + 3 * x, in + 3 * x + 3, out + 3 * x);
                    break;
                default: {
                    // Size can be 0 here because the accessors don't look at it; the stride check
                    // has covered these bytes.
                    const std::uint32_t pixel = header.Bits == 16 ? CBmpBytes{in, 0}.U16(2 * x) : CBmpBytes{in, 0}.U32(4 * x);
                    for(int c = 0; c < 3; ++c) {
                        out[3 * x + static_cast<std::size_t>(c)] = header.Masks[c].Of(pixel);
                    }
                }
            }
        }
    }
}

// Run-length coded indices: (count, index) runs; 0 then 0 ends a line, 0
// then 1 the image, 0 then 2 moves right and up by the next two bytes, 0 then
// n >= 3 starts n literal indices padded to an even byte count. Pixels no run
// reaches take entry 0; runs beyond the width are cut.
void readRunLength(const CBmpBytes& file, const CBmpHeader& header, const std::vector<BYTE>& palette,
    int channels, const CPixelLines& lines, const CDecodedImage& target)
{
    const int width = static_cast<int>(header.Width);
    const int height = static_cast<int>(header.Height);
    // Painted beforehand because moves, early line ends and an early image end can leave gaps
    // anywhere.
    for(int y = 0; y < height; ++y) {
        for(int x = 0; x < width; ++x) {
            putIndex(lines.Line(y), x, 0, palette, channels);
        }
    }
    const bool fourBits = header.Compression == BC_Rle4;
    std::size_t at = header.PixelsOffset;
    int x = 0;
    int row = 0; // counted from the bottom
    // Drops a pixel past the right edge instead of wrapping it to the next line. It does not test
    // the row, so row must be below height whenever it is called; the test at the end of the loop
    // ensures that.
    const auto put = [&](std::size_t index) {
        if(x < width) {
            putIndex(lines.Line(height - 1 - row), x, index, palette, channels);
            ++x;
        }
    };
    for(;;) {
        // `at` never passes the file's size, so this subtraction can't wrap.
        if(file.Size - at < 2) {
            // Cut off before the last line or the image was ended.
            target.Damaged();
        }
        const int count = file.Data[at];
        const int value = file.Data[at + 1];
        at += 2;
        if(count > 0) {
            for(int i = 0; i < count; ++i) {
                // A 4-bit run alternates the two halves of its byte, high first: count 5 with 0x12
                // gives 1, 2, 1, 2, 1.
                put(fourBits ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
            }
        } else if(value == 0) {
            x = 0;
            ++row;
        } else if(value == 1) {
            return;
        } else if(value == 2) {
            if(file.Size - at < 2) {
                target.Damaged();
            }
            // Held at the width, so repeated moves can't make x overflow.
            x = std::min(x + file.Data[at], width);
            row += file.Data[at + 1];
            at += 2;
        } else {
            const std::size_t bytes = fourBits ? (static_cast<std::size_t>(value) + 1) / 2 : static_cast<std::size_t>(value);
            // Literals end on an even count of bytes. Five 4-bit indices fill 3 bytes and take up
            // 4; three 8-bit ones do the same.
            const std::size_t padded = (bytes + 1) / 2 * 2;
            if(file.Size - at < padded) {
                target.Damaged();
            }
            for(int i = 0; i < value; ++i) {
                const BYTE byte = file.Data[at + static_cast<std::size_t>(fourBits ? i / 2 : i)];
                put(fourBits ? (i % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte);
            }
            at += padded;
        }
        // Leaving the top line ends the image even without an end code. This comes after every
        // code, because both a line end and a move can raise row.
        if(row >= height) {
            return;
        }
    }
}

// Overwrites bytes already there, low byte first, and keeps only the low 16 bits; the vector must
// have its full length beforehand.
void putU16(std::vector<BYTE>& bytes, std::size_t at, std::uint32_t value)
{
    bytes[at] = static_cast<BYTE>(value);
    bytes[at + 1] = static_cast<BYTE>(value >> 8);
}

void putU32(std::vector<BYTE>& bytes, std::size_t at, std::uint32_t value)
{
    putU16(bytes, at, value & 0xFFFF);
    putU16(bytes, at + 2, value >> 16);
}

} // namespace

void DecodeBmp(const BYTE* data, std::size_t size, CDecodedImage& target)
{
    const CBmpBytes file{data, size};
    const CBmpHeader header = readHeader(file, target);
    std::vector<BYTE> palette;
    // Above 8 bits the palette is not read and stays empty, and the image is taken as colour.
    const bool gray = header.Bits <= 8 && readPalette(file, header, palette);
    CImageFileHeader image;
    image.Width = static_cast<int>(header.Width);
    image.Height = static_cast<int>(header.Height);
    image.Channels = gray ? 1 : 3;
    image.HorizontalResolution = header.HorizontalResolution;
    image.VerticalResolution = header.VerticalResolution;
    if(header.Compression == BC_Rle8 || header.Compression == BC_Rle4) {
        readRunLength(file, header, palette, image.Channels, target.Start(image), target);
    } else {
        readUncompressed(file, header, palette, image.Channels, target.Start(image), target);
    }
}

// Builds the whole file in memory: headers, the gray palette if there is one, then the lines from
// the bottom up.
std::vector<BYTE> EncodeBmp(const CFileImage& image)
{
    const int bits = image.Channels == 3 ? 24 : 8;
    const std::size_t paletteSize = image.Channels == 3 ? 0 : 4 * 256;
    const std::size_t lineLength = static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Channels);
    // Three colour pixels make a line of 9 bytes, stored as 12. With two lines the file takes 54 +
    // 24 = 78 bytes.
    const std::size_t stride = (lineLength + 3) / 4 * 4;
    const std::size_t offset = FileHeaderSize + InfoHeaderSize + paletteSize;
    const std::size_t size = offset + stride * static_cast<std::size_t>(image.Height);
    // The header states sizes in 32 bits, so a larger image can't be described and is refused
    // before the memory is taken.
    if(size > UINT32_MAX) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    // Zero filling also supplies the padding and the fields not written below, among them the
    // compression, where 0 means none.
    std::vector<BYTE> bytes(size, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    putU32(bytes, 2, static_cast<std::uint32_t>(size));
    putU32(bytes, 10, static_cast<std::uint32_t>(offset));
    const std::size_t info = FileHeaderSize;
    putU32(bytes, info, InfoHeaderSize);
    putU32(bytes, info + 4, static_cast<std::uint32_t>(image.Width));
    putU32(bytes, info + 8, static_cast<std::uint32_t>(image.Height));
    putU16(bytes, info + 12, 1);
    putU16(bytes, info + 14, static_cast<std::uint32_t>(bits));
    putU32(bytes, info + 20, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(image.Height)));
    // Written only as a pair; otherwise both fields stay 0.
    if(image.HorizontalResolution > 0 && image.VerticalResolution > 0) {
        putU32(bytes, info + 24, static_cast<std::uint32_t>(DotsPerMetreFromDpi(image.HorizontalResolution)));
        putU32(bytes, info + 28, static_cast<std::uint32_t>(DotsPerMetreFromDpi(image.VerticalResolution)));
    }
    if(paletteSize != 0) {
        putU32(bytes, info + 32, 256);
        for(std::uint32_t i = 0; i < 256; ++i) {
            // Repeats i in blue, green and red and leaves the fourth byte 0, so a pixel's value is
            // its own palette index.
            putU32(bytes, FileHeaderSize + InfoHeaderSize + 4 * i, i * 0x010101u);
        }
    }
    for(int y = 0; y < image.Height; ++y) {
        const BYTE* line = image.Line(y);
        std::copy(line, line + lineLength,
            bytes.begin() + static_cast<std::ptrdiff_t>(offset + static_cast<std::size_t>(image.Height - 1 - y) * stride));
    }
    return bytes;
}

} // namespace Image::Detail
