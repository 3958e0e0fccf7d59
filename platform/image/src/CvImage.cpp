/*
 * Moves pixels between images and OpenCV matrices, through run lists for black-and-white lines and
 * as plain line bytes for gray and colour. ReadPixels fetches, copies and releases one reader line
 * at a time, while ViewPixels and NewImagePixels can lay a matrix straight over a CImageObject's
 * own lines. MakeImage goes the other way, with MaskLineRuns turning each mask row into runs. A
 * matrix laid over an image does not keep that image alive, so the image must outlast it.
 */
#include "CvImage.h"
#include "RunOps.h"
#include "brioobj/Errors.h"
#include <opencv2/imgproc.hpp>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Image::Detail {

namespace {

template<class TReader>
BObj::CPtr<TReader> readerOf(IImage& image)
{
    return BObj::CheckedCast<TReader>(image.GetReader());
}

} // namespace

namespace {

constexpr std::uint64_t LowBits = 0x0101010101010101ULL;
constexpr std::uint64_t HighBits = 0x8080808080808080ULL;

// memcpy reads the word at any address, where a pointer cast would need alignment. Byte order does
// not matter, since the callers ask only whether the word, or some byte of it, is zero.
std::uint64_t EightBytes(const BYTE* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}

// Some byte of the word is zero.
bool HasZeroByte(std::uint64_t word)
{
    // Subtracting 1 sets the top bit of a zero byte, and ~word drops bytes that had it set
    // already. A borrow can also flag a 0x01 just above a zero byte, so the result tells that a
    // zero exists, not where.
    return ((word - LowBits) & ~word & HighBits) != 0;
}

// The first column from x on whose byte is not zero, or the width.
int SkipZeros(const BYTE* row, int x, int width)
{
    // The bound keeps the eight-byte read inside the row. The byte loop below then finds the exact
    // column in the word that stopped this one, or covers a tail shorter than eight.
    while(x + 8 <= width && EightBytes(row + x) == 0) {
        x += 8;
    }
    while(x < width && row[x] == 0) {
        ++x;
    }
    return x;
}

// The first column from x on whose byte is zero, or the width.
int SkipNonZeros(const BYTE* row, int x, int width)
{
    while(x + 8 <= width && !HasZeroByte(EightBytes(row + x))) {
        x += 8;
    }
    while(x < width && row[x] != 0) {
        ++x;
    }
    return x;
}

} // namespace

// With width 100 and columns 10 to 69 set, the first block opens a run at 10 and leaves it open at
// x = 64. SkipNonZeros then carries it to 70, which gives the single run 10 to 70, its end
// exclusive.
void MaskLineRuns(const BYTE* row, int width, CRunList& runs)
{
    runs.clear();
    int x = 0;
#if defined(__SSE2__)
    // 64 columns at a time as bits, set where the byte is not zero; the run
    // borders are the bit changes.
    bool inRun = false;
    int start = 0;
    const __m128i zero = _mm_setzero_si128();
    for(; x + 64 <= width; x += 64) {
        std::uint64_t bits = 0;
        for(int part = 0; part < 4; ++part) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 16 * part));
            const auto zeros = static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
            // The comparison marks zero bytes, hence the inversion. The mask cuts off the upper
            // bits that the inversion sets, which would otherwise spill into the later parts.
            bits |= (~zeros & 0xFFFFu) << (16 * part);
        }
        int offset = 0;
        while(offset < 64) {
            // Looks for the next set bit outside a run and the next clear bit inside one, from
            // offset on. Flipping inRun after each border means the bit at offset no longer
            // matches, so the search moves forward.
            const std::uint64_t changes = (inRun ? ~bits : bits) & (~std::uint64_t{0} << offset);
            if(changes == 0) {
                break;
            }
            offset = __builtin_ctzll(changes);
            if(inRun) {
                AddRun(runs, start, x + offset);
            } else {
                start = x + offset;
            }
            inRun = !inRun;
        }
    }
    if(inRun) {
        // The run open at the last whole block goes on over the rest.
        const int end = SkipNonZeros(row, x, width);
        AddRun(runs, start, end);
        x = end;
    }
#endif
    // Does the whole line without SSE2, otherwise just the columns that the blocks left over. When
    // the line ends in zero bytes, the last pass hands AddRun an empty run at width.
    while(x < width) {
        const int runStart = SkipZeros(row, x, width);
        x = SkipNonZeros(row, runStart, width);
        AddRun(runs, runStart, x);
    }
}

cv::Mat RunsToMask(IImage& image)
{
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    const int width = info->GetWidth();
    const int height = info->GetHeight();
    cv::Mat mask(height, width, CV_8UC1, cv::Scalar(0));
    const BObj::CPtr<IRLEImageReader> reader = readerOf<IRLEImageReader>(image);
    for(int y = 0; y < height; ++y) {
        const DWORD* words = reader->GetLine(y);
        const int count = CheckRLELine(words, MaxRLELineWords(width), 0, width);
        if(count == 0) {
            reader->ReleaseLine(y);
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        BYTE* row = mask.ptr<BYTE>(y);
        // The last counted word is not painted as a run, so a line without black has a count of 1
        // and a count of 0 can stand for a malformed line.
        for(int i = 0; i + 1 < count; ++i) {
            std::fill(row + RunStart(words[i]), row + RunEnd(words[i]), BYTE{255});
        }
        reader->ReleaseLine(y);
    }
    return mask;
}

cv::Mat ReadPixels(IImage& image)
{
    const int kind = image.GetKind();
    if(kind == IK_BlackWhite) {
        return RunsToMask(image);
    }
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    const int width = info->GetWidth();
    const int height = info->GetHeight();
    const int channels = kind == IK_Color ? 3 : 1;
    cv::Mat pixels(height, width, channels == 3 ? CV_8UC3 : CV_8UC1);
    const auto copyLines = [&](auto reader) {
        for(int y = 0; y < height; ++y) {
            const BYTE* line = reader->GetLine(y);
            std::copy(line, line + static_cast<std::size_t>(width) * channels, pixels.ptr<BYTE>(y));
            reader->ReleaseLine(y);
        }
    };
    if(kind == IK_Gray) {
        copyLines(readerOf<IGrayImageReader>(image));
    } else if(kind == IK_Color) {
        copyLines(readerOf<IRGBImageReader>(image));
    } else {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return pixels;
}

namespace {

int MatTypeOf(int kind)
{
    if(kind == IK_Gray) {
        return CV_8UC1;
    }
    if(kind != IK_Color) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return CV_8UC3;
}

// The matrix over the lines of one of this module's gray or colour images.
cv::Mat LinesOf(CImageObject& image)
{
    return cv::Mat(image.Height(), image.Width(), MatTypeOf(image.GetKind()), image.PixelBlock(),
        static_cast<std::size_t>(image.LineLength()));
}

} // namespace

cv::Mat ViewPixels(IImage& image)
{
    // Black-and-white images hold runs and not pixel bytes, so even this module's own ones have to
    // be unpacked into a new mask.
    auto* own = dynamic_cast<CImageObject*>(&image);
    if(own == nullptr || image.GetKind() == IK_BlackWhite) {
        return ReadPixels(image);
    }
    return LinesOf(*own);
}

cv::Mat NewImagePixels(BObj::CPtr<IImage>& image, int kind, int width, int height, int horizontalResolution,
    int verticalResolution)
{
    // Called for its check alone: a kind other than gray or colour raises the error before an
    // image is made.
    MatTypeOf(kind);
    const BObj::CPtr<CImageObject> made =
        NewImage(kind, width, height, horizontalResolution, verticalResolution, false);
    image = BObj::CPtr<IImage>(made.Ptr());
    return LinesOf(*made);
}

BObj::CPtr<IImage> MakeImage(const cv::Mat& pixels, int kind, int horizontalResolution, int verticalResolution)
{
    // Gray and colour lines are all copied in below.
    const BObj::CPtr<CImageObject> image =
        NewImage(kind, pixels.cols, pixels.rows, horizontalResolution, verticalResolution, kind == IK_BlackWhite);
    if(kind == IK_BlackWhite) {
        if(pixels.type() != CV_8UC1) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        CRunList runs;
        // One run list serves all rows, since MaskLineRuns empties it first.
        for(int y = 0; y < pixels.rows; ++y) {
            MaskLineRuns(pixels.ptr<BYTE>(y), pixels.cols, runs);
            SetLineRuns(*image, y, runs);
        }
    } else {
        if(pixels.type() != (kind == IK_Color ? CV_8UC3 : CV_8UC1)) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        for(int y = 0; y < pixels.rows; ++y) {
            const BYTE* row = pixels.ptr<BYTE>(y);
            std::copy(row, row + image->LineLength(), image->PixelLine(y));
        }
    }
    return BObj::CPtr<IImage>(image.Ptr());
}

cv::Mat ReadAsGray(IImage& image)
{
    cv::Mat pixels = ReadPixels(image);
    if(image.GetKind() == IK_Color) {
        cv::Mat gray;
        cv::cvtColor(pixels, gray, cv::COLOR_BGR2GRAY);
        // The conversion gives brightness but gray images hold darkness: white becomes 255 and is
        // stored as 0.
        return 255 - gray;
    }
    return pixels;
}

cv::Mat ViewAsGray(IImage& image)
{
    return image.GetKind() == IK_Gray ? ViewPixels(image) : ReadAsGray(image);
}

} // namespace Image::Detail
