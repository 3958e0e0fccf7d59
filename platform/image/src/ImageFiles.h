// Image files: the format chosen by the file's signature, one decoder and
// encoder a format (PNG, JPEG, TIFF through their libraries, BMP by hand).
//
// Decoders deliver brightness lines, gray (one byte a pixel) or colour (blue,
// green, red). They read the header first and state it through
// CDecodedImage::Start, which checks the size against the pixel limit before
// any pixel memory is taken. Pixels stay as stored: orientation tags are not
// applied.
#pragma once
#include "ImageObjects.h"
#include "brioobj/UnicodeString.h"
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Image::Detail {

// What a file's header says of its pixels.
struct CImageFileHeader {
    int Width = 0;
    int Height = 0;
    // 1 gray, 3 colour.
    int Channels = 1;
    // Dots per inch; 0 when the file does not say.
    int HorizontalResolution = 0;
    int VerticalResolution = 0;
};

// Lines of pixels in one block: line y starts at Data + y * Stride.
struct CPixelLines {
    BYTE* Data = nullptr;
    std::size_t Stride = 0;
    BYTE* Line(int y) const { return Data + static_cast<std::size_t>(y) * Stride; }
};

// The image a decoder fills, and the errors it raises with the file's name.
class CDecodedImage {
public:
    explicit CDecodedImage(const BObj::CUnicodeString& fileName) : name(fileName) {}

    // Refuses sizes below one pixel (damaged) and above the pixel limit.
    void CheckSize(long long width, long long height) const;
    // Checks the header and makes the image: the brightness lines to fill.
    CPixelLines Start(const CImageFileHeader& header);
    // The filled image; gray brightness becomes the module's darkness.
    BObj::CPtr<IImage> Finish();
    // The file's metadata, handed to the image by Finish.
    void SetMetadata(BObj::CPtr<IMetadataQueryReader> fileMetadata) { metadata = std::move(fileMetadata); }

    [[noreturn]] void Damaged() const;
    [[noreturn]] void Unsupported() const;

private:
    BObj::CUnicodeString name;
    BObj::CPtr<CImageObject> image;
    BObj::CPtr<IMetadataQueryReader> metadata;
};

// Pixels on their way into a file: brightness lines, gray or colour (blue,
// green, red); `TwoLevel` when every value is 0 or 255.
struct CFileImage {
    int Width = 0;
    int Height = 0;
    int Channels = 1;
    bool TwoLevel = false;
    const BYTE* Data = nullptr;
    std::size_t Stride = 0;
    int HorizontalResolution = 0;
    int VerticalResolution = 0;
    const BYTE* Line(int y) const { return Data + static_cast<std::size_t>(y) * Stride; }
};

void DecodePng(const BYTE* data, std::size_t size, CDecodedImage& target);
void DecodeJpeg(const BYTE* data, std::size_t size, CDecodedImage& target);
void DecodeTiff(const BYTE* data, std::size_t size, CDecodedImage& target);
void DecodeBmp(const BYTE* data, std::size_t size, CDecodedImage& target);

std::vector<BYTE> EncodePng(const CFileImage& image);
std::vector<BYTE> EncodeJpeg(const CFileImage& image);
std::vector<BYTE> EncodeTiff(const CFileImage& image);
std::vector<BYTE> EncodeBmp(const CFileImage& image);

// Resolution conversions; results that are not a sensible resolution
// (negative, not finite, above a million dots per inch) are 0, unknown.
int DpiFromDotsPerInch(double dotsPerInch);
int DpiFromDotsPerCentimetre(double dotsPerCentimetre);
int DpiFromDotsPerMetre(double dotsPerMetre);
long DotsPerMetreFromDpi(int dpi);

// The first directory of a TIFF structure (a TIFF file, an EXIF block):
// its entries and where their values lie, all checked against the bytes.
class CTiffDirectory {
public:
    // False when the header or the entries lie beyond the bytes.
    bool Open(const BYTE* bytes, std::size_t byteCount);
    int Count() const { return entryCount; }
    std::uint32_t Tag(int entry) const { return Number(entryAt(entry), 2); }
    std::uint32_t Type(int entry) const { return Number(entryAt(entry) + 2, 2); }
    // Where the entry's values start; false when they reach beyond the bytes
    // (values of a type not known are not checked).
    bool ValuesAt(int entry, std::size_t& at) const;
    // The unsigned number of 1 to 4 bytes at a place, in the structure's byte order.
    std::uint32_t Number(std::size_t at, int bytes) const;

private:
    const BYTE* data = nullptr;
    std::size_t size = 0;
    bool little = true;
    std::size_t entries = 0;
    int entryCount = 0;

    std::size_t entryAt(int entry) const { return entries + 12 * static_cast<std::size_t>(entry); }
};

// The resolution an EXIF block (the bytes after "Exif\0\0") states in its
// first directory; 0 where it states none.
void ReadExifResolution(const BYTE* data, std::size_t size, int& horizontal, int& vertical);

// Decodes a file of a supported format, chosen by its signature; `name`
// names the file in errors.
BObj::CPtr<IImage> DecodeImageFile(const BYTE* data, std::size_t size, const BObj::CUnicodeString& name);
// The file bytes of the format of the extension of `path` (".png", "a.tif", ...).
std::vector<BYTE> EncodeImageFile(IImage& image, const BObj::CUnicodeString& path);

} // namespace Image::Detail
