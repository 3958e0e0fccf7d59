// Filters and tone corrections of gray and colour images, and halving.
// Black-and-white sources are internal errors unless told otherwise. Settings
// outside their ranges raise ERR_IMAGE_SETTING_OUT_OF_RANGE; the parameter
// objects are serialisable.
#pragma once
#include "image/Algorithm.h"
#include "image/SettingErrors.h"

namespace Image {

// "Image.GaborFilteringParams" of "Image.GaborFilteringTransformer". The
// transformer filters the darkness (colour by luminance) with the even and
// the odd Gabor kernel of these settings, as `cv::getGaborKernel` gives them
// (phase 0 and pi/2) on a square of side 2r + 1, r = max(1, ceil(3 sigma
// max(1, 1 / aspect ratio))); each kernel less its mean, divided by the sum
// of its absolute values. The result is a gray image of the response's
// amplitude sqrt(even^2 + odd^2), rounded and limited to 255; edges repeated.
class IMAGE_EXPORT IGaborFilteringParams : public virtual BObj::IObject {
public:
    // Pixels, above 0 and at most 1e6; 8 by default.
    virtual double GetWavelength() const = 0;
    virtual void SetWavelength(double wavelength) = 0;
    // Radians, finite; 0 by default.
    virtual double GetOrientation() const = 0;
    virtual void SetOrientation(double orientation) = 0;
    // The Gaussian's sigma along the wave in pixels, above 0 and at most
    // 100; 4 by default.
    virtual double GetSigma() const = 0;
    virtual void SetSigma(double sigma) = 0;
    // Sigma along the wave over sigma across it, 0.25 to 4; 1 by default.
    virtual double GetAspectRatio() const = 0;
    virtual void SetAspectRatio(double ratio) = 0;
};

// "Image.GradientMagnitudeCalculator" takes no parameters: the result is a
// gray image of the source's size holding, per pixel, the magnitude of the
// 3 x 3 Sobel gradient of the darkness (colour by luminance; edges repeated)
// divided by 4, rounded and limited to 255.

// "Image.BrightnessEqualizationParams" of "Image.BrightnessEqualizationTransformer".
// The image is cut into square cells, 2^level of them along its longer side
// (cells of ceil(longer side / 2^level) pixels). The brightness (colour by
// luminance) is averaged per cell (the last cells of a row or a column may be
// cut short) and spread back over the image bilinearly (`cv::resize` of the
// cells' means to the image's size); every pixel (each channel of a
// colour pixel) is multiplied by the image's mean brightness over that local
// mean (the local mean taken as at least 1, the factor at most 4), rounded
// and limited to 255.
class IMAGE_EXPORT IBrightnessEqualizationParams : public virtual BObj::IObject {
public:
    // 0 to 10; 3 by default.
    virtual int GetLevel() const = 0;
    virtual void SetLevel(int level) = 0;
};

// "Image.BrightnessContrastCorrectionParams" of
// "Image.BrightnessContrastCorrectionTransformer": one tone curve applied to
// the brightness b in [0, 1] of every pixel (each channel of a colour pixel),
// in this order:
//   gamma:      b = b^(2^(-gamma / 100))
//   shadows:    b += shadows / 200 * max(0, 1 - 2b)
//   highlights: b += highlights / 200 * max(0, 2b - 1)
//   contrast:   b = (b - 1/2) (1 + contrast / 100) + 1/2
//   brightness: b += brightness / 200
// then 255 b rounded and limited to 0..255. Every setting is -100 to 100, 0
// by default (no change).
class IMAGE_EXPORT IBrightnessContrastCorrectionParams : public virtual BObj::IObject {
public:
    virtual int GetBrightness() const = 0;
    virtual void SetBrightness(int value) = 0;
    virtual int GetContrast() const = 0;
    virtual void SetContrast(int value) = 0;
    virtual int GetGamma() const = 0;
    virtual void SetGamma(int value) = 0;
    virtual int GetShadows() const = 0;
    virtual void SetShadows(int value) = 0;
    virtual int GetHighlights() const = 0;
    virtual void SetHighlights(int value) = 0;
};

// "Image.ScaleDownTwiceParams" of "Image.ScaleDownTwiceTransformer", which
// halves an image of any kind: the result has (width + 1) / 2 x (height + 1)
// / 2 pixels and half the resolutions (rounded); each pixel stands for a 2 x 2
// block of the source (the last row and column repeated for odd sizes). Gray
// and colour pixels take the block's mean; a black-and-white pixel is black
// when at least the threshold of the four block pixels are black. The step
// appended to a compound converter halves the coordinates.
class IMAGE_EXPORT IScaleDownTwiceParams : public virtual BObj::IObject {
public:
    // 1 to 4; 2 by default.
    virtual int GetBlackThreshold() const = 0;
    virtual void SetBlackThreshold(int threshold) = 0;
};

} // namespace Image
