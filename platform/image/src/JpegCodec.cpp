// JPEG files through libjpeg (loaded at the first use). The library reports
// errors by a long jump back to the step that called it; the steps hold no objects with destructors, and
// the library's structures are released by their owner on every path. A
// stream that ends early counts as an error: the library itself would fill
// the missing part with gray and go on.
#include "ImageFiles.h"
#include "ExifMetadata.h"
#include "brioobj/Dll.h"
#include "brioobj/Errors.h"
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <csetjmp>
#include <cstring>
#include <memory>

namespace Image::Detail {

namespace {

// The entry points of libjpeg that the codec calls. The library is loaded
// when the first JPEG file is read or written, not with the module.
struct CJpegLibrary {
    // Each field takes its type from the jpeglib.h declaration through decltype, so a call through
    // the table is checked against the same prototype as a direct call. A new entry needs a line
    // here and one in resolveJpeg.
    decltype(&::jpeg_std_error) StdError = nullptr;
    decltype(&::jpeg_destroy_decompress) DestroyDecompress = nullptr;
    decltype(&::jpeg_destroy_compress) DestroyCompress = nullptr;
    decltype(&::jpeg_CreateDecompress) CreateDecompress = nullptr;
    decltype(&::jpeg_mem_src) MemSrc = nullptr;
    decltype(&::jpeg_save_markers) SaveMarkers = nullptr;
    decltype(&::jpeg_read_header) ReadHeader = nullptr;
    decltype(&::jpeg_start_decompress) StartDecompress = nullptr;
    decltype(&::jpeg_read_scanlines) ReadScanlines = nullptr;
    decltype(&::jpeg_finish_decompress) FinishDecompress = nullptr;
    decltype(&::jpeg_CreateCompress) CreateCompress = nullptr;
    decltype(&::jpeg_set_defaults) SetDefaults = nullptr;
    decltype(&::jpeg_set_quality) SetQuality = nullptr;
    decltype(&::jpeg_start_compress) StartCompress = nullptr;
    decltype(&::jpeg_write_scanlines) WriteScanlines = nullptr;
    decltype(&::jpeg_finish_compress) FinishCompress = nullptr;
};

// The names are the exported C symbols. jpeg_CreateDecompress and jpeg_CreateCompress are looked
// up because the lower-case jpeg_create_... forms are macros in the header and have no symbol.
void resolveJpeg(const BObj::CDll& library, CJpegLibrary& entries)
{
    BObj::ResolveDllFunction(library, "jpeg_std_error", entries.StdError);
    BObj::ResolveDllFunction(library, "jpeg_destroy_decompress", entries.DestroyDecompress);
    BObj::ResolveDllFunction(library, "jpeg_destroy_compress", entries.DestroyCompress);
    BObj::ResolveDllFunction(library, "jpeg_CreateDecompress", entries.CreateDecompress);
    BObj::ResolveDllFunction(library, "jpeg_mem_src", entries.MemSrc);
    BObj::ResolveDllFunction(library, "jpeg_save_markers", entries.SaveMarkers);
    BObj::ResolveDllFunction(library, "jpeg_read_header", entries.ReadHeader);
    BObj::ResolveDllFunction(library, "jpeg_start_decompress", entries.StartDecompress);
    BObj::ResolveDllFunction(library, "jpeg_read_scanlines", entries.ReadScanlines);
    BObj::ResolveDllFunction(library, "jpeg_finish_decompress", entries.FinishDecompress);
    BObj::ResolveDllFunction(library, "jpeg_CreateCompress", entries.CreateCompress);
    BObj::ResolveDllFunction(library, "jpeg_set_defaults", entries.SetDefaults);
    BObj::ResolveDllFunction(library, "jpeg_set_quality", entries.SetQuality);
    BObj::ResolveDllFunction(library, "jpeg_start_compress", entries.StartCompress);
    BObj::ResolveDllFunction(library, "jpeg_write_scanlines", entries.WriteScanlines);
    BObj::ResolveDllFunction(library, "jpeg_finish_compress", entries.FinishCompress);
}

// Raises ERR_DLL_LOAD_FAILED when the library cannot be loaded.
const CJpegLibrary& Jpeg()
{
    // The function-local static is set up once, on the first call; later calls reuse the same
    // table.
    static BObj::CLibraryOnFirstUse<CJpegLibrary> library(IMAGE_LIBJPEG_FILE, resolveJpeg);
    return library.Get();
}

// The error state of one reader or writer. It outlives the steps, so the message code can still be
// read after a jump.
struct CJpegErrors {
    jpeg_error_mgr Manager; // first: the library hands back its address
    // Filled anew by each jpegStep and valid only while that call is running, so library calls
    // that can fail belong inside a step.
    std::jmp_buf Jump;
};

// The library requires that error_exit does not return. The cast from the manager's address to the
// whole structure holds only while Manager is the first member.
[[noreturn]] void failJpeg(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<CJpegErrors*>(info->err)->Jump, 1);
}

// The library passes level -1 for warnings and 0 or more for trace messages. Only the warning
// about a premature end is turned into a failure; other warnings let decoding continue.
void noteJpegMessage(j_common_ptr info, int level)
{
    if(level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        failJpeg(info);
    }
}

void silenceJpeg(j_common_ptr /*info*/) {}

// StdError fills the whole manager with the library's defaults, so the three replacements have to
// follow it. Raises an error if the library cannot be loaded, which ends the owner's constructor
// before there is anything to destroy.
jpeg_error_mgr* jpegErrors(CJpegErrors& errors)
{
    Jpeg().StdError(&errors.Manager);
    errors.Manager.error_exit = failJpeg;
    errors.Manager.emit_message = noteJpegMessage;
    errors.Manager.output_message = silenceJpeg;
    return &errors.Manager;
}

// Runs library calls; false when the library reported an error.
template<class TStep>
bool jpegStep(CJpegErrors& errors, TStep&& step)
{
    // setjmp returns 0 when it is set and 1 when failJpeg jumps back. It has to stand in this
    // function, whose frame is still alive while the step runs; a helper that had already returned
    // could not be jumped into.
    if(setjmp(errors.Jump) != 0) {
        return false;
    }
    step();
    return true;
}

// Raises the error a failed step stands for.
[[noreturn]] void failedStep(const CJpegErrors& errors, const CDecodedImage& target)
{
    // msg_code still holds the last message reported before the jump. Lack of memory says nothing
    // about the file, so it is kept apart; the other codes, the early end among them, blame the
    // data.
    if(errors.Manager.msg_code == JERR_OUT_OF_MEMORY) {
        BObj::ThrowMemoryException();
    }
    target.Damaged();
}

// Owns the decompressor with its error state. Copying is barred because info.err points into this
// very object.
class CJpegReader {
public:
    CJpegReader() { info.err = jpegErrors(errors); }
    // Also right when creation failed: info starts zeroed, and the library's destroy call passes
    // over a structure without a memory manager.
    ~CJpegReader() { Jpeg().DestroyDecompress(&info); }
    CJpegReader(const CJpegReader&) = delete;
    CJpegReader& operator=(const CJpegReader&) = delete;

    jpeg_decompress_struct info{};
    CJpegErrors errors{};
};

const BYTE exifHeader[] = {'E', 'x', 'i', 'f', 0, 0};

// The first APP1 segment holding an EXIF block, or null.
jpeg_saved_marker_ptr exifMarker(const jpeg_decompress_struct& info)
{
    // The list is filled only because DecodeJpeg asks for APP1 segments before it reads the
    // header. Other data, such as XMP, also travels in APP1, hence the comparison of the
    // signature. The length must exceed the 6 signature bytes, so a match has at least one byte
    // after them.
    for(jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
        if(marker->marker == JPEG_APP0 + 1 && marker->data_length > sizeof(exifHeader)
            && std::memcmp(marker->data, exifHeader, sizeof(exifHeader)) == 0) {
            return marker;
        }
    }
    return nullptr;
}

// The resolution of the JFIF header, or of the EXIF block when JFIF states no unit.
void jpegResolution(const jpeg_decompress_struct& info, CImageFileHeader& header)
{
    // Unit 1 is dots per inch and 2 dots per centimetre. Unit 0 gives only a pixel aspect ratio,
    // which is no resolution, so the EXIF block is tried instead. With neither source the header
    // keeps its initial values.
    if(info.saw_JFIF_marker && (info.density_unit == 1 || info.density_unit == 2)) {
        const auto dpi = info.density_unit == 1 ? DpiFromDotsPerInch : DpiFromDotsPerCentimetre;
        header.HorizontalResolution = dpi(info.X_density);
        header.VerticalResolution = dpi(info.Y_density);
        return;
    }
    if(const jpeg_saved_marker_ptr marker = exifMarker(info); marker != nullptr) {
        ReadExifResolution(marker->data + sizeof(exifHeader), marker->data_length - sizeof(exifHeader),
            header.HorizontalResolution, header.VerticalResolution);
    }
}

// Inverted CMYK (as stored by most writers: 255 no ink) to blue, green, red.
void cmykToBgr(const BYTE* cmyk, BYTE* bgr, int width)
{
    for(int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        const int k = cmyk[3];
        // With inverted values the colour is ink times black over 255: yellow 200 with black 128
        // gives blue 25600 / 255 = 100. A black value of 0, full ink, gives 0 in all three
        // channels. The product is at most 65025, so the result fits a byte.
        bgr[0] = static_cast<BYTE>(cmyk[2] * k / 255);
        bgr[1] = static_cast<BYTE>(cmyk[1] * k / 255);
        bgr[2] = static_cast<BYTE>(cmyk[0] * k / 255);
    }
}

// Collects the compressed stream in a buffer of its own, appending it to
// the output whenever it is full.
struct CJpegOutput {
    // The library is given this address as its destination; the callbacks find the whole structure
    // through client_data.
    jpeg_destination_mgr Manager;
    std::vector<BYTE> Bytes;
    // Needed beside the library's message code, because a failed append sets no code of its own.
    bool OutOfMemory = false;
    BYTE Buffer[1 << 16];
};

// Makes the whole buffer free again. Runs when compression starts and after each full buffer has
// been appended.
void startJpegOutput(j_compress_ptr info)
{
    CJpegOutput& output = *static_cast<CJpegOutput*>(info->client_data);
    output.Manager.next_output_byte = output.Buffer;
    output.Manager.free_in_buffer = sizeof(output.Buffer);
}

void appendJpegOutput(j_compress_ptr info, std::size_t count)
{
    CJpegOutput& output = *static_cast<CJpegOutput*>(info->client_data);
    // The exception must not travel through the library's C frames. It is noted here and the jump
    // is made after the handler has ended, since jumping out of a handler would skip the release
    // of the exception.
    try {
        output.Bytes.insert(output.Bytes.end(), output.Buffer, output.Buffer + count);
    } catch(const std::bad_alloc&) {
        output.OutOfMemory = true;
    }
    if(output.OutOfMemory) {
        failJpeg(reinterpret_cast<j_common_ptr>(info));
    }
}

boolean emptyJpegOutput(j_compress_ptr info)
{
    // The library calls this when the buffer is full and expects all 65536 bytes to be taken,
    // whatever the pointer and the free count say at that moment. TRUE tells it to go on at once.
    appendJpegOutput(info, sizeof(CJpegOutput::Buffer));
    startJpegOutput(info);
    return TRUE;
}

void finishJpegOutput(j_compress_ptr info)
{
    const CJpegOutput& output = *static_cast<CJpegOutput*>(info->client_data);
    // Appends the used part of the last buffer: with 60000 bytes free, 65536 - 60000 = 5536 bytes.
    appendJpegOutput(info, sizeof(output.Buffer) - output.Manager.free_in_buffer);
}

// The compressing counterpart of CJpegReader, with the same rules on copying and on destroying a
// structure whose creation failed.
class CJpegWriter {
public:
    CJpegWriter() { info.err = jpegErrors(errors); }
    ~CJpegWriter() { Jpeg().DestroyCompress(&info); }
    CJpegWriter(const CJpegWriter&) = delete;
    CJpegWriter& operator=(const CJpegWriter&) = delete;

    jpeg_compress_struct info{};
    CJpegErrors errors{};
};

constexpr int JpegQuality = 95;

} // namespace

void DecodeJpeg(const BYTE* data, std::size_t size, CDecodedImage& target)
{
    CJpegReader reader;
    jpeg_decompress_struct& info = reader.info;
    const bool header = jpegStep(reader.errors, [&] {
        // The version and the structure size let the library refuse a caller built against a
        // different layout.
        Jpeg().CreateDecompress(&info, JPEG_LIB_VERSION, sizeof(info));
        Jpeg().MemSrc(&info, data, static_cast<unsigned long>(size));
        // Must come before ReadHeader, which otherwise skips the APP1 segments. 0xFFFF is the
        // largest length a segment can state, so none is cut.
        Jpeg().SaveMarkers(&info, JPEG_APP0 + 1, 0xFFFF);
        Jpeg().ReadHeader(&info, TRUE);
    });
    if(!header) {
        failedStep(reader.errors, target);
    }
    target.CheckSize(info.image_width, info.image_height);
    CImageFileHeader file;
    file.Width = static_cast<int>(info.image_width);
    file.Height = static_cast<int>(info.image_height);
    // Gray stays one channel and three components become blue, green, red. Four components are
    // requested as CMYK and converted line by line, so the target still gets three channels.
    switch(info.num_components) {
        case 1:
            file.Channels = 1;
            info.out_color_space = JCS_GRAYSCALE;
            break;
        case 3:
            file.Channels = 3;
            info.out_color_space = JCS_EXT_BGR;
            break;
        case 4:
            file.Channels = 3;
            info.out_color_space = JCS_CMYK;
            break;
        default:
            target.Unsupported();
    }
    jpegResolution(info, file);
    if(const jpeg_saved_marker_ptr marker = exifMarker(info); marker != nullptr) {
        target.SetMetadata(ReadExifMetadata(marker->data, marker->data_length));
    }
    const CPixelLines lines = target.Start(file);
    // Allocated outside the step, because a jump would skip its destructor. Left empty unless the
    // picture is CMYK; for a width of 100 it holds 400 bytes, which become 300 in the target line.
    std::vector<BYTE> cmyk(info.out_color_space == JCS_CMYK ? 4 * static_cast<std::size_t>(file.Width) : 0);
    const bool pixels = jpegStep(reader.errors, [&] {
        Jpeg().StartDecompress(&info);
        // The lines were made for the header's size.
        if(static_cast<int>(info.output_width) != file.Width || static_cast<int>(info.output_height) != file.Height) {
            // The macro goes through error_exit, so a mismatch leaves the step like an error of
            // the library's own.
            ERREXIT(&info, JERR_IMAGE_TOO_BIG);
        }
        while(info.output_scanline < info.output_height) {
            BYTE* line = lines.Line(static_cast<int>(info.output_scanline));
            JSAMPROW row = cmyk.empty() ? line : cmyk.data();
            Jpeg().ReadScanlines(&info, &row, 1);
            if(!cmyk.empty()) {
                cmykToBgr(cmyk.data(), line, file.Width);
            }
        }
        // Reads on to the end-of-image marker, so a stream cut after its last pixel row still ends
        // in the early-end warning and fails.
        Jpeg().FinishDecompress(&info);
    });
    if(!pixels) {
        failedStep(reader.errors, target);
    }
}

std::vector<BYTE> EncodeJpeg(const CFileImage& image)
{
    CJpegWriter writer;
    jpeg_compress_struct& info = writer.info;
    // On the heap because the structure contains the 64 KB buffer.
    const std::unique_ptr<CJpegOutput> output(new CJpegOutput);
    output->Manager.init_destination = startJpegOutput;
    output->Manager.empty_output_buffer = emptyJpegOutput;
    output->Manager.term_destination = finishJpegOutput;
    const bool written = jpegStep(writer.errors, [&] {
        Jpeg().CreateCompress(&info, JPEG_LIB_VERSION, sizeof(info));
        // Set after CreateCompress, which clears the structure apart from a few fields; a
        // destination set earlier would be lost.
        info.client_data = output.get();
        info.dest = &output->Manager;
        info.image_width = static_cast<JDIMENSION>(image.Width);
        info.image_height = static_cast<JDIMENSION>(image.Height);
        info.input_components = image.Channels;
        info.in_color_space = image.Channels == 3 ? JCS_EXT_BGR : JCS_GRAYSCALE;
        // Chooses the file's colour space from in_color_space, so that must be set already. It
        // also resets quality and density, so both are set after it.
        Jpeg().SetDefaults(&info);
        Jpeg().SetQuality(&info, JpegQuality, TRUE);
        // The file stores 16-bit densities. A missing or larger resolution is left out rather than
        // truncated, and the default without a unit stays.
        if(image.HorizontalResolution > 0 && image.VerticalResolution > 0 && image.HorizontalResolution <= 0xFFFF
            && image.VerticalResolution <= 0xFFFF) {
            info.density_unit = 1;
            info.X_density = static_cast<UINT16>(image.HorizontalResolution);
            info.Y_density = static_cast<UINT16>(image.VerticalResolution);
        }
        Jpeg().StartCompress(&info, TRUE);
        while(info.next_scanline < info.image_height) {
            // The library's row type is not const, though it only reads the rows it compresses.
            JSAMPROW row = const_cast<BYTE*>(image.Line(static_cast<int>(info.next_scanline)));
            Jpeg().WriteScanlines(&info, &row, 1);
        }
        Jpeg().FinishCompress(&info);
    });
    // Memory can run out in appendJpegOutput, which sets the flag, or in the library, which sets
    // its message code; both end in the same exception.
    if(output->OutOfMemory || (!written && writer.errors.Manager.msg_code == JERR_OUT_OF_MEMORY)) {
        BObj::ThrowMemoryException();
    }
    if(!written) {
        // The input here is the program's own image and not a file, so any other failure is an
        // internal error.
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    // A member reached through a pointer is not moved by a plain return; without the move the
    // whole stream would be copied.
    return std::move(output->Bytes);
}

} // namespace Image::Detail
