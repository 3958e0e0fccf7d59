/*
 * Writes images and regions into an archive as versioned records and rebuilds them from it. An
 * image's lines are flattened into one block of bytes, deflated on request, and stored behind a
 * header that lets the reader work out the unpacked size in advance. Reading takes the same fields
 * in the same order as writing, so a change on one side needs its match on the other. Stored
 * numbers are checked before buffers are sized by them, and data that fails a check is reported
 * through the archive, while misuse by the program is an internal error.
 */
#include "ImageArchive.h"
#include "ImageObjects.h"
#include "Region.h"
#include "image/ImageServices.h"
#include "image/RunLine.h"
#include "brioobj/Archive.h"
#include "brioobj/Errors.h"
#include <zlib.h>
#include <algorithm>
#include <climits>
#include <new>
#include <vector>

namespace Image::Detail {

namespace {

// Handed to SerializeVersion both when storing and when loading, so one constant governs the two
// directions of a record.
constexpr int ImageArchiveVersion = 0;
constexpr int RegionArchiveVersion = 0;

// Turns std::bad_alloc into the library's own memory exception, so that callers meet one kind of
// failure. The bytes start as zero.
std::vector<BYTE> allocateBytes(std::size_t size)
{
    try {
        return std::vector<BYTE>(size);
    } catch(const std::bad_alloc&) {
        BObj::ThrowMemoryException();
    }
}

// Shifts instead of copying memory, so the stored order does not depend on the machine: 0x01020304
// becomes 04 03 02 01. wordAt is the inverse, and the two must change together.
void appendWords(std::vector<BYTE>& bytes, const DWORD* words, int count)
{
    for(int i = 0; i < count; ++i) {
        for(int b = 0; b < 4; ++b) {
            bytes.push_back(static_cast<BYTE>(words[i] >> (8 * b)));
        }
    }
}

// Each byte is widened to DWORD before the shift; as an int, a top byte of 0x80 or more would be
// shifted into the sign bit.
DWORD wordAt(const BYTE* bytes)
{
    return static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 | static_cast<DWORD>(bytes[2]) << 16
        | static_cast<DWORD>(bytes[3]) << 24;
}

// The pixel bytes of an image: its lines one after the other, gray and
// colour as their bytes, black-and-white as their run words (terminators
// included, little-endian). `wordCount` receives the run words' count.
std::vector<BYTE> imageData(IImage& image, int& wordCount)
{
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    const int height = info->GetHeight();
    std::vector<BYTE> bytes;
    wordCount = 0;
    // Appending, reserving and inserting can each run out of memory, so the whole collection is
    // covered here.
    try {
        if(image.GetKind() == IK_BlackWhite) {
            const BObj::CPtr<IRLEImageReader> reader = BObj::CheckedCast<IRLEImageReader>(image.GetReader());
            const int maxWords = MaxRLELineWords(info->GetWidth());
            for(int y = 0; y < height; ++y) {
                const DWORD* line = reader->GetLine(y);
                // The check also measures the line: it yields the number of words used, or 0 for a
                // malformed line. The line comes from a live image and not from an archive, so a
                // malformed one is an internal error.
                const int count = CheckRLELine(line, maxWords, 0, info->GetWidth());
                if(count == 0) {
                    BObj::GenerateInternalError(__FILE__, __LINE__);
                }
                appendWords(bytes, line, count);
                wordCount += count;
                reader->ReleaseLine(y);
            }
            return bytes;
        }
        const std::size_t line = static_cast<std::size_t>(info->GetWidth()) * (image.GetKind() == IK_Color ? 3 : 1);
        bytes.reserve(line * static_cast<std::size_t>(height));
        // Gray and colour readers are different types with the same line calls, so a generic
        // lambda serves both. Each line is copied before it is released.
        auto read = [&](auto reader) {
            for(int y = 0; y < height; ++y) {
                const BYTE* pixels = reader->GetLine(y);
                bytes.insert(bytes.end(), pixels, pixels + line);
                reader->ReleaseLine(y);
            }
        };
        if(image.GetKind() == IK_Gray) {
            read(BObj::CheckedCast<IGrayImageReader>(image.GetReader()));
        } else {
            read(BObj::CheckedCast<IRGBImageReader>(image.GetReader()));
        }
    } catch(const std::bad_alloc&) {
        BObj::ThrowMemoryException();
    }
    return bytes;
}

std::vector<BYTE> packBytes(const std::vector<BYTE>& bytes)
{
    // compressBound gives the worst case, so the output buffer cannot be too small. `size` goes
    // into compress2 as the capacity and comes back as the length really used, to which the buffer
    // is then cut.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<BYTE> packed = allocateBytes(size);
    const int status = compress2(packed.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_SPEED);
    if(status == Z_MEM_ERROR) {
        BObj::ThrowMemoryException();
    }
    if(status != Z_OK) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    packed.resize(size);
    return packed;
}

// The `size` bytes packed in `packed`; a stream that is damaged, ends early
// or yields another count is bad data.
std::vector<BYTE> unpackBytes(BObj::CArchive& archive, const std::vector<BYTE>& packed, std::size_t size)
{
    // Inflated step by step: the output grows with what the stream really
    // yields, so a stored size claims no memory that the packed bytes do not
    // fill. One byte beyond `size` is asked for to see a stream that is too long.
    z_stream stream{};
    if(inflateInit(&stream) != Z_OK) {
        BObj::ThrowMemoryException();
    }
    // Frees the inflate state on every way out, including the exceptions thrown below.
    struct CInflateEnd {
        z_stream& Stream;
        ~CInflateEnd() { inflateEnd(&Stream); }
    } inflateEndGuard{stream};
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    constexpr std::size_t Step = std::size_t{1} << 20;
    std::vector<BYTE> bytes;
    int status = Z_OK;
    // Runs until the stream ends, fails or has yielded more than `size` bytes. The condition keeps
    // `size + 1 - done` at least 1. For a size of 2.5 MiB the chunks, when filled, are 1 MiB, 1
    // MiB and 0.5 MiB plus one byte. A stream that ends early makes no progress in the next round,
    // and inflate then returns an error that stops the loop.
    while(status == Z_OK && stream.total_out <= size) {
        const std::size_t done = stream.total_out;
        const std::size_t chunk = std::min(Step, size + 1 - done);
        try {
            bytes.resize(done + chunk);
        } catch(const std::bad_alloc&) {
            BObj::ThrowMemoryException();
        }
        // Set anew in each round, because the resize may have moved the bytes.
        stream.next_out = bytes.data() + done;
        stream.avail_out = static_cast<uInt>(chunk);
        status = inflate(&stream, Z_NO_FLUSH);
    }
    if(status == Z_MEM_ERROR) {
        BObj::ThrowMemoryException();
    }
    // All three must hold: the end of the stream was reached, it gave exactly `size` bytes, and no
    // packed bytes are left behind it.
    if(status != Z_STREAM_END || stream.total_out != size || stream.avail_in != 0) {
        archive.GenerateBadArchive();
    }
    // Drops the extra byte that was asked for only to detect a longer stream.
    bytes.resize(size);
    return bytes;
}

// Returns whatever int is stored, negative ones included; the range is for the caller to check.
int readCount(BObj::CArchive& archive)
{
    int value = 0;
    archive >> value;
    return value;
}

// The header of a stored image: its kind, size and resolutions.
struct CStoredImageHeader {
    int Kind = 0;
    int Width = 0;
    int Height = 0;
    int HorizontalResolution = 0;
    int VerticalResolution = 0;
};

// Reads and checks the header of a stored image; the size must lie within
// the image-file pixel limit.
CStoredImageHeader readImageHeader(BObj::CArchive& archive)
{
    CStoredImageHeader header;
    header.Kind = archive.ReadSmallValue();
    header.Width = readCount(archive);
    header.Height = readCount(archive);
    header.HorizontalResolution = readCount(archive);
    header.VerticalResolution = readCount(archive);
    const int kind = header.Kind;
    const int width = header.Width;
    // The product is taken in 64 bits, where two ints cannot overflow it. Black-and-white widths
    // must also stay below the column limit of the run words, and colour widths must leave three
    // bytes a pixel within an int.
    if(kind < IK_BlackWhite || kind > IK_Color || width < 1 || header.Height < 1 || header.HorizontalResolution < 0
        || header.VerticalResolution < 0 || static_cast<long long>(width) * header.Height > GetImageFilePixelLimit()
        || (kind == IK_BlackWhite && width >= RLEColumnLimit) || (kind == IK_Color && width > INT_MAX / 3)) {
        archive.GenerateBadArchive();
    }
    return header;
}

// Puts the run words into the black-and-white image's lines, each checked.
void setRunLines(BObj::CArchive& archive, CImageObject& image, const std::vector<BYTE>& bytes)
{
    // The division leaves no rest: ReadImageRecord makes the block exactly four bytes for each
    // counted word.
    const int wordCount = static_cast<int>(bytes.size() / 4);
    std::vector<DWORD> words(static_cast<std::size_t>(wordCount));
    for(int i = 0; i < wordCount; ++i) {
        words[static_cast<std::size_t>(i)] = wordAt(bytes.data() + 4 * static_cast<std::size_t>(i));
    }
    const int maxWords = MaxRLELineWords(image.Width());
    int position = 0;
    for(int y = 0; y < image.Height(); ++y) {
        // The lines carry no stored lengths; each check finds where its line ends and so where the
        // next begins. The bound is the smaller of a line's maximum and the words left: with a
        // maximum of 40 and 10 words left it is 10, so the check stays inside the block.
        const int count = CheckRLELine(words.data() + position, std::min(maxWords, wordCount - position), 0,
            image.Width());
        if(count == 0) {
            archive.GenerateBadArchive();
        }
        image.SetRunLine(y, std::vector<DWORD>(words.begin() + position, words.begin() + position + count));
        position += count;
    }
    // Words left over after the last line mean that the stored count and the lines disagree.
    if(position != wordCount) {
        archive.GenerateBadArchive();
    }
}

} // namespace

// The data is collected, packed and measured before the first field is written, so a failure in
// those steps leaves no half record in the archive.
void WriteImageRecord(BObj::CArchive& archive, IImage& image, bool pack)
{
    if(!archive.IsStoring()) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    int wordCount = 0;
    const std::vector<BYTE> bytes = imageData(image, wordCount);
    const std::vector<BYTE> stored = pack ? packBytes(bytes) : std::vector<BYTE>();
    const std::vector<BYTE>& data = pack ? stored : bytes;
    // The length is stored as an int, and Write takes one too.
    if(data.size() > static_cast<std::size_t>(INT_MAX)) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    archive.SerializeVersion(ImageArchiveVersion);
    archive.WriteSmallValue(image.GetKind());
    archive << info->GetWidth() << info->GetHeight() << info->GetHorizontalResolution()
        << info->GetVerticalResolution() << pack;
    // Run lines vary in length, so the reader cannot derive this count from the width and height
    // as it does for gray and colour.
    if(image.GetKind() == IK_BlackWhite) {
        archive << wordCount;
    }
    archive << static_cast<int>(data.size());
    archive.Write(data.data(), static_cast<int>(data.size()));
}

BObj::CPtr<IImage> ReadImageRecord(BObj::CArchive& archive)
{
    if(!archive.IsLoading()) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    archive.SerializeVersion(ImageArchiveVersion);
    const CStoredImageHeader header = readImageHeader(archive);
    bool packed = false;
    archive >> packed;
    // The size of the unpacked data, known before any of it is read.
    long long size = static_cast<long long>(header.Width) * (header.Kind == IK_Color ? 3 : 1) * header.Height;
    // For gray and colour the size follows from the header: 4 x 2 colour pixels make 24 bytes. For
    // black and white it is four bytes a word, and the word count must allow at least one word for
    // each line and at most the line maximum for each.
    if(header.Kind == IK_BlackWhite) {
        const int wordCount = readCount(archive);
        if(wordCount < header.Height
            || wordCount > static_cast<long long>(header.Height) * MaxRLELineWords(header.Width)) {
            archive.GenerateBadArchive();
        }
        size = 4LL * wordCount;
    }
    const int storedSize = readCount(archive);
    archive.CheckStoredCount(storedSize, 1);
    // Unpacked data must have exactly the expected length; for packed data unpackBytes makes that
    // test on its output.
    if(!packed && storedSize != size) {
        archive.GenerateBadArchive();
    }
    std::vector<BYTE> bytes = allocateBytes(static_cast<std::size_t>(storedSize));
    archive.Read(bytes.data(), storedSize);
    if(packed) {
        bytes = unpackBytes(archive, bytes, static_cast<std::size_t>(size));
    }
    // The image is made only once its data is there: its lines take memory
    // in proportion to its size, which stored bytes alone must not claim.
    const BObj::CPtr<CImageObject> image = NewImage(header.Kind, header.Width, header.Height,
        header.HorizontalResolution, header.VerticalResolution);
    if(image->GetKind() == IK_BlackWhite) {
        setRunLines(archive, *image, bytes);
    } else {
        std::copy(bytes.begin(), bytes.end(), image->PixelLine(0));
    }
    return BObj::CPtr<IImage>(image.Ptr());
}

void WriteRegionRecord(BObj::CArchive& archive, const IRegion& region)
{
    if(!archive.IsStoring()) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    CRegionRunData data;
    region.GetRunData(data);
    archive.SerializeVersion(RegionArchiveVersion);
    // Only the top of the origin is stored; ReadRegionRecord sets its x to 0.
    archive << data.Origin.y << data.LineCount << data.Words.Size();
    for(int i = 0; i < data.Words.Size(); ++i) {
        archive << data.Words[i];
    }
}

BObj::CPtr<IRegion> ReadRegionRecord(BObj::CArchive& archive)
{
    if(!archive.IsLoading()) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    archive.SerializeVersion(RegionArchiveVersion);
    const int top = readCount(archive);
    const int lineCount = readCount(archive);
    const int wordCount = readCount(archive);
    archive.CheckStoredCount(wordCount, 4);
    // Each line takes at least one word, so there cannot be more lines than words; together with
    // the test for a negative line count this also rejects a negative word count. The sum keeps
    // the bottom edge within an int: a top of INT_MAX - 5 with 6 lines is refused.
    if(lineCount < 0 || lineCount > wordCount || static_cast<long long>(top) + lineCount > INT_MAX) {
        archive.GenerateBadArchive();
    }
    CRegionRunData data;
    data.Origin = BObj::CPoint(0, top);
    data.LineCount = lineCount;
    data.Words.SetSize(wordCount);
    for(int i = 0; i < wordCount; ++i) {
        archive >> data.Words[i];
    }
    // The lines must be well formed and use up every word.
    int position = 0;
    for(int i = 0; i < lineCount; ++i) {
        // Unlike the lines of an image, those of a region may begin at negative columns, down to
        // -32768.
        const int count = CheckRLELine(data.Words.GetPtr() + position, wordCount - position, -32768, RLEColumnLimit - 1);
        if(count == 0) {
            archive.GenerateBadArchive();
        }
        position += count;
    }
    if(position != wordCount) {
        archive.GenerateBadArchive();
    }
    // The region is made only after the lines have passed, so SetRunData receives checked runs.
    const BObj::CPtr<CRegion> region(new CRegion);
    region->SetRunData(data);
    return BObj::CPtr<IRegion>(region.Ptr());
}

} // namespace Image::Detail
