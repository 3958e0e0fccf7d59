// The vanishing point finder ("Image.Analysis.VanishPointFinder"): the point
// where a photographed page's text lines converge, the point where its
// crossing edges converge, and the tilt of the text lines. The image
// module's "Image.VPFinder" estimates both points from straight segments
// ("Image.LineFinderNew" on a reduced, smoothed copy of the image) and the
// quadrangles of the text lines, given or found with the SegLinks detector.
#pragma once
#include "textdetect/SegLinksTextLine.h"
#include "geometry/FPoint.h"
#include "image/Image.h"
#include "image/LineFinder.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"

namespace Image {

inline constexpr const char16_t* VanishPointFinderClassName = u"Image.Analysis.VanishPointFinder";
// The longer side of the image the segments are searched on.
inline constexpr int VanishPointsWorkingSide = 500;

struct CVanishPoints {
    // The point of the text lines' direction (the finder's mode 0) and of the
    // crossing direction (mode 1).
    CFPoint HorizontalPoint;
    CFPoint VerticalPoint;
    // The finder's kinds of both answers (TVanishingPointKind).
    int HorizontalKind = VPK_NoLines;
    int VerticalKind = VPK_NoLines;
    // The tilt of the text lines in radians (positive: rising to the right),
    // computed only when they are parallel (kind VPK_Parallel), else 0.
    double HorizonAngle = 0;
    // The third values (support) of both answers.
    double HorizontalExtra = 0;
    double VerticalExtra = 0;
};

class IVanishPointFinder : public virtual BObj::IObject {
public:
    // With the text lines the SegLinks detector gave for the image; mode must be 0.
    virtual CVanishPoints FindVanishPoints(IImage* image, const BObj::CArray<CSegLinksDetectedLine>& textLines,
                                           int mode) = 0;
    // The text lines are found here with the SegLinks detector; mode must be 0.
    virtual CVanishPoints FindVanishPoints(IImage* image, int mode) = 0;
};

// The size the segments are searched at: the longer side 500, the other in
// proportion rounded up. A side below 1 is an internal error.
BObj::CSize VanishPointsWorkingSize(const BObj::CSize& imageSize);

// The tilt of the line from the bottom-left corner of a width x height image
// towards the point: acos(width / |AQ|), Q where the line meets the right
// edge, negative when Q lies below the bottom. Internal errors when the
// point is the corner or the line runs parallel to the right edge.
double HorizonAngleTowards(const CFPoint& point, int width, int height);

} // namespace Image
