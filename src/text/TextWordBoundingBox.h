// A word found on a photo: its quadrilateral, its four text lines, its mean
// letter size, the pass that found it and its pixels; with the projective
// rectification that straightens the word and the test whether a second box
// continues a first along a text line direction. Reference counted; no
// stored form.
#pragma once
#include "geometry/FPoint.h"
#include "geometry/Line2D.h"
#include "image/Algorithm.h"
#include "image/Region.h"
#include "brioobj/FastArray.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include <algorithm>
#include <cfloat>

namespace Image {

class CTextWordBoundingBox : public BObj::IObject {
public:
    // Working-image coordinates, in cyclic order (consecutive corners share a side).
    BObj::CFastArray<CFPoint, 4> Corners;
    Zentrope::CLine2D MeanLine;
    Zentrope::CLine2D AscenderLine;
    Zentrope::CLine2D BaseLine;
    Zentrope::CLine2D DescenderLine;
    // Found by the pass over the inverted gray image.
    bool IsInverted = false;
    double MeanLetterWidth = 0.0;
    double MeanLetterHeight = 0.0;
    BObj::CPtr<IRegion> Region;

    // Four corners at (0, 0).
    CTextWordBoundingBox();
};

// The bounds of points along (x) and across (y) a frame; empty until it has
// both width and height.
struct CFrameSpan {
    double x0 = DBL_MAX;
    double y0 = DBL_MAX;
    double x1 = -DBL_MAX;
    double y1 = -DBL_MAX;

    bool IsEmpty() const { return x0 >= x1 || y0 >= y1; }
    double Width() const { return x1 - x0; }
    double Height() const { return y1 - y0; }
    void Add(const CFPoint& p)
    {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
};

// The span of the box's corners in the frame.
CFrameSpan MapCorners(const CTextWordBoundingBox& box, const Zentrope::CRigidTransform2D& frame);

// The transformation (matrix and output size) that maps the word onto an
// upright rectangle; `isVertical` tells whether the word's middle line is
// steeper than 45 degrees (a vertical word keeps its top-to-bottom reading
// direction in a tall image). A box the middle line does not split two and
// two, or with a degenerate side, is an internal error.
BObj::CPtr<IProjectiveTransformationParams> ComputeWordRectification(const CTextWordBoundingBox& box, bool& isVertical);

// True when `second` continues `first` along the line through first's centre
// and the direction. When false, `isStandAlone` tells whether the caller
// keeps `second` as a box of its own.
bool CanJoinWordBox(const CTextWordBoundingBox& first, const CTextWordBoundingBox& second,
                    const Zentrope::CHomogeneousPoint2D& direction, bool& isStandAlone);

} // namespace Image
