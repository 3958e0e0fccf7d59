// Coordinate converters: each maps points of a source image to the image a
// transformation made from it (the result) and back. Converters are
// serialisable and created by "Image.CoordinatesConvertersCreator"; a chain
// of steps is "Image.CompoundCoordinatesConverter".
//
// Float points map exactly. Integer points are rounded half away from zero;
// with the pixel flag set a point names a pixel: its centre is mapped and the
// result is the pixel under the mapped centre, kept inside the target image.
#pragma once
#include "image/Export.h"
#include "brioobj/Errors.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"

namespace Image {

// A projective step sends the point to infinity (it lies on the step's
// horizon): parameters 1 and 2 are the point's coordinates.
IMAGE_EXPORT extern const BObj::CError ERR_IMAGE_POINT_AT_INFINITY;

class IMAGE_EXPORT ICoordinatesConverter : public virtual BObj::IObject {
public:
    virtual BObj::CSize GetSourceSize() const = 0;
    virtual BObj::CSize GetResultSize() const = 0;
    // Source to result.
    virtual void ConvertFloatPoint(double& x, double& y) const = 0;
    // Result to source.
    virtual void ConvertFloatPointBack(double& x, double& y) const = 0;
    virtual void ConvertPoint(BObj::CPoint* point, bool isPixel) const = 0;
    virtual void ConvertPointBack(BObj::CPoint* point, bool isPixel) const = 0;
};

// Steps applied in the order appended: the source of the chain is the source
// of its first step, its result the result of the last. With no step it
// changes nothing and has the size (0, 0).
class IMAGE_EXPORT ICompoundCoordinatesConverter : public virtual ICoordinatesConverter {
public:
    // The step's source size should be the present result size.
    virtual void AppendStep(ICoordinatesConverter* step) = 0;
    virtual int GetStepsCount() const = 0;
    virtual BObj::CPtr<ICoordinatesConverter> GetStep(int index) const = 0;
    virtual void RemoveAllSteps() = 0;
};

class IMAGE_EXPORT ICoordinatesConvertersCreator : public virtual BObj::IObject {
public:
    virtual BObj::CPtr<ICoordinatesConverter> CreateIdentityConverter(const BObj::CSize& size) = 0;
    // The window (source coordinates) of the source becomes the result.
    virtual BObj::CPtr<ICoordinatesConverter> CreateWindowConverter(const BObj::CSize& sourceSize,
        const BObj::CRect& window) = 0;
    // `matrix` (nine values row by row) maps source points to result points.
    virtual BObj::CPtr<ICoordinatesConverter> CreateProjectiveConverter(const BObj::CSize& sourceSize,
        const BObj::CSize& resultSize, const double matrix[9]) = 0;
    // Scales the source size to the result size.
    virtual BObj::CPtr<ICoordinatesConverter> CreateScaleConverter(const BObj::CSize& sourceSize,
        const BObj::CSize& resultSize) = 0;
    // A converter whose forward direction is the compound's way back (from
    // its result to its source); it follows later changes of the compound.
    virtual BObj::CPtr<ICoordinatesConverter> CreateBackwardConverter(ICompoundCoordinatesConverter* compound) = 0;
};

} // namespace Image
