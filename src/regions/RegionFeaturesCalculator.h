// Numeric features of one region of a gray image (in practice a letter
// candidate of the MSER search), identified by feature ids 1001 .. 1225.
// Set the image once, then ask for the features of many regions: either a
// list of ids in any order (one value per id, at the same index) or one of
// three fixed feature sets (id and value pairs sorted by id).
//
// The features come in families that run only when one of their starting
// ids is requested: box and area; topology and hull; runs, profiles and
// moments; intensity and stroke width; gradient and boundary direction; and
// boundary opening. All of them share six regions derived from the region.
#pragma once
#include "regions/GradientByPixelCalculator.h"
#include "image/Image.h"
#include "image/Region.h"
#include "brioobj/Array.h"
#include "brioobj/HashTable.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"

namespace Image {

enum TRegionFeatureId {
    RF_Area = 1001,
    RF_Perimeter = 1002,
    RF_BoxMinSide = 1003,
    RF_BoxMaxSide = 1004,
    RF_BoxAspect = 1005,
    RF_BoxFill = 1006,
    RF_SubRegionCount = 1010,
    RF_SubRegionArea = 1011,
    RF_HullArea = 1012,
    RF_Solidity = 1013,
    RF_SubRegionHullRatio = 1014,
    RF_HullDeficit = 1015,
    RF_HullPerimeterRatio = 1016,
    RF_MinorAxisDeviation = 1020,
    RF_MajorAxisDeviation = 1021,
    RF_AxisRatio = 1022,
    RF_ErosionsToHalfArea = 1030,
    RF_ErosionsToVanish = 1031,
    RF_ErosionsToHalfPerimeter = 1032,
    RF_RowRunCount = 1040,
    RF_ColumnRunCount = 1041,
    RF_RowRunMeanLength = 1042,
    RF_ColumnRunMeanLength = 1043,
    RF_RowRunsPerRow = 1044,
    RF_ColumnRunsPerColumn = 1045,
    RF_Contrast = 1050,
    RF_InteriorDeviation = 1051,
    RF_BackgroundDeviation = 1052,
    RF_InteriorMean = 1053,
    RF_InteriorGradient = 1060,
    RF_BackgroundGradient = 1061,
    RF_BoundaryGradient = 1062,
    RF_StrokeCoverage = 1070,
    RF_StrokeWidthMean = 1071,
    RF_StrokeWidthDeviation = 1072,
    RF_DirectionLag90 = 1100,
    RF_DirectionLag180 = 1101,
    RF_DirectionDeviation = 1102,
    RF_DirectionMoment3 = 1103,
    RF_DirectionMoment4 = 1104,
    RF_DirectionEntropy = 1105,
    RF_OpeningMean = 1110,
    RF_OpeningDeviation = 1111,
    RF_OpeningMoment3 = 1112,
    RF_OpeningMoment4 = 1113,
    RF_OpeningEntropy = 1114,
    RF_ColumnProfileSpread = 1120,
    RF_ColumnProfileSkew = 1121,
    RF_RowProfileSpread = 1125,
    RF_RowProfileSkew = 1126,
    // Six bins each: 1200 .. 1205 and 1220 .. 1225.
    RF_RowRunHistogram = 1200,
    RF_ColumnRunHistogram = 1220,
};

struct CRegionFeatureValue {
    int Id = 0;
    double Value = 0;
};

class CRegionFeaturesCalculator : public virtual BObj::IObject {
public:
    CRegionFeaturesCalculator() = default;
    ~CRegionFeaturesCalculator() override = default;

    // A gray image (internal error otherwise); rebuilds the gradient calculator.
    void SetImage(IImage* image);

    // One value per requested id, at the id's index; ids may repeat. Unknown
    // ids, ids whose family does not start, a region outside the image and
    // the family failures are internal errors.
    void CalculateFeatures(IRegion* region, const BObj::CArray<int>& ids, BObj::CArray<double>& values);
    // Set 0 (46 ids), 1 (33 ids) or 2 (19 ids); the pairs sorted by id.
    void CalculateFeatureSet(IRegion* region, int setNumber, BObj::CArray<CRegionFeatureValue>& result);
    // The ids of a feature set (internal error for an unknown number).
    static void GetFeatureSetIds(int setNumber, BObj::CArray<int>& ids);

    // Appends the pair when the id is requested.
    static void AddFeatureIfRequested(const BObj::CHashTable<int>& requested,
        BObj::CArray<CRegionFeatureValue>& output, int id, double value);

    // The regions derived from the region of the last call: the pixels within
    // one pixel of its border (inside and outside), its inner border, its
    // interior, the background around its convex hull, the ring around it
    // and its convex hull.
    const BObj::CPtr<IRegion>& GetBoundaryBand() const { return boundaryBand; }
    const BObj::CPtr<IRegion>& GetInnerBorder() const { return innerBorder; }
    const BObj::CPtr<IRegion>& GetInterior() const { return interior; }
    const BObj::CPtr<IRegion>& GetHullBackground() const { return hullBackground; }
    const BObj::CPtr<IRegion>& GetOuterRing() const { return outerRing; }
    const BObj::CPtr<IRegion>& GetConvexHull() const { return convexHull; }

    IImage* GetImage() const { return image.Ptr(); }
    CGradientByPixelCalculator& GetGradientCalculator() const { return *gradient; }

private:
    BObj::CPtr<IImage> image;
    int imageWidth = 0;
    int imageHeight = 0;
    BObj::CRect imageRect;
    BObj::CPtr<CGradientByPixelCalculator> gradient;
    BObj::CPtr<IRegion> boundaryBand;
    BObj::CPtr<IRegion> innerBorder;
    BObj::CPtr<IRegion> interior;
    BObj::CPtr<IRegion> hullBackground;
    BObj::CPtr<IRegion> outerRing;
    BObj::CPtr<IRegion> convexHull;

    void prepareRegions(const BObj::CPtr<IRegion>& region);
};

namespace RegionFeatures {

// The length of the closed outline through the centres of the region's
// boundary pixels, diagonal steps counting sqrt(2); 0 for an empty region.
double CalculatePerimeter(const IRegion& region);

struct CRunStatistics {
    int Count = 0;
    double MeanLength = 0;
    // Runs per row whose length lies in each sixth of the box width.
    double Histogram[6] = {};
};
CRunStatistics CalculateRunStatistics(const IRegion& region);

struct CProfileStatistics {
    double Spread = 0;
    double Skew = 0;
};
// Of the row fill profile (row pixel count / box width).
CProfileStatistics CalculateProfileStatistics(const IRegion& region);

// The feature families. Each computes all of its features and appends those
// requested. The calculator's derived regions must be those of the region
// (CalculateFeatures prepares them).
using TRequestedIds = BObj::CHashTable<int>;
using TFeatureValues = BObj::CArray<CRegionFeatureValue>;
// 1001 .. 1006.
void CalculateBoxFeatures(const IRegion& region, const TRequestedIds& requested, TFeatureValues& output);
// 1030 .. 1032 when one of them is requested, 1010 and 1011 when 1010, 1011
// or 1014 is, 1012 .. 1014 always, 1015 and 1016 each when requested.
void CalculateTopologyFeatures(const CRegionFeaturesCalculator& calculator, const IRegion& region,
    const TRequestedIds& requested, TFeatureValues& output);
// 1040 .. 1045, 1200 .. 1205 and 1220 .. 1225; the profiles and moments on request.
void CalculateRunFeatures(const IRegion& region, const TRequestedIds& requested, TFeatureValues& output);
// 1050 .. 1053. Returns the polarity: true when the interior is brighter
// than the ring around the region.
bool CalculateIntensityFeatures(const CRegionFeaturesCalculator& calculator, IImage& image,
    const TRequestedIds& requested, TFeatureValues& output);
// 1070 .. 1072, with rays for bright strokes when the polarity is true.
void CalculateStrokeWidthFeatures(const CRegionFeaturesCalculator& calculator, const IRegion& region,
    bool polarity, const TRequestedIds& requested, TFeatureValues& output);
// 1060 .. 1062 and 1100 .. 1105.
void CalculateGradientFeatures(const CRegionFeaturesCalculator& calculator, const TRequestedIds& requested,
    TFeatureValues& output);
// 1110 .. 1114.
void CalculateOpeningFeatures(const CRegionFeaturesCalculator& calculator, const IRegion& region,
    const TRequestedIds& requested, TFeatureValues& output);

} // namespace RegionFeatures

} // namespace Image
