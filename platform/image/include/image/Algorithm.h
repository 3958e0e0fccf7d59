// Image transformations: "Image.AlgorithmClass" names a transformer class
// and holds its parameters; a transformer (IImageTransformer) makes a new
// image from a source. The fourth argument of a transformation is a progress
// callback (IProgressCallback), a compound coordinates converter
// (ICompoundCoordinatesConverter, which receives the transformation's step
// from the source to the result) or null.
#pragma once
#include "image/Image.h"
#include "image/CoordinatesConverter.h"
#include "brioobj/Rational.h"
#include "brioobj/UnicodeString.h"

namespace Image {

class IMAGE_EXPORT IAlgorithm : public virtual BObj::IObject {
public:
    virtual void GetTransformerName(BObj::CUnicodeString& name) const = 0;
    virtual void SetTransformerName(const BObj::CUnicodeString& name) = 0;
    virtual void GetParams(BObj::CPtr<BObj::IObject>& params) const = 0;
    virtual void SetParams(BObj::IObject* params) = 0;
};

class IMAGE_EXPORT IImageTransformer : public virtual BObj::IObject {
public:
    // Writes the new image into the result. Wrong parameters (null where the
    // transformer needs them, another class) and a source of a kind the
    // transformer does not take are internal errors.
    virtual void Transform(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params,
        BObj::IObject* callback) = 0;
};

// "Image.StretchParams": the new size is either given or the source size
// times the factor (rounded, at least 1). Resolutions 0 follow the scale.
// Modes: 0 the default (area averaging when shrinking, bilinear when
// enlarging), 1 nearest pixel, 2 bilinear, 3 bicubic.
class IMAGE_EXPORT IStretchParams : public virtual BObj::IObject {
public:
    virtual double GetFactor() const = 0;
    // Sets the factor for both directions and clears the new size.
    virtual void SetFactor(double factor) = 0;
    virtual BObj::CSize GetNewSize() const = 0;
    virtual void SetNewSize(const BObj::CSize& size, int horizontalResolution, int verticalResolution) = 0;
    virtual int GetHorizontalResolution() const = 0;
    virtual int GetVerticalResolution() const = 0;
    virtual void SetMode(int mode) = 0;
    virtual int GetMode() const = 0;
};

// "Image.ColorityConversionParams". Mode of the conversion to gray: 0 the
// luminance (0.299 red + 0.587 green + 0.114 blue), 1 the mean of the three
// channels. Threshold of the conversion to black-and-white: a pixel darker
// than it (gray value above it) becomes black.
class IMAGE_EXPORT IColorityConversionParams : public virtual BObj::IObject {
public:
    virtual int GetMode() const = 0;
    virtual void SetMode(int mode) = 0;
    virtual BYTE GetThreshold() const = 0;
    virtual void SetThreshold(BYTE threshold) = 0;
};

// "Image.InversionParams": the rectangle to invert, or null for the whole image.
class IMAGE_EXPORT IInversionParams : public virtual BObj::IObject {
public:
    virtual bool GetArea(BObj::CRect& area) const = 0;
    virtual void SetArea(const BObj::CRect* area) = 0;
};

// "Image.GaussSmoothingParams": the sigma in pixels for both directions.
class IMAGE_EXPORT IGaussSmoothingParams : public virtual BObj::IObject {
public:
    virtual double GetSigma() const = 0;
    virtual void SetSigma(double sigma) = 0;
};

// "Image.CutRectParams": the rectangle cut out; it must lie inside the source.
class IMAGE_EXPORT ICutRectParams : public virtual BObj::IObject {
public:
    virtual BObj::CRect GetRect() const = 0;
    virtual void SetRect(const BObj::CRect& rect) = 0;
};

// "Image.RotationParams": the angle in degrees, counterclockwise on the
// screen. Multiples of 90 turn the image exactly; other angles enlarge the
// image to hold the whole rotated source, the corners filled with the fill
// colour (blue, green, red; gray images take its darkness equivalent).
class IMAGE_EXPORT IImageRotationParams : public virtual BObj::IObject {
public:
    virtual BObj::rational GetAngle() const = 0;
    virtual void SetAngle(const BObj::rational& degrees) = 0;
    virtual void GetFillColor(BYTE& blue, BYTE& green, BYTE& red) const = 0;
    virtual void SetFillColor(BYTE blue, BYTE green, BYTE red) = 0;
};

// "Image.MirrorParams": 0 mirrors left to right, 1 top to bottom, 2 both.
class IMAGE_EXPORT IMirrorParams : public virtual BObj::IObject {
public:
    virtual int GetDirection() const = 0;
    virtual void SetDirection(int direction) = 0;
};

// "Image.ProjectiveTransformationParams": the matrix (nine values row by row)
// maps source points to result points; the result has the output size.
class IMAGE_EXPORT IProjectiveTransformationParams : public virtual BObj::IObject {
public:
    virtual void GetMatrix(double matrix[9]) const = 0;
    virtual void SetMatrix(const double matrix[9]) = 0;
    virtual BObj::CSize GetOutputSize() const = 0;
    virtual void SetOutputSize(const BObj::CSize& size) = 0;
};

// "Image.ImageBlendingParamsClass": the weight w of the first image; the
// blend is w * first + (1 - w) * second.
class IMAGE_EXPORT IImageBlendingParams : public virtual BObj::IObject {
public:
    virtual double GetWeight() const = 0;
    virtual void SetWeight(double weight) = 0;
};

// "Image.Blending": two images of one size and kind.
class IMAGE_EXPORT IImageBlending : public virtual BObj::IObject {
public:
    virtual void Blend(BObj::CPtr<IImage>& result, IImage* first, IImage* second, IImageBlendingParams* params) = 0;
};

} // namespace Image
