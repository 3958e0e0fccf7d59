#include "iddocs/GboostClassifierTrainer.h"
#include "support/ErrorChecks.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <string>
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

TEST(GboostClassifierTrainer, ReportPrecisionGrowsWithTheProblem)
{
    const std::pair<int, int> cases[] = {{9, 1}, {10, 2}, {100, 2}, {999, 2}, {1000, 3}, {10000, 3}, {1, 1}};
    for(const auto& [count, precision] : cases) {
        EXPECT_EQ(precision, ReportPrecision(count)) << count << " vectors";
    }
}

} // namespace
