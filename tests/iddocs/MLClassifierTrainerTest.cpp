// The linear and SVM trainers of the machine-learning hypotheses classifier:
// problems built from hypotheses dumps, the quality report in the training
// log, and training on the labelled dumps of rendered synthetic cards.
#include "LabelledCardDumps.h"
#include "QuadrangleHypothesis.h"
#include "ReaderFixtures.h"
#include "iddocs/HypothesisFeatures.h"
#include "iddocs/MLClassifierTrainer.h"
#include "frame/TextTools.h"
#include "support/ErrorChecks.h"
#include "brioobj/MemoryFile.h"
#include "brioobj/TextStream.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Image::IDReader;
using IDDocsTests::CQuadrangleHypothesis;
using IDDocsTests::RectQuadrangle;
using TestSupport::CheckErrorId;
using TestSupport::InternalErrorSource;

// A text log in memory.
class CLog {
public:
    // The stream writes through to the memory file it is given here, so file has to be constructed
    // first; the order of the two fields below ensures that and also destroys the stream before
    // its file.
    CLog() : stream(file) {}

    BObj::CTextStream& Stream() { return stream; }
    // Returns a copy of everything logged so far, not just the newest part. Tests that want one
    // step's output remember the size beforehand and cut the text there.
    std::string Text()
    {
        // Text still buffered in the stream would be absent from the file, so the flush has to
        // come before the buffer and the length are read.
        stream.Flush();
        return std::string(reinterpret_cast<const char*>(file.GetBuffer()), static_cast<std::size_t>(file.GetLength()));
    }

private:
    // Must stay declared above stream, which is bound to it for its whole life.
    BObj::CMemoryFile file;
    BObj::CTextStream stream;
};

// `count` hypotheses down a 200 x 100 page, labelled in turn with `labels`.
BObj::CPtr<CHypothesesDump> stripeDump(int count, const std::vector<int>& labels)
{
    // The page is uniformly dark, value 0 in every pixel, so the hypotheses differ by their boxes
    // alone.
    const BObj::CPtr<Image::IImage> source = TestSupport::MakeGrayImage(200, 100, [](int, int) { return 0; });
    const BObj::CPtr<CContext> context =
        IDDocsTest::MakeContext(source.Ptr(), {{BObj::CRect(0, 0, 200, 100), nullptr}});
    CFieldHypotheses hypotheses;
    for(int i = 0; i < count; ++i) {
        // Ten rows of height 7 at a pitch of 9 fit the page: row 0 spans 2 to 9 and row 9 spans 83
        // to 90. From the eleventh hypothesis on the rows repeat, and i / 10 shifts the left edge
        // by one pixel. Hypothesis 10 thus returns to top 2 with left edge 11 and right edge 123,
        // so it does not coincide with hypothesis 0 at 10 and 120.
        const double top = 2.0 + 9.0 * (i % 10);
        hypotheses.Add(BObj::CPtr<IFieldHypothesis>(
            new CQuadrangleHypothesis(0, RectQuadrangle(10 + i / 10, top, 120 + i % 7, top + 7))));
    }
    const BObj::CPtr<CImageHypothesesDump> image(new CImageHypothesesDump(hypotheses, context.Ptr()));
    for(int i = 0; i < count; ++i) {
        // The labels repeat by index: with {0, 2, 3} hypothesis 4 takes labels[4 % 3], which is 2.
        // The list must not be empty unless count is 0, as its size is the divisor.
        image->SetLabel(i, labels[static_cast<std::size_t>(i) % labels.size()]);
    }
    const BObj::CPtr<CHypothesesDump> dump(new CHypothesesDump);
    dump->Add(image.Ptr());
    return dump;
}

// Two named fields make four classes, since NotField (0) and Combined (1) come before surname (2)
// and given (3). The class counts of 4 and the label values in the tests below rest on this.
CClassifierConfiguration twoFieldConfiguration()
{
    return CClassifierConfiguration(IDDocsTest::MakeModel({{u"surname"}, {u"given"}}).Ptr(), {});
}

// Opens the protected measures of the base for the tests.
class CReportingTrainer : public CLinearClassifierTrainer {
public:
    using CLinearClassifierTrainer::CLinearClassifierTrainer;
    using CMLClassifierTrainer::CalculateConfusionMatrix;
    using CMLClassifierTrainer::ClassifyAll;
    using CMLClassifierTrainer::ReportQuality;
    using CMLClassifierTrainer::CalculateModelAccuracy;
    using CMLClassifierTrainer::CalculateModelF1Score;
    using CMLClassifierTrainer::CalculateModelConfusionMatrix;
    using CMLClassifierTrainer::ReportModelQuality;
};

// A trainer that records the steps Train takes through its overridable
// operations; the report step is its own, in place of the base's.
class CStepsTrainer : public CLinearClassifierTrainer {
public:
    using CLinearClassifierTrainer::CLinearClassifierTrainer;

    // One entry per overridden call, in call order: the operation, the problem it got and, where a
    // model is passed, whether it was the trained one.
    std::vector<std::string> Steps;
    std::vector<double> Accuracies;
    // The model TrainModel returned last, kept for comparing addresses and not dereferenced. It
    // does not own the model, whose life depends on the pointer handed back to the caller.
    const VexML::IModel* Trained = nullptr;

protected:
    // Records the step before the base trains, then remembers the address of the result so that
    // the later steps can tell whether they were handed this same model.
    BObj::CPtr<VexML::IModel> TrainModel(const VexML::IProblem* problem) override
    {
        Steps.push_back("TrainModel " + problemName(problem));
        BObj::CPtr<VexML::IModel> model = CLinearClassifierTrainer::TrainModel(problem);
        Trained = model.Ptr();
        return model;
    }
    // The base does the measuring, and its value is kept so the test can compare it exactly with
    // what Train puts in the quality. The overridden method is const, hence the casts for
    // recording; they hold because the test creates its trainer as a non-const object.
    double CalculateModelAccuracy(const VexML::IProblem* problem, const VexML::IModel& model) const override
    {
        const_cast<CStepsTrainer*>(this)->Steps.push_back("CalculateModelAccuracy " + problemName(problem) +
                                                         (&model == Trained ? " trained" : " other"));
        const double accuracy = CLinearClassifierTrainer::CalculateModelAccuracy(problem, model);
        const_cast<CStepsTrainer*>(this)->Accuracies.push_back(accuracy);
        return accuracy;
    }
    // Does not call the base, so the only trace in the log is the line written here. Finding the
    // base's heading for this report would mean Train had bypassed the override.
    void ReportModelQuality(const VexML::IProblem* problem, const VexML::IModel& model,
                            const BObj::CUnicodeString& name) override
    {
        Steps.push_back("ReportModelQuality " + problemName(problem) + (&model == Trained ? " trained " : " other ") +
                        BObj::Utf16ToUtf8(name.Str()));
        GetLog().Write(BObj::CString("Own report\r\n"));
    }

private:
    // Identifies a problem by address, not by content, so an equal copy would be named "other".
    std::string problemName(const VexML::IProblem* problem) const
    {
        if(problem == GetTrainingProblem()) {
            return "training";
        }
        // Without a test dump GetTestProblem is null; the null check keeps a null argument from
        // matching it and passing as the test problem.
        return problem != nullptr && problem == GetTestProblem() ? "test" : "other";
    }
};

// Builds a result by hand, so a report can be checked without a model. The preferred class gets
// 0.7 and the rest 0.1 each, which adds up to 1 for the four classes used here (0.7 + 3 * 0.1).
VexML::CClassificationResult resultOf(int preferred, int classCount)
{
    VexML::CClassificationResult result;
    result.PreferredClass = preferred;
    for(int c = 0; c < classCount; ++c) {
        result.Probabilities.Add(VexML::CClassificationProbability(c == preferred ? 0.7 : 0.1));
    }
    return result;
}

// The cases sit on both sides of the steps: 9 vectors give one decimal and 10 give two, 999 still
// give two and 1000 give three. They fit half the number of digits, rounded down, plus one: 100000
// has six digits and gets 3 + 1 = 4. A count of 0 is valid and gets one decimal.
TEST(MLClassifierTrainerTest, ReportPrecisionGrowsWithTheVectorCount)
{
    const std::pair<int, int> cases[] = {{0, 1},   {1, 1},    {9, 1},     {10, 2},    {100, 2},
                                         {999, 2}, {1000, 3}, {10000, 3}, {100000, 4}};
    for(const auto& [count, precision] : cases) {
        EXPECT_EQ(ReportPrecision(count), precision) << count;
    }
}

// Checks what the constructor alone does: the features are calculated and the problems built
// before any call to Train, and the log holds just the one line for it.
TEST(MLClassifierTrainerTest, ConstructionWritesItsStepAndBuildsTheProblems)
{
    CLog log;
    const CClassifierConfiguration configuration = twoFieldConfiguration();
    CClassifierTrainingData data(stripeDump(12, {0, 2, 3}).Ptr(), &log.Stream());
    {
        const CLinearClassifierTrainer trainer(configuration, data);
        EXPECT_EQ(log.Text(), "Calculating features\r\n");
        const VexML::CMemoryProblem* problem = trainer.GetTrainingProblem();
        ASSERT_NE(problem, nullptr);
        // Without a test dump there is no test problem at all, rather than an empty one.
        EXPECT_EQ(trainer.GetTestProblem(), nullptr);
        EXPECT_EQ(problem->GetVectorCount(), 12);
        // Four classes although the labels use only 0, 2 and 3: the count comes from the
        // configuration, not from the labels that happen to occur.
        EXPECT_EQ(problem->GetClassCount(), 4);
        EXPECT_EQ(problem->GetFeatureCount(), trainer.GetFeaturesCalculator()->GetFeaturesCount());
        // LFK_Count features for each of the two fields, and GFK_Count once per hypothesis. A
        // model with more fields therefore has longer vectors.
        EXPECT_EQ(problem->GetFeatureCount(), 2 * LFK_Count + GFK_Count);
        // Vectors keep the order of the hypotheses: number 4 has the label at 4 % 3 = 1 in the
        // list, which is 2.
        EXPECT_EQ(problem->GetClass(4), 2);
        EXPECT_EQ(problem->GetVectorWeight(4), 1.0);
    }
    // The test dump reaches a trainer through the data at construction, so a second trainer is
    // built after it is set.
    data.SetTestDump(stripeDump(5, {3}).Ptr());
    const CSVMClassifierTrainer withTest(configuration, data);
    ASSERT_NE(withTest.GetTestProblem(), nullptr);
    EXPECT_EQ(withTest.GetTestProblem()->GetVectorCount(), 5);
    // No parameter search in these trainers.
    CSVMClassifierTrainer& trainer = const_cast<CSVMClassifierTrainer&>(withTest);
    EXPECT_NE(InternalErrorSource([&] { trainer.FindBestParameters(); }), "");
}

// Ten vectors report with two decimals; the class that never occurs keeps
// its row and column; the names are the model's class names.
TEST(MLClassifierTrainerTest, QualityReportText)
{
    CLog log;
    const CClassifierConfiguration configuration = twoFieldConfiguration();
    const CClassifierTrainingData data(stripeDump(10, {0}).Ptr(), &log.Stream());
    CReportingTrainer trainer(configuration, data);
    VexML::CMemoryProblem problem(1, 4);
    // True classes by vector, with the predictions below them. They differ at positions 2, 7 and
    // 9, so 7 of 10 are right and the accuracy is 0.7. Class 3 appears in neither row.
    const int labels[] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 0};
    const int predicted[] = {0, 0, 1, 0, 1, 1, 2, 0, 2, 1};
    BObj::CArray<VexML::CClassificationResult> results;
    for(int i = 0; i < 10; ++i) {
        // Each vector has the same single feature, because the report works from the results
        // passed in and does not need to classify anything.
        problem.Add(VexML::CFloatVector(1, 1.f), 1.0, labels[i]);
        results.Add(resultOf(predicted[i], 4));
    }
    // The constructor has already logged its own step, so only the text after this point belongs
    // to the report.
    const std::string before = log.Text();
    trainer.ReportQuality(&problem, results, u"check");
    // Rows are true classes and columns are predictions: five vectors are truly NotField, three
    // found as such and two taken for Combined. The weighted F1 score is 53/75 = 0.7067, written
    // as 0.71 at two decimals, while the accuracy shows as 0.7 without a trailing zero.
    EXPECT_EQ(log.Text().substr(before.size()), "Quality report for: check\r\n"
                                                "Accuracy: 0.7\r\n"
                                                "Weighted F1 score: 0.71\r\n"
                                                "Confusion matrix:\r\n"
                                                "Class          0  1  2  3\r\n"
                                                "NotField (0)   3  2  0  0\r\n"
                                                "Combined (1)   0  2  0  0\r\n"
                                                "surname (2)    1  0  2  0\r\n"
                                                "given (3)      0  0  0  0\r\n"
                                                "\r\n");

    CConfusionMatrix matrix;
    trainer.CalculateConfusionMatrix(results, &problem, matrix);
    EXPECT_EQ(matrix.Height, 4);
    EXPECT_EQ(matrix.Width, 4);
    // The vector at position 7, truly class 2 and predicted as 0. Swapping rows and columns would
    // give 0 here.
    EXPECT_EQ(matrix.GetAt(2, 0), 1);

    // Without vectors: no table.
    const VexML::CMemoryProblem empty(1, 4);
    const std::string beforeEmpty = log.Text();
    trainer.ReportQuality(&empty, {}, u"none");
    // With nothing to divide by, both measures are reported as 0. The word Empty stands in place
    // of the table, and no blank line follows it.
    EXPECT_EQ(log.Text().substr(beforeEmpty.size()),
              "Quality report for: none\r\nAccuracy: 0\r\nWeighted F1 score: 0\r\nConfusion matrix:\r\nEmpty\r\n");
    // The matrix still holds the 4 x 4 counts from above; the call has to clear them, not merely
    // leave them alone when there are no vectors.
    trainer.CalculateConfusionMatrix({}, &empty, matrix);
    EXPECT_EQ(matrix.Height, 0);
    EXPECT_TRUE(matrix.Counts.IsEmpty());

    // A null problem is a programming error, unlike the empty one above, which gets a regular
    // report.
    EXPECT_NE(InternalErrorSource([&] { trainer.ReportQuality(nullptr, {}, u"none"); }), "");
    // Classifying into a non-empty array is a broken precondition.
    VexML::CLinear linear(VexML::CLinear::CParams{});
    const BObj::CPtr<VexML::IModel> model = VexML::COneVersusAll(linear).Train(*trainer.GetTrainingProblem());
    BObj::CArray<VexML::CClassificationResult> all;
    // The array starts empty and receives one result per vector of the training problem. The
    // second call below finds these ten still in it and is refused.
    trainer.ClassifyAll(trainer.GetTrainingProblem(), *model, all);
    EXPECT_EQ(all.Size(), 10);
    EXPECT_NE(InternalErrorSource([&] { trainer.ClassifyAll(trainer.GetTrainingProblem(), *model, all); }), "");
}

// Train goes through the overridable steps in their order: the model, its
// accuracy on the training and the test problem, the report of the model on
// the training problem; a subclass's own report replaces the base's.
TEST(MLClassifierTrainerTest, TrainTakesItsOverridableSteps)
{
    // The run without a test dump shows that the test step is left out altogether, not called with
    // a null problem.
    for(const bool withTest : {true, false}) {
        CLog log;
        CClassifierTrainingData data(stripeDump(12, {0, 2, 3}).Ptr(), &log.Stream());
        if(withTest) {
            data.SetTestDump(stripeDump(5, {3}).Ptr());
        }
        CStepsTrainer trainer(twoFieldConfiguration(), data);
        CTrainingQuality quality;
        // Values no accuracy can take, so both must have been overwritten by Train. In particular
        // Test has to become 0 when there is no test problem, not keep what the caller left there.
        quality.Training = -1.0;
        quality.Test = -1.0;
        BObj::CPtr<VexML::IModel> model;
        trainer.Train(quality, model);
        ASSERT_NE(model, nullptr);
        // The caller gets the very object TrainModel returned, so an override of that step decides
        // the final model.
        EXPECT_EQ(model.Ptr(), trainer.Trained);
        std::vector<std::string> expected = {"TrainModel training", "CalculateModelAccuracy training trained"};
        if(withTest) {
            expected.push_back("CalculateModelAccuracy test trained");
        }
        // The last "train" is the report's name, which problemName does not produce; the report
        // covers the training problem in both runs, even when there is a test problem.
        expected.push_back("ReportModelQuality training trained train");
        EXPECT_EQ(trainer.Steps, expected) << withTest;
        // An assertion that stops the test, since the entries are indexed right below.
        ASSERT_EQ(trainer.Accuracies.size(), withTest ? 2u : 1u);
        // Exact equality is right here: the quality must carry the value the overridden step
        // returned, with no second calculation or rounding.
        EXPECT_EQ(quality.Training, trainer.Accuracies[0]);
        EXPECT_EQ(quality.Test, withTest ? trainer.Accuracies[1] : 0.0);
        const std::string text = log.Text();
        EXPECT_EQ(text.find("Quality report for: train\r\n"), std::string::npos) << text;
        // "Own report" and its line break are 12 characters, so the log has to end with the
        // subclass's report and nothing may be written after it.
        EXPECT_EQ(text.substr(text.size() - 12), "Own report\r\n");
    }
}

// One-hot vectors of four features, labelled with their hot feature: the
// linear one-versus-all model trained on them classifies a vector as its
// hot feature, so the model measures of a problem whose labels differ from
// the hot features are known by hand.
TEST(MLClassifierTrainerTest, ModelMeasuresClassifyTheWholeProblemFirst)
{
    CLog log;
    const CClassifierConfiguration configuration = twoFieldConfiguration();
    const CClassifierTrainingData data(stripeDump(10, {0}).Ptr(), &log.Stream());
    CReportingTrainer trainer(configuration, data);
    // A vector of four features with a 1 at the given position, so the position alone decides the
    // class the model finds.
    const auto oneHot = [](int hot) {
        VexML::CFloatVector vector(4);
        vector.SetAt(hot, 1.f);
        return vector;
    };
    VexML::CMemoryProblem training(4, 4);
    for(int i = 0; i < 20; ++i) {
        // Five vectors for each of the four classes, all identical within a class.
        training.Add(oneHot(i % 4), 1.0, i % 4);
    }
    VexML::CLinear linear(VexML::CLinear::CParams{});
    const BObj::CPtr<VexML::IModel> model = VexML::COneVersusAll(linear).Train(training);
    // The rest of the test takes the hot feature for the prediction, so it stops here if the model
    // does not reproduce that mapping perfectly.
    ASSERT_EQ(trainer.CalculateModelAccuracy(&training, *model), 1.0);

    // True classes and hot features (the predictions).
    const int labels[] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 0};
    const int predicted[] = {0, 0, 1, 0, 1, 1, 2, 0, 2, 1};
    VexML::CMemoryProblem problem(4, 4);
    for(int i = 0; i < 10; ++i) {
        // The feature carries the wanted prediction and the label the true class. Vector 7 is hot
        // at 0 but labelled 2, so the model must get it wrong.
        problem.Add(oneHot(predicted[i]), 1.0, labels[i]);
    }
    EXPECT_DOUBLE_EQ(trainer.CalculateModelAccuracy(&problem, *model), 0.7);
    // Per class F1: 2/3 (5 vectors), 2/3 (2), 4/5 (3), none of class 3.
    EXPECT_NEAR(trainer.CalculateModelF1Score(&problem, *model), 53.0 / 75.0, 1e-12);
    CConfusionMatrix matrix;
    trainer.CalculateModelConfusionMatrix(&problem, *model, matrix);
    ASSERT_EQ(matrix.Height, 4);
    ASSERT_EQ(matrix.Width, 4);
    // Each row adds up to the vectors of its true class: 5, 2, 3 and 0.
    const int counts[4][4] = {{3, 2, 0, 0}, {0, 2, 0, 0}, {1, 0, 2, 0}, {0, 0, 0, 0}};
    for(int row = 0; row < 4; ++row) {
        for(int column = 0; column < 4; ++column) {
            EXPECT_EQ(matrix.GetAt(row, column), counts[row][column]) << row << " " << column;
        }
    }
    const std::string before = log.Text();
    trainer.ReportModelQuality(&problem, *model, u"model");
    // The same text as for the hand-made results in QualityReportText, since the labels and
    // predictions are the same; here the predictions come from running the model.
    EXPECT_EQ(log.Text().substr(before.size()), "Quality report for: model\r\n"
                                                "Accuracy: 0.7\r\n"
                                                "Weighted F1 score: 0.71\r\n"
                                                "Confusion matrix:\r\n"
                                                "Class          0  1  2  3\r\n"
                                                "NotField (0)   3  2  0  0\r\n"
                                                "Combined (1)   0  2  0  0\r\n"
                                                "surname (2)    1  0  2  0\r\n"
                                                "given (3)      0  0  0  0\r\n"
                                                "\r\n");
    EXPECT_NE(InternalErrorSource([&] { trainer.ReportModelQuality(nullptr, *model, u"none"); }), "");
}

// Five parts need five vectors; fewer are the caller's error, not a broken
// precondition.
TEST(MLClassifierTrainerTest, TooFewHypothesesAreRefused)
{
    for(const int kind : {CK_OneVersusAllLinear, CK_OneVersusAllSvm}) {
        // Nothing at all, and the largest count that is still refused.
        for(const int count : {0, 4}) {
            CLog log;
            CClassifierTrainingData data(stripeDump(count, {0, 2}).Ptr(), &log.Stream());
            // The kind in the data does not choose the trainer here; the test creates the matching
            // class itself below.
            data.ClassifierKind = kind;
            std::unique_ptr<CMLClassifierTrainer> trainer;
            if(kind == CK_OneVersusAllLinear) {
                trainer = std::make_unique<CLinearClassifierTrainer>(twoFieldConfiguration(), data);
            } else {
                trainer = std::make_unique<CSVMClassifierTrainer>(twoFieldConfiguration(), data);
            }
            CTrainingQuality quality;
            BObj::CPtr<VexML::IModel> model;
            // Only Train is inside the check: building a trainer on no hypotheses or on four has
            // to succeed, and the refusal comes with the training.
            const BObj::CCheckError error = TestSupport::CheckErrorOf([&] { trainer->Train(quality, model); });
            EXPECT_STREQ(error.Error().Identifier(), "ERR_IDREADER_TOO_FEW_TRAINING_HYPOTHESES")
                << kind << " " << count;
            // A refused training leaves the caller's model pointer null.
            EXPECT_EQ(model, nullptr);
        }
        // Five are enough.
        CLog log;
        // Labels 0, 2, 0, 2, 0: the smallest accepted dump, with one vector for each of the five
        // parts.
        const CClassifierTrainingData data(stripeDump(5, {0, 2}).Ptr(), &log.Stream());
        CLinearClassifierTrainer trainer(twoFieldConfiguration(), data);
        CTrainingQuality quality;
        BObj::CPtr<VexML::IModel> model;
        trainer.Train(quality, model);
        EXPECT_NE(model, nullptr) << kind;
    }
}

// Shares one set of cards among its tests, because setting it up saves networks and trains a card
// model. The tests use the same reader and must not leave it changed.
class MLClassifierTrainerCardsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { cards = std::make_unique<IDDocsTests::CLabelledCards>(); }
    static void TearDownTestSuite() { cards.reset(); }
    // Runs before each test. Skipping here keeps the test body from running, so the bodies may use
    // the cards without asking for the font again.
    void SetUp() override
    {
        if(!cards->HasFont()) {
            GTEST_SKIP() << "no DejaVu font";
        }
    }

    static std::unique_ptr<IDDocsTests::CLabelledCards> cards;
};

std::unique_ptr<IDDocsTests::CLabelledCards> MLClassifierTrainerCardsTest::cards;

// One training writes its steps and two reports, and the library's trainers
// report their progress to the library log.
TEST_F(MLClassifierTrainerCardsTest, TrainingLogsItsStepsAndReports)
{
    // Cards 0 to 7, none of which is among the cards 100 to 107 that taught the model its field
    // locations.
    const BObj::CPtr<CHypothesesDump> training = cards->Dumps(0, 8);
    for(const int kind : {CK_OneVersusAllLinear, CK_OneVersusAllSvm}) {
        CLog log;
        // A separate log for the library, so its progress lines cannot disturb the exact text
        // checked in the trainer's own log.
        CLog libraryLog;
        CClassifierTrainingData data(training.Ptr(), &log.Stream());
        data.LibraryLog = &libraryLog.Stream();
        data.ClassifierKind = kind;
        const CClassifierConfiguration configuration = cards->Reader().GetClassifierConfiguration();
        std::unique_ptr<CMLClassifierTrainer> trainer;
        if(kind == CK_OneVersusAllLinear) {
            trainer = std::make_unique<CLinearClassifierTrainer>(configuration, data);
        } else {
            trainer = std::make_unique<CSVMClassifierTrainer>(configuration, data);
        }
        CTrainingQuality quality;
        BObj::CPtr<VexML::IModel> model;
        trainer->Train(quality, model);
        ASSERT_NE(model, nullptr);
        EXPECT_GT(quality.Training, 0.9) << kind;
        // No test dump is set, so the test accuracy stays at 0, which here means not measured.
        EXPECT_EQ(quality.Test, 0.0) << kind;

        const std::string text = log.Text();
        const std::string start =
            "Calculating features\r\nTraining\r\nQuality report for: cross validation\r\nAccuracy: ";
        EXPECT_EQ(text.substr(0, start.size()), start) << text;
        // The two line breaks in front are the end of the cross-validation table and its blank
        // line, so this finds the second report right behind the first.
        const std::size_t train = text.find("\r\n\r\nQuality report for: train\r\nAccuracy: ");
        ASSERT_NE(train, std::string::npos) << text;
        // Skips the four line-break characters and then 20 more, past the 19 of "Quality report
        // for:", so that the heading just found is not met again. A hit would be a third report.
        EXPECT_EQ(text.find("Quality report for:", train + 4 + 20), std::string::npos) << text;
        // Both reports hold every class's row under its name; the text ends
        // with the empty line after the table.
        for(const std::string name : {"NotField (0) ", "Combined (1) ", "surname (2) ", "names (3) ", "number (6) "}) {
            // The line break in front ties the name to the start of a row, so the same word
            // elsewhere in a line does not count.
            EXPECT_NE(text.find("\r\n" + name), std::string::npos) << name;
            EXPECT_NE(text.find("\r\n" + name, train), std::string::npos) << name;
        }
        EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
        // The training accuracy is the one reported, at the problem's precision.
        const int precision = ReportPrecision(trainer->GetTrainingProblem()->GetVectorCount());
        const std::string accuracy =
            BObj::Utf16ToUtf8(Zentrope::DoubleToString(quality.Training, precision, true).Str());
        const std::string reported = "Quality report for: train\r\nAccuracy: " + accuracy + "\r\n";
        EXPECT_EQ(text.substr(train + 4, reported.size()), reported) << text;
        // Classes count from 0 and the card has seven, so class 6 is the last: seeing it shows the
        // one-versus-all training went through to the end.
        EXPECT_NE(libraryLog.Text().find("One versus all: class 6\r\n"), std::string::npos) << kind;
    }
}

TEST_F(MLClassifierTrainerCardsTest, TestDumpIsMeasuredToo)
{
    CLog log;
    CClassifierTrainingData data(cards->Dumps(0, 6).Ptr(), &log.Stream());
    // Cards 20 and 21 are neither among the training cards 0 to 5 nor among those the locations
    // learned from, so the test accuracy is measured on new cards.
    data.SetTestDump(cards->Dumps(20, 2).Ptr());
    CLinearClassifierTrainer trainer(cards->Reader().GetClassifierConfiguration(), data);
    CTrainingQuality quality;
    BObj::CPtr<VexML::IModel> model;
    trainer.Train(quality, model);
    EXPECT_GT(quality.Training, 0.9);
    // A lower bar than for training: these cards are unseen, and with just two of them a few wrong
    // hypotheses already weigh heavily.
    EXPECT_GT(quality.Test, 0.8);
    // The test accuracy is handed back in the quality only; the log gets no report for it.
    EXPECT_EQ(log.Text().find("Quality report for: test"), std::string::npos);
}

} // namespace
