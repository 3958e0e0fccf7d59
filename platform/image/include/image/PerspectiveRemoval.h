// Straightening quadrilaterals: a page, a text fragment or a two-page spread
// photographed at an angle becomes an upright rectangular image.
//
// Corners run top-left, top-right, bottom-right, bottom-left. Aspect ratios
// are the longer side over the shorter; the result keeps the orientation the
// quadrilateral has (wider than high when its mean top and bottom sides are
// longer than its mean left and right sides). Every transformation appends
// its step to a given compound converter.
#pragma once
#include "image/Algorithm.h"
#include "image/Services.h"

namespace Image {

// "Image.ProjectiveTransformationParamsFactory": the "Image.ProjectiveTransformation"
// that takes a quadrangle onto an upright rectangle.
class IMAGE_EXPORT IProjectiveTransformationParamsFactory : public virtual BObj::IObject {
public:
    // The size of the rectangle (both sides >= 1) used when the natural size is not asked for.
    virtual BObj::CSize GetTargetSize() const = 0;
    virtual void SetTargetSize(const BObj::CSize& size) = 0;
    // The aspect ratio of the natural size; 0 (the default): the quadrangle's mean sides.
    virtual double GetAspectRatio() const = 0;
    virtual void SetAspectRatio(double ratio) = 0;
    // The longest side of a natural size, 1 ... 32767; default 16384 (a
    // larger one is scaled down to it).
    virtual int GetMaxSide() const = 0;
    virtual void SetMaxSide(int side) = 0;
    // The matrix (nine values row by row) from the source onto the
    // rectangle, false when the corners do not make a convex quadrangle.
    virtual bool CalculateMatrix(const BObj::CSize& sourceSize, const BObj::CPoint corners[4], bool naturalSize,
        double matrix[9]) const = 0;
    // The rectangle's size: the natural size (the quadrangle's area with the
    // aspect ratio) or the target size. A target size that was not set is
    // refused with ERR_IMAGE_SETTING_OUT_OF_RANGE.
    virtual BObj::CSize GetOutputSize(const BObj::CPoint corners[4], bool naturalSize) const = 0;
    // The parameters of "Image.ProjectiveTransformation". Corners that do not
    // make a convex quadrangle are refused with ERR_IMAGE_SETTING_OUT_OF_RANGE.
    virtual BObj::CPtr<IProjectiveTransformationParams> CreateParams(const BObj::CSize& sourceSize,
        const BObj::CPoint corners[4], bool naturalSize) const = 0;
    // An "Image.AlgorithmClass" holding the transformation and its parameters.
    virtual BObj::CPtr<IAlgorithm> CreateAlgorithm(const BObj::CSize& sourceSize, const BObj::CPoint corners[4],
        bool naturalSize) const = 0;
};

// "Image.PerspectiveRemovalParams", the parameters of
// "Image.PerspectiveRemovalTransformer". Serialisable.
class IMAGE_EXPORT IPerspectiveRemovalParams : public virtual BObj::IObject {
public:
    // The quadrangle, or null for none. With the flag the corners are first
    // put in the order of their places (top-left first, clockwise on the screen).
    virtual void SetQuadrangle(const CFloatPoint* corners, bool orderByPlace) = 0;
    virtual bool GetQuadrangle(CFloatPoint corners[4]) const = 0;
    // Smooth (bilinear) pixels instead of the nearest ones; default false.
    virtual void SetInterpolate(bool interpolate) = 0;
    virtual bool GetInterpolate() const = 0;
    // Whether the aspect ratio is estimated from the perspective of the
    // corners (the camera's view) instead of taken from the mean sides;
    // default false. A set aspect ratio wins over both.
    virtual void SetEstimateAspectRatio(bool estimate) = 0;
    virtual bool GetEstimateAspectRatio() const = 0;
    // 0 (the default) or >= 1.
    virtual void SetAspectRatio(double ratio) = 0;
    virtual double GetAspectRatio() const = 0;
    // A fixed output size, or (0, 0) (the default) for the natural size.
    virtual void SetOutputSize(const BObj::CSize& size) = 0;
    virtual BObj::CSize GetOutputSize() const = 0;
    // Whether the parameters can be applied: a quadrangle is set and it is
    // convex with sides of at least one pixel.
    virtual bool IsValid() const = 0;
};

// The page a perspective remover makes of a source of a given size.
class IMAGE_EXPORT IPageGeometry : public virtual BObj::IObject {
public:
    virtual double GetAspectRatio() const = 0;
    virtual BObj::CSize GetOutputSize() const = 0;
    // Source to page, nine values row by row.
    virtual void GetMatrix(double matrix[9]) const = 0;
};

// "Image.RemovePerspectiveDistortion": the corners one by one, then the page.
class IMAGE_EXPORT IRemovePerspectiveDistortion : public virtual BObj::IObject {
public:
    virtual void SetTopLeft(const BObj::CPoint& point) = 0;
    virtual void SetTopRight(const BObj::CPoint& point) = 0;
    virtual void SetBottomLeft(const BObj::CPoint& point) = 0;
    virtual void SetBottomRight(const BObj::CPoint& point) = 0;
    virtual BObj::CPoint GetTopLeft() const = 0;
    virtual BObj::CPoint GetTopRight() const = 0;
    virtual BObj::CPoint GetBottomLeft() const = 0;
    virtual BObj::CPoint GetBottomRight() const = 0;
    // 0 (the default: estimated from the perspective of the corners) or >= 1.
    virtual double GetAspectRatio() const = 0;
    virtual void SetAspectRatio(double ratio) = 0;
    // The forced output size, (0, 0) when none.
    virtual BObj::CSize GetOutputSize() const = 0;
    // The parameters of "Image.PerspectiveRemovalTransformer" for the corners.
    virtual BObj::CPtr<IPerspectiveRemovalParams> CreateParams() const = 0;
    // Refuses the corners with ERR_IMAGE_SETTING_OUT_OF_RANGE unless IsValid.
    virtual void CheckCorners() const = 0;
    // The page, upright, of the source's kind (gray and colour sources; black
    // and white are refused as an internal error).
    virtual void RemovePerspective(BObj::CPtr<IImage>& result, IImage* source,
        ICompoundCoordinatesConverter* converter) = 0;
    // The page's geometry for a source of the size, null when the corners do
    // not make a convex quadrangle.
    virtual BObj::CPtr<IPageGeometry> GetPageGeometry(const BObj::CSize& sourceSize) const = 0;
    // Forces the output size (both sides >= 1), or (0, 0) to drop it.
    virtual void SetOutputSize(const BObj::CSize& size) = 0;
};

// Where the two-pages crop puts what lies outside the source and around the
// pages. Colours are 0xRRGGBB.
struct CTwoPagesFill {
    int OutsideColor = 0xFFFFFF;
    // TPF_* flags.
    int Mode = 0;
    int MarginColor = 0xFFFFFF;
};

enum TTwoPagesFillFlags {
    // Parts outside the source take OutsideColor (otherwise its border pixels repeat).
    TPF_FillOutside = 1,
    // The margin takes MarginColor (otherwise the source around the pages shows).
    TPF_PaintMargin = 2,
};

enum TTwoPagesArrangement {
    TPA_SideBySide = 1,
    TPA_OneAboveTheOther = 2,
};

// "Image.TwoPagesCropParams". Serialisable.
class IMAGE_EXPORT ITwoPagesCropParams : public virtual BObj::IObject {
public:
    // Page 0: the left or the upper page.
    virtual void SetFirstPage(const BObj::CPoint corners[4]) = 0;
    virtual void GetFirstPage(BObj::CPoint corners[4]) const = 0;
    virtual void SetSecondPage(const BObj::CPoint corners[4]) = 0;
    virtual void GetSecondPage(BObj::CPoint corners[4]) const = 0;
    // TTwoPagesArrangement; default side by side.
    virtual void SetArrangement(int arrangement) = 0;
    virtual int GetArrangement() const = 0;
    // A page's aspect ratio, >= 1; default the square root of 2.
    virtual void SetPageAspectRatio(double ratio) = 0;
    virtual double GetPageAspectRatio() const = 0;
    // The margin around the spread on every side, a share of the spread's
    // half perimeter, 0 ... 0.45; default 0.
    virtual void SetMargin(double share) = 0;
    virtual double GetMargin() const = 0;
    // Mode: TPF_* flags only.
    virtual void SetFill(const CTwoPagesFill& fill) = 0;
    virtual CTwoPagesFill GetFill() const = 0;
};

// "Image.TwoPagesCropTransform": the spread straightened as one flat sheet,
// the pages side by side or one above the other at the page aspect ratio,
// within the margin.
class IMAGE_EXPORT ITwoPagesCropTransformer : public virtual BObj::IObject {
public:
    // Refused (internal error) when CanTransform does not hold.
    virtual BObj::CPtr<IImage> Transform(IImage* source, ITwoPagesCropParams* params,
        ICompoundCoordinatesConverter* converter) = 0;
    virtual bool CalculateMatrix(const BObj::CSize& sourceSize, ITwoPagesCropParams* params, double matrix[9]) = 0;
    virtual BObj::CSize GetOutputSize(const BObj::CSize& sourceSize, ITwoPagesCropParams* params) = 0;
    // Whether both pages are convex quadrangles in their arrangement, the
    // spread's outline is convex and its size fits 32767 pixels a side.
    virtual bool CanTransform(const BObj::CSize& sourceSize, ITwoPagesCropParams* params) = 0;
};

} // namespace Image
