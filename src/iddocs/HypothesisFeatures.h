// The feature vector of a field hypothesis for the machine-learning
// hypotheses classifier: its location features against every field of the
// document, the shape and position of its quadrangle on its page, and the
// class scores that a classifying generator attached to it. Which features
// are used is part of the trained classifier data, so a stored model gets the
// vector layout it was trained with.
#pragma once
#include "iddocs/FieldHypothesis.h"
#include "iddocs/HypothesesClassifier.h"
#include "brioobj/FastArray.h"
#include "brioobj/Map.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/UnicodeString.h"
#include "vexml/Problem.h"
#include <array>

namespace Image::IDReader {

class CMLHypothesesClassifierData;

// The values of CLocationFeatures a location feature kind picks.
enum TLocationFeatureKind {
    LFK_DisagreementShare = 0,
    LFK_NeighbourScore = 1,
    LFK_AgreementShare = 2,
    LFK_LocationScore = 3,
    LFK_CoveredShare = 4,
    LFK_IoU = 5,
    LFK_Count
};

// The measures of a hypothesis' page quadrangle a geometry feature kind picks.
enum TGeometryFeatureKind {
    // The mean of the signed angles from (1, 0) to the top and bottom edges.
    GFK_Angle = 0,
    // The mean top and bottom length over the page width.
    GFK_RelativeWidth = 1,
    // The mean left and right length over the page height.
    GFK_RelativeHeight = 2,
    // The quadrangle's area in page pixels.
    GFK_Area = 3,
    // Top and bottom lengths over left and right lengths.
    GFK_AspectRatio = 4,
    // The mean corner over the page width and height.
    GFK_RelativeCenterX = 5,
    GFK_RelativeCenterY = 6,
    // Top length over bottom length, left length over right length.
    GFK_TopBottomRatio = 7,
    GFK_LeftRightRatio = 8,
    GFK_Count
};

// The value of a location feature kind; a kind outside 0 ... 5 is an
// internal error.
double GetLocationFeature(const CLocationFeatures& features, int kind);
// All geometry features of a page quadrangle (corners top-left, top-right,
// bottom-right, bottom-left) on a page of the size, in kind order. Both sides
// must be at least 1, and the top and bottom edges must have a length
// (internal errors).
std::array<double, GFK_Count> CalculateGeometryFeatures(const CFQuadrangle& quadrangle, int pageWidth, int pageHeight);

class CHypothesisFeaturesCalculator : public BObj::IObject {
public:
    // Every location and geometry kind, in kind order. The configuration's
    // model is required (internal error).
    explicit CHypothesisFeaturesCalculator(const CClassifierConfiguration& configuration);
    // The kinds of the data. The model and the data are required and the
    // data's kinds must be known (internal errors); a recorded class score
    // count other than that of the configuration's generators raises
    // ERR_IDREADER_CLASS_SCORES_MISMATCH.
    CHypothesisFeaturesCalculator(const CClassifierConfiguration& configuration,
                                  const CMLHypothesesClassifierData* data);

    // The hypothesis' vector of GetFeaturesCount() features, in the context
    // it was produced in.
    VexML::CSparseFloatVector Calculate(const IFieldHypothesis& hypothesis, const CContext& context) const;
    // (class count - 2) x location kinds + geometry kinds + class scores.
    int GetFeaturesCount() const;
    // Replaces the data's kinds and class score count by the calculator's
    // (null data is an internal error).
    void StoreLayout(CMLHypothesesClassifierData* data) const;

    const BObj::CFastArray<int, LFK_Count>& GetLocationFeatureKinds() const { return locationFeatureKinds; }
    const BObj::CFastArray<int, GFK_Count>& GetGeometryFeatureKinds() const { return geometryFeatureKinds; }
    int GetClassScoreCount() const { return classScoreCount; }

private:
    // Where one generator's class scores lie in the class-score block.
    struct CClassScoreRange {
        int Offset = 0;
        int Count = 0;
    };

    BObj::CPtr<CDocumentModel> documentModel;
    BObj::CFastArray<int, LFK_Count> locationFeatureKinds;
    BObj::CFastArray<int, GFK_Count> geometryFeatureKinds;
    int classScoreCount = 0;
    BObj::CMap<BObj::CUnicodeString, CClassScoreRange> classScoreLayout;

    void buildClassScoreLayout(const CClassifierConfiguration& configuration);
    void addLocationBlock(const IFieldHypothesis& hypothesis, const CContext& context,
                          VexML::CSparseFloatVector& vector) const;
    void addGeometryBlock(const IFieldHypothesis& hypothesis, const CContext& context, int start,
                          VexML::CSparseFloatVector& vector) const;
    void addClassScoreBlock(const IFieldHypothesis& hypothesis, int start, VexML::CSparseFloatVector& vector) const;
};

} // namespace Image::IDReader
