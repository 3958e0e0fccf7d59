/*
 * Checks a view that shows either one cross-validation part of a problem or the vectors outside
 * that part. The sample vectors carry their own index as a feature value, so a helper can read
 * from a view's rows which vectors it holds and compare that with the view's index translation,
 * classes and weights. The tests match those indexes against expected lists, then cover forwarded
 * feature data, refused arguments and the lifetime of the problem. The last one trains a boosting
 * model on a training view and classifies the matching test view with it.
 */
#include "TestSupport.h"
#include "vexml/CrossValidationSubProblem.h"
#include "vexml/GradientBoost.h"
#include <algorithm>
#include <numeric>
#include <set>
#include <vector>

namespace {

using VexML::CCrossValidationSubProblem;

// Vector i has the sparse feature 1 = i (and feature 0 = 1 for even i, so
// that rows differ in length), weight i + 1 and class i mod 3; feature 2 is
// discrete with discretization value 7.
BObj::CPtr<VexML::CMemoryProblem> IndexedProblem(int count)
{
    // No vector sets feature 2. It is there for its discrete flag and discretization value, which
    // the forwarding test reads back.
    BObj::CPtr<VexML::CMemoryProblem> problem(new VexML::CMemoryProblem(3, 3));
    for(int i = 0; i < count; ++i) {
        VexML::CSparseFloatVector vector;
        if(i % 2 == 0) {
            vector.SetAt(0, 1.f);
        }
        // For i = 0 this stores an explicit zero, and ViewedIndexes relies on it being kept: row 0
        // must have size 2 like the other even rows.
        vector.SetAt(1, static_cast<float>(i));
        problem->Add(vector, i + 1.0, i % 3);
    }
    problem->SetDiscreteFeature(2, true);
    problem->SetDiscretizationValue(2, 7);
    return problem;
}

// The whole problem's indexes of a view's vectors, read back from the view's
// own rows, classes and weights, which must agree with the translation.
std::vector<int> ViewedIndexes(const CCrossValidationSubProblem& view)
{
    // Filled in the view's own order, so a caller comparing with a list checks the order of the
    // vectors as well as their choice.
    std::vector<int> indexes;
    const VexML::CSparseFloatMatrixDesc matrix = view.GetMatrix();
    EXPECT_EQ(view.GetVectorCount(), matrix.Height);
    for(int i = 0; i < view.GetVectorCount(); ++i) {
        // Small integers are exact in a float, so the cast gives back the index that
        // IndexedProblem stored.
        const int whole = static_cast<int>(matrix.GetRow(i).GetValue(1));
        EXPECT_EQ(whole, view.TranslateIndex(i));
        // Even vectors hold features 0 and 1, odd ones feature 1 alone. A row taken with a
        // neighbour's start or length would fail here.
        EXPECT_EQ(whole % 2 == 0 ? 2 : 1, matrix.GetRow(i).Size);
        EXPECT_EQ(whole % 3, view.GetClass(i));
        EXPECT_EQ(whole + 1.0, view.GetVectorWeight(i));
        indexes.push_back(whole);
    }
    return indexes;
}

TEST(CrossValidationSubProblem, PartsAreFormedByPosition)
{
    // 12 vectors in 5 parts: parts 0 and 1 hold 3 vectors, parts 2 to 4 hold 2.
    struct CCase {
        int Part;
        bool IsTest;
        std::vector<int> Indexes;
    };
    // Vector i belongs to part i mod 5. Part 2 therefore tests 2 and 7, since 12 is past the end,
    // and its training view is the other ten in ascending order.
    const CCase cases[] = {
        {0, true, {0, 5, 10}},
        {1, true, {1, 6, 11}},
        {2, true, {2, 7}},
        {4, true, {4, 9}},
        {0, false, {1, 2, 3, 4, 6, 7, 8, 9, 11}},
        {2, false, {0, 1, 3, 4, 5, 6, 8, 9, 10, 11}},
        {4, false, {0, 1, 2, 3, 5, 6, 7, 8, 10, 11}},
    };
    const BObj::CPtr<VexML::CMemoryProblem> problem = IndexedProblem(12);
    for(const CCase& test : cases) {
        SCOPED_TRACE(testing::Message() << "part " << test.Part << (test.IsTest ? " test" : " training"));
        const CCrossValidationSubProblem view(problem.Ptr(), 5, test.Part, test.IsTest);
        EXPECT_EQ(test.Indexes, ViewedIndexes(view));
    }
}

TEST(CrossValidationSubProblem, PartAndComplementCoverTheProblemOnce)
{
    struct CCase {
        int Count;
        int Parts;
    };
    // Covers an uneven split, an even one, the smallest number of parts, more parts than vectors
    // (with 3 vectors in 5 parts, parts 3 and 4 test nothing) and an empty problem.
    const CCase cases[] = {{12, 5}, {10, 5}, {11, 2}, {3, 5}, {0, 3}, {17, 4}};
    for(const CCase& test : cases) {
        const BObj::CPtr<VexML::CMemoryProblem> problem = IndexedProblem(test.Count);
        std::vector<int> allTests;
        for(int part = 0; part < test.Parts; ++part) {
            SCOPED_TRACE(testing::Message() << test.Count << " vectors, part " << part << "/" << test.Parts);
            const std::vector<int> tested =
                ViewedIndexes(CCrossValidationSubProblem(problem.Ptr(), test.Parts, part, true));
            const std::vector<int> trained =
                ViewedIndexes(CCrossValidationSubProblem(problem.Ptr(), test.Parts, part, false));
            for(const int index : tested) {
                EXPECT_EQ(part, index % test.Parts);
            }
            // Sorted together, the two views must give 0 to Count - 1 exactly, so a vector that is
            // missing, or present in both views, breaks the equality.
            std::vector<int> both = tested;
            both.insert(both.end(), trained.begin(), trained.end());
            std::sort(both.begin(), both.end());
            std::vector<int> expected(static_cast<std::size_t>(test.Count));
            std::iota(expected.begin(), expected.end(), 0);
            EXPECT_EQ(expected, both);
            EXPECT_TRUE(std::is_sorted(trained.begin(), trained.end()));
            allTests.insert(allTests.end(), tested.begin(), tested.end());
        }
        // The set drops repeats, so this checks coverage over the parts. The remainder check above
        // already keeps different parts from sharing a vector.
        EXPECT_EQ(static_cast<std::size_t>(test.Count), std::set<int>(allTests.begin(), allTests.end()).size());
    }
}

TEST(CrossValidationSubProblem, FeaturesAreForwardedUntranslated)
{
    const BObj::CPtr<VexML::CMemoryProblem> problem = IndexedProblem(12);
    // This view holds just vectors 3 and 8, so feature index 2 would be out of range if it were
    // translated like a vector index.
    const CCrossValidationSubProblem view(problem.Ptr(), 5, 3, true);
    EXPECT_EQ(3, view.GetClassCount());
    EXPECT_EQ(3, view.GetFeatureCount());
    EXPECT_EQ(3, view.GetMatrix().Width);
    EXPECT_TRUE(view.IsDiscreteFeature(2));
    EXPECT_FALSE(view.IsDiscreteFeature(1));
    EXPECT_EQ(7, view.GetDiscretizationValue(2));
    EXPECT_EQ(VexML::CMemoryProblem::DefaultDiscretizationValue, view.GetDiscretizationValue(0));
}

TEST(CrossValidationSubProblem, BrokenPreconditionsAreNamedInternalErrors)
{
    const BObj::CPtr<VexML::CMemoryProblem> problem = IndexedProblem(12);
    const std::string constructor = "VexML::CCrossValidationSubProblem::CCrossValidationSubProblem";
    struct CCase {
        const VexML::IProblem* Problem;
        int Parts;
        int Part;
    };
    // In order: no problem, a single part, zero parts, a part below the range, and a part equal to
    // the number of parts.
    const CCase refused[] = {
        {nullptr, 5, 0}, {problem.Ptr(), 1, 0}, {problem.Ptr(), 0, 0}, {problem.Ptr(), 5, -1}, {problem.Ptr(), 5, 5}};
    for(const CCase& test : refused) {
        SCOPED_TRACE(testing::Message() << "parts " << test.Parts << ", part " << test.Part);
        EXPECT_EQ(constructor, VexMLTest::InternalErrorSource(
                                   [&] { CCrossValidationSubProblem(test.Problem, test.Parts, test.Part, true); }));
    }

    const std::string translate = "VexML::CCrossValidationSubProblem::translateIndex";
    // The test view of part 2 holds vectors 2 and 7, the training view the other ten. Indexes 2
    // and 10 are thus the first past the end, and 9 is the last valid one.
    const CCrossValidationSubProblem part(problem.Ptr(), 5, 2, true);
    const CCrossValidationSubProblem rest(problem.Ptr(), 5, 2, false);
    EXPECT_EQ(translate, VexMLTest::InternalErrorSource([&] { part.TranslateIndex(2); }));
    EXPECT_EQ(translate, VexMLTest::InternalErrorSource([&] { part.TranslateIndex(-1); }));
    // The class and weight getters report the same source as TranslateIndex, which shows that they
    // go through the same range check.
    EXPECT_EQ(translate, VexMLTest::InternalErrorSource([&] { part.GetClass(2); }));
    EXPECT_EQ(translate, VexMLTest::InternalErrorSource([&] { rest.GetVectorWeight(10); }));
    EXPECT_EQ("", VexMLTest::InternalErrorSource([&] { rest.GetVectorWeight(9); }));
}

TEST(CrossValidationSubProblem, ViewKeepsItsProblemAlive)
{
    const VexML::CMemoryProblem* raw = nullptr;
    BObj::CPtr<CCrossValidationSubProblem> view;
    {
        const BObj::CPtr<VexML::CMemoryProblem> problem = IndexedProblem(12);
        raw = problem.Ptr();
        // Built from a raw pointer. After this block the local reference is gone, so the view must
        // hold one of its own.
        view = new CCrossValidationSubProblem(raw, 4, 1, false);
    }
    EXPECT_EQ(std::vector<int>({0, 2, 3, 4, 6, 7, 8, 10, 11}), ViewedIndexes(*view));
}

TEST(CrossValidationSubProblem, LearnersTrainOnAView)
{
    // Class 0 where feature 0 is set (even vectors); the training view of
    // part 1 teaches it, and its test view is classified by it.
    BObj::CPtr<VexML::CMemoryProblem> problem(new VexML::CMemoryProblem(2, 2));
    for(int i = 0; i < 40; ++i) {
        VexML::CFloatVector vector(2);
        vector.SetAt(0, i % 2 == 0 ? 1.f : 0.f);
        // Unrelated to the class, so the trees have to find feature 0 as the one that decides.
        vector.SetAt(1, static_cast<float>(i % 7));
        problem->Add(vector, 1.0, i % 2);
    }
    VexML::CGradientBoost::CParams params;
    params.IterationsCount = 10;
    params.MaxTreeDepth = 2;
    const BObj::CPtr<CCrossValidationSubProblem> training(new CCrossValidationSubProblem(problem.Ptr(), 5, 1, false));
    const BObj::CPtr<CCrossValidationSubProblem> test(new CCrossValidationSubProblem(problem.Ptr(), 5, 1, true));
    const BObj::CPtr<VexML::IModel> model = VexML::CGradientBoost(params).Train(*training);
    // 40 vectors in 5 parts give 8 each. Part 1 tests 1, 6, 11 up to 36, alternately odd and even,
    // so both classes are asked for.
    ASSERT_EQ(8, test->GetVectorCount());
    for(int i = 0; i < test->GetVectorCount(); ++i) {
        VexML::CClassificationResult result;
        ASSERT_TRUE(model->Classify(test->GetMatrix().GetRow(i), result));
        EXPECT_EQ(test->GetClass(i), result.PreferredClass) << "vector " << test->TranslateIndex(i);
    }
}

} // namespace
