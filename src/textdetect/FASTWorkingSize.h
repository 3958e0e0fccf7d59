// The FAST text detector's working size: the scale chosen for an image size
// and a text height, the scaled size and its rounding to the network's stride.
#pragma once
#include "brioobj/Rational.h"
#include "brioobj/Rect.h"

namespace Image {

// Each side times the scale, rounded to the nearest integer (halves up).
BObj::CSize ScaleSize(const BObj::CSize& size, const BObj::rational& scale);

// The multiple of the stride nearest to the side (halves upward), at least
// the stride. A stride below 1 is refused (ERR_FAST_TEXT_BAD_STRIDE).
int RoundToStride(int side, int stride);

// The scale from images of about `imageSize` with text `textHeight` pixels
// high (below 0: not known) to the working size, for a network working at
// `networkTextHeight`: the text brought to the network's height, then a size
// beyond 3840 x 2160 brought within it, or a size below 160,000 pixels doubled.
// A text height of 0 (ERR_FAST_TEXT_ZERO_TEXT_HEIGHT), an image side below 1
// (ERR_FAST_TEXT_BAD_IMAGE_SIZE) and a scaled side of 0 where the size must be
// limited (ERR_FAST_TEXT_WORKING_SIDE_ZERO) are refused.
BObj::rational CalculateFASTScale(const BObj::CSize& imageSize, int textHeight, int networkTextHeight);

} // namespace Image
