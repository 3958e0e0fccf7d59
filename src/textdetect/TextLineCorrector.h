// The text-line corrector: in a photo of a page, lines parallel on paper
// meet in a vanishing point. It finds the points many lines point to,
// rebuilds each line's quadrangle towards its point and merges lines that lie
// on one text line. All in working-image pixels; only the image's size is read.
#pragma once
#include "geometry/FloatLine.h"
#include "geometry/Segment.h"
#include "textdetect/SegLinksTextLine.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Rect.h"
#include <array>

namespace Image {

using CVanishingPoint = Zentrope::Geometry::CHomogeneousPoint;

// Up to five vanishing points of the lines, found from the axes of the most
// elongated ones. A null image, a non-empty points array or no lines are
// internal errors.
void FindTextLinesVanishingPoints(const IImage* image, const BObj::CArray<CSegLinksTextLine>& lines,
                                  BObj::CArray<CVanishingPoint>& points);
// Rebuilds every line that has a close point towards it (null image: internal error).
void CorrectTextLinesByVanishingPoints(const IImage* image, BObj::CArray<CSegLinksTextLine>& lines,
                                       const BObj::CArray<CVanishingPoint>& points);
// Replaces the lines by the result of two merging passes (null image:
// internal error); fewer than two lines stay as they are.
void MergeTextLines(const IImage* image, BObj::CArray<CSegLinksTextLine>& lines,
                    const BObj::CArray<CVanishingPoint>& points);

// The parts the three are made of.

// From the left midpoint to the right midpoint of the quadrangle.
Zentrope::Geometry::CFloatSegment GetTextLineAxis(const std::array<CFPoint, 4>& quadrangle);
// The index of the point whose direction from the quadrangle's centre is
// nearest to its axis, or -1 when there is none within pi/12.
int FindClosestVanishingPoint(const std::array<CFPoint, 4>& quadrangle, const BObj::CArray<CVanishingPoint>& points);
// The line through the point and the segment's middle lies within pi/12 of
// the segment; false for a finite point on an end of the segment.
bool DoesSegmentPointToVanishingPoint(const Zentrope::Geometry::CFloatSegment& segment, const CVanishingPoint& point);
// The meeting point of two segments that each lie on one side of the other's
// line, at a narrow angle and away from both; false when they are no such pair.
bool GetVanishingPointCandidate(const Zentrope::Geometry::CFloatSegment& s1,
                                const Zentrope::Geometry::CFloatSegment& s2, CVanishingPoint& point);
// The angle the segments' midpoints fill as seen from the finite point.
double GetAngularSpanAroundPoint(const BObj::CArray<Zentrope::Geometry::CFloatSegment>& segments,
                                 const CVanishingPoint& point);
// The candidate most segments point to (fewest residuals among equals), not
// inside the image; false when there is none. No segment is an internal error.
bool FindBestVanishingPoint(const BObj::CRect& imageRect,
                            const BObj::CArray<Zentrope::Geometry::CFloatSegment>& segments, CVanishingPoint& point);
// Appends up to five points, each time dropping the segments that point to it.
void FindVanishingPoints(const BObj::CRect& imageRect, const BObj::CArray<Zentrope::Geometry::CFloatSegment>& segments,
                         BObj::CArray<CVanishingPoint>& points);
// Top and bottom edges through the point, side edges across their bisector;
// Length, Thickness, MeanBoxHeight, boxes and classes stay.
void CorrectTextLineByVanishingPoint(CSegLinksTextLine& line, const CVanishingPoint& point);
// Close, of nearly one direction, A's axis crossing B, and one vanishing point for both.
bool CanMergeTextLines(const CSegLinksTextLine& a, const CSegLinksTextLine& b,
                       const BObj::CArray<CVanishingPoint>& points);
// A's boxes followed by B's with their geometry; no class probabilities.
CSegLinksTextLine MergeTwoTextLines(const CSegLinksTextLine& a, const CSegLinksTextLine& b);

} // namespace Image
