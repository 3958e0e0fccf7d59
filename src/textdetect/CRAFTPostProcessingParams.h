// The CRAFT detector's thresholds and working scale (the preset it is built
// with), its two presets, and the record the post-processor gets for one
// detection.
#pragma once
#include "brioobj/Rational.h"
#include "brioobj/Rect.h"
#include "brioobj/Types.h"

namespace Image {

struct CCRAFTPostProcessingPreset {
    // The region mask is the normalised region map above it; it weighs the
    // region score by 0.5 / RegionThreshold in the combined map.
    double RegionThreshold = 0.3;
    // The affinity score's weight in the combined map is 0.5 / AffinityThreshold.
    double AffinityThreshold = 0.25;
    // A component is text only where its region score exceeds it.
    double PeakThreshold = 0.75;
    // Smallest component area in pixels of the source image.
    int MinArea = 20;
    // The text mask is the combined map above it.
    double MaskThreshold = 0.4;
    // Source-image size to working-image size.
    BObj::rational Scale = 1;
};

struct CCRAFTPostProcessorParams {
    double RegionThreshold = 0;
    double AffinityThreshold = 0;
    double PeakThreshold = 0;
    // In working-image pixels.
    int MinArea = 1;
    // Working-image pixels per score-map cell.
    int ScoreMapStride = 1;
    double MaskThreshold = 0;
};

// Glyph heights the two presets bring the text to.
inline constexpr int CRAFTPresetAGlyphHeight = 14;
inline constexpr int CRAFTPresetBGlyphHeight = 21;

// The presets for images of that size whose text height is given (values
// below 1: unknown). Both read the CRAFT model's metaparameters.
CCRAFTPostProcessingPreset CreateCRAFTPresetA(const BObj::CSize& imageSize, int textHeight);
CCRAFTPostProcessingPreset CreateCRAFTPresetB(const BObj::CSize& imageSize, int textHeight);

// The working scale for images of that size: the glyph height over the text
// height (at least 3) when it is known, else the model's target shorter side
// over the image's shorter side; limited so that the working image keeps
// within 2048 x 2048 pixels and 32,512 pixels a side. Loads the CRAFT model.
BObj::rational CalculateCRAFTWorkingScale(const BObj::CSize& imageSize, int textHeight, int glyphHeight);
// The same with the model's target shorter side given. An image side below 1
// (with no text height) and a working side that rounds to 0 (when the limit
// applies) are refused.
BObj::rational ComputeCRAFTWorkingScale(const BObj::CSize& imageSize, int textHeight, int glyphHeight,
    int targetMinSide);

// side * scale rounded to the nearest integer, halves up.
BObj::INT64 ScaleSideRounded(int side, const BObj::rational& scale);

// The post-processor's record of one detection: the preset's thresholds and
// its minimum area brought from source to working pixels (at least 1).
CCRAFTPostProcessorParams CreateCRAFTPostProcessorParams(const CCRAFTPostProcessingPreset& preset,
    const BObj::CSize& sourceSize, const BObj::CSize& workingSize, int scoreMapStride);

} // namespace Image
