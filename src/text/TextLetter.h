// A letter candidate of the text model: a region of pixels of one polarity
// with the measures the letter stages attach to it. A plain data holder:
// the stages read and write its fields directly. Reference counted; it has
// no stored form.
#pragma once
#include "geometry/FPoint.h"
#include "image/Region.h"
#include "brioobj/FastArray.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"

namespace Image {

// Hull polygons in doubled pixel coordinates: pixel (x, y) covers the square
// [2x - 1, 2x + 1] x [2y - 1, 2y + 1], so pixel centres are even and corners
// odd; halve a point for image coordinates.
using CLetterHullPolygon = BObj::CFastArray<BObj::CPoint, 4>;

class CTextLetter : public BObj::IObject {
public:
    // Decisions.
    static constexpr int NotLetter = 0;
    static constexpr int Letter = 1;
    static constexpr int Doubtful = 2;

    // The letter's pixels.
    BObj::CPtr<IRegion> Region;
    // The pass that found the letter, 1 or 0; boundary directions of a letter
    // of polarity 0 are negated.
    BObj::BYTE Polarity = 0;
    // 0 not a letter, 1 letter, 2 doubtful.
    int Decision = NotLetter;
    // The classifier's class: 1 not a letter, 2 letter, 3 doubtful; 0 none.
    int Class = 0;
    // 0 not classified, 1 taken from the previous frame, 2 classified.
    int ClassificationState = 0;
    // Pixels; -1 while not measured.
    double StrokeWidth = -1.0;
    double StrokeWidthTolerance = 0.0;
    double MeanLevel = 0.0;
    double LevelSpread = 0.0;
    // Filled by CompleteTextLetter.
    CFPoint Centre;
    double Radius = 0.0;
    CLetterHullPolygon HullPolygon;
    // The creator's number of the letter: sort key and part of the letter-set hash.
    int Index = 0;
    BObj::BYTE IsCompleted = 0;

    CTextLetter(const BObj::CPtr<IRegion>& region, BObj::BYTE polarity);
};

// Fills the centre, the radius and the hull polygon and marks the letter completed.
void CompleteTextLetter(CTextLetter& letter);

// The mean of the region's pixel coordinates. A missing region or one
// without pixels is an internal error.
CFPoint CalculateRegionCentre(const IRegion* region);
// The root mean square distance of the region's pixels from the centre.
double CalculateRegionRadius(const IRegion* region, const CFPoint& centre);
// The convex hull of the region's pixel squares in doubled coordinates.
void CalculateRegionHullPolygon(const IRegion* region, CLetterHullPolygon& polygon);

// The stroke width in pixels (> 0) from the counts of pixels left after each
// erosion by one pixel; `tolerance` := max(0.1 · width, 1).
double EstimateStrokeWidth(const IRegion* region, double& tolerance);

} // namespace Image
