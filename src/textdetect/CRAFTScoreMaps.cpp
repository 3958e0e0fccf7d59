/*
 * Turns the network's interleaved float scores into two gray images and tests mask regions against
 * them. BuildCRAFTScoreMaps finds the range of each channel, normalises each cell by it, writes
 * the region score and the weighted sum as bytes, and enlarges both maps by the stride. Thresholds
 * become byte levels through the two level functions, so that they can be compared directly with
 * the map's pixels.
 */
#include "textdetect/CRAFTScoreMaps.h"
#include "textdetect/ImageOperations.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "image/RunLine.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace Image {

namespace {

// Truncated into 0..255; not a number counts as 0.
BYTE ClampToByte(double value)
{
    // Written as a negated test because each comparison with not a number is false; value <= 0
    // would let it through to the cast.
    if(!(value > 0)) {
        return 0;
    }
    // The upper limit is tested before the cast, since converting a double outside the range of a
    // byte is undefined. Infinity gives 255 here.
    return value >= 255 ? 255 : static_cast<BYTE>(value);
}

// Rounded half away from zero into 0..255 (a value below 0.5 gives 0).
BYTE RoundToByte(double value)
{
    return ClampToByte(value + 0.5);
}

// A zero score adds nothing, also under the infinite weight of a zero threshold.
double Weighted(float score, double weight)
{
    // Zero times infinity is not a number. It would spoil the sum with the other score, and
    // ClampToByte would turn the whole pixel into 0.
    return score > 0 ? score * weight : 0.0;
}

struct CChannelRange {
    float Minimum = 0;
    float Maximum = 0;
};

CChannelRange FindRange(const std::vector<float>& values, int channel)
{
    // Starts from the channel's first value, so the blob must hold at least one cell. The step of
    // 2 below skips the other channel.
    CChannelRange range{values[channel], values[channel]};
    for(std::size_t i = static_cast<std::size_t>(channel); i < values.size(); i += 2) {
        range.Minimum = std::min(range.Minimum, values[i]);
        range.Maximum = std::max(range.Maximum, values[i]);
    }
    return range;
}

BObj::CPtr<IImage> CreateMap(IImageServices& services, int width, int height)
{
    BObj::CPtr<IImage> image;
    services.CreateGrayImage(image, width, height, 0, ICF_Writable);
    return image;
}

BObj::CPtr<IImage> Enlarge(IImage* map, int stride)
{
    // At stride 1 the map itself is returned, not a copy.
    return stride == 1 ? BObj::CPtr<IImage>(map) : StretchImage(map, stride, 0, nullptr);
}

} // namespace

BYTE CRAFTRoundedLevel(double threshold)
{
    // Differs from the truncated level when the fraction is a half or more: 0.5 * 255 = 127.5
    // gives 128 here and 127 there.
    return RoundToByte(threshold * 255);
}

BYTE CRAFTTruncatedLevel(double threshold)
{
    return ClampToByte(threshold * 255);
}

CCRAFTScoreMaps BuildCRAFTScoreMaps(const VexML::CDnnBlob& blob, double regionWeight, double affinityWeight,
    int stride)
{
    AssertInSource(blob.GetBatchLength() == 1, CRAFTPostprocessSource);
    AssertInSource(blob.GetChannelsCount() == 2, CRAFTPostprocessSource);
    AssertInSource(stride >= 1, CRAFTPostprocessSource);
    std::vector<float> values(static_cast<std::size_t>(blob.GetDataSize()));
    blob.CopyTo(values.data());
    const int width = blob.GetWidth();
    const int height = blob.GetHeight();
    // The loops below index the buffer as height x width x 2, so its size must match exactly.
    AssertInSource(static_cast<std::size_t>(width) * height * 2 == values.size(), CRAFTPostprocessSource);
    const CChannelRange region = FindRange(values, 0);
    const CChannelRange affinity = FindRange(values, 1);
    // The epsilon keeps a flat channel, whose maximum equals its minimum, from dividing by zero;
    // all its scores become 0.
    const float regionScale = (region.Maximum - region.Minimum) + FLT_EPSILON;
    const float affinityScale = (affinity.Maximum - affinity.Minimum) + FLT_EPSILON;

    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    const BObj::CPtr<IImage> regionMap = CreateMap(*services, width, height);
    const BObj::CPtr<IImage> combinedMap = CreateMap(*services, width, height);
    const BObj::CPtr<IGrayImageWriter> regionWriter = GetGrayImageWriter(regionMap.Ptr());
    const BObj::CPtr<IGrayImageWriter> combinedWriter = GetGrayImageWriter(combinedMap.Ptr());
    for(int y = 0; y < height; ++y) {
        BYTE* regionLine = regionWriter->GetLine(y);
        BYTE* combinedLine = combinedWriter->GetLine(y);
        const float* cell = values.data() + static_cast<std::size_t>(y) * width * 2;
        for(int x = 0; x < width; ++x, cell += 2) {
            const float r = (cell[0] - region.Minimum) / regionScale;
            const float a = (cell[1] - affinity.Minimum) / affinityScale;
            regionLine[x] = RoundToByte(r * 255.0f);
            // With a region range of 0 to 0.8, a score of 0.2 gives r = 0.25 and a region byte of
            // 64. At weight 0.5 / 0.6 and no affinity the combined byte is 53. Two high scores can
            // sum to more than 1 and are then clamped to 255.
            combinedLine[x] = RoundToByte((Weighted(r, regionWeight) + Weighted(a, affinityWeight)) * 255);
        }
        regionWriter->ReleaseLine(y);
        combinedWriter->ReleaseLine(y);
    }
    return {Enlarge(regionMap.Ptr(), stride), Enlarge(combinedMap.Ptr(), stride)};
}

bool IsCRAFTTextComponent(const IRegion* region, IImage* regionMap, int minArea, BYTE peakLevel)
{
    AssertInSource(region != nullptr, CRAFTPostprocessSource);
    // The cheap area test goes first and spares small regions the pixel scan. An area equal to
    // minArea passes.
    if(region->GetArea() < minArea) {
        return false;
    }
    const BObj::CRect bounds = region->GetBoundingRect();
    const BObj::CPtr<IGrayImageReader> reader = GetGrayImageReader(regionMap);
    for(int y = bounds.top; y < bounds.bottom; ++y) {
        const BYTE* line = reader->GetLine(y);
        bool found = false;
        for(const DWORD* run = region->GetLine(y); *run != RLETerminator && !found; ++run) {
            // Strictly above: at level 140 a pixel of 141 is needed. The region's coordinates
            // index the map directly, so the region must lie within it.
            found = std::any_of(line + RunStart(*run), line + RunEnd(*run), [&](BYTE v) { return v > peakLevel; });
        }
        // The line is released before the early return, so each GetLine keeps its ReleaseLine.
        reader->ReleaseLine(y);
        if(found) {
            return true;
        }
    }
    return false;
}

} // namespace Image
