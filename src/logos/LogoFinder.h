// The logo finder, "Image.Analysis.LogoFinder": logo patterns are registered
// under ids of the caller's choice, then images are searched for all of them.
// One finder holds patterns of one feature type (the first pattern's) and
// serves one caller at a time; it only grows.
#pragma once
#include "logos/LogoPattern.h"
#include "geometry/FPoint.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/FastArray.h"
#include "brioobj/Object.h"
#include "brioobj/Rect.h"

namespace Image {

// The settings of one search, passed to every Find.
struct CLogoFinderParams {
    // The fewest point pairs a pattern must share with the image, a pose
    // candidate must collect and a verified grid cell must keep.
    int MinMatchesCount = 4;
    // The least normalised cross-correlation of pattern image and found area;
    // 0 or less switches the test off.
    double CorrelationThreshold = 0.85;
};

// A verified point match: the point in the searched image and in the pattern image.
struct CLogoPointMatch {
    BObj::CPoint ImagePoint;
    BObj::CPoint PatternPoint;
};

// One found logo, in the coordinates of the image given to Find.
struct CLogoDetection {
    int PatternId = 0;
    // The pattern image's corners (0, 0), (w, 0), (w, h), (0, h), mapped and
    // rounded to integers.
    BObj::CFastArray<CFPoint, 4> Corners;
    BObj::CArray<CLogoPointMatch> Matches;
    // -1 when the correlation test was off, 0 when it found nothing to compare.
    double Correlation = -1;
};

class ILogoFinder : public virtual BObj::IObject {
public:
    // Registers the pattern (kept by reference; its points and image are read
    // now). Internal errors: a feature type other than 0 and 1, a type other
    // than the first pattern's, a negative or repeated id, a pattern without
    // points or image, a point outside 0..4095 after rounding or more than 256
    // points at one rounded position. A failed call leaves the finder as it was.
    virtual void AddPattern(int id, ILogoPattern* pattern) = 0;
    // Appends the detections of every registered pattern (in pattern id
    // order) to the results, which are not emptied. Before any pattern is
    // added it is an internal error.
    virtual void Find(IImage* image, const CLogoFinderParams& params, BObj::CArray<CLogoDetection>& results) = 0;
};

} // namespace Image
