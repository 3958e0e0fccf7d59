// The records the SegLinks detector describes text with (one segment, the
// public line, the full line) and the geometry that turns the segments of a
// line into its direction, quadrangle, mean box height, length and thickness.
#pragma once
#include "geometry/Polygon.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include <array>

namespace Image {

// One segment of a line. Copies share the polygon's point body (boxes belong
// to one thread).
struct CSegLinksTextBox {
    // The segment's rotated rectangle, four corners.
    Zentrope::Geometry::CFPolygon Polygon;
    CFPoint Center;
    // Across the text.
    double Height = 0;
    // The direction the network predicted, in radians.
    double Angle = 0;
};

// A line as the detector gives it out.
struct CSegLinksDetectedLine {
    // Left-top, right-top, right-bottom, left-bottom in the line's own frame.
    std::array<CFPoint, 4> Quadrangle{};
    double MeanBoxHeight = 0;
    // Extent of the quadrangle along the direction.
    double Length = 0;
    // Extent of the quadrangle across the direction.
    double Thickness = 0;
    // The direction in radians.
    double Angle = 0;
    // Row-major projective matrix between the quadrangle and the line image,
    // and its inverse; all zero when no line image is made.
    std::array<double, 9> Matrix{};
    std::array<double, 9> InverseMatrix{};
    // The straightened line, Length x Thickness pixels rounded; null when none is made.
    BObj::CPtr<IImage> LineImage;
};

// A line with its segments; its first part is the public record.
struct CSegLinksTextLine : CSegLinksDetectedLine {
    BObj::CArray<CSegLinksTextBox> Boxes;
    // Probability of each text class; empty for a model without classes.
    BObj::CArray<float> ClassProbabilities;
};

// Sets Angle, MeanBoxHeight, Quadrangle, Length and Thickness from the boxes:
// the direction is that of the regression line through the centres of an
// elongated line, else the circular mean of the box angles. No box is an
// internal error.
void CalculateSegLinksLineGeometry(CSegLinksDetectedLine& line, const BObj::CArray<CSegLinksTextBox>& boxes);
// The same with the direction given.
void SetSegLinksLineGeometry(CSegLinksDetectedLine& line, const BObj::CArray<CSegLinksTextBox>& boxes, double angle);
// The mean Height; no box is an internal error.
double GetSegLinksMeanBoxHeight(const BObj::CArray<CSegLinksTextBox>& boxes);
// At least three boxes, and a centre farther from the mean centre than the mean height.
bool IsElongatedSegLinksLine(const BObj::CArray<CSegLinksTextBox>& boxes);
// The boxes' extremes along the direction and, across it, the edges that leave
// out the outermost fifth of the boxes; no box is an internal error.
std::array<CFPoint, 4> GetSegLinksLineQuadrangle(const BObj::CArray<CSegLinksTextBox>& boxes, double angle);
// A copy of the polygon rotated about the centre by the angle in radians.
Zentrope::Geometry::CFPolygon RotateFPolygon(const Zentrope::Geometry::CFPolygon& polygon, double angle,
                                             const CFPoint& centre);

// The index of the top (and bottom) edge among n sorted boxes: (n - 1) * 0.2
// rounded half away from zero.
int SegLinksEdgeRank(int boxCount);

} // namespace Image
