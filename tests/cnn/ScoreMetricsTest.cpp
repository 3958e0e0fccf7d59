// The problem view without small classes and the score metrics of the
// cross-validation search.
#include "cnn/NoSmallClassesProblem.h"
#include "cnn/ScoreMetrics.h"
#include "vexml/ClassicTestSupport.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

using Image::CNoSmallClassesProblem;
using TestSupport::InternalErrorSource;

// Vector i has the single feature value i and the weight i + 1; the classes in order.
BObj::CPtr<VexML::CMemoryProblem> ProblemOf(const std::vector<int>& classes, int classCount)
{
    // One feature per vector is enough here, because the tests only need to recognise a row, not
    // to train on it.
    BObj::CPtr<VexML::CMemoryProblem> problem(new VexML::CMemoryProblem(1, classCount));
    for(std::size_t i = 0; i < classes.size(); ++i) {
        // The value i and the weight i + 1 both carry the source index, so a row of a view shows
        // which vector it came from. Changing either breaks the row checks below.
        VexML::CFloatVector vector(1, static_cast<float>(i));
        problem->Add(vector, static_cast<double>(i + 1), classes[i]);
    }
    return problem;
}

// Classes 0, 1, 2 with 7, 3 and 5 vectors, interleaved.
std::vector<int> InterleavedClasses()
{
    // Class 1 sits at indices 1, 5 and 10, between the others, so leaving it out shifts the
    // positions of the vectors after it instead of just shortening the end.
    return {0, 1, 2, 0, 0, 1, 2, 0, 2, 0, 1, 2, 0, 2, 0};
}

TEST(NoSmallClassesProblem, LeavesOutSmallClassesAndRenumbersTheOthers)
{
    const BObj::CPtr<VexML::CMemoryProblem> viewed = ProblemOf(InterleavedClasses(), 3);
    const BObj::CPtr<CNoSmallClassesProblem> view(new CNoSmallClassesProblem(viewed.Ptr()));
    // The minimum is inclusive: class 2 has exactly 5 vectors and stays, while class 1 with 3
    // goes. That leaves 7 + 5 = 12 vectors in classes 0 and 2.
    ASSERT_TRUE(view->Filter(5));
    EXPECT_EQ(view->GetClassCount(), 2);
    EXPECT_EQ(view->GetFeatureCount(), 1);
    ASSERT_EQ(view->GetVectorCount(), 12);
    // v counts rows of the view and i rows of the source; v moves on only for kept vectors, so the
    // loop also checks that the source order is preserved. For i = 2, v is 1: class 2 has become
    // 1, the weight is 3 and the value 2.
    int v = 0;
    for(int i = 0; i < viewed->GetVectorCount(); ++i) {
        if(viewed->GetClass(i) == 1) {
            continue;
        }
        SCOPED_TRACE(i);
        EXPECT_EQ(view->GetClass(v), viewed->GetClass(i) == 0 ? 0 : 1);
        EXPECT_EQ(view->GetVectorWeight(v), i + 1.0);
        EXPECT_EQ(view->GetMatrix().GetRow(v).GetValue(0), static_cast<float>(i));
        ++v;
    }
}

TEST(NoSmallClassesProblem, FailsWhenFewerThanTwoClassesStay)
{
    // The class sizes 7, 3 and 5 decide the first three rows: a minimum of 6 leaves only class 0,
    // 3 keeps all three classes, and 8 leaves none. In the last row the sizes are 2, 1, 0 and 0,
    // so two classes remain.
    const struct {
        std::vector<int> Classes;
        int ClassCount;
        int Minimum;
        int Kept; // -1: the filter fails
    } cases[] = {
        {InterleavedClasses(), 3, 6, -1},
        {InterleavedClasses(), 3, 3, 3},
        {InterleavedClasses(), 3, 8, -1},
        {{}, 2, 1, -1},
        {{0, 0, 1}, 4, 1, 2}, // classes without vectors are left out
    };
    for(const auto& c : cases) {
        // The pointer returned by ProblemOf lives only until the end of this statement, so the
        // calls below rely on the view keeping what it needs of the problem.
        const BObj::CPtr<CNoSmallClassesProblem> view(new CNoSmallClassesProblem(ProblemOf(c.Classes, c.ClassCount).Ptr()));
        EXPECT_EQ(view->Filter(c.Minimum), c.Kept >= 0) << c.Minimum;
        if(c.Kept >= 0) {
            EXPECT_EQ(view->GetClassCount(), c.Kept);
        } else {
            // A failed filter has to leave the view empty, even when one class was large enough,
            // as with the minimum of 6.
            EXPECT_EQ(view->GetVectorCount(), 0);
        }
    }
}

// Filtering the same view again starts over: the classes are numbered from 0.
TEST(NoSmallClassesProblem, FilteringAgainStartsOver)
{
    const BObj::CPtr<CNoSmallClassesProblem> view(new CNoSmallClassesProblem(ProblemOf(InterleavedClasses(), 3).Ptr()));
    ASSERT_TRUE(view->Filter(5));
    // The lower minimum brings class 1 back, which works only if the sizes are counted in the
    // source again. Filtering the previous selection would give 2 classes and 12 vectors.
    ASSERT_TRUE(view->Filter(3));
    EXPECT_EQ(view->GetClassCount(), 3);
    EXPECT_EQ(view->GetVectorCount(), 15);
    for(int i = 0; i < 15; ++i) {
        // With all classes kept the new numbers equal the old ones, so the view must repeat the
        // source list exactly.
        EXPECT_EQ(view->GetClass(i), InterleavedClasses()[static_cast<std::size_t>(i)]);
    }
}

TEST(NoSmallClassesProblem, NeedsAProblem)
{
    EXPECT_EQ(InternalErrorSource([] { CNoSmallClassesProblem view(nullptr); }), "NoSmallClassesProblem");
}

BObj::CArray<VexML::CClassificationResult> Predicted(const std::vector<int>& classes)
{
    BObj::CArray<VexML::CClassificationResult> results;
    for(const int c : classes) {
        VexML::CClassificationResult result;
        // The score functions get nothing but the preferred class to work with; the rest of the
        // result stays as constructed.
        result.PreferredClass = c;
        results.Add(result);
    }
    return results;
}

TEST(ScoreMetrics, WeightedF1Score)
{
    // Each class counts by its share of the vectors, not by the vector weights i + 1 that
    // ProblemOf sets. In the row {0, 1} against {5, 1}, class 0 scores 0 and class 1 scores 1,
    // each with share 1/2, giving 0.5; the weights 1 and 2 would give 2/3.
    const struct {
        std::vector<int> Classes;
        std::vector<int> Predictions;
        int ClassCount;
        double Score;
    } cases[] = {
        {{0, 0, 1, 2, 2}, {0, 0, 1, 2, 2}, 3, 1.0},
        // Every vector of class 0 taken for class 1: precision 0 for class 1, recall 0 for class 0.
        {{0, 0, 0}, {1, 1, 1}, 2, 0.0},
        // F1 2/3 (weight 3/6), 0.8 (weight 2/6) and 0 (weight 1/6).
        {{0, 0, 0, 1, 1, 2}, {0, 0, 1, 1, 1, 0}, 3, 0.6},
        // A class with no vectors and no predictions adds nothing.
        {{0, 1}, {0, 1}, 5, 1.0},
        // A preferred class outside the classes is a miss of the vector's class.
        {{0, 1}, {5, 1}, 2, 0.5},
        {{0, 1}, {-1, 1}, 2, 0.5},
    };
    for(const auto& c : cases) {
        const BObj::CPtr<VexML::CMemoryProblem> problem = ProblemOf(c.Classes, c.ClassCount);
        EXPECT_NEAR(Image::CalculateWeightedF1Score(Predicted(c.Predictions), problem.Ptr()), c.Score, 1e-12);
        // Exact equality is intended: the general classification score has to be the weighted F1
        // score itself, not a value close to it.
        EXPECT_EQ(Image::CalculateClassificationScore(Predicted(c.Predictions), problem.Ptr()),
            Image::CalculateWeightedF1Score(Predicted(c.Predictions), problem.Ptr()));
    }
}

TEST(ScoreMetrics, ScoreNeedsOneResultPerVector)
{
    // Three vectors against two results: the count mismatch must be reported, not scored over the
    // shorter list.
    const BObj::CPtr<VexML::CMemoryProblem> problem = ProblemOf({0, 1, 1}, 2);
    EXPECT_EQ(InternalErrorSource([&] { Image::CalculateWeightedF1Score(Predicted({0, 1}), problem.Ptr()); }),
        "ScoreMetrics");
    EXPECT_EQ(InternalErrorSource([&] { Image::CalculateWeightedF1Score(Predicted({0, 1}), nullptr); }),
        "ScoreMetrics");
}

TEST(ScoreMetrics, FoldStatistics)
{
    VexML::CCrossValidationResult result;
    Image::CScoreStatistics none = Image::CalculateScoreStatistics(result);
    // Without folds Min is greater than Max, which cannot happen with real scores, and Mean is
    // NaN. NaN never equals itself, hence isnan instead of a comparison.
    EXPECT_EQ(none.Min, 1.0);
    EXPECT_EQ(none.Max, -1.0);
    EXPECT_TRUE(std::isnan(none.Mean));
    result.Scores = {0.5, 0.875, 0.75};
    const Image::CScoreStatistics three = Image::CalculateScoreStatistics(result);
    EXPECT_EQ(three.Min, 0.5);
    EXPECT_EQ(three.Max, 0.875);
    // The three scores add up to exactly 2.125 in binary, so only the division by 3 rounds and an
    // exact comparison holds.
    EXPECT_EQ(three.Mean, 0.708333333333333333);
}

TEST(ScoreMetrics, BetterScoreByMeanThenMinimumThenMaximum)
{
    const Image::CScoreStatistics base{0.5, 0.9, 0.7}; // Min, Max, Mean
    // Each field decides only when the ones before it are equal: a mean of 0.71 wins despite a
    // lower minimum and maximum, and at an equal mean a minimum of 0.6 wins despite a maximum of
    // 0.1. The equal means rely on the same literal 0.7 in both places.
    const struct {
        Image::CScoreStatistics Other;
        bool Better;
    } cases[] = {
        {{0.1, 0.2, 0.71}, true},
        {{0.6, 1.0, 0.69}, false},
        {{0.6, 0.1, 0.7}, true},
        {{0.4, 1.0, 0.7}, false},
        {{0.5, 0.95, 0.7}, true},
        {{0.5, 0.85, 0.7}, false},
        {{0.5, 0.9, 0.7}, false}, // equal: not better
    };
    for(const auto& c : cases) {
        EXPECT_EQ(Image::IsBetterScore(c.Other, base), c.Better) << c.Other.Min << " " << c.Other.Max << " " << c.Other.Mean;
    }
}

} // namespace
