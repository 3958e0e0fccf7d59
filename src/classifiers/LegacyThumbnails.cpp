/*
 * Makes a small gray thumbnail from a black-and-white page by working on its black runs instead of
 * single pixels. CreateThumbnail pads the page to a square, asks the stretched-image engine for
 * the thumbnail side, and has ReduceToThumbnail count black pixels in overlapping windows laid out
 * by MakeWindows. The windows are the same for rows and columns, which is why the input must be
 * square. Each line taken from a reader or writer is released before the next one is taken.
 */
#include "classifiers/LegacyThumbnails.h"
#include "classifiers/StretchedImageClassifier.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "toolset/RLEImageData.h"
#include "image/ImageServices.h"
#include "image/RunLine.h"
#include "brioobj/Errors.h"
#include <algorithm>

namespace Image::LegacyThumbnails {

namespace {

BObj::CSize sizeOf(IImage* image)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

void requireBlackWhite(IImage* image)
{
    BObjAssert(image != nullptr && image->GetKind() == IK_BlackWhite);
}

BObj::CPtr<IImageServices> services()
{
    BObj::CPtr<IImageServices> result;
    CreateImageServices(result);
    return result;
}

// A new black-and-white image of the size whose line y is written by
// write(y, buffer) returning the position after the terminator.
template<class TWriteLine>
BObj::CPtr<IImage> newBlackWhiteImage(const BObj::CSize& size, TWriteLine writeLine)
{
    BObj::CPtr<IImage> image;
    services()->CreateBlackWhiteImage(image, size.cx, size.cy, 0);
    BObj::CPtr<IRLEImageWriter> writer;
    GetRLEImageWriter(image.Ptr(), writer);
    for(int y = 0; y < size.cy; ++y) {
        DWORD* buffer = writer->GetLine(y);
        // The callback gets the end of the buffer as its limit, and the end it returns must be set
        // before the line is released.
        writer->SetLineEnd(y, writeLine(y, buffer, buffer + writer->GetLineBufferSize()));
        writer->ReleaseLine(y);
    }
    return image;
}

void checkMargins(int first, int second)
{
    BObjAssert(first >= 0 && second >= 0 && first + second > 0);
}

} // namespace

BObj::CPtr<IImage> AddEmptyLines(IImage* page, int top, int bottom)
{
    requireBlackWhite(page);
    checkMargins(top, bottom);
    const BObj::CSize size = sizeOf(page);
    BObj::CPtr<IRLEImageReader> reader;
    GetRLEImageReader(page, reader);
    return newBlackWhiteImage(BObj::CSize(size.cx, top + size.cy + bottom),
        [&](int y, DWORD* buffer, const DWORD* bufferEnd) {
            const int pageLine = y - top;
            if(pageLine < 0 || pageLine >= size.cy) {
                *buffer = RLETerminator;
                // A line with no runs is all white, so the terminator alone makes a margin line.
                return buffer + 1;
            }
            DWORD* end = CopyRLELines(reader->GetLine(pageLine), buffer, 1, bufferEnd);
            reader->ReleaseLine(pageLine);
            return end;
        });
}

BObj::CPtr<IImage> AddEmptyColumns(IImage* page, int left, int right)
{
    requireBlackWhite(page);
    checkMargins(left, right);
    const BObj::CSize size = sizeOf(page);
    BObj::CPtr<IRLEImageReader> reader;
    GetRLEImageReader(page, reader);
    return newBlackWhiteImage(BObj::CSize(left + size.cx + right, size.cy),
        [&](int y, DWORD* buffer, const DWORD* bufferEnd) {
            // Shifting the runs by the left margin is enough; the right margin stays white because
            // no run reaches into it.
            DWORD* end = CopyRLELinesShifted(reader->GetLine(y), buffer, left, 1, bufferEnd);
            reader->ReleaseLine(y);
            return end;
        });
}

BObj::CPtr<IImage> MakeSquareImage(IImage* page)
{
    requireBlackWhite(page);
    const BObj::CSize size = sizeOf(page);
    // A page that is already square is returned as the same image object, not as a copy.
    BObj::CPtr<IImage> square(page);
    if(size.cx > size.cy) {
        const int added = size.cx - size.cy;
        square = AddEmptyLines(page, added / 2, added - added / 2);
    } else if(size.cy > size.cx) {
        const int added = size.cy - size.cx;
        // For a page of 700 by 1001, 301 columns are added: 150 at the left and 151 at the right.
        // The second part is at least 1 whenever the sides differ, so the margin check holds.
        square = AddEmptyColumns(page, added / 2, added - added / 2);
    }
    const BObj::CSize squareSize = sizeOf(square.Ptr());
    BObjAssert(squareSize.cx == squareSize.cy);
    return square;
}

// Lays out equally large windows whose ends are spread evenly from the first cell to the full
// side. Side 1000 with thumbnailSide 100 gives a cell of 13 (12.5 rounded up) and ends 13, 23, 33
// and so on up to 1000.
CWindows MakeWindows(int side, int thumbnailSide)
{
    // At least two windows are needed, because the ends are spaced by dividing by thumbnailSide -
    // 1.
    BObjAssert(thumbnailSide >= 2 && thumbnailSide < side);
    CWindows windows;
    // The products below are formed in 64 bits so that large sides do not overflow an int.
    const long long s = side;
    const long long n = thumbnailSide;
    windows.Cell = std::max<int>(1, static_cast<int>((5 * s + 4 * n - 1) / (4 * n)));
    const long long span = s - windows.Cell;
    for(long long i = 0; i < n; ++i) {
        const long long p = i * span;
        const long long q = n - 1;
        // Adding half the divisor rounds to the nearest pixel. For i = 1 in the example, (987 +
        // 49) / 99 is 10, so the end is 23; the last i gives exactly the span and so the full
        // side.
        windows.Ends.push_back(windows.Cell + static_cast<int>((p + q / 2) / q));
    }
    BObjAssert(windows.Ends.front() == windows.Cell && windows.Ends.back() == side);
    for(std::size_t i = 1; i < windows.Ends.size(); ++i) {
        // A window must start no later than the previous one ends, otherwise page pixels between
        // them would be counted nowhere.
        BObjAssert(windows.Ends[i] - windows.Cell <= windows.Ends[i - 1]);
    }
    return windows;
}

// For each thumbnail row, adds up how many black pixels fall into each column window over the page
// lines of the row's window. The cost follows the number of runs and the windows they touch, not
// the page width.
BObj::CPtr<IImage> ReduceToThumbnail(IImage* square, int thumbnailSide)
{
    requireBlackWhite(square);
    const BObj::CSize size = sizeOf(square);
    BObjAssert(size.cx == size.cy);
    const CWindows windows = MakeWindows(size.cx, thumbnailSide);
    const std::vector<int>& ends = windows.Ends;
    const int cell = windows.Cell;
    const int n = thumbnailSide;
    BObj::CPtr<IImage> thumbnail;
    services()->CreateGrayImage(thumbnail, n, n, 0, ICF_Writable);
    const BObj::CPtr<IGrayImageWriter> writer = GetGrayImageWriter(thumbnail.Ptr());
    BObj::CPtr<IRLEImageReader> reader;
    GetRLEImageReader(square, reader);
    const long long area = static_cast<long long>(cell) * cell;
    std::vector<long long> counters(static_cast<std::size_t>(n));
    for(int r = 0; r < n; ++r) {
        std::fill(counters.begin(), counters.end(), 0);
        const int firstLine = ends[static_cast<std::size_t>(r)] - cell;
        BObjAssert(firstLine >= 0 && ends[static_cast<std::size_t>(r)] <= size.cy);
        // Row windows overlap too, so the same page line can be read again for the next thumbnail
        // row.
        for(int y = firstLine; y < ends[static_cast<std::size_t>(r)]; ++y) {
            const DWORD* run = reader->GetLine(y);
            // Runs go from left to right, so both bounds only move forward within a line and
            // restart at 0 for the next one.
            std::size_t first = 0;
            std::size_t last = 0;
            for(; *run != RLETerminator; ++run) {
                const int start = RunStart(*run);
                const int end = RunEnd(*run);
                // Windows that end at or before the run's start cannot meet this run or a later
                // one. Run ends are exclusive.
                while(first < ends.size() && ends[first] <= start) {
                    ++first;
                }
                // A run after a wide white gap can move first beyond last, so last is pulled up
                // before it advances.
                last = std::max(last, first);
                while(last < ends.size() && ends[last] - cell < end) {
                    ++last;
                }
                // All windows from first up to last meet the run. With cell 13 and ends 13, 23,
                // 33, a run from 11 to 20 adds 2 to the first window and 10 to the second; the
                // third starts at 20 and gets nothing.
                for(std::size_t j = first; j < last; ++j) {
                    const int overlap = std::min(end, ends[j]) - std::max(start, ends[j] - cell);
                    BObjAssert(overlap >= 1);
                    counters[j] += overlap;
                }
            }
            reader->ReleaseLine(y);
        }
        BYTE* line = writer->GetLine(r);
        for(int j = 0; j < n; ++j) {
            // Half the area is added for rounding. With a cell of 13 the area is 169: a full
            // window gives 255, and 85 black pixels give 128.
            line[j] = static_cast<BYTE>((counters[static_cast<std::size_t>(j)] * 255 + area / 2) / area);
        }
        writer->ReleaseLine(r);
    }
    return thumbnail;
}

BObj::CPtr<IImage> CreateThumbnail(IImage* page)
{
    requireBlackWhite(page);
    const BObj::CPtr<IImage> square = MakeSquareImage(page);
    const BObj::CSize size = sizeOf(square.Ptr());
    BObjAssert(size.cx == size.cy);
    const int thumbnailSide = CStretchedImageClassifier::GetThumbnailSize(size.cx);
    // A negative side means the square is too small. The null returned here is what the classifier
    // and the trainer test for.
    if(thumbnailSide < 0) {
        return nullptr;
    }
    return ReduceToThumbnail(square.Ptr(), thumbnailSide);
}

} // namespace Image::LegacyThumbnails
