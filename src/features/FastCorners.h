// FAST-9 corners: the 9-of-16 segment test on the Bresenham circle of radius
// 3, the corner score and non-maximum suppression.
#pragma once
#include "brioobj/Types.h"
#include <vector>

namespace Image {

struct CFastCorner {
    int X = 0;
    int Y = 0;
};

// True when at least 9 contiguous ring pixels around `pixel` are all
// brighter than its value + threshold or all darker than its value - threshold.
// `ring` holds the 16 offsets of the ring pixels from the centre.
bool IsFastCorner(const BObj::BYTE* pixel, const int ring[16], int threshold);

// The largest threshold from `threshold` to 254 at which the pixel is still
// a corner: what a binary search from `threshold` (low) to 255 (high) finds,
// computed from the ring's differences; `threshold` for a pixel that is no
// corner at it.
int FastCornerScore(const BObj::BYTE* pixel, const int ring[16], int threshold);
// The same, one arc after the other: the reference of the vector form.
int FastCornerScoreScalar(const BObj::BYTE* pixel, const int ring[16], int threshold);

// The 16 ring offsets for rows of `stride` bytes, clockwise from the top.
void MakeFastRing(int stride, int ring[16]);

// The corners of a width x height image of contiguous rows at the threshold,
// tested for 3 <= x < width - 3 and 3 <= y < height - 3, row by row, each
// kept only when no neighbouring corner scores as high or higher.
std::vector<CFastCorner> DetectFastCorners(const BObj::BYTE* pixels, int width, int height, int threshold);

} // namespace Image
