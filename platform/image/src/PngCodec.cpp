// PNG files through libpng. The library reports errors by a long jump back to
// the step that called it; the steps hold no objects with destructors, and
// the library's structures are released by their owner on every path.
#include "ImageFiles.h"
#include "brioobj/Errors.h"
#include <png.h>
#include <csetjmp>
#include <cstring>

namespace Image::Detail {

namespace {

[[noreturn]] void failPng(png_structp png, png_const_charp /*message*/)
{
    png_longjmp(png, 1);
}

void ignorePngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// Runs library calls; false when the library reported an error.
template<class TStep>
bool pngStep(png_structp png, TStep&& step)
{
    if(setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    step();
    return true;
}

struct CPngInput {
    const BYTE* Data;
    std::size_t Size;
    std::size_t Position;
};

void readPng(png_structp png, png_bytep bytes, png_size_t count)
{
    CPngInput& input = *static_cast<CPngInput*>(png_get_io_ptr(png));
    if(count > input.Size - input.Position) {
        png_error(png, "cut off");
    }
    std::memcpy(bytes, input.Data + input.Position, count);
    input.Position += count;
}

class CPngReader {
public:
    CPngReader()
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failPng, ignorePngWarning);
        info = png == nullptr ? nullptr : png_create_info_struct(png);
        if(info == nullptr) {
            png_destroy_read_struct(&png, nullptr, nullptr);
            BObj::ThrowMemoryException();
        }
    }
    ~CPngReader() { png_destroy_read_struct(&png, &info, nullptr); }
    CPngReader(const CPngReader&) = delete;
    CPngReader& operator=(const CPngReader&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
};

int pngResolution(png_uint_32 dotsPerUnit, int unit)
{
    return unit == PNG_RESOLUTION_METER ? DpiFromDotsPerMetre(dotsPerUnit) : 0;
}

struct CPngOutput {
    std::vector<BYTE> Bytes;
    bool OutOfMemory = false;
};

void writePng(png_structp png, png_bytep bytes, png_size_t count)
{
    CPngOutput& output = *static_cast<CPngOutput*>(png_get_io_ptr(png));
    try {
        output.Bytes.insert(output.Bytes.end(), bytes, bytes + count);
    } catch(const std::bad_alloc&) {
        output.OutOfMemory = true;
    }
    if(output.OutOfMemory) {
        png_error(png, "out of memory");
    }
}

void flushPng(png_structp /*png*/) {}

class CPngWriter {
public:
    CPngWriter()
    {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failPng, ignorePngWarning);
        info = png == nullptr ? nullptr : png_create_info_struct(png);
        if(info == nullptr) {
            png_destroy_write_struct(&png, nullptr);
            BObj::ThrowMemoryException();
        }
    }
    ~CPngWriter() { png_destroy_write_struct(&png, &info); }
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
    png_set_read_fn(png, &input, readPng);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colorType = 0;
    png_uint_32 xDensity = 0;
    png_uint_32 yDensity = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    const bool header = pngStep(png, [&] {
        png_read_info(png, info);
        png_get_IHDR(png, info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
        png_get_pHYs(png, info, &xDensity, &yDensity, &unit);
    });
    if(!header) {
        target.Damaged();
    }
    target.CheckSize(width, height);

    CImageFileHeader file;
    file.Width = static_cast<int>(width);
    file.Height = static_cast<int>(height);
    file.Channels = (colorType & PNG_COLOR_MASK_COLOR) != 0 ? 3 : 1;
    file.HorizontalResolution = pngResolution(xDensity, unit);
    file.VerticalResolution = pngResolution(yDensity, unit);
    // Everything to 8-bit gray or blue, green, red; transparency is dropped.
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_scale_16(png);
    png_set_strip_alpha(png);
    if(file.Channels == 3) {
        png_set_bgr(png);
    }
    png_set_interlace_handling(png);
    const CPixelLines lines = target.Start(file);
    std::vector<png_bytep> rows(height);
    for(png_uint_32 y = 0; y < height; ++y) {
        rows[y] = lines.Line(static_cast<int>(y));
    }
    png_size_t rowBytes = 0;
    const bool pixels = pngStep(png, [&] {
        png_read_update_info(png, info);
        rowBytes = png_get_rowbytes(png, info);
        if(rowBytes != lines.Stride) {
            png_error(png, "unexpected layout");
        }
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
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
    png_set_write_fn(png, &output, writePng, flushPng);
    // Two-level images go out as one bit a pixel.
    std::vector<BYTE> bits(image.TwoLevel ? static_cast<std::size_t>(image.Width) : 0);
    const bool written = pngStep(png, [&] {
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width), static_cast<png_uint_32>(image.Height),
            image.TwoLevel ? 1 : 8, image.Channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
            PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if(image.HorizontalResolution > 0 && image.VerticalResolution > 0) {
            png_set_pHYs(png, info, static_cast<png_uint_32>(DotsPerMetreFromDpi(image.HorizontalResolution)),
                static_cast<png_uint_32>(DotsPerMetreFromDpi(image.VerticalResolution)), PNG_RESOLUTION_METER);
        }
        png_write_info(png, info);
        if(image.Channels == 3) {
            png_set_bgr(png);
        }
        if(image.TwoLevel) {
            png_set_packing(png);
        }
        for(int y = 0; y < image.Height; ++y) {
            const BYTE* line = image.Line(y);
            if(image.TwoLevel) {
                for(int x = 0; x < image.Width; ++x) {
                    bits[static_cast<std::size_t>(x)] = line[x] != 0 ? 1 : 0;
                }
                line = bits.data();
            }
            png_write_row(png, line);
        }
        png_write_end(png, nullptr);
    });
    if(output.OutOfMemory) {
        BObj::ThrowMemoryException();
    }
    if(!written) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return std::move(output.Bytes);
}

} // namespace Image::Detail
