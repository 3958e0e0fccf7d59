/*
 * Decides whether a gray image is flat by measuring the spread of gray levels in square blocks.
 * IsNoSignal sizes the table of contrasts, then hands the rows of blocks from top to bottom to
 * isRowOfBlocksFlat, which gathers one histogram per block from the pixel lines and turns it into
 * a contrast with GetBlockContrast. The first block above the threshold ends the whole scan, so an
 * image with clear detail near its top is settled after few lines.
 */
#include "text/DetectorOfNoSignalImage.h"
#include "brioobj/Errors.h"
#include "brioobj/Object.h"
#include "brioobj/ScopeExit.h"
#include <algorithm>
#include <cstdint>

namespace Image {

namespace {

// The share of a block's pixels cut off at either end of its levels.
constexpr double OutlierShare = 0.005;

} // namespace

CDetectorOfNoSignalImage::CDetectorOfNoSignalImage(int blockSize, int contrastThreshold)
    : blockSize(blockSize), contrastThreshold(contrastThreshold)
{
    BObjAssert(blockSize >= 1 && contrastThreshold >= 1);
}

bool CDetectorOfNoSignalImage::IsNoSignal(IImage* image)
{
    BObjAssert(image != nullptr && image->GetKind() == IK_Gray);
    const BObj::CPtr<BObj::IObject> readerObject = image->GetReader();
    IGrayImageReader* reader = dynamic_cast<IGrayImageReader*>(readerObject.Ptr());
    BObjAssert(reader != nullptr);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const int width = info->GetWidth();
    const int height = info->GetHeight();
    // Rounded up so that a partial block at the bottom or right edge is measured too: a width of
    // 130 with blocks of 64 gives (130 + 63) / 64 = 3 columns, the last 2 pixels wide. An empty
    // image has no blocks and counts as having no signal.
    const int rows = height > 0 ? (height + blockSize - 1) / blockSize : 0;
    const int columns = width > 0 ? (width + blockSize - 1) / blockSize : 0;
    contrasts.SetSize(rows);
    for(BObj::CArray<int>& row : contrasts) {
        row.SetSize(0);
        row.Add(0, columns);
    }
    for(int row = 0; row < rows; ++row) {
        if(!isRowOfBlocksFlat(*reader, row, width, height)) {
            return false;
        }
    }
    return true;
}

bool CDetectorOfNoSignalImage::isRowOfBlocksFlat(IGrayImageReader& reader, int row, int width, int height)
{
    const int y0 = row * blockSize;
    const int y1 = std::min(height, y0 + blockSize);
    const int columns = contrasts[row].Size();
    BObj::CArray<CHistogram> histograms;
    histograms.Add(CHistogram{}, columns);
    int taken = y0;
    const BObj::CScopeExit releaseLines([&]() noexcept {
        for(int y = y0; y < taken; ++y) {
            reader.ReleaseLine(y);
        }
    });
    for(int y = y0; y < y1; ++y) {
        const BYTE* line = reader.GetLine(y);
        // Moved on after GetLine has returned, so the scope exit gives back just the lines
        // obtained, also on an exception.
        taken = y + 1;
        for(int column = 0; column < columns; ++column) {
            CHistogram& histogram = histograms[column];
            const int xEnd = std::min(width, column * blockSize + blockSize);
            for(int x = column * blockSize; x < xEnd; ++x) {
                ++histogram[line[x]];
            }
        }
    }
    for(int column = 0; column < columns; ++column) {
        const int contrast = GetBlockContrast(histograms[column]);
        contrasts[row][column] = contrast;
        if(contrast > contrastThreshold) {
            return false;
        }
    }
    return true;
}

int CDetectorOfNoSignalImage::GetBlockContrast(const CHistogram& histogram)
{
    std::int64_t total = 0;
    for(const int count : histogram) {
        total += count;
    }
    // Truncated: a full 64 x 64 block gives 4096 * 0.005 = 20, so the 21st pixel from either end
    // sets the level. Below 200 pixels the limit is 0 and the extreme levels themselves are used.
    const auto limit = static_cast<std::int64_t>(static_cast<double>(total) * OutlierShare);
    const auto firstAbove = [&](int from, int step) {
        std::int64_t sum = 0;
        for(int level = from; level >= 0 && level < HistogramSize; level += step) {
            sum += histogram[static_cast<std::size_t>(level)];
            if(sum > limit) {
                return level;
            }
        }
        BObj::GenerateInternalError(__FILE__, __LINE__);
    };
    const int high = firstAbove(HistogramSize - 1, -1);
    const int low = firstAbove(0, 1);
    return std::max(0, high - low);
}

} // namespace Image
