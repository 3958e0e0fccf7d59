// Tells whether a gray image carries any signal: the image is cut into square
// blocks, and it has no signal when no block's brightness range (between the
// levels that cut off 0.5 % of its pixels at either end) exceeds a threshold.
// A plain object for one thread.
#pragma once
#include "image/Image.h"
#include "brioobj/Array.h"
#include <array>

namespace Image {

class CDetectorOfNoSignalImage {
public:
    static constexpr int HistogramSize = 256;
    using CHistogram = std::array<int, HistogramSize>;

    // Both at least 1 (internal error otherwise).
    CDetectorOfNoSignalImage(int blockSize, int contrastThreshold);

    // The image must be gray (internal error otherwise). Stops at the first
    // block whose contrast is above the threshold.
    bool IsNoSignal(IImage* image);
    // The levels of the histogram between the 0.5 % darkest and the 0.5 %
    // brightest pixels: max(0, high - low). An empty histogram is an internal error.
    static int GetBlockContrast(const CHistogram& histogram);

private:
    int blockSize;
    int contrastThreshold;
    // The contrast of each measured block, by block row and column.
    BObj::CArray<BObj::CArray<int>> contrasts;

    bool isRowOfBlocksFlat(IGrayImageReader& reader, int row, int width, int height);
};

} // namespace Image
