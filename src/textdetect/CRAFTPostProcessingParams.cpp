/*
 * Works out the scale that brings a source image to the size the CRAFT detector works on, and
 * carries the detector's thresholds from a preset to the post-processor's record. The two preset
 * functions differ in their numbers and glyph height; both end in ComputeCRAFTWorkingScale, which
 * picks a scale first and then corrects it when the image is too large.
 * CreateCRAFTPostProcessorParams needs both image sizes and takes the size ratio from them, not
 * from the preset's Scale.
 */
#include "textdetect/CRAFTPostProcessingParams.h"
#include "textdetect/CRAFTMetaparams.h"
#include "modelstore/PatternsManager.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cmath>
#include <string>

namespace Image {

BOBJ_ERROR(ERR_CRAFT_IMAGE_SIDE_TOO_SMALL, u"The CRAFT detector cannot scale an image of %1 x %2 pixels: both sides must be at least 1");
BOBJ_ERROR(ERR_CRAFT_WORKING_SIDE_ZERO, u"The text height %3 is too large for an image of %1 x %2 pixels: a working side would be 0");

namespace {

// Tested against the source sides and also used as the limit of a working side.
constexpr int MaxSourceSide = 32512;
constexpr BObj::INT64 MaxWorkingArea = 2048LL * 2048LL;
// The square root of MaxWorkingArea. The two must change together, since byArea divides this by
// the root of the working area.
constexpr int LimitSide = 2048;
constexpr double LimitPrecision = 1e-6;

BObj::CUnicodeString Number(BObj::INT64 value)
{
    // Decimal digits and the minus sign are ASCII, so widening char by char gives valid UTF-16.
    const std::string text = std::to_string(value);
    return BObj::CUnicodeString(std::u16string(text.begin(), text.end()));
}

BObj::INT64 FloorDivide(BObj::INT64 numerator, BObj::INT64 denominator)
{
    BObj::INT64 quotient = numerator / denominator;
    // Integer division drops the fraction towards zero, so an inexact negative quotient is one too
    // high: -7 / 2 gives -3 and becomes -4.
    if(numerator % denominator != 0 && (numerator < 0) != (denominator < 0)) {
        --quotient;
    }
    return quotient;
}

// The arguments are positional and mostly doubles, so a swapped pair of thresholds would still
// compile.
CCRAFTPostProcessingPreset createPreset(double region, double affinity, double peak, int minArea, double mask,
    const BObj::CSize& imageSize, int textHeight, int glyphHeight)
{
    CCRAFTPostProcessingPreset preset;
    preset.RegionThreshold = region;
    preset.AffinityThreshold = affinity;
    preset.PeakThreshold = peak;
    preset.MinArea = minArea;
    preset.MaskThreshold = mask;
    preset.Scale = CalculateCRAFTWorkingScale(imageSize, textHeight, glyphHeight);
    return preset;
}

} // namespace

BObj::INT64 ScaleSideRounded(int side, const BObj::rational& scale)
{
    const BObj::rational scaled = BObj::rational::make(static_cast<BObj::INT64>(side) * scale.Numerator(),
        scale.Denominator());
    // Adding half the denominator before flooring rounds halves up: side 5 at scale 1/2 gives (5 +
    // 1) / 2 = 3, and side -5 gives (-5 + 1) / 2 = -2.
    return FloorDivide(static_cast<BObj::INT64>(scaled.Numerator()) + scaled.Denominator() / 2, scaled.Denominator());
}

BObj::rational ComputeCRAFTWorkingScale(const BObj::CSize& imageSize, int textHeight, int glyphHeight,
    int targetMinSide)
{
    const int width = imageSize.cx;
    const int height = imageSize.cy;
    BObj::rational scale;
    if(textHeight >= 1) {
        scale = BObj::rational(glyphHeight, std::max(textHeight, 3));
    } else {
        if(std::min(width, height) < 1) {
            BObj::GenerateCheck(ERR_CRAFT_IMAGE_SIDE_TOO_SMALL, Number(width), Number(height));
        }
        scale = BObj::rational(targetMinSide, std::min(width, height));
    }
    const BObj::INT64 workingHeight = ScaleSideRounded(height, scale);
    const BObj::INT64 workingWidth = ScaleSideRounded(width, scale);
    if(workingWidth * workingHeight > MaxWorkingArea || width > MaxSourceSide || height > MaxSourceSide) {
        // Both working sides are divisors below. A side of 0 makes the area 0, so it gets here
        // only through a source side above 32,512: 40000 x 1 at scale 14/100 has a working height
        // of 0.
        if(workingWidth < 1 || workingHeight < 1) {
            BObj::GenerateCheck(ERR_CRAFT_WORKING_SIDE_ZERO, Number(width), Number(height), Number(textHeight));
        }
        const BObj::rational byHeight = BObj::rational::make(MaxSourceSide, workingHeight);
        const BObj::rational byWidth = BObj::rational::make(MaxSourceSide, workingWidth);
        // A working size of 4096 x 4096 gives 2048 / 4096 = 0.5, less than 32512 / 4096, so the
        // scale is halved.
        const BObj::rational byArea(LimitSide / std::sqrt(static_cast<double>(workingWidth * workingHeight)),
            LimitPrecision);
        scale *= std::min({byHeight, byWidth, byArea});
    }
    return scale;
}

BObj::rational CalculateCRAFTWorkingScale(const BObj::CSize& imageSize, int textHeight, int glyphHeight)
{
    int targetMinSide = 0;
    {
        const BObj::CPtr<Cnn::IStorage> storage =
            GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(u"CRAFTdistilated.cnnmodel");
        targetMinSide = LoadCRAFTMetaparams(storage).TargetMinSide;
    }
    return ComputeCRAFTWorkingScale(imageSize, textHeight, glyphHeight, targetMinSide);
}

CCRAFTPostProcessingPreset CreateCRAFTPresetA(const BObj::CSize& imageSize, int textHeight)
{
    return createPreset(0.6, 0.5, 0.55, 75, 0.35, imageSize, textHeight, CRAFTPresetAGlyphHeight);
}

CCRAFTPostProcessingPreset CreateCRAFTPresetB(const BObj::CSize& imageSize, int textHeight)
{
    return createPreset(0.65, 0.25, 0.8, 100, 0.4, imageSize, textHeight, CRAFTPresetBGlyphHeight);
}

CCRAFTPostProcessorParams CreateCRAFTPostProcessorParams(const CCRAFTPostProcessingPreset& preset,
    const BObj::CSize& sourceSize, const BObj::CSize& workingSize, int scoreMapStride)
{
    CCRAFTPostProcessorParams params;
    params.RegionThreshold = preset.RegionThreshold;
    params.AffinityThreshold = preset.AffinityThreshold;
    params.PeakThreshold = preset.PeakThreshold;
    // The cast comes first so that the whole chain runs in double. A MinArea of 75 with 2000 x
    // 1000 brought to 1000 x 500 gives 18.75, stored as 19. The source sides are divisors and must
    // not be 0.
    const double area = static_cast<double>(preset.MinArea) * workingSize.cx / sourceSize.cx * workingSize.cy
        / sourceSize.cy;
    params.MinArea = std::max(1, static_cast<int>(std::round(area)));
    params.ScoreMapStride = scoreMapStride;
    params.MaskThreshold = preset.MaskThreshold;
    return params;
}

} // namespace Image
