// The text objects manager of the orientation detector: the text objects a
// text detector found on a page, turned into two lists of clean quadrangles
// (text running down the page, and all other text), over-long boxes cut
// into overlapping pieces, margins added across the lines, each list ordered
// by descending importance (large, elongated boxes near the page centre
// first). A plain class for one thread and one call.
#pragma once
#include "detectedobjects/DetectedObjects.h"
#include "geometry/Polygon.h"
#include "geometry/Quadrangle.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include <optional>

namespace Image {

// Width (mean of sides 0 and 2) and height (mean of sides 1 and 3) of a
// quadrangle, side i running from corner i to corner i + 1.
struct CQuadrangleMeasures {
    double Width = 0;
    double Height = 0;

    explicit CQuadrangleMeasures(const Zentrope::Geometry::CPolygon& quadrangle);
    // max(h / (w + eps), w / (h + eps)).
    double Elongation() const;
    double SmallerSide() const { return Width < Height ? Width : Height; }
};

// The pieces of a long quadrangle for the median elongation of its list:
// pieces thickness x median long along the centre line, advancing by nine
// tenths of that; pieces whose side intersections do not exist are dropped.
BObj::CArray<CQuadrangle> CutLongQuadrangle(const Zentrope::Geometry::CPolygon& quadrangle, double median);

// The segment from p to q lengthened at both ends by the fraction of its
// length, rounded half away from zero; unchanged when that rounds to 0.
void LengthenSegment(BObj::CPoint& p, BObj::CPoint& q, double fraction);

// Width / height of the rectangle; a height below 1 is an internal error.
double GetRectAspectRatio(const BObj::CRect& rect);

// A new "Image.Analysis.DetectedObjects" collection of clones of the text
// objects among the items, in order (other items and nulls are left out);
// a null array is an internal error. The items themselves stay untouched.
BObj::CPtr<IDetectedObjects> CopyTextObjects(const IArray<IDetectedObject>* objects);

class CTextObjectsManager {
public:
    BObj::CPtr<IImage> PageImage;
    BObj::CArray<CQuadrangle> VerticalQuads;
    BObj::CArray<CQuadrangle> HorizontalQuads;

    // A null image or objects array is an internal error. Items that are not
    // text objects are ignored; so are text objects whose polygon is not a
    // convex quadrangle, or is too square (elongation 2 or less) or too thin
    // (a side measure of 4 or less). A text object whose direction is
    // unknown counts as horizontal. The caller's objects are not changed.
    CTextObjectsManager(const IArray<IDetectedObject>* objects, IImage* image);

    // The centre of the union of all quadrangles' bounding rectangles
    // (integer halves); (0, 0) when both lists are empty.
    BObj::CPoint GetPageCenter() const { return pageCenter; }

private:
    BObj::CPoint pageCenter;
};

} // namespace Image
