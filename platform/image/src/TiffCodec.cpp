// TIFF files through libtiff (loaded at the first use), over bytes in
// memory. The first directory is read. Strips of 1-, 8- or 16-bit gray and 8-
// or 16-bit RGB samples are read line by line; every other layout the library knows (tiles, palettes,
// YCbCr, CMYK, separate planes...) through its RGBA reader.
#include "ImageFiles.h"
#include "brioobj/Dll.h"
#include "brioobj/Errors.h"
#include <tiffio.h>
#include <cstdio>
#include <cstring>

namespace Image::Detail {

namespace {

// The entry points of libtiff that the codec calls. The library is loaded
// when the first TIFF file is read or written, not with the module: it
// brings six compression libraries that most runs never use.
struct CTiffLibrary {
    // Each pointer takes its type from the declaration in tiffio.h. decltype does not evaluate its
    // operand, so naming a function here creates no link-time need for the library.
    decltype(&::TIFFOpenOptionsAlloc) OpenOptionsAlloc = nullptr;
    decltype(&::TIFFOpenOptionsFree) OpenOptionsFree = nullptr;
    decltype(&::TIFFOpenOptionsSetErrorHandlerExtR) OpenOptionsSetErrorHandlerExtR = nullptr;
    decltype(&::TIFFOpenOptionsSetWarningHandlerExtR) OpenOptionsSetWarningHandlerExtR = nullptr;
    decltype(&::TIFFClientOpenExt) ClientOpenExt = nullptr;
    decltype(&::TIFFClose) Close = nullptr;
    decltype(&::TIFFGetField) GetField = nullptr;
    decltype(&::TIFFGetFieldDefaulted) GetFieldDefaulted = nullptr;
    decltype(&::TIFFIsTiled) IsTiled = nullptr;
    decltype(&::TIFFScanlineSize64) ScanlineSize64 = nullptr;
    decltype(&::TIFFReadScanline) ReadScanline = nullptr;
    decltype(&::TIFFRGBAImageOK) RGBAImageOK = nullptr;
    decltype(&::TIFFRGBAImageBegin) RGBAImageBegin = nullptr;
    decltype(&::TIFFRGBAImageGet) RGBAImageGet = nullptr;
    decltype(&::TIFFRGBAImageEnd) RGBAImageEnd = nullptr;
    decltype(&::TIFFTileSize64) TileSize64 = nullptr;
    decltype(&::TIFFStripSize64) StripSize64 = nullptr;
    decltype(&::TIFFSetField) SetField = nullptr;
    decltype(&::TIFFDefaultStripSize) DefaultStripSize = nullptr;
    decltype(&::TIFFWriteScanline) WriteScanline = nullptr;
    decltype(&::TIFFWriteDirectory) WriteDirectory = nullptr;
};

// Each field of CTiffLibrary needs its line here. A field without one stays null, and the first
// call through it would fail.
void resolveTiff(const BObj::CDll& library, CTiffLibrary& entries)
{
    BObj::ResolveDllFunction(library, "TIFFOpenOptionsAlloc", entries.OpenOptionsAlloc);
    BObj::ResolveDllFunction(library, "TIFFOpenOptionsFree", entries.OpenOptionsFree);
    BObj::ResolveDllFunction(library, "TIFFOpenOptionsSetErrorHandlerExtR", entries.OpenOptionsSetErrorHandlerExtR);
    BObj::ResolveDllFunction(library, "TIFFOpenOptionsSetWarningHandlerExtR", entries.OpenOptionsSetWarningHandlerExtR);
    BObj::ResolveDllFunction(library, "TIFFClientOpenExt", entries.ClientOpenExt);
    BObj::ResolveDllFunction(library, "TIFFClose", entries.Close);
    BObj::ResolveDllFunction(library, "TIFFGetField", entries.GetField);
    BObj::ResolveDllFunction(library, "TIFFGetFieldDefaulted", entries.GetFieldDefaulted);
    BObj::ResolveDllFunction(library, "TIFFIsTiled", entries.IsTiled);
    BObj::ResolveDllFunction(library, "TIFFScanlineSize64", entries.ScanlineSize64);
    BObj::ResolveDllFunction(library, "TIFFReadScanline", entries.ReadScanline);
    BObj::ResolveDllFunction(library, "TIFFRGBAImageOK", entries.RGBAImageOK);
    BObj::ResolveDllFunction(library, "TIFFRGBAImageBegin", entries.RGBAImageBegin);
    BObj::ResolveDllFunction(library, "TIFFRGBAImageGet", entries.RGBAImageGet);
    BObj::ResolveDllFunction(library, "TIFFRGBAImageEnd", entries.RGBAImageEnd);
    BObj::ResolveDllFunction(library, "TIFFTileSize64", entries.TileSize64);
    BObj::ResolveDllFunction(library, "TIFFStripSize64", entries.StripSize64);
    BObj::ResolveDllFunction(library, "TIFFSetField", entries.SetField);
    BObj::ResolveDllFunction(library, "TIFFDefaultStripSize", entries.DefaultStripSize);
    BObj::ResolveDllFunction(library, "TIFFWriteScanline", entries.WriteScanline);
    BObj::ResolveDllFunction(library, "TIFFWriteDirectory", entries.WriteDirectory);
}

// Raises ERR_DLL_LOAD_FAILED when the library cannot be loaded.
const CTiffLibrary& Tiff()
{
    // A local static is constructed once, at the first call, even if several threads arrive
    // together. Get then gives the resolved entries to the callers.
    static BObj::CLibraryOnFirstUse<CTiffLibrary> library(IMAGE_LIBTIFF_FILE, resolveTiff);
    return library.Get();
}

// The file's bytes: those read, or the growing output of a writer.
struct CTiffStream {
    // Either Input with InputSize is set, for decoding, or Output, for encoding. Output decides
    // which of the two Data and Size use.
    const BYTE* Input = nullptr;
    std::uint64_t InputSize = 0;
    std::vector<BYTE>* Output = nullptr;
    // May lie beyond the end after a seek; readTiff then fails, and writeTiff fills the gap.
    std::uint64_t Position = 0;
    bool OutOfMemory = false;

    // Asked for anew at each use, because growing the output can move its bytes.
    const BYTE* Data() const { return Output != nullptr ? Output->data() : Input; }
    std::uint64_t Size() const { return Output != nullptr ? Output->size() : InputSize; }
};

CTiffStream& streamOf(thandle_t handle)
{
    // The handle is the address of the stream given to CTiffFile, so that stream has to outlive
    // the file.
    return *static_cast<CTiffStream*>(handle);
}

tmsize_t readTiff(thandle_t handle, void* bytes, tmsize_t count)
{
    CTiffStream& stream = streamOf(handle);
    // The second test also protects the unsigned subtraction below from wrapping round. A position
    // exactly at the end is allowed and reads 0 bytes.
    if(count < 0 || stream.Position > stream.Size()) {
        return -1;
    }
    // A short read is not an error here: with 100 bytes in the stream, position 90 and count 20,
    // 10 bytes are copied and 10 is returned.
    const std::uint64_t available = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), stream.Size() - stream.Position);
    std::memcpy(bytes, stream.Data() + stream.Position, available);
    stream.Position += available;
    return static_cast<tmsize_t>(available);
}

tmsize_t writeTiff(thandle_t handle, void* bytes, tmsize_t count)
{
    CTiffStream& stream = streamOf(handle);
    if(stream.Output == nullptr || count < 0) {
        return -1;
    }
    // The sum cannot overflow: seekTiff keeps the position within half of the 64-bit range, and a
    // non-negative count adds at most the other half.
    const std::uint64_t end = stream.Position + static_cast<std::uint64_t>(count);
    try {
        // The output grows but does not shrink, as libtiff goes back to patch earlier bytes.
        // Writing 20 bytes at 40 into 100 leaves the size at 100; writing them at 120 makes it
        // 140, with bytes 100 to 119 zero.
        if(end > stream.Output->size()) {
            stream.Output->resize(end);
        }
    } catch(const std::bad_alloc&) {
        // A C++ exception must not travel through libtiff's C code. The flag carries the failure
        // past it, and EncodeTiff raises the memory exception once the file is closed.
        stream.OutOfMemory = true;
        return -1;
    }
    std::memcpy(stream.Output->data() + stream.Position, bytes, static_cast<std::size_t>(count));
    stream.Position = end;
    return count;
}

toff_t seekTiff(thandle_t handle, toff_t offset, int whence)
{
    CTiffStream& stream = streamOf(handle);
    const std::uint64_t base = whence == SEEK_CUR ? stream.Position : whence == SEEK_END ? stream.Size() : 0;
    // The offset is unsigned, so a negative one arrives as a huge number and is refused; moving
    // back takes an offset from the start. Seeking beyond the end is allowed.
    if(offset > UINT64_MAX / 2 - base) {
        return static_cast<toff_t>(-1);
    }
    stream.Position = base + offset;
    return stream.Position;
}

int closeTiff(thandle_t /*handle*/)
{
    // The bytes belong to the caller of the codec, so there is nothing to close.
    return 0;
}

toff_t sizeOfTiff(thandle_t handle)
{
    return streamOf(handle).Size();
}

int mapTiff(thandle_t handle, void** base, toff_t* size)
{
    const CTiffStream& stream = streamOf(handle);
    // Output is not mapped, since its bytes can move as it grows. Returning 0 makes libtiff use
    // the read and write callbacks.
    if(stream.Output != nullptr) {
        return 0;
    }
    *base = const_cast<BYTE*>(stream.Input);
    *size = stream.InputSize;
    // The library now reads the input in place. The cast above only satisfies the callback's
    // signature, as the input is not to be written to.
    return 1;
}

void unmapTiff(thandle_t /*handle*/, void* /*base*/, toff_t /*size*/) {}

// The library's texts are not wanted; an error it reports is noted (some, such
// as tag values beyond the file's end, do not make the call fail).
int noteTiffError(TIFF* /*tiff*/, void* user, const char* /*module*/, const char* /*format*/, va_list /*arguments*/)
{
    *static_cast<bool*>(user) = true;
    // A non-zero result tells libtiff that the report has been dealt with, so its global handler
    // is not called too.
    return 1;
}

// Warnings do not set the flag, so a file that causes nothing worse still decodes.
int ignoreTiffWarning(TIFF* /*tiff*/, void* /*user*/, const char* /*module*/, const char* /*format*/,
    va_list /*arguments*/)
{
    return 1;
}

// Owns the open TIFF handle. libtiff keeps the address of the member failed, so the object must
// stay where it is, which is why copying is deleted.
class CTiffFile {
public:
    CTiffFile(CTiffStream& stream, const char* mode)
    {
        TIFFOpenOptions* options = Tiff().OpenOptionsAlloc();
        if(options == nullptr) {
            BObj::ThrowMemoryException();
        }
        Tiff().OpenOptionsSetErrorHandlerExtR(options, noteTiffError, &failed);
        Tiff().OpenOptionsSetWarningHandlerExtR(options, ignoreTiffWarning, nullptr);
        // The result may be null. The constructor does not raise an error for that, so callers
        // test Get() and choose the error themselves.
        tiff = Tiff().ClientOpenExt("image", mode, &stream, readTiff, writeTiff, seekTiff, closeTiff, sizeOfTiff,
            mapTiff, unmapTiff, options);
        // libtiff takes the handlers over while opening, so the options can be freed at once,
        // whether or not the opening succeeded.
        Tiff().OpenOptionsFree(options);
    }
    ~CTiffFile() { Close(); }
    CTiffFile(const CTiffFile&) = delete;
    CTiffFile& operator=(const CTiffFile&) = delete;

    TIFF* Get() const { return tiff; }
    // Whether the library has reported an error.
    bool Failed() const { return failed; }
    // Clearing the pointer makes a second call harmless, so the destructor can follow an explicit
    // Close. Closing a file being written may still send bytes to its stream.
    void Close()
    {
        if(tiff != nullptr) {
            Tiff().Close(tiff);
            tiff = nullptr;
        }
    }

private:
    TIFF* tiff = nullptr;
    bool failed = false;
};

// The library writes through an untyped pointer, so TValue must be exactly the type libtiff uses
// for the tag, such as std::uint16_t for TIFFTAG_SAMPLEFORMAT. Without a stored or default value
// the result is zero.
template<class TValue>
TValue tiffField(TIFF* tiff, ttag_t tag)
{
    TValue value{};
    Tiff().GetFieldDefaulted(tiff, tag, &value);
    return value;
}

void readTiffResolution(TIFF* tiff, CImageFileHeader& header)
{
    float x = 0;
    float y = 0;
    // Both values are required. If one is missing, the header keeps the resolution it had.
    if(Tiff().GetField(tiff, TIFFTAG_XRESOLUTION, &x) == 0 || Tiff().GetField(tiff, TIFFTAG_YRESOLUTION, &y) == 0) {
        return;
    }
    // A file without the unit tag counts as inches, which is libtiff's default. With a unit that
    // is neither inch nor centimetre, the numbers are only a ratio and the header is left alone.
    const auto unit = tiffField<std::uint16_t>(tiff, TIFFTAG_RESOLUTIONUNIT);
    if(unit == RESUNIT_INCH) {
        header.HorizontalResolution = DpiFromDotsPerInch(x);
        header.VerticalResolution = DpiFromDotsPerInch(y);
    } else if(unit == RESUNIT_CENTIMETER) {
        header.HorizontalResolution = DpiFromDotsPerCentimetre(x);
        header.VerticalResolution = DpiFromDotsPerCentimetre(y);
    }
}

// What the line-by-line reader takes.
struct CTiffLayout {
    // Samples counts the stored samples of a pixel, extra ones such as alpha included, so it can
    // exceed the channels of the decoded image.
    std::uint16_t Samples = 1;
    std::uint16_t Bits = 8;
    bool Gray = true;
    bool MinIsWhite = false;
};

bool readsLineByLine(TIFF* tiff, const CTiffLayout& layout)
{
    // Missing planar and sample format tags do not rule a file out: libtiff's defaults for them
    // are the contiguous and unsigned layouts wanted here.
    if(Tiff().IsTiled(tiff) || tiffField<std::uint16_t>(tiff, TIFFTAG_PLANARCONFIG) != PLANARCONFIG_CONTIG
        || tiffField<std::uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT) != SAMPLEFORMAT_UINT) {
        return false;
    }
    std::uint16_t photometric = 0;
    if(Tiff().GetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) == 0) {
        return false;
    }
    // A second gray sample is accepted because readLines steps over it. Other depths, such as
    // 4-bit gray, go to readRgba.
    if(layout.Gray) {
        return (layout.Samples == 1 && layout.Bits == 1)
            || ((layout.Samples == 1 || layout.Samples == 2) && (layout.Bits == 8 || layout.Bits == 16));
    }
    // Testing for RGB keeps palette, YCbCr and CMYK files out, whose samples would be copied as if
    // they were colours. A fourth sample is skipped by readLines.
    return photometric == PHOTOMETRIC_RGB && (layout.Samples == 3 || layout.Samples == 4)
        && (layout.Bits == 8 || layout.Bits == 16);
}

// Sample `index` of a line brought to 8 bits.
BYTE sampleOf(const BYTE* line, std::size_t index, int bits)
{
    if(bits == 8) {
        return line[index];
    }
    if(bits == 16) {
        std::uint16_t value = 0;
        std::memcpy(&value, line + 2 * index, 2);
        // Divides by 257 with rounding, since 65535 = 255 * 257. So 65535 gives 255, 32768 gives
        // 128, 129 gives 1 and 128 gives 0. The sum is computed as an int and does not overflow.
        return static_cast<BYTE>((value + 128) / 257);
    }
    // Pixels are packed from the highest bit down: sample 10 is in byte 1 under the mask 0x80 >> 2
    // = 0x20.
    return (line[index / 8] & (0x80 >> (index % 8))) != 0 ? 255 : 0;
}

void readLines(TIFF* tiff, const CTiffLayout& layout, const CImageFileHeader& header, const CPixelLines& lines,
    const CDecodedImage& target)
{
    const std::uint64_t lineSize = Tiff().ScanlineSize64(tiff);
    const std::uint64_t needed = (static_cast<std::uint64_t>(header.Width) * layout.Samples * layout.Bits + 7) / 8;
    // sampleOf does not check its index, so the line must hold all the samples before the loop
    // starts. A 1-bit gray line of 10 pixels needs (10 + 7) / 8 = 2 bytes. The code below relies
    // on Damaged not returning.
    if(lineSize < needed) {
        target.Damaged();
    }
    // Sized by the library's line, not by the needed bytes, because ReadScanline fills a whole
    // line.
    std::vector<BYTE> buffer(lineSize);
    // Lines are asked for from the top down, the order in which compressed strips can be decoded
    // without starting again.
    for(int y = 0; y < header.Height; ++y) {
        if(Tiff().ReadScanline(tiff, buffer.data(), static_cast<std::uint32_t>(y), 0) < 0) {
            target.Damaged();
        }
        BYTE* out = lines.Line(y);
        for(std::size_t x = 0; x < static_cast<std::size_t>(header.Width); ++x) {
            // Stepping by the stored samples is what skips an extra one: with 4 samples, pixel 2
            // starts at sample 8 and sample 11 is not read.
            const std::size_t first = x * layout.Samples;
            if(layout.Gray) {
                const BYTE value = sampleOf(buffer.data(), first, layout.Bits);
                // Where the smallest value means white the result is turned round, so a set 1-bit
                // sample becomes 255 and then 0, black.
                out[x] = layout.MinIsWhite ? static_cast<BYTE>(255 - value) : value;
            } else {
                // The target's colour lines are in blue, green, red order while the file stores
                // red first, hence first + 2 for the first byte.
                out[3 * x] = sampleOf(buffer.data(), first + 2, layout.Bits);
                out[3 * x + 1] = sampleOf(buffer.data(), first + 1, layout.Bits);
                out[3 * x + 2] = sampleOf(buffer.data(), first, layout.Bits);
            }
        }
    }
}

// Pairs RGBAImageBegin with RGBAImageEnd, so that the library's state is also released when
// readRgba leaves through an error.
class CRgbaReading {
public:
    CRgbaReading() { std::memset(&image, 0, sizeof(image)); }
    ~CRgbaReading()
    {
        if(begun) {
            Tiff().RGBAImageEnd(&image);
        }
    }
    CRgbaReading(const CRgbaReading&) = delete;
    CRgbaReading& operator=(const CRgbaReading&) = delete;

    bool Begin(TIFF* tiff)
    {
        char message[1024] = {};
        // RGBAImageOK goes first, so Begin is not tried on a layout the reader cannot take. The 0
        // lets reading go on after damaged data; such errors are still noted and make DecodeTiff
        // fail at its end.
        begun = Tiff().RGBAImageOK(tiff, message) != 0 && Tiff().RGBAImageBegin(&image, tiff, 0, message) != 0;
        return begun;
    }
    // Open to readRgba, which sets the orientation after Begin has filled the structure and before
    // the pixels are fetched.
    TIFFRGBAImage image;
private:
    bool begun = false;
};

void readRgba(TIFF* tiff, const CImageFileHeader& header, const CPixelLines& lines, const CDecodedImage& target)
{
    CRgbaReading reading;
    if(!reading.Begin(tiff)) {
        target.Unsupported();
    }
    // Lines as stored: the orientation tag is not applied.
    reading.image.orientation = ORIENTATION_TOPLEFT;
    // With the stored and the requested orientation equal there is nothing to flip, so row 0 of
    // the raster is the first stored line.
    reading.image.req_orientation = ORIENTATION_TOPLEFT;
    const std::size_t width = static_cast<std::size_t>(header.Width);
    // One 32-bit value for each pixel. DecodeTiff has passed the dimensions to CheckSize before
    // this allocation.
    std::vector<std::uint32_t> raster(width * static_cast<std::size_t>(header.Height));
    if(Tiff().RGBAImageGet(&reading.image, raster.data(), reading.image.width, reading.image.height) == 0) {
        target.Damaged();
    }
    for(int y = 0; y < header.Height; ++y) {
        const std::uint32_t* pixel = raster.data() + static_cast<std::size_t>(y) * width;
        BYTE* out = lines.Line(y);
        for(std::size_t x = 0; x < width; ++x, ++pixel) {
            // In a gray image the reader gives red, green and blue the same value, so red is
            // enough. It has also turned white-is-zero files round, so MinIsWhite is not applied
            // here.
            if(header.Channels == 1) {
                out[x] = static_cast<BYTE>(TIFFGetR(*pixel));
            } else {
                out[3 * x] = static_cast<BYTE>(TIFFGetB(*pixel));
                out[3 * x + 1] = static_cast<BYTE>(TIFFGetG(*pixel));
                out[3 * x + 2] = static_cast<BYTE>(TIFFGetR(*pixel));
            }
        }
    }
}

// The library reads a strip or tile at a time into a buffer of its own, sized
// by the stored layout: layouts beyond real images (more than 8 samples of
// more than 16 bits, or a strip or tile above MaxTiffChunkBytes) are refused
// before the library allocates for them.
constexpr std::uint64_t MaxTiffChunkBytes = 512ull << 20;

void refuseOutsizedLayout(TIFF* tiff, const CTiffLayout& layout, const CDecodedImage& target)
{
    // Zero samples or bits are refused too, so the size computations that follow start from a
    // layout of at least one bit per pixel.
    if(layout.Samples < 1 || layout.Samples > 8 || layout.Bits < 1 || layout.Bits > 16) {
        target.Unsupported();
    }
    const std::uint64_t chunk = Tiff().IsTiled(tiff) ? Tiff().TileSize64(tiff) : Tiff().StripSize64(tiff);
    // The library returns 0 when it cannot compute the size, for example on overflow. The limit is
    // 536,870,912 bytes: one strip of 20000 x 10000 pixels in 8-bit RGB takes 600,000,000 and is
    // refused.
    if(chunk == 0 || chunk > MaxTiffChunkBytes) {
        target.Unsupported();
    }
}

} // namespace

void DecodeTiff(const BYTE* data, std::size_t size, CDecodedImage& target)
{
    // The library skips a tag whose values lie beyond the file's end.
    CTiffDirectory directory;
    if(!directory.Open(data, size)) {
        target.Damaged();
    }
    // Checking the tags first turns a cut-off file into an error. Otherwise the skipped tag could
    // be replaced by a default and the picture decoded wrongly.
    for(int i = 0; i < directory.Count(); ++i) {
        std::size_t at = 0;
        if(!directory.ValuesAt(i, at)) {
            target.Damaged();
        }
    }
    // Declared before the file, so it is destroyed after it: closing the file may still use the
    // stream.
    CTiffStream stream;
    stream.Input = data;
    stream.InputSize = size;
    CTiffFile file(stream, "r");
    TIFF* tiff = file.Get();
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if(tiff == nullptr || Tiff().GetField(tiff, TIFFTAG_IMAGEWIDTH, &width) == 0
        || Tiff().GetField(tiff, TIFFTAG_IMAGELENGTH, &height) == 0) {
        target.Damaged();
    }
    // Comes before the casts to int and before the pixel buffers, both of which depend on these
    // dimensions.
    target.CheckSize(width, height);
    CTiffLayout layout;
    layout.Samples = tiffField<std::uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL);
    layout.Bits = tiffField<std::uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE);
    refuseOutsizedLayout(tiff, layout, target);
    std::uint16_t photometric = 0;
    if(Tiff().GetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 0) {
        layout.Gray = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
        layout.MinIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
    } else {
        // Without the tag, one or two samples are taken as gray and three or more as colour.
        // readsLineByLine refuses such files, so their pixels go through readRgba.
        layout.Gray = layout.Samples < 3;
    }
    CImageFileHeader header;
    header.Width = static_cast<int>(width);
    header.Height = static_cast<int>(height);
    header.Channels = layout.Gray ? 1 : 3;
    readTiffResolution(tiff, header);
    const bool lineByLine = readsLineByLine(tiff, layout);
    // Start receives the finished header, so size, channels and resolution have to be set by now.
    const CPixelLines lines = target.Start(header);
    if(lineByLine) {
        readLines(tiff, layout, header, lines, target);
    } else {
        readRgba(tiff, header, lines, target);
    }
    // Tested last because the library can report an error in a call that still succeeds, and such
    // an error may come as late as the last line.
    if(file.Failed()) {
        target.Damaged();
    }
}

std::vector<BYTE> EncodeTiff(const CFileImage& image)
{
    std::vector<BYTE> bytes;
    CTiffStream stream;
    stream.Output = &bytes;
    bool written = false;
    {
        // The inner block closes the file before bytes is returned, since closing may still write
        // to it.
        CTiffFile file(stream, "w");
        TIFF* tiff = file.Get();
        if(tiff != nullptr) {
            // SetField takes variable arguments and cannot convert them, so the casts must give
            // the type libtiff expects for each tag.
            Tiff().SetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.Width));
            Tiff().SetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.Height));
            Tiff().SetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(image.Channels));
            Tiff().SetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(8));
            Tiff().SetField(tiff, TIFFTAG_PHOTOMETRIC, image.Channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
            Tiff().SetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            Tiff().SetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
            // The predictor belongs to the LZW codec, and libtiff knows the tag only after the
            // compression has been set. It stores differences between neighbouring pixels, which
            // usually pack better.
            Tiff().SetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
            // The default strip size is worked out from the line length and the codec, so it has
            // to follow the width, samples, bits and compression tags.
            Tiff().SetField(tiff, TIFFTAG_ROWSPERSTRIP, Tiff().DefaultStripSize(tiff, 0));
            // An image without a known resolution gets none of the three tags, rather than a
            // resolution of zero.
            if(image.HorizontalResolution > 0 && image.VerticalResolution > 0) {
                Tiff().SetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(image.HorizontalResolution));
                Tiff().SetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(image.VerticalResolution));
                Tiff().SetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
            }
            // The encoder may change the line it is given: each goes through a copy.
            const std::size_t lineLength = static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Channels);
            std::vector<BYTE> line(lineLength);
            written = true;
            for(int y = 0; written && y < image.Height; ++y) {
                const BYTE* source = image.Line(y);
                if(image.Channels == 3) {
                    // x counts bytes, three to a pixel. The image holds blue, green, red and the
                    // file wants red first, so the outer two are exchanged.
                    for(std::size_t x = 0; x < lineLength; x += 3) {
                        line[x] = source[x + 2];
                        line[x + 1] = source[x + 1];
                        line[x + 2] = source[x];
                    }
                } else {
                    std::copy(source, source + lineLength, line.begin());
                }
                written = Tiff().WriteScanline(tiff, line.data(), static_cast<std::uint32_t>(y), 0) >= 0;
            }
            // WriteDirectory flushes the last strip and writes the tags, so it can fail after the
            // lines have succeeded. It is skipped if a line has failed.
            written = written && Tiff().WriteDirectory(tiff) != 0 && !file.Failed();
        }
    }
    // Tested before written, because running out of memory also makes the writing fail and would
    // otherwise be reported as an internal error.
    if(stream.OutOfMemory) {
        BObj::ThrowMemoryException();
    }
    if(!written) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return bytes;
}

} // namespace Image::Detail
