// The feature-selection family of the cross-validation search: its chains of
// features transformers, its candidates, and a search over them whose
// chosen learner survives in a classifier pattern.
#include "LearningTestModels.h"
#include "LearningTestSupport.h"
#include "cnn/CrossValidationTrainingModelFinder.h"
#include "cnn/FeaturesTransformers.h"
#include "cnn/FeaturesTransformingModel.h"
#include "brioobj/Trace.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using TestSupport::InternalErrorSource;

std::vector<std::string> TraceLines(const std::function<void()>& action)
{
    std::vector<std::string> lines;
    const BObj::TTraceSink previous =
        BObj::SetTraceSink([&](const BObj::CUnicodeString& text) { lines.push_back(BObj::Utf16ToUtf8(text.View())); });
    action();
    BObj::SetTraceSink(previous);
    return lines;
}

// The class is decided by features 0 and 1 (three classes), the others are noise.
BObj::CPtr<VexML::CMemoryProblem> Features(int features, int rows, unsigned seed)
{
    return LearningTest::RandomProblem(features, 3, rows, seed, 1.f, [](const VexML::CFloatVector& x) {
        return x[0] < -0.2f ? 0 : (x[1] < 0.f ? 1 : 2);
    });
}

TEST(FeaturesSelectionCVModels, ChainsHaveTheirOutputCounts)
{
    const BObj::CPtr<VexML::CMemoryProblem> problem = Features(10, 40, 5);
    const struct {
        BObj::CPtr<Image::IFeaturesTransformer> Chain;
        int Outputs;
    } cases[] = {
        // 10 kept 6 (0.6 x 10), polynomial 6 x 9 / 2 = 27, kept 9 (0.35 x 27 truncated).
        {Image::CreateChiSquarePipeline(0.6f, 0.35f), 9},
        {Image::CreateChiSquarePipeline(0.1f, 0.85f), 1}, // 1 kept, 2 polynomial, 1 kept
        {Image::CreateRbfPipeline(1.5f, 0.001f), 15},
        {Image::CreateRbfPipeline(0.5f, 0.001f), 5},
    };
    for(const auto& c : cases) {
        EXPECT_FALSE(c.Chain->IsTrained());
        c.Chain->Train(problem.Ptr());
        EXPECT_EQ(c.Chain->GetOutputFeaturesCount(problem.Ptr()), c.Outputs);
    }
}

TEST(FeaturesSelectionCVModels, RatioAndScaleCandidatesInOrder)
{
    const BObj::CPtr<Image::ICrossValidationModels> family =
        Image::CreateCrossValidationModels(Image::CSearchSpace{}, 1);
    EXPECT_FALSE(family->NeedsOneVersusAll());
    EXPECT_NE(dynamic_cast<Image::CFeaturesTransformingTraniningModel*>(family->CreateDefaultModel().get()), nullptr);
    Image::TTrainingModels candidates;
    const std::vector<std::string> lines = TraceLines([&] { family->CreateModels(candidates); });
    ASSERT_EQ(candidates.size(), 189u);
    for(const auto& candidate : candidates) {
        ASSERT_NE(dynamic_cast<Image::CFeaturesTransformingTraniningModel*>(candidate.get()), nullptr);
    }
    // Every pipeline candidate traces one line after the inner linear SVMs traced their grid.
    std::vector<std::string> pipelineLines;
    for(const std::string& line : lines) {
        if(line.find(" : ") != std::string::npos) {
            pipelineLines.push_back(line);
        }
    }
    ASSERT_EQ(pipelineLines.size(), 189u);
    EXPECT_EQ(lines.size(), 189u + 21 * 9);
    EXPECT_EQ(lines[0], "0, err=0.000100 gamma=-1.000000\n");
    EXPECT_EQ(lines[8], "8, err=10000.000000 gamma=-1.000000\n");
    EXPECT_EQ(pipelineLines[0], "1 : th1=0.100000 th2=0.100000\n");
    EXPECT_EQ(pipelineLines[9], "10 : th1=0.100000 th2=0.350000\n");
    EXPECT_EQ(pipelineLines[143], "144 : th1=0.850000 th2=0.850000\n");
    EXPECT_EQ(pipelineLines[144], "1 : scale=0.500000\n");
    EXPECT_EQ(pipelineLines[188], "45 : scale=2.500000\n");
}

TEST(FeaturesSelectionCVModels, UnknownSelectionModeIsAnInternalError)
{
    const Image::CLogSpaceIterator<double> grid(1.0, 10.0, 1);
    const BObj::CPtr<Image::CBinarySvmCVModels> linear(
        new Image::CBinarySvmCVModels(VexML::CSvm::CParams{}, grid, grid));
    Image::CFeaturesSelectionCVModels family(3, linear);
    Image::TTrainingModels candidates;
    EXPECT_EQ(InternalErrorSource([&] { family.CreateModels(candidates); }), "ClassficationTasks");
}

// The progress of a search, the percents only.
class CPercents : public Image::IModelFinderCallback {
public:
    std::vector<int> Percents;

    void ReportProgress(int percent, const BObj::CUnicodeString&) override { Percents.push_back(percent); }
};

// The whole feature-selection search on a small problem; the chosen learner
// trains a model that a classifier pattern holds and gives back unchanged.
// The smallest ratios keep one feature of the 14 polynomial features of 4
// selected ones: forty features are the least that every candidate takes.
TEST(FeaturesSelectionCVModels, SearchChoosesAPipelineThatClassifiesHeldOutVectors)
{
    const BObj::CPtr<VexML::CMemoryProblem> problem = Features(40, 90, 17);
    Image::CCrossValidationTrainingModelFinder finder;
    Image::CCrossValidationTrainingModelFinder::CParams params;
    params.Kind = Image::CCrossValidationTrainingModelFinder::CrossValidationKind;
    params.Problem = problem.Ptr();
    params.FoldsCount = 3;
    BObj::CPtr<CPercents> progress(new CPercents());
    params.Callback = progress.Ptr();
    finder.SetParams(params);
    Image::CCrossValidationTrainingModelFinder::CResult result;
    TraceLines([&] { finder.FindModel(1, result); });
    ASSERT_TRUE(result.HasModel());
    EXPECT_FALSE(result.NeedsOneVersusAll);
    ASSERT_EQ(progress->Percents.size(), 189u + 4);
    EXPECT_EQ(progress->Percents[3], 1); // 100 / 189 rounded up
    EXPECT_EQ(progress->Percents.back(), 100);

    const BObj::CPtr<VexML::IModel> model = result.Model->Train(*problem);
    std::vector<int> featureIds;
    for(int f = 0; f < 40; ++f) {
        featureIds.push_back(f);
    }
    const CnnTest::TBytes pattern = CnnTest::StoredWrapper(*CnnTest::LoadedWrapper(CnnTest::WrapperForm(
        2, u"forty features", 3, featureIds, CnnTest::ModelForm(model))));
    const BObj::CPtr<Image::CClassifierWrapper> wrapper = CnnTest::LoadedWrapper(pattern);
    const BObj::CPtr<VexML::CMemoryProblem> heldOut = Features(40, 200, 23);
    int correct = 0;
    for(int i = 0; i < heldOut->GetVectorCount(); ++i) {
        const VexML::CFloatVectorDesc row = heldOut->GetMatrix().GetRow(i);
        BObj::CArray<double> values;
        for(int f = 0; f < 40; ++f) {
            values.Add(row.GetValue(f));
        }
        VexML::CClassificationResult direct;
        ASSERT_TRUE(model->Classify(row, direct));
        const int chosen = wrapper->Classify(values);
        EXPECT_EQ(chosen, direct.PreferredClass);
        correct += chosen == heldOut->GetClass(i) ? 1 : 0;
    }
    // At least 80 % of the 200 held-out vectors right (90 training vectors, eight noise features).
    EXPECT_GE(correct, 160);
}

} // namespace
