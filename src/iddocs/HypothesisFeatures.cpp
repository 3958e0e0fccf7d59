/*
 * Turns one field hypothesis into a sparse vector of three consecutive blocks: location features
 * per field, geometry of the page quadrangle, and class scores. The constructors fix the layout,
 * either with every known kind or with the kinds of stored classifier data, and then give each
 * scoring generator its range of class scores. Calculate fills the blocks by that layout, and
 * StoreLayout writes it back to the data so that a later calculator can rebuild the same
 * positions. Changing the block order or a kind's number changes what each vector position means
 * for data already trained.
 */
#include "iddocs/HypothesisFeatures.h"
#include "iddocs/IDDocumentModel.h"
#include "iddocs/IDReaderContext.h"
#include "iddocs/MLClassifierData.h"
#include "geometry/FloatVector.h"
#include "geometry/Polygon.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Trace.h"
#include <cmath>
#include <typeinfo>

namespace Image::IDReader {

BOBJ_ERROR(ERR_IDREADER_CLASS_SCORES_MISMATCH,
           u"The classifier data does not fit the document model's generators: it reads %1 class scores, the "
           u"generators give %2.");

namespace {

using Zentrope::Geometry::CFloatVector;

// Keeps the length ratios finite for a degenerate edge.
constexpr double RatioGuard = 1e-20;

// Plain Euclidean length; a zero vector gives 0, which is why the ratios below add a guard to
// their divisors.
double length(const CFloatVector& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

template<int Size>
void copyKinds(const BObj::CArray<int>& kinds, int kindCount, BObj::CFastArray<int, Size>& result)
{
    for(const int kind : kinds) {
        // The unsigned casts fold both bounds into one comparison: -1 becomes a huge unsigned
        // number and fails just as a kind equal to kindCount does.
        BObjAssert(static_cast<unsigned>(kind) < static_cast<unsigned>(kindCount));
        result.Add(kind);
    }
}

template<int Size>
void copyKinds(const BObj::CFastArray<int, Size>& kinds, BObj::CArray<int>& result)
{
    // Unlike the overload above, which appends to what it is given, this one empties the target
    // first, so kinds already in the data do not survive.
    result.DeleteAll();
    for(const int kind : kinds) {
        result.Add(kind);
    }
}

} // namespace

double GetLocationFeature(const CLocationFeatures& features, int kind)
{
    switch(kind) {
    case LFK_DisagreementShare:
        return features.DisagreementShare;
    case LFK_NeighbourScore:
        return features.NeighbourScore;
    case LFK_AgreementShare:
        return features.AgreementShare;
    case LFK_LocationScore:
        return features.LocationScore;
    case LFK_CoveredShare:
        return features.CoveredShare;
    case LFK_IoU:
        return features.IoU;
    default:
        BObj::GenerateInternalErrorHere();
    }
}

// For a 400 by 200 upright rectangle on an 800 by 1000 page, the relative width is 800 / 1600 =
// 0.5, the relative height 400 / 2000 = 0.2 and the aspect ratio 800 / 400 = 2.
std::array<double, GFK_Count> CalculateGeometryFeatures(const CFQuadrangle& quadrangle, int pageWidth, int pageHeight)
{
    BObjAssert(pageWidth >= 1 && pageHeight >= 1);
    const CFPoint& p0 = quadrangle[0];
    const CFPoint& p1 = quadrangle[1];
    const CFPoint& p2 = quadrangle[2];
    const CFPoint& p3 = quadrangle[3];
    const CFloatVector top(p0, p1);
    // Runs from p3 to p2, so that it points the same way as the top edge. In the opposite
    // direction its angle would differ by half a turn and the mean of the two would be
    // meaningless.
    const CFloatVector bottom(p3, p2);
    const CFloatVector left(p0, p3);
    const CFloatVector right(p1, p2);
    const CFloatVector axis(1.0, 0.0);
    const double width = pageWidth;
    const double height = pageHeight;
    const double topLength = length(top);
    const double bottomLength = length(bottom);
    const double leftLength = length(left);
    const double rightLength = length(right);

    std::array<double, GFK_Count> features{};
    features[GFK_Angle] =
        (Zentrope::Geometry::GetSignedAngle(axis, bottom) + Zentrope::Geometry::GetSignedAngle(axis, top)) * 0.5;
    features[GFK_RelativeWidth] = (topLength + bottomLength) / (2.0 * width);
    features[GFK_RelativeHeight] = (leftLength + rightLength) / (2.0 * height);
    // The one measure that stays in pixels; the others are angles, ratios or shares of the page
    // size.
    features[GFK_Area] = Zentrope::Geometry::CFPolygon::FromPoints(quadrangle.data(), 4).GetArea();
    features[GFK_AspectRatio] = (topLength + bottomLength) / (leftLength + rightLength + RatioGuard);
    // Four corner coordinates are summed, hence the 4: x values of 100, 300, 300 and 100 on a page
    // 800 wide give 800 / 3200 = 0.25.
    features[GFK_RelativeCenterX] = (p0.x + p1.x + p2.x + p3.x) / (4.0 * width);
    features[GFK_RelativeCenterY] = (p0.y + p1.y + p2.y + p3.y) / (4.0 * height);
    features[GFK_TopBottomRatio] = topLength / (bottomLength + RatioGuard);
    features[GFK_LeftRightRatio] = leftLength / (rightLength + RatioGuard);
    return features;
}

CHypothesisFeaturesCalculator::CHypothesisFeaturesCalculator(const CClassifierConfiguration& configuration)
    : documentModel(configuration.GetModel())
{
    BObjAssert(documentModel != nullptr);
    for(int kind = 0; kind < LFK_Count; ++kind) {
        locationFeatureKinds.Add(kind);
    }
    for(int kind = 0; kind < GFK_Count; ++kind) {
        geometryFeatureKinds.Add(kind);
    }
    buildClassScoreLayout(configuration);
}

CHypothesisFeaturesCalculator::CHypothesisFeaturesCalculator(const CClassifierConfiguration& configuration,
                                                             const CMLHypothesesClassifierData* data)
    : documentModel(configuration.GetModel())
{
    BObjAssert(documentModel != nullptr);
    BObjAssert(data != nullptr);
    copyKinds(data->LocationFeatureKinds, LFK_Count, locationFeatureKinds);
    copyKinds(data->GeometryFeatureKinds, GFK_Count, geometryFeatureKinds);
    // Has to come before the comparison below, which needs the count summed from the generators.
    buildClassScoreLayout(configuration);
    // Stored data of another generator set would read class scores that are
    // not there.
    if(data->ClassScoreCount != -1 && data->ClassScoreCount != classScoreCount) {
        BObj::GenerateCheck(ERR_IDREADER_CLASS_SCORES_MISMATCH, BObj::Sprintf(u"%d", data->ClassScoreCount),
                            BObj::Sprintf(u"%d", classScoreCount));
    }
}

// Lays the score ranges end to end in generator order: generators with 3 and 4 scores get offsets
// 0 and 3, and the total is 7. Generators without class scores take no room. Reordering the
// generators moves the offsets while the total stays the same.
void CHypothesisFeaturesCalculator::buildClassScoreLayout(const CClassifierConfiguration& configuration)
{
    classScoreCount = 0;
    for(int i = 0; i < configuration.GetGeneratorsCount(); ++i) {
        const IFieldHypothesesGenerator& generator = *configuration.GetGenerator(i);
        if(!generator.HasClassScores()) {
            continue;
        }
        const int count = generator.GetClassScoresCount();
        // The key is the generator's registered class name; addClassScoreBlock looks it up by the
        // name the hypothesis reports, so the two must agree.
        classScoreLayout.Set(BObj::GetRegisteredClassName(typeid(generator)), CClassScoreRange{classScoreCount, count});
        classScoreCount += count;
    }
}

// With 4 fields, so 6 classes, all 6 location kinds, all 9 geometry kinds and 7 class scores, this
// is 4 * 6 + 9 + 7 = 40.
int CHypothesisFeaturesCalculator::GetFeaturesCount() const
{
    return (documentModel->GetClassCount() - DC_FirstField) * locationFeatureKinds.Size() +
           geometryFeatureKinds.Size() + classScoreCount;
}

VexML::CSparseFloatVector CHypothesisFeaturesCalculator::Calculate(const IFieldHypothesis& hypothesis,
                                                                   const CContext& context) const
{
    VexML::CSparseFloatVector vector;
    addLocationBlock(hypothesis, context, vector);
    // Counts the full location block, including the slots of skipped fields, so the later blocks
    // start at the same position for every hypothesis.
    const int geometryStart = (documentModel->GetClassCount() - DC_FirstField) * locationFeatureKinds.Size();
    addGeometryBlock(hypothesis, context, geometryStart, vector);
    addClassScoreBlock(hypothesis, geometryStart + geometryFeatureKinds.Size(), vector);
    return vector;
}

void CHypothesisFeaturesCalculator::addLocationBlock(const IFieldHypothesis& hypothesis, const CContext& context,
                                                     VexML::CSparseFloatVector& vector) const
{
    const int kindCount = locationFeatureKinds.Size();
    const int classCount = documentModel->GetClassCount();
    for(int c = DC_FirstField; c < classCount; ++c) {
        // GetField is given the class number here, not the field index, so the first field is
        // asked for as 2.
        const CFieldModel* field = documentModel->GetField(c);
        // A field on another page is skipped and its slots stay unset, without shifting those of
        // the other fields. A hypothesis with page index -1 is compared with the fields of every
        // page.
        if(hypothesis.GetPageIndex() != field->GetPageIndex() && hypothesis.GetPageIndex() != -1) {
            continue;
        }
        const CLocationFeatures features = hypothesis.CalculateLocationFeatures(field, &context);
        for(int k = 0; k < kindCount; ++k) {
            // With 6 kinds, class 3 and k = 2 land at (3 - 2) * 6 + 2 = 8. The slot follows the
            // kind's place in the list, not its number.
            vector.SetAt((c - DC_FirstField) * kindCount + k,
                         static_cast<float>(GetLocationFeature(features, locationFeatureKinds[k])));
        }
    }
    BObjAssert(vector.NumberOfElements() <= (classCount - DC_FirstField) * kindCount);
}

void CHypothesisFeaturesCalculator::addGeometryBlock(const IFieldHypothesis& hypothesis, const CContext& context,
                                                     int start, VexML::CSparseFloatVector& vector) const
{
    // Without geometry kinds the image context is not touched, so none is required in that case.
    if(geometryFeatureKinds.IsEmpty()) {
        return;
    }
    const BObj::CPtr<CImageContext>& imageContext = context.GetImageContext();
    BObjAssert(imageContext != nullptr);
    const BObj::CPtr<IImageInfo> info = imageContext->GetPage(hypothesis.GetPageIndex())->GetPageImage()->GetInfo();
    const std::array<double, GFK_Count> features =
        CalculateGeometryFeatures(hypothesis.GetPageQuadrangle(), info->GetWidth(), info->GetHeight());
    for(int k = 0; k < geometryFeatureKinds.Size(); ++k) {
        // All measures are calculated, but only the chosen kinds are stored, in list order.
        vector.SetAt(start + k, static_cast<float>(features[static_cast<std::size_t>(geometryFeatureKinds[k])]));
    }
}

void CHypothesisFeaturesCalculator::addClassScoreBlock(const IFieldHypothesis& hypothesis, int start,
                                                       VexML::CSparseFloatVector& vector) const
{
    if(!hypothesis.HasClassScores()) {
        return;
    }
    const int count = hypothesis.GetClassScoresCount();
    // Finds the range reserved for the generator that made the hypothesis. A name missing from the
    // layout, or another number of scores than was reserved, is an internal error, because the
    // scores would fall into foreign slots.
    const CClassScoreRange* range = classScoreLayout.Lookup(hypothesis.GetGeneratorName());
    BObjAssert(range != nullptr);
    BObjAssert(range->Count == count);
    for(int j = 0; j < count; ++j) {
        // If the block starts at 33 and the range has offset 3, score 1 is written to 37.
        vector.SetAt(start + range->Offset + j, hypothesis.GetClassScore(j));
    }
}

// Writes the three values that the constructor taking data reads back. The count stored here is a
// real one, so that constructor will compare it with its own generators.
void CHypothesisFeaturesCalculator::StoreLayout(CMLHypothesesClassifierData* data) const
{
    BObjAssert(data != nullptr);
    copyKinds(locationFeatureKinds, data->LocationFeatureKinds);
    copyKinds(geometryFeatureKinds, data->GeometryFeatureKinds);
    data->ClassScoreCount = classScoreCount;
}

} // namespace Image::IDReader
