// The colour filler of the CNN services ("Image.Services.Cnn.
// ColorImageResizeAndNormalizeDataFiller"): brings an image to its target
// size (bilinear) and writes three normalised float channels per pixel,
// (value - Mean[c]) * Scale[c], in the filler's channel order.
//
// Colour images give their blue, green and red brightness; a gray image
// (whose bytes are darkness) gives 255 - darkness in all three channels.
#pragma once
#include "cnnservices/ImageBlobFiller.h"
#include "brioobj/Rect.h"

namespace Image::Cnn {

// How images are resized: Size is the target (width, height); a zero size
// keeps every image at its own size.
struct CColorImageResizeParams {
    BObj::CSize Size;
};

// Per-channel normalisation, in the order the channels are written.
struct CColorNormalizationParams {
    float Mean[3] = {0, 0, 0};
    float Scale[3] = {1, 1, 1};
};

enum TColorChannelOrder {
    CCO_BGR = 0,
    CCO_RGB = 1,
};

class CNNSERVICES_EXPORT IColorImageNormalizedDataFiller : public IImageSourceBlobFiller {
public:
    virtual const CColorNormalizationParams& GetNormalizationParams() const = 0;
    virtual void SetNormalizationParams(const CColorNormalizationParams& params) = 0;
    virtual TColorChannelOrder GetChannelOrder() const = 0;
    virtual void SetChannelOrder(TColorChannelOrder order) = 0;
    // Writes the normalised values of the image at its own size into
    // width x height x 3 host floats.
    virtual void FillNormalizedData(IImage* image, float* data) const = 0;
};

class CNNSERVICES_EXPORT IColorImageResizeAndNormalizeDataFiller : public IColorImageNormalizedDataFiller {
public:
    virtual const CColorImageResizeParams& GetResizeParams() const = 0;
    // A negative side is an internal error.
    virtual void SetResizeParams(const CColorImageResizeParams& params) = 0;
};

constexpr const char16_t* ColorImageResizeAndNormalizeDataFillerName =
    u"Image.Services.Cnn.ColorImageResizeAndNormalizeDataFiller";

} // namespace Image::Cnn
