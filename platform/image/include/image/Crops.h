// Finding the quadrilateral of a document (a page, a card) in a photo or a
// scan and cutting it out upright; splitting an outline into quadrangles.
//
// Corners always run top-left, top-right, bottom-right, bottom-left as the
// document appears in the image. Aspect ratios are the longer side over the
// shorter; a page keeps the orientation it has in the image.
#pragma once
#include "image/Algorithm.h"
#include "image/Region.h"
#include "image/Services.h"
#include "brioobj/Array.h"

namespace Image {

// "Image.CropParams". Every setter refuses a value outside its range with
// ERR_IMAGE_SETTING_OUT_OF_RANGE. Serialisable.
class IMAGE_EXPORT ICropParams : public virtual BObj::IObject {
public:
    // Whether the cut page takes the aspect ratio (when one is set) instead
    // of the quadrangle's mean sides; default false.
    virtual void SetFitCutToAspectRatio(bool fit) = 0;
    virtual bool GetFitCutToAspectRatio() const = 0;
    // Longer side of the image the search works on, 64 ... 4096; default 800.
    virtual void SetWorkingSize(int side) = 0;
    virtual int GetWorkingSize() const = 0;
    // How far (relative) a hypothesis' aspect ratio may differ from the one
    // set before it loses confidence, > 0 and <= 10; default 0.3.
    virtual void SetAspectTolerance(double tolerance) = 0;
    virtual double GetAspectTolerance() const = 0;
    // A hypothesis of less confidence is marked unreliable, 0 ... 1; default 0.5.
    virtual void SetMinConfidence(double confidence) = 0;
    virtual double GetMinConfidence() const = 0;
    // Pixels of the source around the page that the cut keeps, 0 ... 1000; default 0.
    virtual int GetCutMargin() const = 0;
    virtual void SetCutMargin(int pixels) = 0;
    // The largest page, as a share of the image's area, (0, 1]; default 1.
    virtual void SetMaxAreaFraction(double fraction) = 0;
    virtual double GetMaxAreaFraction() const = 0;
    // The document's expected aspect ratio, 0 (any, the default) or >= 1.
    virtual double GetAspectRatio() const = 0;
    virtual void SetAspectRatio(double ratio) = 0;
    // The smallest page, as a share of the image's area, [0, 1); default 0.1.
    virtual void SetMinAreaFraction(double fraction) = 0;
    virtual double GetMinAreaFraction() const = 0;
    // Whether the corners are fitted to the edges at the source's resolution; default true.
    virtual void SetRefineCorners(bool refine) = 0;
    virtual bool GetRefineCorners() const = 0;
    // How many edge maps (at falling edge thresholds) are searched for the
    // page outline besides the brightness split, 0 ... 8; default 3.
    virtual void SetEdgeLevels(int levels) = 0;
    virtual int GetEdgeLevels() const = 0;
};

// "Image.Crop". The hypothesis is an "Image.CropHypothesis": the corners, a
// confidence in [0, 1] and the unreliable mark (set when no quadrilateral
// was found, the hypothesis then being the whole image, or when the
// confidence is below the parameters' least confidence). Gray and colour
// images are searched; black-and-white ones are refused (internal error).
class IMAGE_EXPORT ICrop : public virtual BObj::IObject {
public:
    // The settings of later cuts (null: the defaults).
    virtual void SetParams(ICropParams* params) = 0;
    // The page under the hypothesis' corners, upright, with the perspective
    // removed, of the image's kind; a given compound converter receives the
    // step from the source to the page.
    virtual BObj::CPtr<IImage> CutPage(IImage* source, ICropHypothesis* hypothesis,
        ICompoundCoordinatesConverter* converter) = 0;
    // The best quadrilateral of the document; the parameters (null: the
    // defaults) also become those of later cuts.
    virtual BObj::CPtr<ICropHypothesis> FindHypothesis(IImage* source, ICropParams* params) = 0;
};

// "Image.FastCropParams": the search of the fast crop. Serialisable.
class IMAGE_EXPORT IFastCropParams : public virtual BObj::IObject {
public:
    // Longer side of the image searched, 64 ... 4096; default 400.
    virtual int GetWorkingSize() const = 0;
    virtual void SetWorkingSize(int side) = 0;
    // The smallest page, as a share of the image's area, [0, 1); default 0.1.
    virtual double GetMinAreaFraction() const = 0;
    virtual void SetMinAreaFraction(double fraction) = 0;
};

// What the fast crop found.
class IMAGE_EXPORT IFastCropHypothesis : public virtual BObj::IObject {
public:
    virtual BObj::CPoint GetCorner(int index) const = 0;
    // The page's aspect ratio estimated from the perspective of its corners
    // (longer over shorter side), 0 when none was found.
    virtual double GetAspectRatio() const = 0;
    virtual double GetConfidence() const = 0;
};

// "Image.FastCrop": one pass of the crop's search on a small image, no
// corner refinement. Without a quadrilateral the hypothesis is the whole
// image with aspect ratio 0 and confidence 0.
class IMAGE_EXPORT IFastCrop : public virtual BObj::IObject {
public:
    virtual BObj::CPtr<IFastCropHypothesis> FindHypothesis(IImage* source, IFastCropParams* params) = 0;
};

struct CQuadrangleCorners {
    BObj::CPoint Corners[4];
};

// "Image.PolygonDecomposerClass".
class IMAGE_EXPORT IPolygonDecomposer : public virtual BObj::IObject {
public:
    // Splits the closed outline (at least three points) of a region piece
    // into convex quadrangles that cover it, appended to the result with
    // corners inside the bounds. Concave outlines are cut at their deepest
    // notches; every part becomes the quadrangle of least area added that
    // holds its convex hull. Parts covering less than a tenth of the piece
    // (of the outline's area without a piece) are dropped, and so are
    // quadrangles less than half covered by the piece.
    virtual void Decompose(const BObj::CArray<BObj::CPoint>& outline, const IRegion* piece, const BObj::CRect& bounds,
        BObj::CArray<CQuadrangleCorners>& result) = 0;
};

} // namespace Image
