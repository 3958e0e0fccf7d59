#include "features/FastCorners.h"
#include <cstdint>

namespace Image {

namespace {

constexpr int RingLength = 16;
constexpr int ArcLength = 9;
constexpr int Border = 3;
constexpr int InitialCorners = 512;

// Ring pixels clockwise from the top, (dx, dy).
constexpr int RingPoints[RingLength][2] = {{0, -3}, {1, -3}, {2, -2}, {3, -1}, {3, 0},  {3, 1},   {2, 2},   {1, 3},
                                           {0, 3},  {-1, 3}, {-2, 2}, {-3, 1}, {-3, 0}, {-3, -1}, {-2, -2}, {-1, -3}};

// True when the 16-bit ring mask has ArcLength contiguous bits, around the end.
bool HasArc(std::uint32_t mask)
{
    std::uint32_t arc = mask | (mask << RingLength);
    for(int i = 1; i < ArcLength && arc != 0; ++i) {
        arc &= arc >> 1;
    }
    return arc != 0;
}

} // namespace

void MakeFastRing(int stride, int ring[16])
{
    for(int i = 0; i < RingLength; ++i) {
        ring[i] = RingPoints[i][0] + RingPoints[i][1] * stride;
    }
}

bool IsFastCorner(const BObj::BYTE* pixel, const int ring[16], int threshold)
{
    const int bright = *pixel + threshold;
    const int dark = *pixel - threshold;
    // Any arc of 9 holds at least two of the four compass pixels.
    int brighter = 0;
    int darker = 0;
    for(int i = 0; i < RingLength; i += 4) {
        const int v = pixel[ring[i]];
        brighter += v > bright ? 1 : 0;
        darker += v < dark ? 1 : 0;
    }
    if(brighter < 2 && darker < 2) {
        return false;
    }
    std::uint32_t brighterMask = 0;
    std::uint32_t darkerMask = 0;
    for(int i = 0; i < RingLength; ++i) {
        const int v = pixel[ring[i]];
        brighterMask |= (v > bright ? 1u : 0u) << i;
        darkerMask |= (v < dark ? 1u : 0u) << i;
    }
    return (brighter >= 2 && HasArc(brighterMask)) || (darker >= 2 && HasArc(darkerMask));
}

int FastCornerScore(const BObj::BYTE* pixel, const int ring[16], int threshold)
{
    int low = threshold;
    int high = 255;
    while(low < high - 1) {
        const int middle = (low + high) / 2;
        if(IsFastCorner(pixel, ring, middle)) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low;
}

std::vector<CFastCorner> DetectFastCorners(const BObj::BYTE* pixels, int width, int height, int threshold)
{
    std::vector<CFastCorner> corners;
    if(width < 2 * Border + 1 || height < 2 * Border + 1) {
        return corners;
    }
    int ring[RingLength];
    MakeFastRing(width, ring);
    // The score of every corner, -1 elsewhere; the border stays -1.
    std::vector<short> scores(static_cast<std::size_t>(width) * height, -1);
    std::vector<CFastCorner> found;
    found.reserve(InitialCorners);
    for(int y = Border; y < height - Border; ++y) {
        const BObj::BYTE* row = pixels + static_cast<std::size_t>(y) * width;
        short* scoreRow = scores.data() + static_cast<std::size_t>(y) * width;
        for(int x = Border; x < width - Border; ++x) {
            if(IsFastCorner(row + x, ring, threshold)) {
                found.push_back({x, y});
                scoreRow[x] = static_cast<short>(FastCornerScore(row + x, ring, threshold));
            }
        }
    }
    corners.reserve(found.size());
    for(const CFastCorner& c : found) {
        const short* centre = scores.data() + static_cast<std::size_t>(c.Y) * width + c.X;
        const short score = *centre;
        bool isMaximum = true;
        for(int dy = -1; dy <= 1 && isMaximum; ++dy) {
            for(int dx = -1; dx <= 1; ++dx) {
                if((dx != 0 || dy != 0) && centre[dy * width + dx] >= score) {
                    isMaximum = false;
                    break;
                }
            }
        }
        if(isMaximum) {
            corners.push_back(c);
        }
    }
    return corners;
}

} // namespace Image
