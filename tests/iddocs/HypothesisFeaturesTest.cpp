// The feature vectors of field hypotheses and the stored classifier data that
// fixes their layout. Hypotheses lie on window pages of a blank source image;
// the fields' locations are trained on a few boxes; the stored models are
// small one-versus-all linear models trained by the tests.
#include "ModelArchive.h"
#include "QuadrangleHypothesis.h"
#include "ReaderFixtures.h"
#include "iddocs/HypothesisFeatures.h"
#include "iddocs/IDDocumentModel.h"
#include "iddocs/IDReaderLocationProcessor.h"
#include "iddocs/MLClassifierData.h"
#include "support/ErrorChecks.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include "brioobj/Registration.h"
#include "brioobj/String.h"
#include "vexml/Learning.h"
#include "vexml/Linear.h"
#include "vexml/Registry.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <numbers>
#include <typeinfo>

namespace {

using namespace Image::IDReader;
using IDDocsTests::CQuadrangleHypothesis;
using IDDocsTests::RectQuadrangle;
using TestSupport::CheckErrorId;
using TestSupport::InternalErrorSource;
using TestSupport::TBytes;
using Zentrope::Geometry::CFPolygon;

// The tests rely on six location kinds and nine geometry kinds: the tables below list that many
// values, and kinds 6 and 9 serve as the first refused numbers. A new kind in either enumeration
// needs those tables and refusal cases extended.
constexpr int LocationKinds = LFK_Count;
constexpr int GeometryKinds = GFK_Count;

// A generator that only tells its class scores: what the classifier's
// configuration asks of a classifying generator.
class CScoringGenerator : public IFieldHypothesesGenerator {
public:
    void Initialize(CContext*, CDocumentModel*) override {}
    // No hypotheses come from here; the tests build theirs by hand. The class matters through its
    // registered name and its score count.
    bool GenerateHypotheses(CFieldHypotheses&) override { return false; }
    BObj::CSize GetWorkingPageSize() const override { return BObj::CSize(0, 0); }
    bool HasClassScores() const override { return true; }
    // The count must agree with the 7 scores given to the fitting CScoredHypothesis and with the 7
    // expected in the layout tests, since the calculator reserves this many places at the end of
    // the vector.
    int GetClassScoresCount() const override { return 7; }
};

// The registered name ties a hypothesis to this generator: a hypothesis reporting the same string
// has its scores placed in the generator's block, and one reporting another name is refused.
BOBJ_REGISTER_CLASS(CScoringGenerator, u"IDDocsTest.ScoringGenerator");

// A hypothesis of the scoring generator with scores 0.1, 0.2, ...
class CScoredHypothesis : public CQuadrangleHypothesis {
public:
    // Count and generator name are free parameters, independent of what CScoringGenerator
    // declares, so that a test can make a hypothesis that disagrees with the layout in just one of
    // them.
    CScoredHypothesis(int page, const CFQuadrangle& quadrangle, int scores, const char16_t* generator)
        : CQuadrangleHypothesis(page, quadrangle), scoreCount(scores), generatorName(generator)
    {
    }

    BObj::CUnicodeString GetGeneratorName() const override { return generatorName; }
    bool HasClassScores() const override { return true; }
    int GetClassScoresCount() const override { return scoreCount; }
    // Index 0 gives 0.1 and index 6 gives 0.7. All scores differ and none is zero, so a shifted,
    // swapped or missing score shows up in the vector. The index is not checked against
    // scoreCount.
    float GetClassScore(int index) const override { return 0.1f * static_cast<float>(index + 1); }

private:
    const int scoreCount;
    const BObj::CUnicodeString generatorName;
};

// The polygon keeps the corner order of RectQuadrangle. Units are the caller's: twoPageModel
// passes shares of the page size, whereas the hypotheses in the tests are given in page pixels.
CFPolygon boxPolygon(double left, double top, double right, double bottom)
{
    const CFQuadrangle q = RectQuadrangle(left, top, right, bottom);
    return CFPolygon::FromPoints(q.data(), 4);
}

// A passport spread: "surname" and "given" on page 0, "number" on page 1,
// each field's location trained on one box (normalised page coordinates).
BObj::CPtr<CDocumentModel> twoPageModel()
{
    const BObj::CPtr<CDocumentModel> model =
        IDDocsTest::MakeModel({{u"surname"}, {u"given"}, {u"number", false, false, 1}}, DK_PassportSpread);
    // The order must follow the field list given to MakeModel, because a box is looked up by class
    // index minus DC_FirstField.
    const CFPolygon boxes[] = {boxPolygon(0.1, 0.1, 0.6, 0.25), boxPolygon(0.1, 0.4, 0.6, 0.55),
                               boxPolygon(0.2, 0.7, 0.9, 0.85)};
    // Class indices below DC_FirstField are not fields and have no location to train, so the loop
    // starts there.
    for(int c = DC_FirstField; c < model->GetClassCount(); ++c) {
        BObj::CArray<CFPolygon> own;
        own.Add(boxes[c - DC_FirstField]);
        BObj::CArray<CFPolygon> others;
        for(int o = DC_FirstField; o < model->GetClassCount(); ++o) {
            // Neighbours count only within one page, since coordinates of different pages are not
            // comparable. "surname" gets the box of "given" and the other way round, while
            // "number" is alone on page 1 and trains with an empty list.
            if(o != c && model->GetField(o)->GetPageIndex() == model->GetField(c)->GetPageIndex()) {
                others.Add(boxes[o - DC_FirstField]);
            }
        }
        TrainFieldLocation(own, others, 2, *model->GetField(c));
    }
    return model;
}

// Two pages of 200 x 100 side by side on a blank source image.
BObj::CPtr<CContext> twoPageContext()
{
    // The pixels do not matter to these tests; the image just has to be wide enough for both
    // windows. Page 1 starts at x = 200 of the source, yet hypotheses on it use coordinates that
    // start at 0.
    const BObj::CPtr<Image::IImage> source = TestSupport::MakeGrayImage(400, 100, [](int, int) { return 0; });
    return IDDocsTest::MakeContext(source.Ptr(),
                                   {{BObj::CRect(0, 0, 200, 100), nullptr}, {BObj::CRect(200, 0, 400, 100), nullptr}});
}

// The flag decides the class score part of the layout: without the scoring generator the
// configuration yields 0 scores, with it 7. The text generator comes first and contributes none,
// so the scores of the second one start directly after the geometry block.
CClassifierConfiguration configurationOf(CDocumentModel* model, bool withScoringGenerator)
{
    BObj::CArray<BObj::CPtr<IFieldHypothesesGenerator>> generators;
    generators.Add(BObj::CreateObject<IFieldHypothesesGenerator>(u"Image.Analysis.IDReader.FindTextGenerator"));
    if(withScoringGenerator) {
        generators.Add(BObj::CPtr<IFieldHypothesesGenerator>(new CScoringGenerator));
    }
    return CClassifierConfiguration(model, generators);
}

TEST(HypothesisFeaturesTest, GeometryFeaturesOfAQuadrangle)
{
    struct CCase {
        const char* Name;
        CFQuadrangle Quadrangle;
        std::array<double, GeometryKinds> Expected;
    };
    // Angle of the trapezoid's top edge, which runs 40 right and 30 down: about 0.6435 radians.
    // Its length is 50, from the 3-4-5 triangle.
    const double tilt = std::atan2(30.0, 40.0);
    // Corners run top left, top right, bottom right, bottom left. For the trapezoid the angle is
    // the mean of tilt and 0, the width (50 + 40) / 2 = 45 over 200, the height (60 + 30) / 2 = 45
    // over 100, and their ratio 1. The area is 45 * 40 = 1800 and the corner mean (20, 37.5) gives
    // 0.1 and 0.375. The last two values are top over bottom, 50 / 40, and left over right, 60 /
    // 30.
    const CCase cases[] = {
        // 100 x 40 at (10, 20) on a 200 x 100 page.
        {"rectangle", RectQuadrangle(10, 20, 110, 60), {0.0, 0.5, 0.4, 4000.0, 2.5, 0.3, 0.4, 1.0, 1.0}},
        // Top edge (40, 30) of length 50, bottom (40, 0), left 60, right 30.
        {"trapezoid",
         {CFPoint(0, 0), CFPoint(40, 30), CFPoint(40, 60), CFPoint(0, 60)},
         {tilt / 2, 90.0 / 400, 90.0 / 200, 1800.0, 1.0, 0.1, 0.375, 1.25, 2.0}},
        // Upside down: both edges point along -x.
        {"turned",
         {CFPoint(110, 60), CFPoint(10, 60), CFPoint(10, 20), CFPoint(110, 20)},
         {std::numbers::pi, 0.5, 0.4, 4000.0, 2.5, 0.3, 0.4, 1.0, 1.0}},
    };
    for(const CCase& c : cases) {
        // All cases share the 200 x 100 page. Its unequal sides make a mix-up of width and height
        // visible in the relative sizes and centres.
        const std::array<double, GeometryKinds> features = CalculateGeometryFeatures(c.Quadrangle, 200, 100);
        for(int k = 0; k < GeometryKinds; ++k) {
            EXPECT_NEAR(features[static_cast<std::size_t>(k)], c.Expected[static_cast<std::size_t>(k)], 1e-9)
                << c.Name << " kind " << k;
        }
    }
    // A zero-length top or bottom edge has no angle; a page needs a size.
    const CFQuadrangle pointedTop = {CFPoint(10, 10), CFPoint(10, 10), CFPoint(30, 40), CFPoint(0, 40)};
    // Just the top edge is degenerate here; the bottom one runs from (0, 40) to (30, 40). One edge
    // without a direction is enough for a refusal, because the angle needs both.
    EXPECT_NE(InternalErrorSource([&] { CalculateGeometryFeatures(pointedTop, 200, 100); }), "");
    // Width and height are zeroed in separate calls, as each is a divisor of its own for the
    // relative features.
    EXPECT_NE(InternalErrorSource([&] { CalculateGeometryFeatures(RectQuadrangle(0, 0, 5, 5), 0, 100); }), "");
    EXPECT_NE(InternalErrorSource([&] { CalculateGeometryFeatures(RectQuadrangle(0, 0, 5, 5), 200, 0); }), "");
}

TEST(HypothesisFeaturesTest, LocationFeatureKindsPickTheirValues)
{
    // Six different values, each an exact binary fraction, so that exact comparison is valid and
    // two swapped kinds cannot give the same result.
    const CLocationFeatures features{0.5, 0.25, 0.75, 0.125, 0.375, 0.625};
    // Position in this table is the kind's number, from 0 for DisagreementShare to 5 for IoU.
    // Classifier data stores kinds as plain integers, so renumbering them would change the meaning
    // of data already stored.
    const double expected[LocationKinds] = {features.DisagreementShare, features.NeighbourScore,
                                            features.AgreementShare,    features.LocationScore,
                                            features.CoveredShare,      features.IoU};
    for(int kind = 0; kind < LocationKinds; ++kind) {
        EXPECT_EQ(GetLocationFeature(features, kind), expected[kind]) << kind;
    }
    // The two nearest numbers outside the valid range 0 to 5, one on each side.
    for(const int kind : {-1, LocationKinds}) {
        EXPECT_NE(InternalErrorSource([&] { GetLocationFeature(features, kind); }), "") << kind;
    }
}

// The vector of a page-0 hypothesis of the scoring generator: location blocks
// of the page-0 fields, none for the page-1 field, the geometry on its page,
// then the generator's scores after the scores of earlier generators.
TEST(HypothesisFeaturesTest, VectorHoldsLocationGeometryAndClassScoreBlocks)
{
    const BObj::CPtr<CDocumentModel> model = twoPageModel();
    const BObj::CPtr<CContext> context = twoPageContext();
    // Three fields, which gives 3 * 6 + 9 = 27 features without class scores and 34 with them.
    // "surname" takes places 0 to 5, "given" 6 to 11, "number" 12 to 17, the geometry 18 to 26 and
    // the scores 27 to 33.
    const int fields = model->GetClassCount() - DC_FirstField;

    const CHypothesisFeaturesCalculator plain(configurationOf(model.Ptr(), false));
    EXPECT_EQ(plain.GetFeaturesCount(), fields * LocationKinds + GeometryKinds);
    const CHypothesisFeaturesCalculator scoring(configurationOf(model.Ptr(), true));
    EXPECT_EQ(scoring.GetClassScoreCount(), 7);
    ASSERT_EQ(scoring.GetFeaturesCount(), fields * LocationKinds + GeometryKinds + 7);

    // Divided by the 200 x 100 page the rectangle becomes 0.1, 0.1, 0.6, 0.25, which is exactly
    // the box "surname" was trained on.
    const CScoredHypothesis hypothesis(0, RectQuadrangle(20, 10, 120, 25), 7, u"IDDocsTest.ScoringGenerator");
    const VexML::CSparseFloatVector vector = scoring.Calculate(hypothesis, *context);
    // The result is sparse; expanding it to the full feature count allows plain indexing, with
    // places that have no entry reading as zero.
    const VexML::CFloatVector dense(scoring.GetFeaturesCount(), vector.GetDesc());
    for(int c = DC_FirstField; c < model->GetClassCount(); ++c) {
        const CFieldModel* field = model->GetField(c);
        const int start = (c - DC_FirstField) * LocationKinds;
        // The block of a field on another page keeps its six places, so the offsets of later
        // blocks do not depend on the hypothesis's page. Its values must all read as zero.
        if(field->GetPageIndex() != 0) {
            for(int k = 0; k < LocationKinds; ++k) {
                EXPECT_FALSE(vector.GetDesc().GetValue(start + k) != 0.f) << c;
            }
            continue;
        }
        // The expected values come from the hypothesis itself, so this comparison proves where the
        // values are placed, not that they are right. The overlap check after the loop rules out a
        // match between blocks of zeros.
        const CLocationFeatures expected = hypothesis.CalculateLocationFeatures(field, context.Ptr());
        for(int k = 0; k < LocationKinds; ++k) {
            // The features are doubles and the vector holds floats. Exact equality holds because
            // the expected value is rounded to float in the same way.
            EXPECT_EQ(dense[start + k], static_cast<float>(GetLocationFeature(expected, k))) << c << " " << k;
        }
    }
    // The hypothesis lies on the surname box: a real overlap, not a zero block.
    EXPECT_GT(dense[LFK_IoU], 0.5f);
    // The size is that of the page window, not of the 400 x 100 source image; with the source
    // width the relative width and centre would come out halved.
    const std::array<double, GeometryKinds> geometry =
        CalculateGeometryFeatures(hypothesis.GetPageQuadrangle(), 200, 100);
    for(int k = 0; k < GeometryKinds; ++k) {
        EXPECT_EQ(dense[fields * LocationKinds + k], static_cast<float>(geometry[static_cast<std::size_t>(k)])) << k;
    }
    for(int j = 0; j < 7; ++j) {
        // The text generator has no scores, so this block starts right behind the geometry: score
        // j is at 27 + j, from 0.1 at 27 to 0.7 at 33.
        EXPECT_FLOAT_EQ(dense[fields * LocationKinds + GeometryKinds + j], 0.1f * static_cast<float>(j + 1)) << j;
    }

    // Scores of an unknown generator, or of the wrong count, do not fit the layout.
    const CScoredHypothesis stranger(0, RectQuadrangle(20, 10, 120, 25), 7, u"IDDocsTest.Elsewhere");
    EXPECT_NE(InternalErrorSource([&] { scoring.Calculate(stranger, *context); }), "");
    // Here the generator is known and the count is one short, whereas the previous hypothesis had
    // the right count under an unknown name. Each refusal therefore has a single cause.
    const CScoredHypothesis tooFew(0, RectQuadrangle(20, 10, 120, 25), 6, u"IDDocsTest.ScoringGenerator");
    EXPECT_NE(InternalErrorSource([&] { scoring.Calculate(tooFew, *context); }), "");
}

TEST(HypothesisFeaturesTest, StoredKindsChooseAndOrderTheFeatures)
{
    const BObj::CPtr<CDocumentModel> model = twoPageModel();
    const BObj::CPtr<CContext> context = twoPageContext();
    const BObj::CPtr<CMLHypothesesClassifierData> data(new CMLHypothesesClassifierData);
    // Both lists are subsets, and the location kinds stand in descending order, 5 before 4. A
    // calculator that sorted the kinds or used all of them would fail the checks below.
    data->LocationFeatureKinds = {LFK_IoU, LFK_CoveredShare};
    data->GeometryFeatureKinds = {GFK_RelativeCenterY, GFK_Area};
    const CHypothesisFeaturesCalculator calculator(configurationOf(model.Ptr(), false), data.Ptr());
    const int fields = model->GetClassCount() - DC_FirstField;
    // Three fields with two location kinds each and two geometry kinds give 8 features: "surname"
    // at 0 and 1, "given" at 2 and 3, "number" at 4 and 5, the geometry at 6 and 7.
    ASSERT_EQ(calculator.GetFeaturesCount(), fields * 2 + 2);

    // On page 1 this is 0.2, 0.7, 0.9, 0.85 in shares of the page, the trained box of "number".
    const CQuadrangleHypothesis hypothesis(1, RectQuadrangle(40, 70, 180, 85));
    const VexML::CSparseFloatVector vector = calculator.Calculate(hypothesis, *context);
    const VexML::CFloatVector dense(calculator.GetFeaturesCount(), vector.GetDesc());
    // Class 4 is "number", the third field, as fields start at class 2. Its block begins at (4 -
    // 2) * 2 = 4, with IoU first because the stored list names it first.
    const CLocationFeatures onNumber = hypothesis.CalculateLocationFeatures(model->GetField(4), context.Ptr());
    EXPECT_EQ(dense[4], static_cast<float>(onNumber.IoU));
    EXPECT_EQ(dense[5], static_cast<float>(onNumber.CoveredShare));
    EXPECT_GT(dense[4], 0.5f);
    // The vertical centre is (70 + 85) / 2 = 77.5 on a page 100 high. It precedes the area, which
    // is in square pixels and not normalised.
    EXPECT_FLOAT_EQ(dense[fields * 2], 0.775f);
    EXPECT_FLOAT_EQ(dense[fields * 2 + 1], 140.f * 15.f);

    // The layout goes back into data as it is; older contents are replaced.
    const BObj::CPtr<CMLHypothesesClassifierData> copy(new CMLHypothesesClassifierData);
    // Filled beforehand with other kinds, so that appending to the lists instead of replacing them
    // would be noticed.
    copy->LocationFeatureKinds = {0, 1, 2, 3};
    calculator.StoreLayout(copy.Ptr());
    EXPECT_EQ(copy->LocationFeatureKinds, data->LocationFeatureKinds);
    EXPECT_EQ(copy->GeometryFeatureKinds, data->GeometryFeatureKinds);
    // New data starts with -1, meaning that no count is recorded. Storing writes a real 0, which
    // later binds the data to generators without class scores.
    EXPECT_EQ(copy->ClassScoreCount, 0);
    EXPECT_NE(InternalErrorSource([&] { calculator.StoreLayout(nullptr); }), "");
}

TEST(HypothesisFeaturesTest, CalculatorRefusesDataThatDoesNotFit)
{
    const BObj::CPtr<CDocumentModel> model = twoPageModel();
    // Starts from data that is valid at both ends of each range, 0 and 5 for locations, 0 and 8
    // for geometry, and has no class score count recorded. A refusal can then come only from the
    // change that the case applies.
    const auto dataWith = [](std::function<void(CMLHypothesesClassifierData&)> change) {
        const BObj::CPtr<CMLHypothesesClassifierData> data(new CMLHypothesesClassifierData);
        data->LocationFeatureKinds = {0, 5};
        data->GeometryFeatureKinds = {0, 8};
        change(*data);
        return data;
    };
    struct CCase {
        const char* Name;
        std::function<void(CMLHypothesesClassifierData&)> Change;
        bool WithScoringGenerator;
    };
    const CCase refused[] = {
        {"location kind 6", [](auto& d) { d.LocationFeatureKinds.Add(6); }, false},
        {"negative location kind", [](auto& d) { d.LocationFeatureKinds.Add(-1); }, false},
        {"geometry kind 9", [](auto& d) { d.GeometryFeatureKinds.Add(9); }, false},
    };
    for(const CCase& c : refused) {
        const auto data = dataWith(c.Change);
        // Building the calculator is enough to raise the error; no vector has to be calculated
        // first.
        EXPECT_NE(InternalErrorSource([&] {
                      CHypothesisFeaturesCalculator(configurationOf(model.Ptr(), c.WithScoringGenerator), data.Ptr());
                  }),
                  "")
            << c.Name;
    }
    // A class score count that does not fit the generators is stored data,
    // not a caller's fault: its own error.
    const CCase misfits[] = {
        // Data stored before class scores were recorded counts none.
        {"class scores of an older archive", [](auto& d) { d.ClassScoreCount = 0; }, true},
        {"other class score count", [](auto& d) { d.ClassScoreCount = 3; }, false},
    };
    for(const CCase& c : misfits) {
        const auto data = dataWith(c.Change);
        // The two cases miss in opposite directions: 0 recorded against 7 scores from the
        // generators, and 3 recorded against none. A recorded 0 is a statement, unlike -1, and is
        // compared like any other count.
        EXPECT_EQ(TestSupport::CheckErrorId([&] {
                      CHypothesisFeaturesCalculator(configurationOf(model.Ptr(), c.WithScoringGenerator), data.Ptr());
                  }),
                  "ERR_IDREADER_CLASS_SCORES_MISMATCH")
            << c.Name;
    }
    // With the count left at -1 there is nothing to compare, so the calculator takes the 7 from
    // the generators instead of refusing.
    const auto unrecorded = dataWith([](auto&) {});
    const CHypothesisFeaturesCalculator accepted(configurationOf(model.Ptr(), true), unrecorded.Ptr());
    EXPECT_EQ(accepted.GetClassScoreCount(), 7);
    EXPECT_NE(InternalErrorSource([&] { CHypothesisFeaturesCalculator(configurationOf(model.Ptr(), false), nullptr); }),
              "");
    // The configuration is built inside the lambda, so the check holds whether the null model is
    // refused by the configuration or by the calculator.
    const BObj::CArray<BObj::CPtr<IFieldHypothesesGenerator>> none;
    EXPECT_NE(InternalErrorSource([&] { CHypothesisFeaturesCalculator(CClassifierConfiguration(nullptr, none)); }), "");
}

// A one-versus-all linear model of three classes over two features.
BObj::CPtr<VexML::IModel> smallModel()
{
    // Two features and three classes; the twelve vectors below give four to each class.
    VexML::CMemoryProblem problem(2, 3);
    for(int i = 0; i < 12; ++i) {
        VexML::CFloatVector vector(2);
        // One coordinate is set per vector: feature 0 for class 1, feature 1 for classes 0 and 2.
        // For example i = 4 gives class 1 with 1.4 in feature 0. The tests compare the answers of
        // two models and do not expect a particular class for a point.
        vector.SetAt(i % 3 == 1 ? 0 : 1, 1.f + 0.1f * static_cast<float>(i));
        problem.Add(vector, 1.0, i % 3 == 2 ? 2 : i % 3);
    }
    VexML::CLinear linear(VexML::CLinear::CParams{});
    VexML::COneVersusAll oneVersusAll(linear);
    return oneVersusAll.Train(problem);
}

int answer(const VexML::IModel& model, float x, float y)
{
    VexML::CFloatVector vector(2);
    vector.SetAt(0, x);
    vector.SetAt(1, y);
    VexML::CClassificationResult result;
    model.Classify(vector, result);
    return result.PreferredClass;
}

// The inner block ends the archive before the buffer is read, so the bytes are taken only after
// writing is finished.
TBytes written(const std::function<void(BObj::CArchive&)>& write)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        write(archive);
    }
    return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// Calls Serialize directly, so the bytes must begin with the version. Bytes from StoreObject
// belong to LoadObject and are not for this function. An error leaves through the caller, who can
// then inspect what became of data.
void load(const TBytes& bytes, CMLHypothesesClassifierData& data)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    file.SetFileName(u"classifier.pat");
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    data.Serialize(archive);
}

// Lays out a list as Serialize expects it, the count followed by the values: {1, 2} becomes the
// integers 2, 1, 2. The damage cases write a false count by hand instead.
void writeKinds(BObj::CArchive& archive, const std::vector<int>& kinds)
{
    archive << static_cast<int>(kinds.size());
    for(const int kind : kinds) {
        archive << kind;
    }
}

TEST(MLClassifierDataTest, CurrentFormRoundTrip)
{
    const BObj::CPtr<CMLHypothesesClassifierData> data(new CMLHypothesesClassifierData);
    EXPECT_EQ(data->GetClassifierName(), u"Image.Analysis.IDReader.MlHypothesesClassifier");
    EXPECT_EQ(data->ClassScoreCount, -1);
    data->Model = smallModel();
    // Neither list is sorted, because the order of kinds is the order of features and has to
    // survive storing.
    data->LocationFeatureKinds = {5, 0, 3};
    data->GeometryFeatureKinds = {8, 1};
    data->ClassScoreCount = 7;
    const TBytes stored = IDDocsTests::StoreObject(data.Ptr());
    const auto loaded = BObj::CheckedCast<CMLHypothesesClassifierData>(IDDocsTests::LoadObject(stored));
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->Model, nullptr);
    EXPECT_EQ(loaded->LocationFeatureKinds, data->LocationFeatureKinds);
    EXPECT_EQ(loaded->GeometryFeatureKinds, data->GeometryFeatureKinds);
    EXPECT_EQ(loaded->ClassScoreCount, 7);
    // One point on each axis, the origin, where a linear model is left with its constant terms,
    // and a point between the axes. The byte comparison that follows covers differences these four
    // would not reveal.
    for(const auto& [x, y] : {std::pair{2.f, 0.f}, std::pair{0.f, 2.f}, std::pair{0.f, 0.f}, std::pair{1.f, 1.f}}) {
        EXPECT_EQ(answer(*loaded->Model, x, y), answer(*data->Model, x, y)) << x << " " << y;
    }
    // Stored again, the loaded data gives the same bytes.
    EXPECT_EQ(IDDocsTests::StoreObject(loaded.Ptr()), stored);

    // A new object stores no model and loads back as new.
    const BObj::CPtr<CMLHypothesesClassifierData> empty(new CMLHypothesesClassifierData);
    const auto emptyLoaded =
        BObj::CheckedCast<CMLHypothesesClassifierData>(IDDocsTests::LoadObject(IDDocsTests::StoreObject(empty.Ptr())));
    // The null model and the count of -1 must both come back; a count turned into 0 would claim
    // that the data was trained without class scores.
    EXPECT_EQ(emptyLoaded->Model, nullptr);
    EXPECT_TRUE(emptyLoaded->LocationFeatureKinds.IsEmpty());
    EXPECT_EQ(emptyLoaded->ClassScoreCount, -1);
}

// Versions 0 and 1 name the model by external name; version 0 has no class
// score count and loads 0.
TEST(MLClassifierDataTest, OlderVersionsLoad)
{
    const BObj::CPtr<VexML::IModel> model = smallModel();
    const VexML::IModel& stored = *model;
    // The name is looked up by the dynamic type, which typeid yields for a reference to a
    // polymorphic object. Given the smart pointer, it would name the pointer's type.
    const std::string modelName = VexML::GetModelName(typeid(stored));
    ASSERT_FALSE(modelName.empty());
    for(const int version : {0, 1}) {
        // Written by hand, as these tests need the old layouts: version, external name, the
        // model's own data, location kinds, geometry kinds and, from version 1 on, the class score
        // count.
        const TBytes stored = written([&](BObj::CArchive& archive) {
            archive.SerializeVersion(version);
            archive.WriteExternalName(BObj::CString(modelName).CreateUnicodeString());
            model->Serialize(archive);
            writeKinds(archive, {1, 2});
            writeKinds(archive, {3});
            if(version == 1) {
                archive << 4;
            }
        });
        CMLHypothesesClassifierData data;
        // The object starts with a count of -1, so the 0 expected after version 0 must have been
        // set by loading.
        load(stored, data);
        ASSERT_NE(data.Model, nullptr) << version;
        EXPECT_EQ(answer(*data.Model, 2.f, 0.f), answer(*model, 2.f, 0.f)) << version;
        EXPECT_EQ(data.LocationFeatureKinds, BObj::CArray<int>({1, 2})) << version;
        EXPECT_EQ(data.GeometryFeatureKinds, BObj::CArray<int>({3})) << version;
        EXPECT_EQ(data.ClassScoreCount, version == 0 ? 0 : 4) << version;
    }
    const TBytes noModel = written([&](BObj::CArchive& archive) {
        archive.SerializeVersion(1);
        archive.WriteExternalName(u"");
        writeKinds(archive, {});
        writeKinds(archive, {});
        archive << -1;
    });
    CMLHypothesesClassifierData data;
    // A model is put in first, so the null pointer after loading shows that the archive's state
    // replaces the old one.
    data.Model = model;
    load(noModel, data);
    EXPECT_EQ(data.Model, nullptr);
    EXPECT_EQ(data.ClassScoreCount, -1);
}

// Every damage raises ERR_BAD_ARCHIVE and leaves the object as it was.
TEST(MLClassifierDataTest, DamagedArchivesAreRefused)
{
    // Builds a version 2 archive without a model. It differs from version 1 in writing the name as
    // a CString and not as an external name; the lists and the count follow in the same order.
    const auto current = [](std::vector<int> location, std::vector<int> geometry, int classScores) {
        return written([=](BObj::CArchive& archive) {
            archive.SerializeVersion(2);
            archive << BObj::CString();
            writeKinds(archive, location);
            writeKinds(archive, geometry);
            archive << classScores;
        });
    };
    struct CCase {
        const char* Name;
        TBytes Bytes;
    };
    // Each case breaks one thing and keeps what precedes it valid, so that loading reaches the
    // damage. The list claiming 1000000 kinds has a single integer behind it, and a failure there
    // must be reported as a bad archive like the others.
    std::vector<CCase> cases = {
        {"geometry kind 9", current({0}, {9}, 0)},
        {"negative geometry kind", current({0}, {-1}, 0)},
        {"location kind 6", current({6}, {0}, 0)},
        {"negative location kind", current({-3}, {0}, 0)},
        {"class score count below -1", current({0}, {0}, -2)},
        {"newer version", written([](BObj::CArchive& archive) { archive.SerializeVersion(3); })},
        {"negative count", written([](BObj::CArchive& archive) {
             archive.SerializeVersion(2);
             archive << BObj::CString() << -1;
         })},
        {"count beyond the data", written([](BObj::CArchive& archive) {
             archive.SerializeVersion(2);
             archive << BObj::CString() << 1000000 << 0;
         })},
        {"unknown model name", written([](BObj::CArchive& archive) {
             archive.SerializeVersion(2);
             archive << BObj::CString("VexML.NoSuchModel");
         })},
        // A registered object of the layer that is no classifier.
        {"name of an object that is no model", written([](BObj::CArchive& archive) {
             archive.SerializeVersion(1);
             archive.WriteExternalName(u"Image.Analysis.IDReader.MlHypothesesClassifierData");
         })},
    };
    // Every cut of a complete archive.
    const BObj::CPtr<CMLHypothesesClassifierData> full(new CMLHypothesesClassifierData);
    full->Model = smallModel();
    full->LocationFeatureKinds = {0, 1};
    full->GeometryFeatureKinds = {2};
    full->ClassScoreCount = 0;
    const TBytes complete = written([&](BObj::CArchive& archive) { full->Serialize(archive); });
    // Runs from the empty archive to the one lacking its last byte. The complete length is left
    // out, as it must load, which the end of the test checks.
    for(std::size_t length = 0; length < complete.size(); ++length) {
        cases.push_back({"cut", TBytes(complete.begin(), complete.begin() + static_cast<std::ptrdiff_t>(length))});
    }
    // Geometry kinds are checked before location kinds: both bad, one error.
    EXPECT_EQ(CheckErrorId([&] {
                  CMLHypothesesClassifierData data;
                  load(current({7}, {10}, 0), data);
              }),
              "ERR_BAD_ARCHIVE");
    for(const CCase& c : cases) {
        CMLHypothesesClassifierData data;
        // The object gets contents that differ from those in the archives. They can survive a late
        // failure, such as a cut in the last number, only if loading assigns nothing until
        // everything has been read and checked.
        data.Model = full->Model;
        data.LocationFeatureKinds = {4};
        data.ClassScoreCount = 3;
        EXPECT_EQ(CheckErrorId([&] { load(c.Bytes, data); }), "ERR_BAD_ARCHIVE") << c.Name << " " << c.Bytes.size();
        EXPECT_EQ(data.Model, full->Model) << c.Name;
        EXPECT_EQ(data.LocationFeatureKinds, BObj::CArray<int>({4})) << c.Name;
        EXPECT_EQ(data.ClassScoreCount, 3) << c.Name;
    }
    CMLHypothesesClassifierData data;
    // The uncut bytes load, so the refusals of the shortened ones are due to the cut and not to
    // the archive they were made from.
    load(complete, data);
    EXPECT_EQ(data.GeometryFeatureKinds, BObj::CArray<int>({2}));
}

} // namespace
