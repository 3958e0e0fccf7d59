// "Image.Analysis.SpatialPyramidBoVWDescriptorCalculator": a whole image as
// a bag of visual words with spatial layout. Local features (SIFT or BRISK,
// detected or on a dense grid) of the gray image brought to about 620000
// pixels are assigned to their nearest word of a vocabulary, and word
// histograms are counted in the cells of a spatial pyramid; every bin is
// divided by the total number of features.
#pragma once
#include "features/FeaturePoints.h"
#include "retrieval/DescriptorsClustersPattern.h"
#include "image/Features.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Rect.h"

namespace Image {

enum TPyramidCellLayout {
    PCL_Grid = 0,            // level l: 2^l x 2^l cells
    PCL_BandsAndStrips = 1,  // level l: 2^l horizontal bands, then (l >= 1) 2^l vertical strips
};

enum TPyramidPointSource {
    PPS_Detected = 0,
    PPS_DenseGrid = 1,
};

enum TPyramidExtractorKind {
    PEK_SIFT = 0,
    PEK_BRISK = 1,
};

struct CSpatialPyramidBoVWDescriptorParams {
    int Levels = 1;                   // at least 1
    int CellLayout = PCL_Grid;        // TPyramidCellLayout
    int PointSource = PPS_Detected;   // TPyramidPointSource
    int ExtractorKind = PEK_SIFT;     // TPyramidExtractorKind
    BObj::CPtr<IDescriptorsClustersPattern> Vocabulary; // not null
};

struct CSpatialPyramidBoVWDescriptor {
    int VocabularySize = 0;
    int Levels = 0;
    // One histogram of VocabularySize values per cell, in cell order.
    BObj::CArray<double> Histograms;
};

// A feature's position and its visual word.
struct CVisualWordRecord {
    double X = 0;
    double Y = 0;
    int Word = 0;
};

class ISpatialPyramidBoVWDescriptorCalculator : public virtual BObj::IObject {
public:
    // Keeps the image (not null, internal error).
    virtual void SetImage(IImage* image) = 0;
    // The descriptor of the image set last. A null vocabulary, levels below
    // 1, a layout, point source or extractor kind outside the enums, or
    // descriptors of another kind than the vocabulary's words are internal
    // errors, as is a call before any SetImage.
    virtual void Calculate(const CSpatialPyramidBoVWDescriptorParams& params,
                           CSpatialPyramidBoVWDescriptor& descriptor) = 0;
};

class CSpatialPyramidBoVWDescriptorCalculator : public ISpatialPyramidBoVWDescriptorCalculator {
public:
    static constexpr double TargetArea = 620000;

    CSpatialPyramidBoVWDescriptorCalculator();

    void SetImage(IImage* image) override;
    void Calculate(const CSpatialPyramidBoVWDescriptorParams& params,
                   CSpatialPyramidBoVWDescriptor& descriptor) override;

private:
    BObj::CPtr<IImage> image;
    BObj::CPtr<IImage> workingImage;
    bool extractorHasImage = false;
    BObj::CPtr<IFeaturesExtractor> briskExtractor;
    BObj::CPtr<IFeaturesExtractor> siftExtractor;

    IFeaturesExtractor& extractorOf(int kind) const;
    void detectPoints(int kind, BObj::CArray<CFeaturePoint>& points);
    void computeDescriptors(int kind, const BObj::CArray<CFeaturePoint>& points,
                            BObj::CArray<CFeaturePointWithDescriptor>& features);
};

// The image resized by 1 / sqrt(a / area) when its area a is more than 1.2
// times `area`, by sqrt(area / a) when `area` is more than 1.2 times a, else
// the image itself. An area below 1 is an internal error.
BObj::CPtr<IImage> ScaleImageToArea(IImage* image, double area);

// Points every 8 pixels from (8, 8) on, strictly inside width x height, row
// by row: size 16 / scale constant of the extractor kind, angle -1.
void CreateDenseGridPoints(int width, int height, int extractorKind, BObj::CArray<CFeaturePoint>& points);

// The pyramid's cells over width x height (right and bottom exclusive),
// level by level.
void BuildPyramidCells(int width, int height, int levels, int layout, BObj::CArray<BObj::CRect>& cells);

// The concatenated histograms of the cells: each record, at its position
// rounded half away from zero and held within the first cell (the whole
// image), counts 1 in every cell holding it; all bins are then divided by
// the number of records (when there are any).
void BuildCellHistograms(const BObj::CArray<CVisualWordRecord>& records, const BObj::CArray<BObj::CRect>& cells,
                         int vocabularySize, BObj::CArray<double>& histograms);

} // namespace Image
