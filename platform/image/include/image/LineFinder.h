// Straight lines in images and their vanishing points.
//
// "Image.LineFinderNew" finds line segments in a gray or colour image with a
// line segment detector working on the image's brightness gradients (edges),
// pairs the two edges of thin dark strokes into the stroke's centre line,
// joins collinear pieces and filters the result by length, slant, contrast
// and region. Its settings are "Image.LineFinderNewParams".
//
// "Image.VPFinder" estimates the point where the lines of one direction of a
// photographed page converge.
#pragma once
#include "image/Image.h"
#include "image/Region.h"
#include "image/Services.h"
#include "brioobj/Array.h"

namespace Image {

struct CFloatSegment {
    CFloatPoint First;
    CFloatPoint Second;
};

// Corners in their given order (for text lines: top-left, top-right,
// bottom-right, bottom-left of the line).
struct CFloatQuadrangle {
    CFloatPoint Corners[4];
};

// Kinds of lines the finder reports (its mode): the edges between light and
// dark areas, the centre lines of thin dark strokes, or both (edges that are
// not part of a stroke and the strokes).
enum TLineFinderMode {
    LFM_Edges = 0,
    LFM_Strokes = 1,
    LFM_EdgesAndStrokes = 2,
};

// "Image.LineFinderNewParams". Every setter refuses a value outside its range
// with ERR_IMAGE_SETTING_OUT_OF_RANGE. Lengths are in pixels of the image
// searched, angles in degrees. Serialisable.
class IMAGE_EXPORT ILineFinderNewParams : public virtual BObj::IObject {
public:
    // The mode the caller hands to the finder (TLineFinderMode); default 2.
    virtual int GetMode() const = 0;
    virtual void SetMode(int mode) = 0;
    // Gradient angle tolerance of the segment detector, 1 ... 89; default 22.
    virtual int GetAngleTolerance() const = 0;
    virtual void SetAngleTolerance(int degrees) = 0;
    // Shorter lines are dropped, >= 0; default 0.
    virtual double GetMinLength() const = 0;
    virtual void SetMinLength(double length) = 0;
    // Segment refinement: 0 none, 1 standard, 2 advanced; default 1.
    virtual int GetRefinement() const = 0;
    virtual void SetRefinement(int refinement) = 0;
    // Bound of the gradient's quantisation error in gray levels, >= 1; default 2.
    virtual BYTE GetGradientQuantization() const = 0;
    virtual void SetGradientQuantization(BYTE bound) = 0;
    // Widest stroke whose two edges are paired, > 0 and <= 100; default 4.
    virtual double GetMaxStrokeWidth() const = 0;
    virtual void SetMaxStrokeWidth(double width) = 0;
    // Least share of aligned pixels in a segment's rectangle, 0 ... 1; default 0.7.
    virtual double GetDensityThreshold() const = 0;
    virtual void SetDensityThreshold(double share) = 0;
    // Widest gap between two collinear pieces that are joined, >= 0; default 2.
    virtual double GetMergeGap() const = 0;
    virtual void SetMergeGap(double gap) = 0;
    // Farthest distance of a piece's ends from the line it continues, 0 ... 100; default 1.
    virtual int GetMergeOffset() const = 0;
    virtual void SetMergeOffset(int distance) = 0;
    // Least overlap of two edges paired into a stroke, percent of the
    // shorter, 0 ... 100; default 50.
    virtual int GetMinPairOverlap() const = 0;
    virtual void SetMinPairOverlap(int percent) = 0;
    // Largest angle between two pieces that are joined, 0 ... 45; default 1.
    virtual double GetMergeAngle() const = 0;
    virtual void SetMergeAngle(double degrees) = 0;
    // Detection level of the segment detector, -log10 of the number of false
    // alarms accepted, -10 ... 10; default 0.
    virtual int GetDetectionLevel() const = 0;
    virtual void SetDetectionLevel(int level) = 0;
    // A line is kept when its slant from the horizontal is at most the flat
    // limit or its slant from the vertical at most the steep limit, 0 ... 90;
    // defaults 90 (every line).
    virtual int GetFlatSlantLimit() const = 0;
    virtual void SetFlatSlantLimit(int degrees) = 0;
    virtual int GetSteepSlantLimit() const = 0;
    virtual void SetSteepSlantLimit(int degrees) = 0;
    // Least brightness difference across a line (gray levels, 0 ... 255);
    // null: no bound (the default). The getter answers whether a bound is set.
    virtual bool GetMinContrast(double& contrast) const = 0;
    virtual void SetMinContrast(const double* contrast) = 0;
    // Scale at which the segment detector samples the image, (0, 1]; null
    // restores the default 0.8.
    virtual void SetScale(const double* scale) = 0;
    virtual double GetScale() const = 0;
    // Sigma of the Gaussian before sampling, as a multiple of 1 / scale, > 0 and <= 10; default 0.6.
    virtual double GetSigmaScale() const = 0;
    virtual void SetSigmaScale(double sigmaScale) = 0;
    // 1: lines longest first; 0: in the order found (the default).
    virtual void SetSortByLength(BYTE sort) = 0;
    virtual BYTE GetSortByLength() const = 0;
    // Level of the weakest gradient a line pixel may have, counted down from
    // 255: pixels whose gradient is below 255 - level do not form lines.
    // Default 255 (the quantisation bound alone decides).
    virtual void SetGradientLevel(BYTE level) = 0;
    virtual BYTE GetGradientLevel() const = 0;
};

// A line found by the finder.
class IMAGE_EXPORT IFoundLine : public virtual BObj::IObject {
public:
    // Both ends rounded half away from zero.
    virtual void GetEnds(BObj::CPoint& first, BObj::CPoint& second) const = 0;
    virtual CFloatPoint GetFirst() const = 0;
    virtual CFloatPoint GetSecond() const = 0;
    virtual double GetLength() const = 0;
    // Direction from the first to the second end, 0 ... 180 degrees
    // counterclockwise on the screen from the rightward direction.
    virtual double GetAngle() const = 0;
    // The stroke's width; 0 for an edge.
    virtual double GetWidth() const = 0;
    virtual bool IsStroke() const = 0;
    // Mean brightness difference across the line, gray levels.
    virtual double GetContrast() const = 0;
    // The pieces the line was joined from, in order along it.
    virtual int GetPiecesCount() const = 0;
    virtual void GetPiece(int index, CFloatPoint& first, CFloatPoint& second) const = 0;
    // Distance of a point to the segment.
    virtual double GetDistance(const CFloatPoint& point) const = 0;
    virtual int GetPointsCount() const = 0;
    // The ends of the pieces in order along the line: the first point is the
    // line's first end, the last point its second end.
    virtual void GetPoints(BObj::CArray<CFloatPoint>& points) const = 0;
};

class IMAGE_EXPORT ILineFinderNew : public virtual BObj::IObject {
public:
    virtual void SetParams(ILineFinderNewParams* params) = 0;
    // Finds the lines of the mode (TLineFinderMode; ERR_IMAGE_SETTING_OUT_OF_RANGE
    // for another value) in a gray or colour image (internal error for black
    // and white or null); with a region, only lines whose middle lies in it
    // are kept. The settings are those given, or the defaults.
    virtual void Find(IImage* image, const int* mode, const IRegion* region) = 0;
    virtual BObj::CPtr<ILineFinderNewParams> GetParams() const = 0;
    virtual int GetLinesCount() const = 0;
    // The lines of the last search, replacing the array's content.
    virtual void GetLines(BObj::CArray<BObj::CPtr<IFoundLine>>& lines) const = 0;
};

// Kinds of a vanishing-point answer.
enum TVanishingPointKind {
    // A point supported by most of the lines.
    VPK_Found = 0,
    // Fewer than two usable lines: no point (X and Y are 0).
    VPK_NoLines = 1,
    // A point supported by a minority of the lines (at least a quarter of their weight).
    VPK_WeaklySupported = 2,
    // The lines disagree: the best point found has little support.
    VPK_Disagreeing = 3,
    // The lines are parallel: the point lies far along their common direction
    // from the image's centre (a million image diagonals away).
    VPK_Parallel = 4,
};

// The answer: the kind, the point, and the share (0 ... 1) of the lines'
// weight that supports it. 32 bytes: an int, then three doubles.
struct CVanishingPoint {
    int Kind = VPK_NoLines;
    double X = 0;
    double Y = 0;
    double Support = 0;
};

// "Image.VPFinder".
class IMAGE_EXPORT IVPFinder : public virtual BObj::IObject {
public:
    // Mode 0: the direction of the text lines (segments nearer the horizontal
    // than the vertical, the top and bottom sides of the text lines); mode 1:
    // the crossing direction (the other segments, the left and right sides of
    // the text lines). Another mode is refused with ERR_IMAGE_SETTING_OUT_OF_RANGE.
    // Lines are weighted by their length; the image rectangle sets the scale
    // of the search.
    virtual CVanishingPoint FindVanishingPoint(const BObj::CArray<CFloatQuadrangle>& textLines,
        const BObj::CArray<CFloatSegment>& segments, const BObj::CRect& imageRect, int mode) = 0;
};

} // namespace Image
