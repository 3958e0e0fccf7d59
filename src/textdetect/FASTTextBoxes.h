// The text boxes of the FAST text network's score maps: the two maps'
// connected components, the matching of first-map components (text lines)
// to the second-map components (text boxes) that hold them, and the boxes'
// growth back across their thickness.
//
// A map is a gray image of the image module holding 255 minus the score
// scaled to 0..255 (a high score is pale, its darkness low).
#pragma once
#include "geometry/Quadrangle.h"
#include "image/Image.h"
#include "image/Region.h"
#include "vexml/DnnBlob.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"

namespace Image {

struct CFASTTextBox {
    // Of a second-map component, or of that component cut to the bounding
    // rectangle of one matched first-map component.
    CQuadrangle BoxQuadrangle;
    // Of the matched first-map component.
    CQuadrangle LineQuadrangle;
    // Mean score in 0..1.
    double Confidence = 0;
    // In the second-map component's quadrangle, sides 1 and 3 lie closer
    // together than sides 0 and 2: the growth lengthens sides 0 and 2.
    bool LengthenSides02 = false;
};

// An item of the KD-tree of component centres.
struct CFASTTreeItem {
    // Centre of the component's bounding rectangle.
    BObj::CPoint Center;
    // The component's index in its map's component array.
    int Index = 0;
    bool IsFirstMap = false;
};

// The two maps of a network output of 2 channels, channel innermost. The blob
// must hold exactly 2 x size.cx x size.cy floats (internal error otherwise; a
// blob of another data type is the machine-learning library's internal error).
void CreateFASTScoreMaps(const VexML::CDnnBlob* blob, const BObj::CSize& size, BObj::CPtr<IImage>& firstMap,
                         BObj::CPtr<IImage>& secondMap);

// The patches of high score of a map, in the connected-area search's order:
// the map inverted, binarised by "Image.FastBinarizer", its connected areas.
void FindFASTComponents(IImage* map, BObj::CArray<BObj::CPtr<IRegion>>& components);

// The region's enclosing corners, normalised, each clamped into the map rectangle.
CQuadrangle GetComponentQuadrangle(const IRegion* region, const BObj::CRect& mapRect);

// The distances between sides 0 and 2 and between sides 3 and 1 (square
// roots of the segment distances; 0 when the sides meet).
double GetDistance02(const CQuadrangle& quadrangle);
double GetDistance31(const CQuadrangle& quadrangle);
// True when the threshold exceeds the smaller of the two distances.
bool IsThin(const CQuadrangle& quadrangle, double threshold);

// The mean score of the map over the pixels the quadrangle contains; 0 for a
// quadrangle thinner than 2 pixels or one that contains no pixel.
double CalculateMeanScore(IImage* map, const CQuadrangle& quadrangle);

// The boxes of the two maps' components, in second-map component order.
void FindFASTTextBoxes(IImage* firstMap, IImage* secondMap, const BObj::CRect& mapRect,
                       BObj::CArray<CFASTTextBox>& boxes);

// The segment a-b lengthened by `amount` at each end (coordinates truncated
// toward zero); unchanged for 0 or a segment of length 0.
Zentrope::Geometry::CSegment ExtendSegment(const Zentrope::Geometry::CSegment& segment, int amount);

// The quadrangle grown back from a shrink by `shrinkRatio`: sides 0 and 2
// (or 1 and 3) lengthened at each end by half the growth of the longer of
// them, an odd pixel dropped; the result normalised.
CQuadrangle ExpandQuadrangle(const CQuadrangle& quadrangle, double shrinkRatio, bool lengthenSides02);

} // namespace Image
