/*
 * Scores two images by bringing them to RGB and one size, weighting their blocks by gradient, and
 * classing each pixel pair as close, medium or far. EstimateSimilarity aligns the images and hands
 * them to EstimateEqualSizeSimilarity, which gets its weights from CalculateBlockWeights, which in
 * turn runs CalculateBlockGradients on each image. Blocks travel between these methods as flat
 * vectors, row by row, so the number of blocks across must be computed the same way on both sides.
 * No state is kept between calls.
 */
#include "retrieval/SimilarityEstimation.h"
#include "features/ImageToGray.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Image {

namespace {

constexpr int BlockSide = 8;
// Squared colour distances: below the first a pixel pair is close, from
// the second on it is far.
constexpr int CloseLimit = 226;
// A difference of 15 in one channel alone gives 225 and is still close; 30 in one channel gives
// 900 and is already far.
constexpr int FarLimit = 900;

BObj::CSize sizeOf(IImage* image)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

int ceilDiv(int value, int divisor)
{
    // Rounding up gives a partial block at the right or bottom edge its own entry: 17 pixels in
    // blocks of 8 make (17 + 7) / 8 = 3.
    return (value + divisor - 1) / divisor;
}

// The colour rows of an image, 3 bytes a pixel.
std::vector<BYTE> readColorPixels(IImage* image, const BObj::CSize& size)
{
    const BObj::CPtr<IRGBImageReader> reader = GetRGBImageReader(image);
    const std::size_t rowBytes = static_cast<std::size_t>(size.cx) * 3;
    std::vector<BYTE> pixels(rowBytes * size.cy);
    for(int y = 0; y < size.cy; ++y) {
        const BYTE* line = reader->GetLine(y);
        // The row is copied before it is released, so the result does not depend on the reader's
        // memory.
        std::copy(line, line + rowBytes, pixels.begin() + static_cast<std::ptrdiff_t>(rowBytes * y));
        reader->ReleaseLine(y);
    }
    return pixels;
}

// Per pixel and channel: the integer mean of the 3 x 3 neighbourhood, the
// border rows and columns repeated outside.
std::vector<int> neighbourhoodMeans(const std::vector<BYTE>& pixels, const BObj::CSize& size)
{
    const int width = size.cx;
    const int height = size.cy;
    // Horizontal sums of three, then vertical sums of those.
    std::vector<int> rows(pixels.size());
    for(int y = 0; y < height; ++y) {
        const BYTE* line = pixels.data() + static_cast<std::size_t>(y) * width * 3;
        int* out = rows.data() + static_cast<std::size_t>(y) * width * 3;
        for(int x = 0; x < width; ++x) {
            // Clamping the neighbours repeats the border column, so each sum has three terms even
            // in an image one pixel wide.
            const int left = std::max(x - 1, 0);
            const int right = std::min(x + 1, width - 1);
            for(int c = 0; c < 3; ++c) {
                out[x * 3 + c] = line[left * 3 + c] + line[x * 3 + c] + line[right * 3 + c];
            }
        }
    }
    std::vector<int> means(pixels.size());
    const std::size_t rowValues = static_cast<std::size_t>(width) * 3;
    for(int y = 0; y < height; ++y) {
        const int* up = rows.data() + rowValues * std::max(y - 1, 0);
        const int* mid = rows.data() + rowValues * y;
        const int* down = rows.data() + rowValues * std::min(y + 1, height - 1);
        int* out = means.data() + rowValues * y;
        for(std::size_t i = 0; i < rowValues; ++i) {
            // The division comes once, after all nine values are summed; dividing in the
            // horizontal pass as well would truncate twice and shift the means.
            out[i] = (up[i] + mid[i] + down[i]) / 9;
        }
    }
    return means;
}

} // namespace

// Gradients are measured on a reduced gray image, but summed over the pixels of the full-size one,
// so that blocks line up with the 8 x 8 blocks of the later colour comparison.
std::vector<float> CSimilarityEstimation::CalculateBlockGradients(IImage* image)
{
    const BObj::CSize size = sizeOf(image);
    // The longer side decides: 600 pixels are still halved, 601 are reduced to a third.
    const int d = std::max(size.cx, size.cy) <= 600 ? 2 : 3;
    BObj::CPtr<IImage> reduced;
    StretchImageToSize(reduced, ConvertImageToGray(image).Ptr(),
        BObj::CSize(ceilDiv(size.cx, d), ceilDiv(size.cy, d)), 0, 0, 0, nullptr);
    BObj::CPtr<IImage> gradient;
    ApplyTransformer(gradient, reduced.Ptr(), u"Image.GradientMagnitudeCalculator", nullptr, nullptr);
    std::vector<BYTE> magnitudes;
    ReadGrayPixels(gradient.Ptr(), magnitudes);
    const BObj::CSize reducedSize = sizeOf(gradient.Ptr());
    // The gradient image must still cover the whole original, or x / d and y / d below would run
    // past its pixels. For a width of 17 and d = 2 it has 9 columns, and the last index is 16 / 2
    // = 8.
    BObjAssert(reducedSize.cx * d >= size.cx && reducedSize.cy * d >= size.cy);

    const int blocksAcross = ceilDiv(size.cx, BlockSide);
    std::vector<float> blocks(static_cast<std::size_t>(blocksAcross) * ceilDiv(size.cy, BlockSide), 0.0f);
    float total = 0.0f;
    for(int y = 0; y < size.cy; ++y) {
        const BYTE* row = magnitudes.data() + static_cast<std::size_t>(y / d) * reducedSize.cx;
        float* blockRow = blocks.data() + static_cast<std::size_t>(y / BlockSide) * blocksAcross;
        for(int x = 0; x < size.cx; ++x) {
            const float magnitude = row[x / d];
            // A reduced pixel is counted once for each original pixel it stands for, up to d * d
            // times.
            blockRow[x / BlockSide] += magnitude;
            total += magnitude;
        }
    }
    for(float& block : blocks) {
        // The limit also guards the division: if the total is 0, each block sum is 0 and takes the
        // first branch. Dividing by 64, the pixels of a full block, turns the block's share into a
        // share per pixel.
        block = block < 16.0f ? 0.0f : block / (64.0f * total);
    }
    return blocks;
}

std::vector<float> CSimilarityEstimation::CalculateBlockWeights(IImage* first, IImage* second)
{
    const BObj::CSize size = sizeOf(first);
    BObjAssert(size == sizeOf(second));
    std::vector<float> weights = CalculateBlockGradients(first);
    const std::vector<float> other = CalculateBlockGradients(second);
    const float area = static_cast<float>(size.cx) * static_cast<float>(size.cy);
    for(std::size_t i = 0; i < weights.size(); ++i) {
        // The cap is the share per pixel of an evenly textured image, so a full block of average
        // texture or more weighs 1 and one with a quarter of the average weighs 0.25. Taking the
        // larger share of the two images keeps a block's weight when just one of them has texture
        // there.
        weights[i] = std::min(std::max(weights[i], other[i]), 1.0f / area) * area;
    }
    return weights;
}

int CSimilarityEstimation::EstimateEqualSizeSimilarity(IImage* first, IImage* second, int tolerance)
{
    const BObj::CSize size = sizeOf(first);
    BObjAssert(size == sizeOf(second));
    const std::vector<float> weights = CalculateBlockWeights(first, second);
    const std::vector<int> a = neighbourhoodMeans(readColorPixels(first, size), size);
    const std::vector<int> b = neighbourhoodMeans(readColorPixels(second, size), size);
    const int blocksAcross = ceilDiv(size.cx, BlockSide);
    // Kept in 64 bits because area times tolerance can exceed an int. It is compared with farCount
    // * 100, which avoids a division: for 1000 x 1000 pixels and tolerance 10 the limit is
    // 10000000, passed at 100001 far pixels.
    const std::int64_t farLimit = static_cast<std::int64_t>(size.cx) * size.cy * tolerance;

    double closeWeight = 0.0;
    double mediumWeight = 0.0;
    std::int64_t farCount = 0;
    // Unweighted counts decide when no block carries texture at all.
    std::int64_t closeCount = 0;
    std::int64_t mediumCount = 0;
    for(int y = 0; y < size.cy; ++y) {
        const std::size_t rowStart = static_cast<std::size_t>(y) * size.cx * 3;
        const float* blockRow = weights.data() + static_cast<std::size_t>(y / BlockSide) * blocksAcross;
        for(int x = 0; x < size.cx; ++x) {
            int distance = 0;
            for(int c = 0; c < 3; ++c) {
                // Both mean arrays have the same layout because the sizes were checked to be
                // equal, so one index serves both images.
                const int difference = a[rowStart + x * 3 + c] - b[rowStart + x * 3 + c];
                distance += difference * difference;
            }
            const double weight = blockRow[x / BlockSide];
            if(distance < CloseLimit) {
                closeWeight += weight;
                ++closeCount;
            } else if(distance < FarLimit) {
                mediumWeight += weight;
                ++mediumCount;
            } else {
                ++farCount;
            }
        }
        // The far count never falls, so once it is over the limit the remaining rows cannot change
        // the outcome.
        if(y >= 1 && y <= size.cy - 2 && farCount * 100 > farLimit) {
            return 0;
        }
    }
    // Far pixels enter with 1 each and so weigh at least as much as any textured pixel. Close
    // weight 60, medium weight 20 and 20 far pixels give 100 * 60 / 100 = 60.
    const double sum = closeWeight + mediumWeight + static_cast<double>(farCount);
    if(sum > 0.0) {
        return static_cast<int>(std::lround(100.0 * closeWeight / sum));
    }
    // A sum of 0 means there was no far pixel, so close and medium together are all pixels and the
    // divisor is not 0 for an image that has any.
    return static_cast<int>(std::lround(100.0 * static_cast<double>(closeCount) /
                                        static_cast<double>(closeCount + mediumCount)));
}

int CSimilarityEstimation::EstimateSimilarity(IImage* first, IImage* second, int tolerance)
{
    BObjAssert(first != nullptr && second != nullptr);
    BObjAssert(tolerance >= 1 && tolerance <= 100);
    BObj::CPtr<IImage> a;
    BObj::CPtr<IImage> b;
    // Both images are converted before anything is compared, since the pixel rows are later read
    // as three bytes a pixel.
    ApplyTransformer(a, first, u"Image.ColorityConversionToRGBTransformer", nullptr, nullptr);
    ApplyTransformer(b, second, u"Image.ColorityConversionToRGBTransformer", nullptr, nullptr);
    const BObj::CPtr<IImageInfo> infoA = a->GetInfo();
    const BObj::CPtr<IImageInfo> infoB = b->GetInfo();
    BObj::CPtr<IImage> aligned;
    // Width alone decides which image is resized: the wider one takes the other's width, height
    // and resolution, and with equal widths the second is fitted to the first. Proportions are not
    // preserved, but the sizes end up equal, as the comparison requires.
    if(infoA->GetWidth() > infoB->GetWidth()) {
        StretchImageToSize(aligned, a.Ptr(), BObj::CSize(infoB->GetWidth(), infoB->GetHeight()),
            infoB->GetHorizontalResolution(), infoB->GetVerticalResolution(), 0, nullptr);
        a = aligned;
    } else {
        StretchImageToSize(aligned, b.Ptr(), BObj::CSize(infoA->GetWidth(), infoA->GetHeight()),
            infoA->GetHorizontalResolution(), infoA->GetVerticalResolution(), 0, nullptr);
        b = aligned;
    }
    return EstimateEqualSizeSimilarity(a.Ptr(), b.Ptr(), tolerance);
}

BOBJ_REGISTER_CLASS(CSimilarityEstimation, u"Image.Analysis.SimilarityEstimation");

} // namespace Image
