// PNG files through libpng (loaded at the first use). The library reports errors by a long jump back to
// the step that called it; the steps hold no objects with destructors, and
// the library's structures are released by their owner on every path.
#include "ImageFiles.h"
#include "brioobj/Dll.h"
#include "brioobj/Errors.h"
#include <png.h>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace Image::Detail {

namespace {

// The entry points of libpng that the codec calls. The library is loaded
// when the first PNG file is read or written, not with the module.
struct CPngLibrary {
    // Taking each type from the declaration in png.h gives the pointer the exact signature and
    // calling convention. decltype does not evaluate its operand, so naming the function here
    // creates no link-time reference to libpng.
    decltype(&::png_longjmp) Longjmp = nullptr;
    decltype(&::png_set_longjmp_fn) SetLongjmpFn = nullptr;
    decltype(&::png_get_io_ptr) GetIoPtr = nullptr;
    decltype(&::png_error) Error = nullptr;
    decltype(&::png_create_read_struct) CreateReadStruct = nullptr;
    decltype(&::png_create_info_struct) CreateInfoStruct = nullptr;
    decltype(&::png_destroy_read_struct) DestroyReadStruct = nullptr;
    decltype(&::png_create_write_struct) CreateWriteStruct = nullptr;
    decltype(&::png_destroy_write_struct) DestroyWriteStruct = nullptr;
    decltype(&::png_set_read_fn) SetReadFn = nullptr;
    decltype(&::png_read_info) ReadInfo = nullptr;
    decltype(&::png_get_IHDR) GetIHDR = nullptr;
    decltype(&::png_get_pHYs) GetPHYs = nullptr;
    decltype(&::png_set_palette_to_rgb) SetPaletteToRgb = nullptr;
    decltype(&::png_set_expand_gray_1_2_4_to_8) SetExpandGray124To8 = nullptr;
    decltype(&::png_set_scale_16) SetScale16 = nullptr;
    decltype(&::png_set_strip_alpha) SetStripAlpha = nullptr;
    decltype(&::png_set_bgr) SetBgr = nullptr;
    decltype(&::png_set_interlace_handling) SetInterlaceHandling = nullptr;
    decltype(&::png_read_update_info) ReadUpdateInfo = nullptr;
    decltype(&::png_get_rowbytes) GetRowbytes = nullptr;
    decltype(&::png_read_image) ReadImage = nullptr;
    decltype(&::png_read_end) ReadEnd = nullptr;
    decltype(&::png_set_write_fn) SetWriteFn = nullptr;
    decltype(&::png_set_IHDR) SetIHDR = nullptr;
    decltype(&::png_set_pHYs) SetPHYs = nullptr;
    decltype(&::png_write_info) WriteInfo = nullptr;
    decltype(&::png_set_packing) SetPacking = nullptr;
    decltype(&::png_write_row) WriteRow = nullptr;
    decltype(&::png_write_end) WriteEnd = nullptr;
};

// A new entry point needs both a field above and a line here; with the field alone the pointer
// stays null and the first call through it fails.
void resolvePng(const BObj::CDll& library, CPngLibrary& entries)
{
    BObj::ResolveDllFunction(library, "png_longjmp", entries.Longjmp);
    BObj::ResolveDllFunction(library, "png_set_longjmp_fn", entries.SetLongjmpFn);
    BObj::ResolveDllFunction(library, "png_get_io_ptr", entries.GetIoPtr);
    BObj::ResolveDllFunction(library, "png_error", entries.Error);
    BObj::ResolveDllFunction(library, "png_create_read_struct", entries.CreateReadStruct);
    BObj::ResolveDllFunction(library, "png_create_info_struct", entries.CreateInfoStruct);
    BObj::ResolveDllFunction(library, "png_destroy_read_struct", entries.DestroyReadStruct);
    BObj::ResolveDllFunction(library, "png_create_write_struct", entries.CreateWriteStruct);
    BObj::ResolveDllFunction(library, "png_destroy_write_struct", entries.DestroyWriteStruct);
    BObj::ResolveDllFunction(library, "png_set_read_fn", entries.SetReadFn);
    BObj::ResolveDllFunction(library, "png_read_info", entries.ReadInfo);
    BObj::ResolveDllFunction(library, "png_get_IHDR", entries.GetIHDR);
    BObj::ResolveDllFunction(library, "png_get_pHYs", entries.GetPHYs);
    BObj::ResolveDllFunction(library, "png_set_palette_to_rgb", entries.SetPaletteToRgb);
    BObj::ResolveDllFunction(library, "png_set_expand_gray_1_2_4_to_8", entries.SetExpandGray124To8);
    BObj::ResolveDllFunction(library, "png_set_scale_16", entries.SetScale16);
    BObj::ResolveDllFunction(library, "png_set_strip_alpha", entries.SetStripAlpha);
    BObj::ResolveDllFunction(library, "png_set_bgr", entries.SetBgr);
    BObj::ResolveDllFunction(library, "png_set_interlace_handling", entries.SetInterlaceHandling);
    BObj::ResolveDllFunction(library, "png_read_update_info", entries.ReadUpdateInfo);
    BObj::ResolveDllFunction(library, "png_get_rowbytes", entries.GetRowbytes);
    BObj::ResolveDllFunction(library, "png_read_image", entries.ReadImage);
    BObj::ResolveDllFunction(library, "png_read_end", entries.ReadEnd);
    BObj::ResolveDllFunction(library, "png_set_write_fn", entries.SetWriteFn);
    BObj::ResolveDllFunction(library, "png_set_IHDR", entries.SetIHDR);
    BObj::ResolveDllFunction(library, "png_set_pHYs", entries.SetPHYs);
    BObj::ResolveDllFunction(library, "png_write_info", entries.WriteInfo);
    BObj::ResolveDllFunction(library, "png_set_packing", entries.SetPacking);
    BObj::ResolveDllFunction(library, "png_write_row", entries.WriteRow);
    BObj::ResolveDllFunction(library, "png_write_end", entries.WriteEnd);
}

// Raises ERR_DLL_LOAD_FAILED when the library cannot be loaded.
const CPngLibrary& Png()
{
    // CPngReader and CPngWriter call this in their constructors, before any callback is installed.
    // A load failure is therefore raised there and not from inside a libpng callback.
    static BObj::CLibraryOnFirstUse<CPngLibrary> library(IMAGE_LIBPNG_FILE, resolvePng);
    return library.Get();
}

// Error handler given to libpng for both reading and writing. It jumps to the buffer that the
// latest pngStep stored in this png structure, and the message is dropped, so callers learn only
// that the step failed.
[[noreturn]] void failPng(png_structp png, png_const_charp /*message*/)
{
    Png().Longjmp(png, 1);
    std::abort(); // the long jump does not return
}

// An explicit empty handler is needed because with a null one libpng uses its default, which
// prints warnings to stderr.
void ignorePngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// Runs library calls; false when the library reported an error.
template<class TStep>
bool pngStep(png_structp png, TStep&& step)
{
    // setjmp has to run in this frame, which stays alive while step() runs; a helper that called
    // setjmp and returned would leave a dead buffer. The first pass yields 0, and failPng's jump
    // comes back here with 1. Passing the size lets libpng check that its jmp_buf matches the one
    // used here.
    if(setjmp(*Png().SetLongjmpFn(png, longjmp, sizeof(jmp_buf))) != 0) {
        return false;
    }
    step();
    return true;
}

// A view of the caller's bytes, which it does not own, so they must outlive the decoding. Position
// never exceeds Size.
struct CPngInput {
    const BYTE* Data;
    std::size_t Size;
    std::size_t Position;
};

// Read callback: libpng asks for exactly count bytes, and there is no way to report a short read
// except as an error.
void readPng(png_structp png, png_bytep bytes, png_size_t count)
{
    CPngInput& input = *static_cast<CPngInput*>(Png().GetIoPtr(png));
    // Comparing with the remainder avoids the overflow that Position + count could have. With Size
    // 100 and Position 90, a request for 20 exceeds the remaining 10 and ends the step; Error does
    // not return, so the copy below is not reached.
    if(count > input.Size - input.Position) {
        Png().Error(png, "cut off");
    }
    std::memcpy(bytes, input.Data + input.Position, count);
    input.Position += count;
}

class CPngReader {
public:
    CPngReader()
    {
        // The version string comes from the headers; libpng compares it with its own version at
        // run time and returns null when the two are incompatible.
        png = Png().CreateReadStruct(PNG_LIBPNG_VER_STRING, nullptr, failPng, ignorePngWarning);
        info = png == nullptr ? nullptr : Png().CreateInfoStruct(png);
        if(info == nullptr) {
            // The destructor does not run for an object whose constructor throws, so the read
            // structure is released here. libpng accepts a pointer to a null structure, which
            // covers the case where the first creation failed.
            Png().DestroyReadStruct(&png, nullptr, nullptr);
            BObj::ThrowMemoryException();
        }
    }
    ~CPngReader() { Png().DestroyReadStruct(&png, &info, nullptr); }
    CPngReader(const CPngReader&) = delete;
    CPngReader& operator=(const CPngReader&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
};

// Gives 0, meaning no known resolution, unless the file states dots per metre; a PNG with an
// unknown unit carries only an aspect ratio. For scale, 11811 dots per metre are about 300 dpi.
int pngResolution(png_uint_32 dotsPerUnit, int unit)
{
    return unit == PNG_RESOLUTION_METER ? DpiFromDotsPerMetre(dotsPerUnit) : 0;
}

// Collects the encoded file. The flag lets EncodePng tell a failed allocation from other library
// errors, since both end the step in the same way.
struct CPngOutput {
    std::vector<BYTE> Bytes;
    bool OutOfMemory = false;
};

void writePng(png_structp png, png_bytep bytes, png_size_t count)
{
    CPngOutput& output = *static_cast<CPngOutput*>(Png().GetIoPtr(png));
    try {
        // A C++ exception must not travel through libpng's C frames, so it is caught here and
        // turned into a library error.
        output.Bytes.insert(output.Bytes.end(), bytes, bytes + count);
    } catch(const std::bad_alloc&) {
        output.OutOfMemory = true;
    }
    // The error is raised after the handler has ended, because a long jump out of a catch block
    // would skip the cleanup of the caught exception.
    if(output.OutOfMemory) {
        Png().Error(png, "out of memory");
    }
}

// The bytes are already in memory, so there is nothing to flush. A null pointer would make libpng
// fall back to its stdio flush, which treats the I/O pointer as a FILE.
void flushPng(png_structp /*png*/) {}

class CPngWriter {
public:
    CPngWriter()
    {
        png = Png().CreateWriteStruct(PNG_LIBPNG_VER_STRING, nullptr, failPng, ignorePngWarning);
        info = png == nullptr ? nullptr : Png().CreateInfoStruct(png);
        if(info == nullptr) {
            Png().DestroyWriteStruct(&png, nullptr);
            BObj::ThrowMemoryException();
        }
    }
    ~CPngWriter() { Png().DestroyWriteStruct(&png, &info); }
    CPngWriter(const CPngWriter&) = delete;
    CPngWriter& operator=(const CPngWriter&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
};

} // namespace

void DecodePng(const BYTE* data, std::size_t size, CDecodedImage& target)
{
    CPngReader reader;
    png_structp png = reader.png;
    png_infop info = reader.info;
    CPngInput input{data, size, 0};
    Png().SetReadFn(png, &input, readPng);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colorType = 0;
    // These initial values matter: GetPHYs leaves them alone when the file has no pHYs chunk, and
    // pngResolution then gives 0 for both directions.
    png_uint_32 xDensity = 0;
    png_uint_32 yDensity = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    const bool header = pngStep(png, [&] {
        Png().ReadInfo(png, info);
        Png().GetIHDR(png, info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
        Png().GetPHYs(png, info, &xDensity, &yDensity, &unit);
    });
    if(!header) {
        target.Damaged();
    }
    // The size is checked before Start and the row table are given dimensions that come straight
    // from the file.
    target.CheckSize(width, height);

    CImageFileHeader file;
    file.Width = static_cast<int>(width);
    file.Height = static_cast<int>(height);
    // Palette images carry the colour bit too, so they count as three channels, matching the
    // expansion to RGB below. Gray with alpha lacks it and becomes one channel.
    file.Channels = (colorType & PNG_COLOR_MASK_COLOR) != 0 ? 3 : 1;
    file.HorizontalResolution = pngResolution(xDensity, unit);
    file.VerticalResolution = pngResolution(yDensity, unit);
    // Everything to 8-bit gray or blue, green, red; transparency is dropped.
    Png().SetPaletteToRgb(png);
    // Gray of 1, 2 or 4 bits is stretched to the full range, so a one-bit 1 becomes 255.
    Png().SetExpandGray124To8(png);
    Png().SetScale16(png);
    Png().SetStripAlpha(png);
    if(file.Channels == 3) {
        Png().SetBgr(png);
    }
    // Has to be requested before ReadUpdateInfo; ReadImage then runs all passes of an interlaced
    // file over the same rows.
    Png().SetInterlaceHandling(png);
    const CPixelLines lines = target.Start(file);
    // Built outside the step, since a long jump would skip the vector's destructor.
    std::vector<png_bytep> rows(height);
    for(png_uint_32 y = 0; y < height; ++y) {
        rows[y] = lines.Line(static_cast<int>(y));
    }
    png_size_t rowBytes = 0;
    const bool pixels = pngStep(png, [&] {
        Png().ReadUpdateInfo(png, info);
        rowBytes = Png().GetRowbytes(png, info);
        // ReadImage writes rowBytes bytes through each row pointer, so the size after all
        // conversions must equal the stride exactly. A colour image 5 pixels wide needs 15.
        if(rowBytes != lines.Stride) {
            Png().Error(png, "unexpected layout");
        }
        Png().ReadImage(png, rows.data());
        // Reads on to the end chunk, so a file cut off after its last pixel row still counts as
        // damaged.
        Png().ReadEnd(png, nullptr);
    });
    if(!pixels) {
        target.Damaged();
    }
}

std::vector<BYTE> EncodePng(const CFileImage& image)
{
    CPngWriter writer;
    png_structp png = writer.png;
    png_infop info = writer.info;
    CPngOutput output;
    Png().SetWriteFn(png, &output, writePng, flushPng);
    // Two-level images go out as one bit a pixel.
    std::vector<BYTE> bits(image.TwoLevel ? static_cast<std::size_t>(image.Width) : 0);
    const bool written = pngStep(png, [&] {
        // The header and resolution must be set before WriteInfo, which writes them out. One bit
        // per pixel presumes a single channel, as bits holds one byte per pixel.
        Png().SetIHDR(png, info, static_cast<png_uint_32>(image.Width), static_cast<png_uint_32>(image.Height),
            image.TwoLevel ? 1 : 8, image.Channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
            PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // The resolution is left out unless both directions are known; 0 stands for unknown, as in
        // pngResolution.
        if(image.HorizontalResolution > 0 && image.VerticalResolution > 0) {
            Png().SetPHYs(png, info, static_cast<png_uint_32>(DotsPerMetreFromDpi(image.HorizontalResolution)),
                static_cast<png_uint_32>(DotsPerMetreFromDpi(image.VerticalResolution)), PNG_RESOLUTION_METER);
        }
        Png().WriteInfo(png, info);
        if(image.Channels == 3) {
            Png().SetBgr(png);
        }
        if(image.TwoLevel) {
            // Must come after WriteInfo: SetPacking takes effect only once the written header has
            // told libpng that the depth is below 8.
            Png().SetPacking(png);
        }
        for(int y = 0; y < image.Height; ++y) {
            const BYTE* line = image.Line(y);
            if(image.TwoLevel) {
                for(int x = 0; x < image.Width; ++x) {
                    // Packing expects one byte per pixel holding the sample itself, so any
                    // non-zero value, such as 255, becomes 1.
                    bits[static_cast<std::size_t>(x)] = line[x] != 0 ? 1 : 0;
                }
                line = bits.data();
            }
            // libpng copies the row before converting it, so the swap to RGB leaves the image's
            // own pixels unchanged.
            Png().WriteRow(png, line);
        }
        Png().WriteEnd(png, nullptr);
    });
    // Tested before written, because a failed allocation also makes the step return false and
    // would otherwise be reported as an internal error.
    if(output.OutOfMemory) {
        BObj::ThrowMemoryException();
    }
    if(!written) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    // The explicit move is needed: a member of a local object is not moved implicitly on return,
    // so the whole file would be copied.
    return std::move(output.Bytes);
}

} // namespace Image::Detail
