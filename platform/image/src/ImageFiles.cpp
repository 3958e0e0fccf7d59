/*
 * Turns the bytes of PNG, JPEG, BMP and TIFF files into images and images back into such bytes.
 * Reading picks the decoder by the leading bytes, writing picks the encoder by the extension of
 * the path. A decoder fills a CDecodedImage: Start checks the size and hands out the pixel memory,
 * and Finish, which needs an earlier Start, completes the image. Files hold brightness while gray
 * images hold darkness, so gray values are inverted in both directions. The helpers between them
 * convert resolutions to dots per inch and read them from a TIFF-style directory.
 */
#include "ImageFiles.h"
#include "CvImage.h"
#include "image/ImageServices.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <string>

namespace Image {

BOBJ_ERROR(ERR_IMAGE_FILE_DAMAGED, u"The image file '%1' is damaged or cannot be decoded");
BOBJ_ERROR(ERR_IMAGE_FILE_FORMAT_UNSUPPORTED,
    u"The image file '%1' has a format that is not supported (PNG, JPEG, BMP and TIFF are)");
// %2 receives both sides as text, such as "300 x 200", and not their product.
BOBJ_ERROR(ERR_IMAGE_FILE_TOO_LARGE, u"The image file '%1' holds %2 pixels, more than the limit of %3 pixels");

namespace {

// Atomic because it is one setting for the whole process, which may be changed while images are
// being read. The reading of archived images obeys it too, through GetImageFilePixelLimit.
std::atomic<long long> pixelLimit{DefaultImageFilePixelLimit};

BObj::CUnicodeString numberText(long long value)
{
    return BObj::CUnicodeString(BObj::Utf8ToUtf16(std::to_string(value)));
}

} // namespace

void SetImageFilePixelLimit(long long pixels)
{
    // A limit below 1 would refuse every image.
    if(pixels < 1) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    pixelLimit = pixels;
}

long long GetImageFilePixelLimit()
{
    return pixelLimit;
}

namespace Detail {

void CDecodedImage::CheckSize(long long width, long long height) const
{
    if(width < 1 || height < 1) {
        Damaged();
    }
    // Read once, so that the tests and the message agree even if the limit changes meanwhile. The
    // width is also held to INT_MAX / 3, or 715827882, so that the length of a colour line in
    // bytes fits an int.
    const long long limit = pixelLimit;
    // Widths are checked on their own too, so that the product cannot overflow.
    if(width > limit || height > limit || width * height > limit || width * 3 > INT_MAX || height > INT_MAX) {
        BObj::GenerateCheck(ERR_IMAGE_FILE_TOO_LARGE, name,
            numberText(width) + BObj::CUnicodeString(u" x ") + numberText(height), numberText(limit));
    }
}

CPixelLines CDecodedImage::Start(const CImageFileHeader& header)
{
    CheckSize(header.Width, header.Height);
    // A wrong channel count is a mistake of the calling decoder and not of the file, hence the
    // internal error.
    if(header.Channels != 1 && header.Channels != 3) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    // Negative resolutions become 0, the value the Dpi functions give for an unusable one.
    image = NewImage(header.Channels == 3 ? IK_Color : IK_Gray, header.Width, header.Height,
        std::max(header.HorizontalResolution, 0), std::max(header.VerticalResolution, 0));
    return CPixelLines{image->PixelLine(0), static_cast<std::size_t>(image->LineLength())};
}

BObj::CPtr<IImage> CDecodedImage::Finish()
{
    if(image.IsNull()) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    // The decoder left brightness here: white, 255, becomes darkness 0. Colour pixels stay as they
    // are. The inversion happens in place, so a second call would undo it.
    if(image->GetKind() == IK_Gray) {
        BYTE* pixel = image->PixelLine(0);
        // The length is multiplied in size_t, since the bytes of the whole image may exceed an
        // int.
        BYTE* const end = pixel + static_cast<std::size_t>(image->LineLength()) * static_cast<std::size_t>(image->Height());
        for(; pixel != end; ++pixel) {
            *pixel = static_cast<BYTE>(255 - *pixel);
        }
    }
    if(!metadata.IsNull()) {
        image->SetMetadata(metadata.Ptr());
    }
    return BObj::CPtr<IImage>(image.Ptr());
}

// CheckSize and DecodeImageFile do not return after calling this, so they depend on it leaving by
// an exception.
void CDecodedImage::Damaged() const
{
    BObj::GenerateCheck(ERR_IMAGE_FILE_DAMAGED, name);
}

void CDecodedImage::Unsupported() const
{
    BObj::GenerateCheck(ERR_IMAGE_FILE_FORMAT_UNSUPPORTED, name);
}

namespace {

constexpr double MetresPerInch = 0.0254;

// Gives 0 or a value from 1 to 1000000. The lower bound of 0.5 is the least value that rounds to
// 1. NaN needs the separate test, because it would pass both comparisons.
int sensibleDpi(double dpi)
{
    if(!std::isfinite(dpi) || dpi < 0.5 || dpi > 1e6) {
        return 0;
    }
    return static_cast<int>(std::lround(dpi));
}

} // namespace

int DpiFromDotsPerInch(double dotsPerInch)
{
    return sensibleDpi(dotsPerInch);
}

int DpiFromDotsPerCentimetre(double dotsPerCentimetre)
{
    return sensibleDpi(dotsPerCentimetre * 2.54);
}

// 11811 dots per metre make 299.9994, which rounds to 300; DotsPerMetreFromDpi takes 300 back to
// 11811.
int DpiFromDotsPerMetre(double dotsPerMetre)
{
    return sensibleDpi(dotsPerMetre * MetresPerInch);
}

long DotsPerMetreFromDpi(int dpi)
{
    return std::lround(dpi / MetresPerInch);
}

// Keeps the pointer and copies nothing, so the bytes must outlive the directory. False means that
// this is no usable directory.
bool CTiffDirectory::Open(const BYTE* bytes, std::size_t byteCount)
{
    data = bytes;
    size = byteCount;
    if(size < 8 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'))) {
        return false;
    }
    // Must be set before the first call of Number, which reads in this byte order.
    little = data[0] == 'I';
    if(Number(2, 2) != 42) {
        return false;
    }
    const std::size_t directory = Number(4, 4);
    // The size is at least 8 here, so the subtraction cannot wrap; it leaves room for the two
    // bytes of the entry count.
    if(directory > size - 2) {
        return false;
    }
    const std::size_t count = Number(directory, 2);
    // Dividing avoids a product that could overflow. With 50 bytes and the directory at 8, 40
    // bytes remain after the count, enough for 3 entries of 12 bytes.
    if(count > (size - directory - 2) / 12) {
        return false;
    }
    entries = directory + 2;
    entryCount = static_cast<int>(count);
    return true;
}

// Joins up to four bytes in the file's order: 2A 00 in little-endian and 00 2A in big-endian both
// give 42. The caller must make sure that the bytes lie within the data.
std::uint32_t CTiffDirectory::Number(std::size_t at, int bytes) const
{
    std::uint32_t value = 0;
    for(int i = 0; i < bytes; ++i) {
        const std::uint32_t b = data[at + static_cast<std::size_t>(i)];
        value |= little ? b << (8 * i) : b << (8 * (bytes - 1 - i));
    }
    return value;
}

bool CTiffDirectory::ValuesAt(int entry, std::size_t& at) const
{
    // Bytes of a value by type: byte, ASCII, short, long, rational, signed
    // byte, undefined, signed short, signed long, signed rational, float,
    // double, directory.
    static const int typeSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    const std::uint32_t type = Type(entry);
    at = entryAt(entry) + 8;
    // The size of an unknown type cannot be told, so `at` stays on the entry's own value field.
    // Callers have to test the type before they use the value.
    if(type == 0 || type >= std::size(typeSizes)) {
        return true;
    }
    // Values of up to four bytes sit in the entry itself; for longer ones the field holds their
    // offset. One short takes 2 bytes and is read in place, one rational takes 8 and is looked up.
    // The product is 64 bits wide because the count alone may fill 32.
    const std::uint64_t bytes = static_cast<std::uint64_t>(Number(entryAt(entry) + 4, 4)) * typeSizes[type];
    if(bytes > 4) {
        at = Number(at, 4);
        // `at` is compared first, so that `size - at` cannot wrap.
        return at <= size && bytes <= size - at;
    }
    return true;
}

void ReadExifResolution(const BYTE* data, std::size_t size, int& horizontal, int& vertical)
{
    horizontal = 0;
    vertical = 0;
    CTiffDirectory directory;
    if(!directory.Open(data, size)) {
        return;
    }
    double x = 0;
    double y = 0;
    std::uint32_t unit = 2; // inch unless stated
    for(int i = 0; i < directory.Count(); ++i) {
        std::size_t at = 0;
        const std::uint32_t tag = directory.Tag(i);
        if(!directory.ValuesAt(i, at)) {
            continue;
        }
        if(tag == 0x0128 && directory.Type(i) == 3) {
            unit = directory.Number(at, 2);
        } else if((tag == 0x011A || tag == 0x011B) && directory.Type(i) == 5) {
            // A rational is a numerator followed by its denominator. A zero denominator gives 0,
            // which ends as an unknown resolution.
            const std::uint32_t denominator = directory.Number(at + 4, 4);
            const double value = denominator == 0 ? 0.0 : static_cast<double>(directory.Number(at, 4)) / denominator;
            (tag == 0x011A ? x : y) = value;
        }
    }
    // Converted only after the loop, because the unit may come after the values it applies to. Any
    // unit other than 2 or 3 leaves both results at 0.
    if(unit == 2) {
        horizontal = DpiFromDotsPerInch(x);
        vertical = DpiFromDotsPerInch(y);
    } else if(unit == 3) {
        horizontal = DpiFromDotsPerCentimetre(x);
        vertical = DpiFromDotsPerCentimetre(y);
    }
}

namespace {

enum class TFileFormat { Png, Jpeg, Bmp, Tiff, Unknown };

bool startsWith(const BYTE* data, std::size_t size, std::initializer_list<BYTE> signature)
{
    // The size is tested first, so the comparison never reads past short data.
    return size >= signature.size() && std::equal(signature.begin(), signature.end(), data);
}

TFileFormat formatOfSignature(const BYTE* data, std::size_t size)
{
    if(startsWith(data, size, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) {
        return TFileFormat::Png;
    }
    if(startsWith(data, size, {0xFF, 0xD8, 0xFF})) {
        return TFileFormat::Jpeg;
    }
    if(startsWith(data, size, {'B', 'M'})) {
        return TFileFormat::Bmp;
    }
    if(startsWith(data, size, {'I', 'I', 0x2A, 0}) || startsWith(data, size, {'M', 'M', 0, 0x2A})) {
        return TFileFormat::Tiff;
    }
    return TFileFormat::Unknown;
}

TFileFormat formatOfExtension(const BObj::CUnicodeString& path)
{
    // The last dot of the whole path counts. For "a.b/file" the extension becomes ".b/file", which
    // matches nothing and ends as Unknown.
    const int dot = path.ReverseFind(u'.');
    if(dot < 0) {
        return TFileFormat::Unknown;
    }
    BObj::CUnicodeString extension = path.Mid(dot);
    extension.MakeLower();
    const std::pair<const char16_t*, TFileFormat> known[] = {{u".png", TFileFormat::Png}, {u".jpg", TFileFormat::Jpeg},
        {u".jpeg", TFileFormat::Jpeg}, {u".bmp", TFileFormat::Bmp}, {u".tif", TFileFormat::Tiff},
        {u".tiff", TFileFormat::Tiff}};
    for(const auto& [name, format] : known) {
        if(extension == name) {
            return format;
        }
    }
    return TFileFormat::Unknown;
}

} // namespace

// The name serves only the error messages; the format comes from the data, so a JPEG named .png is
// still decoded as a JPEG.
BObj::CPtr<IImage> DecodeImageFile(const BYTE* data, std::size_t size, const BObj::CUnicodeString& name)
{
    CDecodedImage target(name);
    if(data == nullptr || size == 0) {
        target.Damaged();
    }
    GuardPixelWork([&] {
        switch(formatOfSignature(data, size)) {
            case TFileFormat::Png: DecodePng(data, size, target); break;
            case TFileFormat::Jpeg: DecodeJpeg(data, size, target); break;
            case TFileFormat::Bmp: DecodeBmp(data, size, target); break;
            case TFileFormat::Tiff: DecodeTiff(data, size, target); break;
            case TFileFormat::Unknown: target.Unsupported();
        }
    });
    return target.Finish();
}

std::vector<BYTE> EncodeImageFile(IImage& image, const BObj::CUnicodeString& path)
{
    // Settled before any pixels are read, so an unsupported extension costs no work.
    const TFileFormat format = formatOfExtension(path);
    if(format == TFileFormat::Unknown) {
        BObj::GenerateCheck(ERR_IMAGE_FILE_FORMAT_UNSUPPORTED, path);
    }
    std::vector<BYTE> bytes;
    GuardPixelWork([&] {
        // Files hold brightness: gray and black-and-white pixels are turned over.
        cv::Mat pixels = ReadPixels(image);
        if(image.GetKind() != IK_Color) {
            pixels = 255 - pixels;
        }
        const BObj::CPtr<IImageInfo> info = image.GetInfo();
        CFileImage file;
        file.Width = pixels.cols;
        file.Height = pixels.rows;
        file.Channels = pixels.channels();
        file.TwoLevel = image.GetKind() == IK_BlackWhite;
        // Points into `pixels` without owning them, so the encoding has to finish inside this
        // lambda, while the matrix still lives.
        file.Data = pixels.data;
        file.Stride = pixels.step[0];
        file.HorizontalResolution = info->GetHorizontalResolution();
        file.VerticalResolution = info->GetVerticalResolution();
        switch(format) {
            case TFileFormat::Png: bytes = EncodePng(file); break;
            case TFileFormat::Jpeg: bytes = EncodeJpeg(file); break;
            case TFileFormat::Bmp: bytes = EncodeBmp(file); break;
            case TFileFormat::Tiff: bytes = EncodeTiff(file); break;
            // Already refused above; the case only completes the switch.
            case TFileFormat::Unknown: break;
        }
    });
    return bytes;
}

} // namespace Detail

} // namespace Image
