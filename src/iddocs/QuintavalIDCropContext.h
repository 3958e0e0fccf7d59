// The working state of one several-cards crop call and its steps: candidate
// cut lines inside every large blob of document pixels, and the quadrangles
// of the pieces left when the lines scored above a threshold are cut out.
// All coordinates are working coordinates (the probability image's size).
//
// Candidate lines of a blob: lines parallel to each long edge of the blob's
// simplified outline (at least half the blob's smaller side), through every
// jump of the blob's row profile (edges closer to horizontal) or column
// profile (the others) where the line meets the blob's bounding rectangle,
// and always through the blob's centre and 3 pixels to either side of it.
// A profile jumps at a line whose count c of blob pixels differs from the
// previous line's p (both non-zero) by 2·|c - p| / (c + p) > 0.1.
#pragma once
#include "iddocs/QuintavalIDCropFeatures.h"
#include "image/Crops.h"
#include "image/Image.h"
#include "image/Region.h"
#include "vexml/Model.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"

namespace Image {

// Four corners in the polygon decomposer's order.
using CQuintavalQuadrangle = CQuadrangleCorners;

class CQuintavalIDCropContext {
public:
    // The working image (gray), the probability image (gray, darkness = the
    // document probability) of one size, and the lines classifier (two
    // classes, class 1 the cut lines; null when only the candidates are
    // wanted). Null images and other kinds are internal errors.
    CQuintavalIDCropContext(IImage* workingImage, IImage* probabilityImage, const VexML::IModel* linesClassifier);

    IImage* WorkingImage() const { return workingImage.Ptr(); }
    IImage* BlackWhiteProbabilityImage() const { return blackWhiteProbability.Ptr(); }
    IImage* GrayProbabilityImage() const { return grayProbability.Ptr(); }
    const BObj::CArray<BObj::CPtr<IRegion>>& LineRegions() const { return lineRegions; }
    const BObj::CArray<double>& LineProbabilities() const { return lineProbabilities; }

    // Appends the candidates' features and line regions (the line's pixels
    // inside the image, intersected with its blob), in the same order.
    void FindCandidateLines(BObj::CArray<VexML::CFloatVector>& features,
        BObj::CArray<BObj::CPtr<IRegion>>& regions) const;
    // Finds the candidates and scores each with the lines classifier (an
    // internal error without one).
    void ClassifyCandidateLines();
    // The quadrangles of the pieces left at the threshold, appended. No
    // candidate line at all is an internal error.
    void FindQuadrangles(double threshold, BObj::CArray<CQuintavalQuadrangle>& quadrangles) const;

    // The candidates of one blob.
    void FindComponentLines(const IRegion& component, BObj::CArray<CQuintavalCropLine>& lines) const;
    // The lines of the region's bounding rectangle (its top first) where the
    // count of black pixels of the image inside the region (within the
    // region's columns) jumps. The output must be empty; an empty region gives none.
    static void FindProfileJumps(IImage* blackWhiteImage, const IRegion* region, BObj::CArray<int>& jumps);
    // Every second piece pixel of every second row (from row 0), in reading
    // order, sampled from the gray probability image: their mean darkness
    // in integer division; 0 for no sample.
    int GetMeanProbability(const IRegion& piece) const;

private:
    BObj::CPtr<IImage> workingImage;
    BObj::CPtr<IImage> blackWhiteProbability;
    BObj::CPtr<IImage> grayProbability;
    BObj::CPtr<const VexML::IModel> linesClassifier;
    BObj::CArray<BObj::CPtr<IRegion>> lineRegions;
    BObj::CArray<double> lineProbabilities;
    BObj::CSize size;

    int minimumArea() const { return size.cx * size.cy / 50; }
    BObj::CArray<BObj::CPtr<IRegion>> foregroundParts() const;
    static void addEdgeLines(const BObj::CArray<BObj::CPoint>& outline, const BObj::CRect& bounds,
        const BObj::CArray<int>& rowJumps, const BObj::CArray<int>& columnJumps,
        BObj::CArray<CQuintavalCropLine>& lines);
    static void addLinesParallelToEdge(const BObj::CPoint& p1, const BObj::CPoint& p2, const BObj::CRect& bounds,
        const BObj::CArray<int>& rowJumps, const BObj::CArray<int>& columnJumps,
        BObj::CArray<CQuintavalCropLine>& lines);
};

} // namespace Image
