/*
 * Chooses the scale that brings text to the network's height within limits on the working size,
 * and applies it to image sides. The scale stays an exact fraction and integers appear only when a
 * size is needed. CalculateFASTScale uses ScaleSize to judge its own first choice, so limits are
 * tested on sides rounded the same way as the detector's.
 */
#include "textdetect/FASTWorkingSize.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <string>

namespace Image {

BOBJ_ERROR(ERR_FAST_TEXT_ZERO_TEXT_HEIGHT, u"The FAST text detector cannot work for a text height of 0 pixels: give a "
                                           u"positive height, or -1 when it is not known");
BOBJ_ERROR(ERR_FAST_TEXT_BAD_IMAGE_SIZE,
           u"The FAST text detector cannot work for images of %1 x %2 pixels: both sides must be at least 1");
BOBJ_ERROR(ERR_FAST_TEXT_WORKING_SIDE_ZERO, u"The FAST text detector's working image of %1 x %2 pixels has an empty "
                                            u"side: the text height is too large for the image");
BOBJ_ERROR(ERR_FAST_TEXT_BAD_STRIDE, u"The FAST text network's stride %1 must be at least 1");

namespace {

constexpr int MaxLongSide = 3840;
constexpr int MaxShortSide = 2160;
constexpr BObj::INT64 MaxArea = static_cast<BObj::INT64>(MaxLongSide) * MaxShortSide;
constexpr BObj::INT64 MinArea = 160000;

BObj::CUnicodeString number(BObj::INT64 value)
{
    const std::string text = std::to_string(value);
    return BObj::CUnicodeString(std::u16string(text.begin(), text.end()));
}

BObj::INT64 floorDivide(BObj::INT64 numerator, BObj::INT64 denominator)
{
    BObj::INT64 quotient = numerator / denominator;
    // Integer division truncates toward zero, so an inexact negative quotient is lowered by one:
    // -7 / 2 gives -3, then -4.
    if(numerator % denominator != 0 && (numerator < 0) != (denominator < 0)) {
        --quotient;
    }
    return quotient;
}

int scaleSide(int side, const BObj::rational& scale)
{
    // Adding half the denominator before flooring rounds to nearest: side 101 at 11/20 is 1111/20,
    // and (1111 + 10) / 20 gives 56.
    const BObj::rational scaled =
        BObj::rational::make(static_cast<BObj::INT64>(side) * scale.Numerator(), scale.Denominator());
    return static_cast<int>(
        floorDivide(static_cast<BObj::INT64>(scaled.Numerator()) + scaled.Denominator() / 2, scaled.Denominator()));
}

} // namespace

BObj::CSize ScaleSize(const BObj::CSize& size, const BObj::rational& scale)
{
    return BObj::CSize(scaleSide(size.cx, scale), scaleSide(size.cy, scale));
}

int RoundToStride(int side, int stride)
{
    if(stride < 1) {
        BObj::GenerateCheck(ERR_FAST_TEXT_BAD_STRIDE, number(stride));
    }
    const BObj::INT64 half = stride / 2;
    // With stride 32, side 80 becomes 96 and stays 96, while 79 becomes 95 and drops to 64. Side
    // 10 would drop to 0, so the maximum raises it to 32.
    const BObj::INT64 shifted = side > 0 ? side + half : side - half;
    return static_cast<int>(std::max<BObj::INT64>(shifted - shifted % stride, stride));
}

BObj::rational CalculateFASTScale(const BObj::CSize& imageSize, int textHeight, int networkTextHeight)
{
    if(textHeight == 0) {
        BObj::GenerateCheck(ERR_FAST_TEXT_ZERO_TEXT_HEIGHT);
    }
    if(imageSize.cx < 1 || imageSize.cy < 1) {
        BObj::GenerateCheck(ERR_FAST_TEXT_BAD_IMAGE_SIZE, number(imageSize.cx), number(imageSize.cy));
    }
    // Scale 1 stands when the text height is not known.
    BObj::rational scale(1.0, 1e-6);
    if(textHeight > 0) {
        scale = BObj::rational(networkTextHeight, textHeight);
    }
    const BObj::CSize size = ScaleSize(imageSize, scale);
    // Widened before multiplying, since a size such as 50000 x 50000 exceeds 32 bits.
    const BObj::INT64 area = static_cast<BObj::INT64>(size.cx) * size.cy;
    const int longSide = std::max(size.cx, size.cy);
    const int shortSide = std::min(size.cx, size.cy);
    if(area > MaxArea || longSide > MaxLongSide || shortSide > MaxShortSide) {
        // A very narrow image can scale to a zero side while its long side is over the limit; it
        // must be refused before that side becomes a divisor below.
        if(shortSide < 1) {
            BObj::GenerateCheck(ERR_FAST_TEXT_WORKING_SIDE_ZERO, number(size.cx), number(size.cy));
        }
        const BObj::rational byShortSide = BObj::rational::make(MaxShortSide, shortSide);
        const BObj::rational byLongSide = BObj::rational::make(MaxLongSide, longSide);
        // The smaller factor satisfies both limits: 4000 x 3000 at scale 1 offers 0.96 and 0.72,
        // and 0.72 gives 2880 x 2160.
        scale *= byLongSide < byShortSide ? byLongSide : byShortSide;
    } else if(area < MinArea) {
        // Doubling happens once, whatever area results: 300 x 200 becomes 600 x 400, and 100 x 100
        // becomes 200 x 200, still below the minimum.
        scale *= BObj::rational(2);
    }
    return scale;
}

} // namespace Image
