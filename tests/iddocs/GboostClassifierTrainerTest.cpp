#include "iddocs/FindTextGenerator.h"
#include "iddocs/GboostClassifierTrainer.h"
#include "iddocs/HypothesesDump.h"
#include "iddocs/MLClassifierData.h"
#include "cnn/ScoreMetrics.h"
#include "frame/TextTools.h"
#include "ModelArchive.h"
#include "ReaderFixtures.h"
#include "support/ErrorChecks.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace Image::IDReader;

// Three classes of points in the square [0, 1)^2 (cut into vertical bands),
// with a third feature that is noise, from a fixed sequence.
BObj::CPtr<VexML::CMemoryProblem> BandsProblem(int count, unsigned seed)
{
    BObj::CPtr<VexML::CMemoryProblem> problem(new VexML::CMemoryProblem(3, 3));
    unsigned state = seed;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1 << 24);
    };
    for(int i = 0; i < count; ++i) {
        VexML::CFloatVector vector(3);
        vector.SetAt(0, next());
        vector.SetAt(1, next());
        vector.SetAt(2, next());
        problem->Add(vector, 1.0, vector[0] < 0.33f ? 0 : (vector[0] < 0.66f ? 1 : 2));
    }
    return problem;
}

// Few small trees on one thread, so that runs repeat exactly.
VexML::CGradientBoost::CParams SmallBoostingParams()
{
    VexML::CGradientBoost::CParams params = MultiClassBoostingParams();
    params.IterationsCount = 12;
    params.ThreadCount = 1;
    return params;
}

std::string LogText(const BObj::CMemoryFile& file)
{
    return std::string(reinterpret_cast<const char*>(file.GetBuffer()), static_cast<std::size_t>(file.GetLength()));
}

TEST(GboostClassifierTrainer, BestTreeCountIsTheFirstHighestQuality)
{
    BObj::CArray<double> rising;
    for(int t = 1; t <= 80; ++t) {
        rising.Add(t <= 37 ? t / 37.0 : (t == 60 ? 1.0 : 0.9));
    }
    struct CCase {
        BObj::CArray<double> Qualities;
        int Expected;
    };
    const CCase cases[] = {
        {rising, 37}, {{}, 0}, {{0.5}, 1}, {{0.4, 0.4, 0.4}, 1}, {{0.1, 0.3, 0.2, 0.3}, 2},
    };
    for(const CCase& test : cases) {
        EXPECT_EQ(test.Expected, FirstBestTreeCount(test.Qualities)) << test.Qualities.Size() << " qualities";
    }
}

TEST(GboostClassifierTrainer, TreeCountCrossValidationScoresEveryTreeCount)
{
    const BObj::CPtr<VexML::CMemoryProblem> problem = BandsProblem(60, 5);
    BObj::CMemoryFile logFile;
    BObj::CTextStream log(logFile);
    CTreeCountValidation validation;
    CrossValidateTreeCount(problem.Ptr(), SmallBoostingParams(), 5, &VexML::AccuracyScore, nullptr, &log, validation);

    ASSERT_EQ(12, validation.Qualities.Size());
    ASSERT_EQ(60, validation.Results.Size());
    ASSERT_GE(validation.BestTreeCount, 1);
    EXPECT_EQ(FirstBestTreeCount(validation.Qualities), validation.BestTreeCount);
    EXPECT_DOUBLE_EQ(validation.Qualities[validation.BestTreeCount - 1],
                     VexML::AccuracyScore(validation.Results, problem.Ptr()));
    EXPECT_GT(validation.Qualities[validation.BestTreeCount - 1], 0.9);
    EXPECT_EQ("Cross-validation part 1/5\rCross-validation part 2/5\rCross-validation part 3/5\r"
              "Cross-validation part 4/5\rCross-validation part 5/5\r",
              LogText(logFile));

    // Every vector's result is the one of a model trained without its part
    // (vector v lies in part v mod 5), after the best count of trees.
    for(int part = 0; part < 5; ++part) {
        BObj::CPtr<VexML::CMemoryProblem> rest(new VexML::CMemoryProblem(3, 3));
        for(int i = 0; i < problem->GetVectorCount(); ++i) {
            if(i % 5 != part) {
                rest->Add(problem->GetMatrix().GetRow(i), 1.0, problem->GetClass(i));
            }
        }
        const BObj::CPtr<VexML::IModel> model = VexML::CGradientBoost(SmallBoostingParams()).Train(*rest);
        const auto& boosted = dynamic_cast<const VexML::IGradientBoostModel&>(*model);
        for(int i = part; i < problem->GetVectorCount(); i += 5) {
            BObj::CArray<VexML::CClassificationResult> steps;
            boosted.ClassifyEx(problem->GetMatrix().GetRow(i), steps);
            const VexML::CClassificationResult& expected = steps[validation.BestTreeCount - 1];
            EXPECT_EQ(expected.PreferredClass, validation.Results[i].PreferredClass) << "vector " << i;
            EXPECT_DOUBLE_EQ(expected.Probabilities[0].GetValue(), validation.Results[i].Probabilities[0].GetValue());
        }
    }
}

TEST(GboostClassifierTrainer, TreeCountCrossValidationPreconditions)
{
    const BObj::CPtr<VexML::CMemoryProblem> twelve = BandsProblem(12, 3);
    const BObj::CPtr<VexML::CMemoryProblem> eleven = BandsProblem(11, 3);
    const auto run = [](const VexML::IProblem* problem, int parts, CTreeCountValidation& validation) {
        return TestSupport::InternalErrorSource([&] {
            CrossValidateTreeCount(problem, SmallBoostingParams(), parts, &VexML::AccuracyScore, nullptr, nullptr,
                                   validation);
        });
    };
    CTreeCountValidation empty;
    EXPECT_EQ("", run(twelve.Ptr(), 5, empty));
    struct CCase {
        const VexML::IProblem* Problem;
        int Parts;
    };
    for(const CCase& test :
        {CCase{eleven.Ptr(), 5}, CCase{twelve.Ptr(), 6}, CCase{twelve.Ptr(), 0}, CCase{nullptr, 5}}) {
        CTreeCountValidation validation;
        EXPECT_EQ("GboostClassifierTrainer", run(test.Problem, test.Parts, validation)) << test.Parts << " parts";
    }
    CTreeCountValidation filled;
    filled.Qualities.Add(0.5);
    EXPECT_EQ("GboostClassifierTrainer", run(twelve.Ptr(), 5, filled));
}

// Hypotheses of a card of three fields (classes 2, 3 and 4): boxes jittered
// around each field's box, and boxes elsewhere on the page (class 0), in
// turn, from a fixed sequence.
constexpr int PageWidth = 400;
constexpr int PageHeight = 250;

struct CLabelledBox {
    CFQuadrangle Box;
    int Label;
};

std::vector<CLabelledBox> JitteredBoxes(int count, unsigned seed)
{
    struct CField {
        double Left, Top, Right, Bottom;
        int Label;
    };
    const CField fields[] = {{20, 10, 120, 30, 2}, {20, 60, 220, 120, 3}, {200, 150, 320, 170, 4}};
    unsigned state = seed;
    const auto next = [&state](double range) {
        state = state * 1664525u + 1013904223u;
        return (static_cast<double>(state >> 8) / (1 << 24) * 2 - 1) * range;
    };
    std::vector<CLabelledBox> boxes;
    for(int i = 0; i < count; ++i) {
        double left = 0;
        double top = 0;
        double right = 0;
        double bottom = 0;
        int label = 0;
        if(i % 4 < 3) {
            const CField& field = fields[i % 4];
            left = field.Left + next(6);
            top = field.Top + next(3);
            right = field.Right + next(6);
            bottom = field.Bottom + next(3);
            label = field.Label;
        } else {
            left = 250 + next(100);
            top = 200 + next(30);
            right = left + 40 + next(20);
            bottom = top + 15 + next(5);
        }
        const double xs[] = {std::min(left, right), std::max(left, right)};
        boxes.push_back(
            {{CFPoint(xs[0], top), CFPoint(xs[1], top), CFPoint(xs[1], bottom), CFPoint(xs[0], bottom)}, label});
    }
    return boxes;
}

BObj::CPtr<CHypothesesDump> DumpOf(const std::vector<CLabelledBox>& boxes)
{
    static const BObj::CPtr<Image::IImage> source =
        TestSupport::MakeGrayImage(PageWidth, PageHeight, [](int, int) { return 0; });
    const BObj::CPtr<CContext> context =
        IDDocsTest::MakeContext(source.Ptr(), {{BObj::CRect(0, 0, PageWidth, PageHeight), nullptr}});
    CFieldHypotheses hypotheses;
    for(const CLabelledBox& box : boxes) {
        hypotheses.Add(BObj::CPtr<IFieldHypothesis>(new CFindTextHypothesis(box.Box, box.Box, 0)));
    }
    const BObj::CPtr<CImageHypothesesDump> image(new CImageHypothesesDump(hypotheses, context.Ptr()));
    for(std::size_t i = 0; i < boxes.size(); ++i) {
        image->SetLabel(static_cast<int>(i), boxes[i].Label);
    }
    const BObj::CPtr<CHypothesesDump> dump(new CHypothesesDump);
    dump->Add(image.Ptr());
    return dump;
}

BObj::CPtr<CDocumentModel> CardModel()
{
    return IDDocsTest::MakeModel({{u"Name"}, {u"Address", true, true}, {u"Date"}});
}

struct CTrainingLog {
    BObj::CMemoryFile File;
    BObj::CTextStream Stream{File};
};

// A trainer of one kind over a training dump of `count` hypotheses and, when
// `heldOut` is positive, a test dump of that many others.
struct CTrainerFixture {
    CTrainerFixture(int kind, int count, int heldOut = 0)
        : Model(CardModel()), Data(DumpOf(JitteredBoxes(count, 101)).Ptr(), &Log.Stream)
    {
        Data.ClassifierKind = kind;
        if(heldOut > 0) {
            Data.SetTestDump(DumpOf(JitteredBoxes(heldOut, 202)).Ptr());
        }
        Trainer = CreateBoostingClassifierTrainer(kind, CClassifierConfiguration(Model.Ptr(), {}), Data);
    }

    CGboostClassifierTrainer& Boosting() { return dynamic_cast<CGboostClassifierTrainer&>(*Trainer); }
    std::string Text()
    {
        Log.Stream.Flush();
        return LogText(Log.File);
    }

    CTrainingLog Log;
    BObj::CPtr<CDocumentModel> Model;
    CClassifierTrainingData Data;
    std::unique_ptr<CMLClassifierTrainer> Trainer;
};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(GboostClassifierTrainer, TrainedKindsClassifyHeldOutHypotheses)
{
    for(const int kind : {CK_MultiClassBoosting, CK_OneVersusAllBoosting}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        CTrainerFixture fixture(kind, 48, 40);
        CTrainingQuality quality;
        BObj::CPtr<VexML::IModel> model;
        fixture.Trainer->Train(quality, model);
        ASSERT_NE(nullptr, model);
        EXPECT_GE(quality.Training, 0.95);
        // Accuracy on hypotheses the trainer never saw.
        EXPECT_GE(quality.Test, 0.9);
        const std::string log = fixture.Text();
        EXPECT_TRUE(Contains(log, "Quality report for: cross validation")) << log;
        EXPECT_TRUE(Contains(log, "Quality report for: train")) << log;
        if(kind == CK_MultiClassBoosting) {
            const auto* boosted = dynamic_cast<const VexML::IGradientBoostModel*>(model.Ptr());
            ASSERT_NE(nullptr, boosted);
            const std::size_t at = log.find("Best tree count: ");
            ASSERT_NE(std::string::npos, at) << log;
            EXPECT_EQ(std::atoi(log.c_str() + at + 17), boosted->GetIterationsCount());
            EXPECT_TRUE(Contains(log, "Cross-validation part 5/5\r")) << log;
            EXPECT_LT(log.find("Best tree count: "), log.find("Training final model\r\n"));
        } else {
            EXPECT_NE(nullptr, dynamic_cast<const VexML::IOneVersusAllModel*>(model.Ptr()));
            EXPECT_FALSE(Contains(log, "Best tree count: ")) << log;
        }
    }
}

TEST(GboostClassifierTrainer, TreeCountNeedsEnoughHypothesesForItsParts)
{
    // Below 10 hypotheses the stored 100 trees train directly; 10 and 11
    // cannot be cut into 5 parts for the tree count, which is the training
    // data's fault.
    struct CCase {
        int Count;
        const char* Error;
        bool Validated;
    };
    const char* const tooFew = "ERR_IDREADER_TOO_FEW_HYPOTHESES_FOR_TREE_COUNT";
    const CCase cases[] = {{0, "ERR_IDREADER_NO_HYPOTHESES_FOR_BOOSTING", false},
                           {9, "", false},
                           {10, tooFew, false},
                           {11, tooFew, false},
                           {12, "", true}};
    for(const CCase& test : cases) {
        SCOPED_TRACE(testing::Message() << test.Count << " hypotheses");
        CTrainerFixture fixture(CK_MultiClassBoosting, test.Count);
        CTrainingQuality quality;
        BObj::CPtr<VexML::IModel> model;
        const std::string error = TestSupport::CheckErrorId([&] { fixture.Trainer->Train(quality, model); });
        EXPECT_EQ(test.Error, error);
        EXPECT_EQ(test.Validated, Contains(fixture.Text(), "Best tree count: ")) << fixture.Text();
        if(std::string(test.Error).empty() && !test.Validated) {
            ASSERT_NE(nullptr, model);
            EXPECT_EQ(100, dynamic_cast<const VexML::IGradientBoostModel&>(*model).GetIterationsCount());
        }
    }
}

TEST(GboostClassifierTrainer, SearchDimensionsHaveTheirKindsAndBounds)
{
    CTrainerFixture fixture(CK_MultiClassBoosting, 12);
    CGboostClassifierTrainer& trainer = fixture.Boosting();
    struct CCase {
        VexML::TParamKind Kind;
        double Min;
        double Max;
    };
    const CCase cases[] = {{VexML::PK_Int, 0, 3},  {VexML::PK_Double, 0, 1}, {VexML::PK_Double, 0, 1},
                           {VexML::PK_Int, 1, 20}, {VexML::PK_Int, -1, -1},  {VexML::PK_Double, 0, 1}};
    ASSERT_EQ(6, trainer.NumberOfDimensions());
    for(int d = 0; d < 6; ++d) {
        EXPECT_EQ(cases[d].Kind, trainer.GetParamTraits(d).Kind) << "dimension " << d;
        EXPECT_EQ(cases[d].Min, trainer.GetMinConstraint(d)) << "dimension " << d;
        EXPECT_EQ(cases[d].Max, trainer.GetMaxConstraint(d)) << "dimension " << d;
    }
    EXPECT_TRUE(trainer.GetResultTraits().Maximize);
    EXPECT_EQ(VexML::PK_Double, trainer.GetResultTraits().Kind);
    for(const int d : {-1, 6}) {
        EXPECT_NE("", TestSupport::InternalErrorSource([&] { trainer.GetParamTraits(d); })) << d;
        EXPECT_NE("", TestSupport::InternalErrorSource([&] { trainer.GetMinConstraint(d); })) << d;
        EXPECT_NE("", TestSupport::InternalErrorSource([&] { trainer.GetMaxConstraint(d); })) << d;
    }

    const VexML::CGradientBoost::CParams applied =
        CGboostClassifierTrainer::ApplySearchVector(trainer.GetBoostingParams(), {2, 0.25, 0.1, 7, -1, 0.3});
    EXPECT_EQ(VexML::CGradientBoost::LF_SquaredHinge, applied.LossFunction);
    EXPECT_EQ(0.25f, applied.Subsample);
    EXPECT_EQ(0.1f, applied.Subfeature);
    EXPECT_EQ(7, applied.MaxTreeDepth);
    EXPECT_EQ(-1, applied.MaxNodesCount);
    EXPECT_EQ(0.3f, applied.PruneCriterion);
    EXPECT_EQ(trainer.GetBoostingParams().IterationsCount, applied.IterationsCount);
    EXPECT_EQ(trainer.GetBoostingParams().ThreadCount, applied.ThreadCount);
    for(const VexML::CFunctionParamVector& wrong :
        {VexML::CFunctionParamVector{1, 0.5, 0.5, 3, -1}, VexML::CFunctionParamVector{1, 0.5, 0.5, 3, -1, 0.5, 0}}) {
        EXPECT_NE("", TestSupport::InternalErrorSource([&] { trainer.Evaluate(wrong); })) << wrong.size();
    }
}

// The rows of the parameter table in the log: the lines after the header.
std::vector<std::string> TableRows(const std::string& log)
{
    const std::string header = "LossFunc  Subsample Subfeatur.MaxTreeD. MaxNodesC.PruneCrit.Quality\r\n";
    std::vector<std::string> rows;
    std::size_t at = log.find(header);
    if(at == std::string::npos) {
        return rows;
    }
    for(at += header.size(); at < log.size();) {
        const std::size_t end = log.find("\r\n", at);
        rows.push_back(log.substr(at, end - at));
        at = end == std::string::npos ? log.size() : end + 2;
    }
    return rows;
}

TEST(GboostClassifierTrainer, EvaluationIsTheCrossValidatedQualityInOneRow)
{
    CTrainerFixture fixture(CK_MultiClassBoosting, 48);
    CGboostClassifierTrainer& trainer = fixture.Boosting();
    const VexML::CFunctionParamVector candidate = {1, 0.5, 0.75, 4, -1, 0.25};
    const double quality = trainer.Evaluate(candidate);

    CTreeCountValidation validation;
    CrossValidateTreeCount(trainer.GetTrainingProblem(),
                           CGboostClassifierTrainer::ApplySearchVector(trainer.GetBoostingParams(), candidate), 5,
                           &Image::CalculateClassificationScore, nullptr, nullptr, validation);
    EXPECT_DOUBLE_EQ(validation.Qualities[validation.BestTreeCount - 1], quality);
    EXPECT_GT(quality, 0.8);

    // The row in columns of 10 characters; the fold messages (on outside a
    // search) come before the quality, which 48 vectors report with 2
    // decimals.
    const std::string quality2 = BObj::Utf16ToUtf8(Zentrope::DoubleToString(quality, 2, true).View());
    const std::string log = fixture.Text();
    EXPECT_TRUE(Contains(log, "\r\n1         0.5000    0.7500            4        -1 0.2500    "
                              "Cross-validation part 1/5\r"))
        << log;
    EXPECT_TRUE(Contains(log, "Cross-validation part 5/5\r" + quality2 + "\r\n")) << log;
}

TEST(GboostClassifierTrainer, ParameterSearchKeepsTheBestCandidate)
{
    CTrainerFixture fixture(CK_MultiClassBoosting, 24);
    CGboostClassifierTrainer& trainer = fixture.Boosting();
    // The first population only: four candidates.
    trainer.SetSearchSettings({0.5, 0.5, 4, 0, 5});
    trainer.FindBestParameters();
    const std::string log = fixture.Text();
    const std::vector<std::string> rows = TableRows(log);
    // The candidates, then the best again.
    ASSERT_EQ(6u, rows.size()) << log;
    EXPECT_EQ("Best params", rows[4]);
    EXPECT_FALSE(Contains(log, "Cross-validation part")) << log;
    double bestQuality = -1;
    for(int i = 0; i < 4; ++i) {
        const std::string& row = rows[static_cast<std::size_t>(i)];
        ASSERT_GT(row.size(), 60u) << row;
        EXPECT_EQ(std::string(9, ' '), row.substr(1, 9)) << row;
        EXPECT_EQ("       -1 ", row.substr(40, 10)) << row;
        bestQuality = std::max(bestQuality, std::atof(row.c_str() + 60));
    }
    const std::string& final = rows[5];
    EXPECT_EQ(bestQuality, std::atof(final.c_str() + 60)) << log;
    EXPECT_NE(rows.begin() + 4, std::find(rows.begin(), rows.begin() + 4, final)) << log;

    // The trainer keeps the best candidate's parameters.
    const VexML::CGradientBoost::CParams& params = trainer.GetBoostingParams();
    char expected[80];
    std::snprintf(expected, sizeof(expected), "%d         %.4f    %.4f    %9d %9d %.4f    ",
                  static_cast<int>(params.LossFunction), static_cast<double>(params.Subsample),
                  static_cast<double>(params.Subfeature), params.MaxTreeDepth, params.MaxNodesCount,
                  static_cast<double>(params.PruneCriterion));
    EXPECT_EQ(expected, final.substr(0, 60));
}

TEST(GboostClassifierTrainer, FailedSearchReportsTheTrainingDataFault)
{
    CTrainerFixture fixture(CK_MultiClassBoosting, 11);
    CGboostClassifierTrainer& trainer = fixture.Boosting();
    trainer.SetSearchSettings({0.5, 0.5, 4, 0, 5});
    EXPECT_EQ("ERR_IDREADER_TOO_FEW_HYPOTHESES_FOR_TREE_COUNT",
              TestSupport::CheckErrorId([&] { trainer.FindBestParameters(); }));
    const std::string log = fixture.Text();
    EXPECT_TRUE(Contains(log, "tree count from 11 labelled hypotheses: its 5-part cross-validation needs at least "
                              "12.\r\nBest params\r\n"))
        << log;
    EXPECT_EQ(MultiClassBoostingParams().Subsample, trainer.GetBoostingParams().Subsample);
}

TEST(GboostClassifierTrainer, FactoryMakesTheBoostingKindsOnly)
{
    CTrainerFixture multi(CK_MultiClassBoosting, 12);
    const CMLClassifierTrainer& multiTrainer = *multi.Trainer;
    EXPECT_EQ(typeid(CGboostClassifierTrainer), typeid(multiTrainer));
    CTrainerFixture oneVersusAll(CK_OneVersusAllBoosting, 12);
    const CMLClassifierTrainer& oneVersusAllTrainer = *oneVersusAll.Trainer;
    EXPECT_EQ(typeid(COneVsAllGboostClassifierTrainer), typeid(oneVersusAllTrainer));
    EXPECT_EQ(
        1, dynamic_cast<COneVsAllGboostClassifierTrainer&>(*oneVersusAll.Trainer).GetOneVersusAllParams().ThreadCount);
    for(const int kind : {CK_OneVersusAllLinear, CK_Naive}) {
        EXPECT_NE("", TestSupport::InternalErrorSource([&] {
                      CreateBoostingClassifierTrainer(kind, CClassifierConfiguration(multi.Model.Ptr(), {}),
                                                      multi.Data);
                  }))
            << kind;
    }
}
// The machine-learning classifier trains both boosting kinds through the
// trainers; its stored data, loaded into a new classifier, classifies
// hypotheses it never saw.
TEST(GboostClassifierTrainer, ClassifierStoresTheTrainedBoostingModels)
{
    const BObj::CPtr<CDocumentModel> model = CardModel();
    const BObj::CPtr<CHypothesesDump> heldOut = DumpOf(JitteredBoxes(40, 303));
    const BObj::CPtr<CImageHypothesesDump> image = heldOut->GetImageDump(0);
    CFieldHypotheses hypotheses;
    for(int i = 0; i < image->GetHypothesesCount(); ++i) {
        hypotheses.Add(BObj::CPtr<IFieldHypothesis>(image->GetHypothesis(i)));
    }
    for(const int kind : {CK_MultiClassBoosting, CK_OneVersusAllBoosting}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        CTrainingLog log;
        CClassifierTrainingData data(DumpOf(JitteredBoxes(48, 101)).Ptr(), &log.Stream);
        data.ClassifierKind = kind;
        const auto training =
            BObj::CreateObject<IHypothesesClassifier>(u"Image.Analysis.IDReader.MlHypothesesClassifier");
        training->InitializeForTraining(CClassifierConfiguration(model.Ptr(), {}));
        CTrainingQuality quality;
        training->Train(quality, data);
        const auto loaded = BObj::CheckedCast<IHypothesesClassifierData>(
            IDDocsTests::LoadObject(IDDocsTests::StoreObject(training->GetData().Ptr())));

        const auto reading =
            BObj::CreateObject<IHypothesesClassifier>(u"Image.Analysis.IDReader.MlHypothesesClassifier");
        reading->Initialize(CClassifierConfiguration(model.Ptr(), {}), image->GetContext());
        reading->SetData(loaded.Ptr());
        BObj::CArray<CClassification> results;
        reading->Classify(hypotheses, results);
        ASSERT_EQ(hypotheses.Size(), results.Size());
        int hits = 0;
        for(int i = 0; i < results.Size(); ++i) {
            hits += results[i].BestClass == image->GetLabel(i) ? 1 : 0;
        }
        EXPECT_GE(hits, 36) << hits << " of " << results.Size();
    }
}

} // namespace
