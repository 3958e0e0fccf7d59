// Features transformers at the edges of what they accept, the normal draws
// of the random Fourier directions, and the version records the selecting
// transformers store.
#include "LearningTestSupport.h"
#include "cnn/FeaturesTransformers.h"
#include "support/ErrorChecks.h"
#include "support/StoredBytes.h"
#include <gtest/gtest.h>
#include <cmath>

using namespace Image;
using namespace LearningTest;
using BObj::CPtr;
using TestSupport::FloatBytes;
using TestSupport::IntBytes;
using TestSupport::InternalErrorSource;

namespace {

// A problem that reports one feature fewer than its rows store: a broken
// problem, whose rows' indices a transformer must not trust.
class CUndercountedProblem : public VexML::IProblem {
public:
    explicit CUndercountedProblem(CPtr<VexML::CMemoryProblem> problem) : inner(std::move(problem)) {}
    int GetClassCount() const override { return inner->GetClassCount(); }
    int GetFeatureCount() const override { return inner->GetFeatureCount() - 1; }
    bool IsDiscreteFeature(int index) const override { return inner->IsDiscreteFeature(index); }
    int GetVectorCount() const override { return inner->GetVectorCount(); }
    int GetClass(int index) const override { return inner->GetClass(index); }
    VexML::CSparseFloatMatrixDesc GetMatrix() const override { return inner->GetMatrix(); }
    double GetVectorWeight(int index) const override { return inner->GetVectorWeight(index); }
    int GetDiscretizationValue(int index) const override { return inner->GetDiscretizationValue(index); }

private:
    CPtr<VexML::CMemoryProblem> inner;
};

CPtr<VexML::CMemoryProblem> OneVector(int features, const VexML::CSparseFloatVector& vector)
{
    CPtr<VexML::CMemoryProblem> problem(new VexML::CMemoryProblem(features, 2));
    problem->Add(vector, 1.0, 0);
    return problem;
}

CPtr<CRBFSamplerFeaturesTransformer> TrainedRbf(float gamma)
{
    CPtr<CRBFSamplerFeaturesTransformer> transformer(new CRBFSamplerFeaturesTransformer);
    transformer->SetScale(50.0f);
    transformer->SetGamma(gamma);
    transformer->Train(OneVector(20, Sparse({{0, 1.0f}})).Ptr());
    return transformer;
}

} // namespace

TEST(FeaturesTransformersEdges, MinMaxOfOneVectorIsThatVectorsPoint)
{
    // One vector (3, -2): every range is one value wide, and the vector
    // itself maps to 0 in each feature; 4 maps to (4 - 3) / 0.001.
    CMinMaxFeaturesTransformer transformer;
    transformer.Train(OneVector(2, Sparse({{0, 3.0f}, {1, -2.0f}})).Ptr());
    ASSERT_EQ(2, transformer.GetRanges().Size());
    EXPECT_EQ(3.0f, transformer.GetRanges()[0].Minimum);
    EXPECT_EQ(3.0f, transformer.GetRanges()[0].Maximum);
    EXPECT_EQ(-2.0f, transformer.GetRanges()[1].Minimum);
    EXPECT_EQ(-2.0f, transformer.GetRanges()[1].Maximum);
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f}), DenseOf(transformer.Transform(Sparse({{0, 3.0f}, {1, -2.0f}})), 2));
    EXPECT_FLOAT_EQ(1000.0f, transformer.Transform(Sparse({{0, 4.0f}, {1, -2.0f}})).GetValue(0));
}

TEST(FeaturesTransformersEdges, MinMaxRefusesARowIndexAtTheProblemsFeatureCount)
{
    // The rows store feature 2 of a problem that claims 2 features.
    const CUndercountedProblem problem(OneVector(3, Sparse({{0, 1.0f}, {2, 5.0f}})));
    CMinMaxFeaturesTransformer transformer;
    EXPECT_EQ("FeaturesTransfromer", InternalErrorSource([&] { transformer.Train(&problem); }));
}

TEST(FeaturesTransformersEdges, RandomFourierDirectionsAreStandardNormalsTimesTheRootOfTwiceGamma)
{
    // 20 features, scale 50: 1000 directions of 20 values, drawn in the same
    // order for every gamma. gamma 0.5 gives deviation sqrt(1) = 1, gamma 2
    // gives sqrt(4) = 2: the same draws doubled.
    const auto unit = TrainedRbf(0.5f);
    const auto doubled = TrainedRbf(2.0f);
    ASSERT_EQ(1000, unit->GetDirections().Size());
    ASSERT_EQ(1000, doubled->GetDirections().Size());
    double sum = 0;
    double squares = 0;
    for(int k = 0; k < 1000; ++k) {
        ASSERT_EQ(20, unit->GetDirections()[k].Size());
        for(int i = 0; i < 20; ++i) {
            const float value = unit->GetDirections()[k][i];
            ASSERT_EQ(2.0f * value, doubled->GetDirections()[k][i]) << k << " " << i;
            sum += value;
            squares += static_cast<double>(value) * value;
        }
    }
    // 20000 standard normal draws: mean 0 and deviation 1 (their standard
    // errors are 0.007 and 0.005).
    const double mean = sum / 20000;
    EXPECT_NEAR(0.0, mean, 0.04);
    EXPECT_NEAR(1.0, std::sqrt(squares / 20000 - mean * mean), 0.04);
    // The offsets are uniform in [0, 2 pi): mean pi.
    double offsets = 0;
    for(int k = 0; k < 1000; ++k) {
        const float offset = unit->GetOffsets()[k];
        EXPECT_GE(offset, 0.0f);
        EXPECT_LT(offset, 6.2831855f);
        offsets += offset;
    }
    EXPECT_NEAR(3.14159, offsets / 1000, 0.15);
}

TEST(FeaturesTransformersEdges, SelectingTransformersStoreTheirVersionRecordZero)
{
    // Untrained: version record 0, the base part (version 0, not trained,
    // counts -1 and -1), then the own fields and an empty selection.
    CChiSquareFeaturesTransformer chiSquare;
    chiSquare.SetKeepRatio(0.35f);
    EXPECT_EQ(Concat({{0x00, 0x00, 0x00}, IntBytes({-1, -1}), FloatBytes(0.35f), IntBytes({0})}),
        Written([&](BObj::CArchive& archive) { chiSquare.Serialize(archive); }));
    // Weight threshold 0.001, keep ratio 1.
    CLinearClassifierFeaturesTransformer linear;
    EXPECT_EQ(Concat({{0x00, 0x00, 0x00}, IntBytes({-1, -1}), FloatBytes(0.001f), FloatBytes(1.0f), IntBytes({0})}),
        Written([&](BObj::CArchive& archive) { linear.Serialize(archive); }));
}
