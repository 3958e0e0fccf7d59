// The features transformers: what each learns and gives, the preconditions
// they refuse, and their stored forms.
#include "LearningTestSupport.h"
#include "cnn/FeaturesTransformers.h"
#include "support/StoredBytes.h"
#include "cnnservices/KeyValueMetaparams.h"
#include "vexml/Learning.h"
#include "vexml/Random.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

using namespace Image;
using namespace LearningTest;
using BObj::CPtr;
using TestSupport::CheckErrorId;
using TestSupport::IntBytes;
using TestSupport::InternalErrorSource;

namespace {

// Builds a problem from literal rows of a vector and its class, each with weight 1. An empty list
// of rows is allowed and gives a problem without vectors, which the precondition cases use to make
// min-max training fail.
CPtr<VexML::CMemoryProblem> ProblemOf(int features, const std::vector<std::pair<VexML::CSparseFloatVector, int>>& rows,
    int classes = 2)
{
    CPtr<VexML::CMemoryProblem> problem(new VexML::CMemoryProblem(features, classes));
    for(const auto& [vector, classNumber] : rows) {
        problem->Add(vector, 1.0, classNumber);
    }
    return problem;
}

// 10 features: 7, 5 and 2 depend on the class (in that order of strength),
// the others are 1 in every vector.
CPtr<VexML::CMemoryProblem> ChiSquareProblem()
{
    CPtr<VexML::CMemoryProblem> problem(new VexML::CMemoryProblem(10, 2));
    for(int i = 0; i < 40; ++i) {
        const int classNumber = i % 2;
        VexML::CSparseFloatVector vector;
        for(int j = 0; j < 10; ++j) {
            // Classes alternate, so there are 20 vectors of each. Feature 7 is stored in all 20 of
            // class 0 and none of class 1. Feature 5 also appears in 5 vectors of class 1 (i = 1,
            // 9, 17, 25, 33), and feature 2 in 10 of them (i = 1, 5, ... 37). The more class 1
            // vectors share a feature, the weaker its dependence on the class, which fixes the
            // ranking 7, 5, 2.
            const bool stored = j == 7 ? classNumber == 0
                : j == 5             ? classNumber == 0 || i % 8 == 1
                : j == 2             ? classNumber == 0 || i % 4 == 1
                                     : true;
            if(stored) {
                vector.SetAt(j, 1.0f);
            }
        }
        problem->Add(vector, 1.0, classNumber);
    }
    return problem;
}

// 10 features of values in [-100, 100); the class is the sign of the sum of
// the first `informative` ones, so that only their weights survive the L1
// penalty of the linear learner.
CPtr<VexML::CMemoryProblem> LinearProblem(int informative)
{
    return RandomProblem(10, 2, 1000, 5, 100.0f, [&](const VexML::CFloatVector& vector) {
        float sum = 0;
        // Features from `informative` on never enter the sum, so they carry no information about
        // the class and a learner has no reason to weight them.
        for(int j = 0; j < informative; ++j) {
            sum += vector[j];
        }
        return sum > 0 ? 0 : 1;
    });
}

// The class is the sign of the first feature plus the last. With a single feature both are the
// same one, so the class is simply its sign; the stored form test relies on that with one feature.
CPtr<VexML::CMemoryProblem> TwoClassProblem(int features, int rows, unsigned seed)
{
    return RandomProblem(features, 2, rows, seed, 1.0f,
        [](const VexML::CFloatVector& vector) { return vector[0] + vector[vector.Size() - 1] > 0 ? 0 : 1; });
}

// Makes a chain that shares its parts with the caller, so a test can keep a pointer to a part and
// look at it after the chain has trained it. Null parts are passed on unchecked, because the
// refusal of a null part is itself one of the tested cases.
CPtr<CSequentalFeaturesTransfromer> Chain(std::initializer_list<CPtr<IFeaturesTransformer>> parts)
{
    BObj::CArray<CPtr<IFeaturesTransformer>> array;
    for(const CPtr<IFeaturesTransformer>& part : parts) {
        array.Add(part);
    }
    return new CSequentalFeaturesTransfromer(array);
}

// The ratio is set here, before any training, since a trained transformer refuses a new one. A
// ratio above 1 already raises the internal error in this call, without a Train.
CPtr<CChiSquareFeaturesTransformer> ChiSquare(float ratio)
{
    CPtr<CChiSquareFeaturesTransformer> transformer(new CChiSquareFeaturesTransformer);
    transformer->SetKeepRatio(ratio);
    return transformer;
}

// Scale and gamma both have to be in place before Train: training without a scale is refused, and
// so is changing either one afterwards.
CPtr<CRBFSamplerFeaturesTransformer> Rbf(float scale, float gamma)
{
    CPtr<CRBFSamplerFeaturesTransformer> transformer(new CRBFSamplerFeaturesTransformer);
    transformer->SetScale(scale);
    transformer->SetGamma(gamma);
    return transformer;
}

// Vectors of `count` features that transforms are compared on.
std::vector<VexML::CSparseFloatVector> SampleVectors(int count)
{
    std::vector<VexML::CSparseFloatVector> vectors;
    // The seed is fixed, so two calls with the same count give the same four vectors. Comparing
    // the outputs of two transformers through Transformed depends on this.
    const std::vector<float> values = VexMLTest::RandomValues(4 * count, 77);
    for(int v = 0; v < 4; ++v) {
        VexML::CSparseFloatVector vector;
        // Vectors 0 and 2 store all features; vectors 1 and 3 start at feature 1 and step by 2, so
        // with 6 features they store 1, 3 and 5. This way the comparisons also cover features that
        // a vector leaves out.
        for(int j = v % 2; j < count; j += 1 + v % 2) {
            vector.SetAt(j, values[static_cast<std::size_t>(v * count + j)]);
        }
        vectors.push_back(vector);
    }
    return vectors;
}

// Joins the dense outputs of the four sample vectors into one list of 4 x `outputs` values, so
// that two transformers can be compared with a single equality. `inputs` has to be a count the
// transformer accepts, as some kinds refuse an index beyond their input.
std::vector<float> Transformed(const IFeaturesTransformer& transformer, int inputs, int outputs)
{
    std::vector<float> all;
    for(const VexML::CSparseFloatVector& vector : SampleVectors(inputs)) {
        const std::vector<float> values = DenseOf(transformer.Transform(vector), outputs);
        all.insert(all.end(), values.begin(), values.end());
    }
    return all;
}

// Two classes of 6 features with values in [-100, 100): large enough for
// the linear learner's L1 penalty to keep some weights.
CPtr<VexML::CMemoryProblem> SixFeaturesProblem()
{
    // Features 0 to 2 decide the class and 3 to 5 are noise. There are exactly two classes because
    // the linear transformer refuses to train on three.
    return RandomProblem(6, 2, 400, 3, 100.0f,
        [](const VexML::CFloatVector& v) { return v[0] + v[1] + v[2] > 0 ? 0 : 1; });
}

// One trained transformer of every class, on a problem of 6 features.
std::vector<CPtr<CBaseFeaturesTransformer>> TrainedOfEveryKind()
{
    // The problem and the transformers are made anew on each call, so a test may reset or retrain
    // what it gets without affecting another test.
    const CPtr<VexML::CMemoryProblem> problem = SixFeaturesProblem();
    std::vector<CPtr<CBaseFeaturesTransformer>> all{new CMinMaxFeaturesTransformer,
        new CFeaturesBinarizationTransformer, ChiSquare(0.5f).Ptr(), new CLinearClassifierFeaturesTransformer,
        new CPolynomialFeaturesTransformer, Rbf(1.5f, 0.5f).Ptr(),
        Chain({new CMinMaxFeaturesTransformer, ChiSquare(0.5f).Ptr(), new CPolynomialFeaturesTransformer}).Ptr()};
    // From 6 inputs, chi-square keeps 3, the polynomial gives 6 + 21 = 27 and the random Fourier
    // part 6 x 1.5 = 9. The chain goes 6, 6, 3 and then 3 + 6 = 9.
    for(const CPtr<CBaseFeaturesTransformer>& transformer : all) {
        transformer->Train(problem.Ptr());
    }
    return all;
}

} // namespace

// A value x maps to (x - minimum) / (maximum - minimum + 0.001). The added 0.001 keeps the
// division defined for a feature whose range is a single point, at the price of very large results
// for values off that point.
TEST(FeaturesTransformersTest, MinMaxScalesByTheRangeOfEveryFeature)
{
    // Feature 0 is 5 in every vector: its range is 5 to 5.
    const auto problem = ProblemOf(2, {{Sparse({{0, 5}, {1, 1}}), 0}, {Sparse({{0, 5}, {1, 3}}), 1},
        {Sparse({{0, 5}, {1, 2}}), 0}});
    CMinMaxFeaturesTransformer transformer;
    transformer.Train(problem.Ptr());
    ASSERT_EQ(2, transformer.GetRanges().Size());
    EXPECT_EQ(5.0f, transformer.GetRanges()[0].Minimum);
    EXPECT_EQ(5.0f, transformer.GetRanges()[0].Maximum);
    const VexML::CSparseFloatVector result = transformer.Transform(Sparse({{1, 2}}));
    // (0 - 5) / 0.001: an unstored 0 becomes -5000.
    EXPECT_FLOAT_EQ(-5000.0f, result.GetValue(0));
    // Feature 1 ranges from 1 to 3, so 2 maps to (2 - 1) / (2 + 0.001).
    EXPECT_FLOAT_EQ(1.0f / 2.001f, result.GetValue(1));
    // The input stored one element and the result has two: the unstored feature 0 is scaled as a 0
    // and has to be written out, because it no longer maps to 0.
    EXPECT_EQ(2, result.NumberOfElements());
    EXPECT_FLOAT_EQ(0.0f, transformer.Transform(Sparse({{0, 5}})).GetValue(0));
    // Features beyond the ranges are kept as they are.
    EXPECT_FLOAT_EQ(7.0f, transformer.Transform(Sparse({{4, 7}})).GetValue(4));
}

TEST(FeaturesTransformersTest, MinMaxRangesCountTheZerosOfVectorsThatDoNotStoreAFeature)
{
    // Feature 0 is stored (as 5) in two of three vectors, feature 1 in two,
    // feature 2 in none: every vector that leaves a feature out has 0 there.
    const auto problem = ProblemOf(3, {{Sparse({{0, 5}}), 0}, {Sparse({{1, 4}}), 1}, {Sparse({{0, 5}, {1, 2}}), 0}});
    CMinMaxFeaturesTransformer transformer;
    transformer.Train(problem.Ptr());
    const auto& ranges = transformer.GetRanges();
    ASSERT_EQ(3, ranges.Size());
    // The minimum is 0 although the stored values of feature 0 are both 5, because the second
    // vector leaves the feature out. Looking at stored values alone would give the range 5 to 5
    // and send that vector to -5000.
    EXPECT_EQ(0.0f, ranges[0].Minimum);
    EXPECT_EQ(5.0f, ranges[0].Maximum);
    EXPECT_EQ(0.0f, ranges[1].Minimum);
    EXPECT_EQ(4.0f, ranges[1].Maximum);
    EXPECT_EQ(0.0f, ranges[2].Minimum);
    EXPECT_EQ(0.0f, ranges[2].Maximum);
    // The training vectors land in [0, 1].
    const std::vector<float> first = DenseOf(transformer.Transform(Sparse({{0, 5}})), 3);
    // The divisor is the width 5 plus 0.001, so the largest training value lands just below 1 and
    // not on it.
    EXPECT_FLOAT_EQ(5.0f / 5.001f, first[0]);
    EXPECT_FLOAT_EQ(0.0f, first[1]);
    EXPECT_FLOAT_EQ(0.0f, first[2]);
}

TEST(FeaturesTransformersTest, BinarizationMapsStoredValuesAndNeedsNoTraining)
{
    // The threshold is left at its default of 0. A value above it becomes 1 and others become 0,
    // so 0.5 gives 1 while 0 and -1 give 0.
    CFeaturesBinarizationTransformer transformer;
    const VexML::CSparseFloatVector result = transformer.Transform(Sparse({{0, 0.0f}, {2, 0.5f}, {3, -1.0f}}));
    // A stored 0 stays stored; unstored features stay unstored.
    ASSERT_EQ(3, result.NumberOfElements());
    EXPECT_EQ((std::vector<float>{0, 0, 1, 0}), DenseOf(result, 4));
    EXPECT_EQ(0, result.GetDesc().Indexes[0]);
}

TEST(FeaturesTransformersTest, ChiSquareKeepsTheShareOfTheMostClassDependentFeatures)
{
    // The count is the truncated product, unlike the linear transformer, which rounds the same 3.5
    // up to 4.
    const CPtr<CChiSquareFeaturesTransformer> transformer = ChiSquare(0.35f);
    transformer->Train(ChiSquareProblem().Ptr());
    // 10 x 0.35 = 3.5 features: 3 are kept.
    EXPECT_EQ(3, transformer->OutputFeaturesCount());
    const auto& selected = transformer->GetSelectedFeatures();
    // The selection holds the full ranking of the 10 inputs, best first, and not just the 3 kept
    // ones. The output count tells how many entries from its front are used, and the stored form
    // keeps both.
    ASSERT_EQ(10, selected.Size());
    EXPECT_EQ(7, selected[0]);
    EXPECT_EQ(5, selected[1]);
    EXPECT_EQ(2, selected[2]);
    // Equal scores keep the order of the features.
    EXPECT_EQ(0, selected[3]);
    // The seven features stored in all vectors tie, so they fill places 3 to 9 in their own order:
    // 0, 1, 3, 4, 6, 8, 9.
    EXPECT_EQ(9, selected[9]);
    const VexML::CSparseFloatVector result = transformer->Transform(Sparse({{2, 0.2f}, {5, 0.5f}, {8, 0.8f}}));
    // Outputs follow the ranking and not the feature numbers: output 0 is feature 7, which is
    // unstored here and gives 0, output 1 is feature 5 and output 2 is feature 2. Feature 8 is not
    // among the kept ones, so its 0.8 is dropped.
    EXPECT_EQ((std::vector<float>{0.0f, 0.5f, 0.2f}), DenseOf(result, 3));
    // The 0 for the missing feature 7 is stored as an element too.
    EXPECT_EQ(3, result.NumberOfElements());
}

TEST(FeaturesTransformersTest, LinearWeightsKeepTheShareRoundedAndOnlyWeightsAboveTheThreshold)
{
    struct CCase {
        int Informative;
        int Kept;
    };
    // Six weights survive: 10 x 0.35 = 3.5 rounds to 4. Two survive: 2.
    for(const CCase& test : {CCase{6, 4}, CCase{2, 2}}) {
        // Two limits apply and the smaller one wins: the rounded share of the 10 inputs, and the
        // number of weights above the threshold. With six informative features the share of 4
        // decides, with two the weights do.
        CLinearClassifierFeaturesTransformer transformer;
        transformer.SetKeepRatio(0.35f);
        transformer.Train(LinearProblem(test.Informative).Ptr());
        EXPECT_EQ(test.Kept, transformer.OutputFeaturesCount()) << test.Informative;
        for(int k = 0; k < test.Kept; ++k) {
            // The count alone would not show that the right features were chosen, so each kept one
            // must be among the informative features, which have the lowest numbers.
            EXPECT_LT(transformer.GetSelectedFeatures()[k], test.Informative) << test.Informative;
        }
    }
}

TEST(FeaturesTransformersTest, PolynomialGivesTheValuesThenSquaresAndProducts)
{
    // Training takes just the feature count from the problem as far as the output count goes: n
    // inputs give n + n(n + 1) / 2 outputs, here 2 + 3 = 5.
    const auto problem = ProblemOf(2, {{Sparse({{0, 1}}), 0}, {Sparse({{1, 1}}), 1}});
    CPolynomialFeaturesTransformer transformer;
    transformer.Train(problem.Ptr());
    EXPECT_EQ(5, transformer.OutputFeaturesCount());
    // For (2, 3) the outputs are the values 2 and 3, then 2 x 2, 2 x 3 and 3 x 3. Each product of
    // two different features appears once.
    EXPECT_EQ((std::vector<float>{2, 3, 4, 6, 9}), DenseOf(transformer.Transform(Sparse({{0, 2}, {1, 3}})), 5));
    const auto wide = TwoClassProblem(100, 4, 1);
    CPolynomialFeaturesTransformer large;
    large.Train(wide.Ptr());
    // 100 values plus 100 x 101 / 2 = 5050 squares and products.
    EXPECT_EQ(5150, large.OutputFeaturesCount());
}

TEST(FeaturesTransformersTest, RandomFourierFeaturesDependOnlyOnScaleGammaAndFeatureCount)
{
    const CPtr<CRBFSamplerFeaturesTransformer> first = Rbf(1.5f, 0.5f);
    const CPtr<CRBFSamplerFeaturesTransformer> second = Rbf(1.5f, 0.5f);
    // The two problems differ in their vectors and in how many there are, and agree in their 4
    // features. Equal outputs therefore show that the training data has no influence on the draws.
    first->Train(TwoClassProblem(4, 20, 1).Ptr());
    second->Train(TwoClassProblem(4, 50, 2).Ptr());
    // 4 x 1.5 outputs.
    ASSERT_EQ(6, first->OutputFeaturesCount());
    EXPECT_EQ(Transformed(*first, 4, 6), Transformed(*second, 4, 6));
    // The directions come first, value after value, from the fixed seed.
    VexML::CRandom random(CRBFSamplerFeaturesTransformer::Seed);
    // These two checks must draw in this order, because each call to Normal moves the generator
    // on. With gamma 0.5 the factor sqrt(2 x 0.5) is 1, which is why the second check can leave it
    // out.
    EXPECT_FLOAT_EQ(static_cast<float>(random.Normal(0.0, 1.0) * std::sqrt(2.0 * 0.5)), first->GetDirections()[0][0]);
    EXPECT_FLOAT_EQ(static_cast<float>(random.Normal(0.0, 1.0)), first->GetDirections()[0][1]);
    // cos(w.x + b) sqrt(2 / 6) for x = (1, 0, 0, 0).
    const float expected = std::cos(first->GetDirections()[2][0] + first->GetOffsets()[2]) * std::sqrt(2.0f / 6);
    // Output 2 uses direction 2 and offset 2. The vector is 1 in feature 0 and 0 elsewhere, so the
    // product with the direction is just that direction's first value.
    EXPECT_FLOAT_EQ(expected, first->Transform(Sparse({{0, 1}})).GetValue(2));
    // Retraining after a reset draws the same again.
    const std::vector<float> before = Transformed(*first, 4, 6);
    // The reset is required, since training a trained transformer is refused. It must also bring
    // the generator back to its seed, or the second training would draw different directions.
    first->Reset();
    first->Train(TwoClassProblem(4, 30, 9).Ptr());
    EXPECT_EQ(before, Transformed(*first, 4, 6));
}

TEST(FeaturesTransformersTest, ChainTrainsEveryPartOnWhatTheOnesBeforeGive)
{
    // Min-max, chi-square of half, polynomial: 8 -> 8 -> 4 -> 14.
    const CPtr<CMinMaxFeaturesTransformer> minMax(new CMinMaxFeaturesTransformer);
    const CPtr<CChiSquareFeaturesTransformer> chiSquare = ChiSquare(0.5f);
    const CPtr<CPolynomialFeaturesTransformer> polynomial(new CPolynomialFeaturesTransformer);
    // The chain and the test hold the same three parts, so the counts read below from each part
    // show what the chain trained it on.
    const CPtr<CSequentalFeaturesTransfromer> chain = Chain({minMax.Ptr(), chiSquare.Ptr(), polynomial.Ptr()});
    const CPtr<VexML::CMemoryProblem> problem = TwoClassProblem(8, 40, 4);
    chain->Train(problem.Ptr());
    EXPECT_EQ(8, minMax->OutputFeaturesCount());
    EXPECT_EQ(8, chiSquare->InputFeaturesCount());
    EXPECT_EQ(4, chiSquare->OutputFeaturesCount());
    EXPECT_EQ(4, polynomial->InputFeaturesCount());
    // 4 values plus 4 x 5 / 2 = 10 squares and products.
    EXPECT_EQ(14, polynomial->OutputFeaturesCount());
    EXPECT_EQ(8, chain->InputFeaturesCount());
    EXPECT_EQ(14, chain->GetOutputFeaturesCount(problem.Ptr()));
    const CPtr<VexML::IProblem> transformed = chain->TransformProblem(problem.Ptr());
    EXPECT_EQ(14, transformed->GetFeatureCount());
    EXPECT_EQ(problem->GetVectorCount(), transformed->GetVectorCount());
    for(const VexML::CSparseFloatVector& vector : SampleVectors(8)) {
        // Applying the parts by hand, innermost first, has to give exactly what the chain gives.
        // Swapping two parts would break this, as each was trained on the outputs of the one
        // before.
        const auto stepwise = polynomial->Transform(chiSquare->Transform(minMax->Transform(vector)));
        EXPECT_EQ(DenseOf(stepwise, 14), DenseOf(chain->Transform(vector), 14));
    }
    chain->Reset();
    EXPECT_FALSE(chain->IsTrained());
    EXPECT_FALSE(polynomial->IsTrained());
    // An untrained transformer answers -1 here and raises no error. A trained one asked about a
    // problem with another feature count does raise one.
    EXPECT_EQ(-1, chain->GetOutputFeaturesCount(problem.Ptr()));
}

// The vector weights 2.5 and 0.5 are not carried over to the transformed problem; classes, class
// count and order of the vectors are.
TEST(FeaturesTransformersTest, TransformedProblemHasUnitWeightsAndTheClasses)
{
    CPtr<VexML::CMemoryProblem> problem(new VexML::CMemoryProblem(2, 3));
    problem->Add(Sparse({{0, 1}}), 2.5, 2);
    problem->Add(Sparse({{1, 3}}), 0.5, 1);
    CPolynomialFeaturesTransformer transformer;
    transformer.Train(problem.Ptr());
    const CPtr<VexML::IProblem> transformed = transformer.TransformProblem(problem.Ptr());
    ASSERT_EQ(2, transformed->GetVectorCount());
    EXPECT_EQ(3, transformed->GetClassCount());
    EXPECT_EQ(2, transformed->GetClass(0));
    EXPECT_EQ(1, transformed->GetClass(1));
    EXPECT_EQ(1.0, transformed->GetVectorWeight(0));
    EXPECT_EQ(1.0, transformed->GetVectorWeight(1));
    // The second vector is (0, 3), and output 4 of the polynomial is the square of feature 1.
    EXPECT_EQ(9.0f, transformed->GetMatrix().GetRow(1).GetValue(4));
}

TEST(FeaturesTransformersTest, BrokenPreconditionsAreInternalErrors)
{
    const CPtr<VexML::CMemoryProblem> problem = TwoClassProblem(4, 20, 1);
    // One feature fewer than the problem that `trained` uses, for the cases where the sizes
    // disagree.
    const CPtr<VexML::CMemoryProblem> other = TwoClassProblem(3, 20, 1);
    const CPtr<VexML::CMemoryProblem> threeClasses = RandomProblem(4, 3, 30, 2, 1.0f,
        [](const VexML::CFloatVector& v) { return v[0] < -0.3f ? 0 : (v[0] > 0.3f ? 1 : 2); });
    // Trains on the 4-feature problem and hands back the same object through its base class, so
    // cases that call a setter of the derived class must cast it back.
    const auto trained = [&](CPtr<CBaseFeaturesTransformer> transformer) {
        transformer->Train(problem.Ptr());
        return transformer;
    };
    struct CCase {
        const char* Name;
        std::function<void()> Action;
    };
    // Each action runs later, inside the loop, and uses the problems above by reference. Any setup
    // within an action has to succeed, for the error to come from the step the name describes. For
    // the chi-square case that keeps nothing, 0.05 x 10 = 0.5 truncates to 0 features.
    const CCase cases[] = {
        {"training twice", [&] { trained(new CMinMaxFeaturesTransformer)->Train(problem.Ptr()); }},
        {"no problem", [&] { CMinMaxFeaturesTransformer().Train(nullptr); }},
        {"min-max of no vectors", [&] { CMinMaxFeaturesTransformer().Train(ProblemOf(3, {}).Ptr()); }},
        {"min-max untrained", [&] { CMinMaxFeaturesTransformer().Transform(Sparse({{0, 1}})); }},
        {"chi-square untrained", [&] { CChiSquareFeaturesTransformer().Transform(Sparse({{0, 1}})); }},
        {"polynomial untrained", [&] { CPolynomialFeaturesTransformer().Transform(Sparse({{0, 1}})); }},
        {"random Fourier untrained", [&] { Rbf(1, 1)->Transform(Sparse({{0, 1}})); }},
        {"chain untrained", [&] { Chain({new CFeaturesBinarizationTransformer})->Transform(Sparse({{0, 1}})); }},
        {"problem of another size",
            [&] { trained(new CFeaturesBinarizationTransformer)->TransformProblem(other.Ptr()); }},
        {"no problem to transform", [&] { trained(new CFeaturesBinarizationTransformer)->TransformProblem(nullptr); }},
        {"untrained problem transform", [&] { CFeaturesBinarizationTransformer().TransformProblem(problem.Ptr()); }},
        {"count for another size",
            [&] { trained(new CFeaturesBinarizationTransformer)->GetOutputFeaturesCount(other.Ptr()); }},
        {"keep ratio of a trained one",
            [&] { static_cast<CChiSquareFeaturesTransformer&>(*trained(ChiSquare(0.5f).Ptr())).SetKeepRatio(0.2f); }},
        {"keep ratio above 1", [&] { ChiSquare(1.5f); }},
        {"scale of a trained one",
            [&] { static_cast<CRBFSamplerFeaturesTransformer&>(*trained(Rbf(1, 1).Ptr())).SetScale(2); }},
        {"gamma of a trained one",
            [&] { static_cast<CRBFSamplerFeaturesTransformer&>(*trained(Rbf(1, 1).Ptr())).SetGamma(2); }},
        {"random Fourier without a scale", [&] { CRBFSamplerFeaturesTransformer().Train(problem.Ptr()); }},
        {"empty chain made", [&] { CSequentalFeaturesTransfromer(BObj::CArray<CPtr<IFeaturesTransformer>>()); }},
        {"chain of a null part", [&] { Chain({new CMinMaxFeaturesTransformer, nullptr}); }},
        {"empty chain trained", [&] { CSequentalFeaturesTransfromer().Train(problem.Ptr()); }},
        {"chi-square keeping nothing", [&] { ChiSquare(0.05f)->Train(ChiSquareProblem().Ptr()); }},
        // Values of [-1, 1): the L1 penalty keeps no weight.
        {"linear weights keeping nothing", [&] { CLinearClassifierFeaturesTransformer().Train(problem.Ptr()); }},
        {"linear weights of three classes", [&] { CLinearClassifierFeaturesTransformer().Train(threeClasses.Ptr()); }},
        {"polynomial index beyond the input",
            [&] { trained(new CPolynomialFeaturesTransformer)->Transform(Sparse({{4, 1}})); }},
        {"random Fourier index beyond the input", [&] { trained(Rbf(1, 1).Ptr())->Transform(Sparse({{4, 1}})); }},
    };
    for(const CCase& test : cases) {
        // The source text is compared with the spelling the transformers use, so it must stay
        // exactly as it is. All of these preconditions share that one source, and the case name
        // tells them apart in a failure.
        EXPECT_EQ("FeaturesTransfromer", InternalErrorSource(test.Action)) << test.Name;
    }
}

// A chain trains its parts in order, so a failure in a later part comes when earlier ones are
// already trained. The chain has to undo them, or the next attempt would be refused as training
// twice.
TEST(FeaturesTransformersTest, AChainThatFailsToTrainCanBeTrainedAgain)
{
    // The chi-square part keeps nothing of 10 features; the min-max part
    // before it trained already.
    const CPtr<CMinMaxFeaturesTransformer> minMax(new CMinMaxFeaturesTransformer);
    const CPtr<CChiSquareFeaturesTransformer> chiSquare = ChiSquare(0.05f);
    const CPtr<CSequentalFeaturesTransfromer> chain = Chain({minMax.Ptr(), chiSquare.Ptr()});
    EXPECT_EQ("FeaturesTransfromer", InternalErrorSource([&] { chain->Train(ChiSquareProblem().Ptr()); }));
    EXPECT_FALSE(minMax->IsTrained());
    // The same min-max object goes into a second chain. Its training succeeds only if the failed
    // chain left the part untrained.
    const CPtr<CSequentalFeaturesTransfromer> minMaxOnly = Chain({minMax.Ptr()});
    minMaxOnly->Train(ChiSquareProblem().Ptr());
    EXPECT_TRUE(minMaxOnly->IsTrained());
}

// Stored forms.

namespace {

// A class name is stored as one byte of length and then its characters. The cast would cut a
// length above 255, so this form fits short names only.
TBytes NameBytes(const std::string& name)
{
    TBytes bytes{static_cast<BObj::BYTE>(name.size())};
    bytes.insert(bytes.end(), name.begin(), name.end());
    return bytes;
}

std::string Utf8(const char16_t* name)
{
    return std::string(BObj::Utf16ToUtf8(name));
}

using TestSupport::DoubleBytes;
using TestSupport::FloatBytes;

// The version record 0, then the base part.
TBytes Base(int trainedByte, int inputs, int outputs)
{
    // The flag is an int and the counts are free, so that tests can write combinations no
    // transformer stores, such as the flag 2 or counts on an untrained one.
    return Concat({{0x00, static_cast<BObj::BYTE>(trainedByte)}, IntBytes({inputs, outputs})});
}

// A polymorphic object is its class name followed by its own form. A null object has no name and
// is the single byte 0, which one of the chain cases below uses.
TBytes Object(const char16_t* name, const TBytes& form)
{
    return Concat({NameBytes(Utf8(name)), form});
}

// The number of ranges is a parameter of its own, so it can disagree with the feature count. Each
// range is written as maximum 1, then minimum 0; reversing the two would describe a different
// range.
TBytes MinMax(int trainedByte, int inputs, int outputs, int ranges)
{
    // The first 0 is the version of the derived class. Base adds a second 0 for the version of the
    // base part, so two zero bytes stand before the flag.
    TBytes bytes = Concat({{0x00}, Base(trainedByte, inputs, outputs), IntBytes({ranges})});
    for(int r = 0; r < ranges; ++r) {
        bytes = Concat({bytes, FloatBytes(1.0f), FloatBytes(0.0f)});
    }
    return Object(MinMaxFeaturesTransformerName, bytes);
}

TBytes Binarization(int trainedByte, int inputs, int outputs, float threshold = 0.5f)
{
    return Object(FeaturesBinarizationTransformerName,
        Concat({{0x00}, Base(trainedByte, inputs, outputs), FloatBytes(threshold)}));
}

// A fitting form lists one entry for each input, while `outputs` says how many of them are kept:
// inputs 3, outputs 2 and {2, 0, 1} keep features 2 and 0.
TBytes ChiSquareForm(int inputs, int outputs, float ratio, const std::vector<int>& selected)
{
    return Object(ChiSquareFeaturesTransformerName, Concat({{0x00}, Base(1, inputs, outputs), FloatBytes(ratio),
        IntBytes({static_cast<int>(selected.size())}), IntBytes(selected)}));
}

TBytes Polynomial(int version, int trainedByte, int inputs, int outputs)
{
    // The version takes four bytes here, where the other forms use one.
    return Object(PolynomialFeaturesTransformerName, Concat({IntBytes({version}), Base(trainedByte, inputs, outputs)}));
}

// A random Fourier transformer of one input; `directions` of that many
// values each, offsets of `offsets` values (-1 null).
TBytes RbfForm(int outputs, int directions, int directionSize, int offsets, const TBytes& value = DoubleBytes(0.5))
{
    TBytes bytes = Concat({{0x00}, Base(1, 1, outputs), FloatBytes(1.0f), FloatBytes(1.0f), IntBytes({directions})});
    for(int d = 0; d < directions; ++d) {
        // The size of a vector is a single byte in front of its values, whereas the number of
        // directions before it is a full integer.
        bytes.push_back(static_cast<BObj::BYTE>(directionSize));
        for(int v = 0; v < directionSize; ++v) {
            bytes = Concat({bytes, value});
        }
    }
    // A count of -1 turns into the byte 0xFF, which marks the null vector, and no values follow
    // it.
    bytes.push_back(static_cast<BObj::BYTE>(offsets));
    for(int v = 0; v < std::max(offsets, 0); ++v) {
        bytes = Concat({bytes, DoubleBytes(0.25)});
    }
    return Object(RBFSamplerFeaturesTransformerName, bytes);
}

// Parts are complete objects with their names, as the functions above make them. The count comes
// from the list, so a negative count has to be written out by hand in its test case.
TBytes ChainForm(int trainedByte, int inputs, int outputs, const std::vector<TBytes>& parts)
{
    TBytes bytes = Concat({{0x00}, Base(trainedByte, inputs, outputs), IntBytes({static_cast<int>(parts.size())})});
    for(const TBytes& part : parts) {
        bytes = Concat({bytes, part});
    }
    return Object(SequentalFeaturesTransfromerName, bytes);
}

CPtr<CBaseFeaturesTransformer> LoadedTransformer(const TBytes& bytes, int length = -1)
{
    // Gives null when the loaded object is of a class that is not a transformer, or when there is
    // no object, so callers must check before using the result.
    return dynamic_cast<CBaseFeaturesTransformer*>(LoadedObject(bytes, length).Ptr());
}

} // namespace

TEST(FeaturesTransformersTest, StoredFormsHoldVersionBasePartAndFields)
{
    // Binarization of 3 features, threshold 0.25.
    const CPtr<CFeaturesBinarizationTransformer> binarization(new CFeaturesBinarizationTransformer);
    binarization->Train(TwoClassProblem(3, 4, 1).Ptr());
    // In order: own version, base version, trained flag, 3 inputs and 3 outputs, and the threshold
    // at its default of 0.
    EXPECT_EQ(Concat({{0x00, 0x00, 0x01}, IntBytes({3, 3}), FloatBytes(0.0f)}),
        Written([&](BObj::CArchive& archive) { binarization->Serialize(archive); }));
    // Min-max: each range as its maximum, then its minimum.
    const CPtr<CMinMaxFeaturesTransformer> minMax(new CMinMaxFeaturesTransformer);
    minMax->Train(ProblemOf(1, {{Sparse({{0, 1}}), 0}, {Sparse({{0, 3}}), 1}}).Ptr());
    // The three integers are the input count, the output count and the number of ranges.
    EXPECT_EQ(Concat({{0x00, 0x00, 0x01}, IntBytes({1, 1, 1}), FloatBytes(3.0f), FloatBytes(1.0f)}),
        Written([&](BObj::CArchive& archive) { minMax->Serialize(archive); }));
    // The polynomial form begins with a plain zero integer, the others with a version record.
    EXPECT_EQ(Concat({IntBytes({0}), {0x00, 0x00}, IntBytes({-1, -1})}),
        Written([](BObj::CArchive& archive) { CPolynomialFeaturesTransformer().Serialize(archive); }));
    // Untrained random Fourier features: no direction, the null offsets vector.
    EXPECT_EQ(Concat({{0x00, 0x00, 0x00}, IntBytes({-1, -1}), FloatBytes(2.0f), FloatBytes(0.5f), IntBytes({0}), {0xFF}}),
        Written([](BObj::CArchive& archive) { Rbf(2.0f, 0.5f)->Serialize(archive); }));
    // A chain holds its parts as polymorphic objects.
    EXPECT_EQ(ChainForm(0, -1, -1, {Binarization(0, -1, -1, 0.0f)}),
        StoredObject(Chain({new CFeaturesBinarizationTransformer}).Ptr()));
    // Trained random Fourier features: the vectors' values as doubles.
    const CPtr<CRBFSamplerFeaturesTransformer> rbf = Rbf(1.0f, 1.0f);
    // One input at scale 1 gives one direction of one value and one offset, the smallest trained
    // form.
    rbf->Train(TwoClassProblem(1, 4, 1).Ptr());
    const TBytes stored = Written([&](BObj::CArchive& archive) { rbf->Serialize(archive); });
    // Directions and offsets are floats in memory and are widened to doubles when stored. Loading
    // has to narrow them again, so a stored double outside the float range is refused as bad data.
    EXPECT_EQ(Concat({{0x00, 0x00, 0x01}, IntBytes({1, 1}), FloatBytes(1.0f), FloatBytes(1.0f), IntBytes({1}), {0x01},
                  DoubleBytes(rbf->GetDirections()[0][0]), {0x01}, DoubleBytes(rbf->GetOffsets()[0])}),
        stored);
}

TEST(FeaturesTransformersTest, ReloadedTransformersTransformTheSame)
{
    for(const CPtr<CBaseFeaturesTransformer>& transformer : TrainedOfEveryKind()) {
        // Applied to a reference to a polymorphic object, typeid gives the class of the object
        // itself, so the name in a failure is that of the derived class.
        const CBaseFeaturesTransformer& object = *transformer;
        const std::string name = Utf8(BObj::GetRegisteredClassName(typeid(object)).Ptr());
        const TBytes stored = StoredObject(transformer.Ptr());
        const CPtr<CBaseFeaturesTransformer> reloaded = LoadedTransformer(stored);
        ASSERT_NE(nullptr, reloaded) << name;
        EXPECT_TRUE(reloaded->IsTrained()) << name;
        EXPECT_EQ(transformer->OutputFeaturesCount(), reloaded->OutputFeaturesCount()) << name;
        // Read before the reset below, which sets the counts back to -1.
        const int outputs = transformer->OutputFeaturesCount();
        EXPECT_EQ(Transformed(*transformer, 6, outputs), Transformed(*reloaded, 6, outputs)) << name;
        // Storing the reloaded object must give the same bytes, which also catches a field that is
        // lost but does not change the four sample outputs.
        EXPECT_EQ(stored, StoredObject(reloaded.Ptr())) << name;
        // Untrained (reset) forms reload untrained and train again.
        transformer->Reset();
        const CPtr<CBaseFeaturesTransformer> untrained = LoadedTransformer(StoredObject(transformer.Ptr()));
        ASSERT_NE(nullptr, untrained) << name;
        EXPECT_FALSE(untrained->IsTrained()) << name;
        untrained->Train(SixFeaturesProblem().Ptr());
        // The reset transformer kept its settings, such as ratio, scale and gamma, through storing
        // and loading. Training on an equal problem then has to reproduce the same outputs, random
        // directions included.
        EXPECT_EQ(Transformed(*reloaded, 6, outputs), Transformed(*untrained, 6, outputs)) << name;
    }
}

TEST(FeaturesTransformersTest, TruncatedStoredTransformersAreBadData)
{
    for(const CPtr<CBaseFeaturesTransformer>& transformer : TrainedOfEveryKind()) {
        const TBytes stored = StoredObject(transformer.Ptr());
        // Cuts run from no bytes at all up to one byte short. The full length is left out because
        // it loads.
        for(int cut = 0; cut < static_cast<int>(stored.size()); ++cut) {
            EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] { LoadedObject(stored, cut); })) << cut;
        }
    }
}

TEST(FeaturesTransformersTest, StoredTransformersThatDoNotFitTogetherAreBadData)
{
    // A complete stored object of a class that is not a transformer, for the chain that must
    // refuse such a part.
    const TBytes keyValue =
        Concat({NameBytes(Utf8(Cnn::KeyValueMetaparamsName)), {0x00}, IntBytes({0})});
    struct CCase {
        const char* Name;
        TBytes Bytes;
    };
    // Each form departs from a fitting one in the point its name gives, and the rest agrees, so
    // the refusal can be put down to that point. For the counts that do not link, the polynomial
    // of 4 inputs and 14 outputs is right by itself, but the part before it gives 3.
    const CCase cases[] = {
        {"trained flag 2", Binarization(2, 3, 3)},
        {"untrained with counts", Binarization(0, 3, 3)},
        {"trained with no feature", Binarization(1, 0, 0)},
        {"trained with a negative count", Binarization(1, -5, -5)},
        {"trained beyond the feature limit", Binarization(1, MaxFeaturesCount + 1, MaxFeaturesCount + 1)},
        {"binarization changing the count", Binarization(1, 3, 4)},
        {"newer own version", Concat({NameBytes(Utf8(FeaturesBinarizationTransformerName)), {0x01},
                                  Base(1, 3, 3), FloatBytes(0.5f)})},
        {"newer base version", Concat({NameBytes(Utf8(FeaturesBinarizationTransformerName)), {0x00, 0x01, 0x01},
                                   IntBytes({3, 3}), FloatBytes(0.5f)})},
        {"min-max of fewer ranges than features", MinMax(1, 2, 2, 1)},
        {"min-max ranges when untrained", MinMax(0, -1, -1, 1)},
        {"min-max changing the count", MinMax(1, 2, 3, 2)},
        {"min-max of a negative range count",
            Object(MinMaxFeaturesTransformerName, Concat({{0x00}, Base(0, -1, -1), IntBytes({-1})}))},
        {"chi-square selecting beyond the input", ChiSquareForm(3, 2, 0.5f, {0, 1, 3})},
        {"chi-square selecting a negative feature", ChiSquareForm(3, 2, 0.5f, {0, -1, 2})},
        {"chi-square giving more than it selects", ChiSquareForm(3, 4, 0.5f, {0, 1, 2})},
        {"chi-square selection of another size", ChiSquareForm(3, 2, 0.5f, {0, 1})},
        {"chi-square keep ratio 0", ChiSquareForm(3, 1, 0.0f, {0, 1, 2})},
        {"chi-square keep ratio NaN", ChiSquareForm(3, 1, std::nanf(""), {0, 1, 2})},
        {"polynomial version 1", Polynomial(1, 0, -1, -1)},
        {"polynomial of a wrong output count", Polynomial(0, 1, 2, 4)},
        {"random Fourier of fewer directions than outputs", RbfForm(2, 1, 1, 2)},
        {"random Fourier direction of another size", RbfForm(1, 1, 2, 1)},
        {"random Fourier offsets of another size", RbfForm(1, 1, 1, 2)},
        {"random Fourier null offsets when trained", RbfForm(1, 1, 1, -1)},
        {"random Fourier value beyond a float", RbfForm(1, 1, 1, 1, DoubleBytes(1e300))},
        {"random Fourier vector count -2",
            Object(RBFSamplerFeaturesTransformerName, Concat({{0x00}, Base(0, -1, -1), FloatBytes(1), FloatBytes(1),
                IntBytes({0}), {0xFE}, IntBytes({-2})}))},
        {"chain of a null part", ChainForm(0, -1, -1, {{0x00}})},
        {"chain of another class", ChainForm(0, -1, -1, {keyValue})},
        {"chain of a negative count",
            Object(SequentalFeaturesTransfromerName, Concat({{0x00}, Base(0, -1, -1), IntBytes({-1})}))},
        {"trained chain of no part", ChainForm(1, 3, 3, {})},
        {"trained chain of an untrained part", ChainForm(1, 3, 3, {Binarization(0, -1, -1)})},
        {"untrained chain of a trained part", ChainForm(0, -1, -1, {Binarization(1, 3, 3)})},
        {"chain whose counts do not link", ChainForm(1, 3, 9, {Binarization(1, 3, 3), Polynomial(0, 1, 4, 14)})},
        {"chain giving another count", ChainForm(1, 3, 4, {Binarization(1, 3, 3)})},
    };
    // The forms themselves are right: with fitting values they load.
    ASSERT_NE(nullptr, LoadedTransformer(ChainForm(1, 3, 9, {Binarization(1, 3, 3), Polynomial(0, 1, 3, 9)})));
    // Two outputs need two directions of one value, as there is one input, and two offsets.
    ASSERT_NE(nullptr, LoadedTransformer(RbfForm(2, 2, 1, 2)));
    // The selection is a ranking, so it need not be in ascending order.
    ASSERT_NE(nullptr, LoadedTransformer(ChiSquareForm(3, 2, 0.5f, {2, 0, 1})));
    ASSERT_NE(nullptr, LoadedTransformer(MinMax(1, 2, 2, 2)));
    for(const CCase& test : cases) {
        // These loads count as proof only because the fitting forms above were accepted first; a
        // mistake in the byte builders would otherwise make all forms fail and look like correct
        // refusals.
        EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] { LoadedObject(test.Bytes); })) << test.Name;
    }
}

TEST(FeaturesTransformersTest, DamagedStoredTransformersLoadOnlyIntoUsableOnes)
{
    // Every byte changed: either the form is refused as bad data, or the
    // transformer that loads transforms vectors of its input count.
    for(const CPtr<CBaseFeaturesTransformer>& transformer : TrainedOfEveryKind()) {
        const TBytes stored = StoredObject(transformer.Ptr());
        for(std::size_t at = 0; at < stored.size(); ++at) {
            // The three masks flip the lowest bit, the highest bit and the whole byte. On a
            // trained flag of 1 they give 0, 0x81 and 0xFE.
            for(const BObj::BYTE change : {0x01, 0x80, 0xFF}) {
                // The damage is done to a fresh copy, so exactly one byte differs from the stored
                // form each time.
                TBytes damaged = stored;
                damaged[at] ^= change;
                // The two checks are nested because they look for different errors: the inner one
                // reports an error id for bad data, the outer one the source of an internal error.
                // A transformer that loads but then breaks one of its own preconditions shows up
                // in the outer check.
                const std::string source = InternalErrorSource([&] {
                    const std::string error = CheckErrorId([&] {
                        const CPtr<CBaseFeaturesTransformer> loaded = LoadedTransformer(damaged);
                        // Null is a valid outcome here, as damage may turn the name into none. The
                        // limits of 64 inputs and 4096 outputs keep a damaged but consistent count
                        // from making the sample vectors and results huge; such a transformer is
                        // loaded and not run.
                        if(loaded != nullptr && loaded->IsTrained() && loaded->InputFeaturesCount() <= 64
                            && loaded->OutputFeaturesCount() <= 4096) {
                            Transformed(*loaded, loaded->InputFeaturesCount(), loaded->OutputFeaturesCount());
                        }
                    });
                    // An empty id means that nothing was raised, so both a clean load and a
                    // refusal as bad data pass.
                    EXPECT_TRUE(error.empty() || error == "ERR_BAD_ARCHIVE") << error;
                });
                EXPECT_EQ("", source) << at << " " << static_cast<int>(change);
            }
        }
    }
}
