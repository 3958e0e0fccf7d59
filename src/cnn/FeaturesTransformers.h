// The seven features transformers, registered with the object factory so that
// stored models and chains recreate them by name:
//   "Image.FT.MinMaxFeaturesTransformerClassName"          min-max scaling
//   "Image.FT.FeaturesBinarizationTransformerClassName"    binarization
//   "Image.FT.ChiSquareFeaturesTransformerClassName"       chi-square selection
//   "Image.FT.LinearClassifierFeaturesTransformerClassName" selection by linear weights
//   "Image.FT.PolynomialFeaturesTransformerClassName"      polynomial features of degree 2
//   "Image.FT.RBFSamplerFeaturesTransformerClass"          random Fourier features
//   "Image.FT.SequentalFeaturesTransfromerClassName"       a chain of transformers
// Each stored form is its version record (0), the base part and its own
// fields (docs/archive-format.md); loading refuses fields that do not fit the
// base part's counts, so that a loaded trained transformer transforms every
// vector of its input count.
#pragma once
#include "cnn/FeaturesTransformer.h"
#include "vexml/Linear.h"
#include "brioobj/Array.h"

namespace Image {

// Scales every feature by the range of its values in the training problem
// (features a vector does not store count as 0 there too).
class CMinMaxFeaturesTransformer : public CBaseFeaturesTransformer {
public:
    struct CRange {
        float Minimum = 0;
        float Maximum = 0;
    };

    void Train(const VexML::IProblem* problem) override;
    void Reset() override;
    // (x - minimum) / (maximum - minimum + epsilon) for every feature with a range.
    VexML::CSparseFloatVector Transform(const VexML::CSparseFloatVector& vector) const override;
    void Serialize(BObj::CArchive& archive) override;

    const BObj::CArray<CRange>& GetRanges() const { return ranges; }

private:
    BObj::CArray<CRange> ranges;
    float epsilon = 0.001f;
};

// Stored values above the threshold become 1, the others 0; works untrained.
class CFeaturesBinarizationTransformer : public CBaseFeaturesTransformer {
public:
    void Train(const VexML::IProblem* problem) override;
    void Reset() override { ResetBase(); }
    VexML::CSparseFloatVector Transform(const VexML::CSparseFloatVector& vector) const override;
    void Serialize(BObj::CArchive& archive) override;

private:
    float threshold = 0.0f;
};

// What the two selecting transformers share: the features kept in order of
// their scores, the best first, and the share of them to keep.
class CSelectingFeaturesTransformer : public CBaseFeaturesTransformer {
public:
    // A share in (0, 1]; internal error when trained or for another value.
    void SetKeepRatio(float ratio);
    float GetKeepRatio() const { return keepRatio; }
    void Reset() override;
    // Element k is the value at selected feature k, for k below the output count.
    VexML::CSparseFloatVector Transform(const VexML::CSparseFloatVector& vector) const override;

    const BObj::CArray<int>& GetSelectedFeatures() const { return selectedFeatures; }

protected:
    // The feature indexes by descending score (NaN last, ties by index).
    void SelectByScores(const BObj::CArray<double>& scores);
    // Storing writes the share and the selection; loading reads and checks
    // them against the base part, then takes over both with it.
    void SerializeSelection(BObj::CArchive& archive, const CBasePart& loaded);

private:
    float keepRatio = 1.0f;
    BObj::CArray<int> selectedFeatures;
};

class CChiSquareFeaturesTransformer : public CSelectingFeaturesTransformer {
public:
    // Keeps the share of the features with the highest chi-square statistic.
    void Train(const VexML::IProblem* problem) override;
    void Serialize(BObj::CArchive& archive) override;
};

class CLinearClassifierFeaturesTransformer : public CSelectingFeaturesTransformer {
public:
    CLinearClassifierFeaturesTransformer();

    // Trains a linear model on a two-class problem and keeps the features of
    // the largest absolute weights: at most the share, and only weights of at
    // least the threshold.
    void Train(const VexML::IProblem* problem) override;
    void Serialize(BObj::CArchive& archive) override;

private:
    float weightThreshold = 0.001f;
    VexML::CLinear::CParams linearParams;
};

// The input values followed by all squares and pairwise products.
class CPolynomialFeaturesTransformer : public CBaseFeaturesTransformer {
public:
    void Train(const VexML::IProblem* problem) override;
    void Reset() override { ResetBase(); }
    VexML::CSparseFloatVector Transform(const VexML::CSparseFloatVector& vector) const override;
    void Serialize(BObj::CArchive& archive) override;
};

// Random Fourier features approximating a radial-basis kernel of width gamma:
// input count x scale outputs cos(w.x + b) * sqrt(2 / outputs).
class CRBFSamplerFeaturesTransformer : public CBaseFeaturesTransformer {
public:
    // The seed of every training, so that training is repeatable.
    static constexpr unsigned int Seed = 195948557;

    // Internal error when trained.
    void SetScale(float value);
    void SetGamma(float value);
    float GetScale() const { return scale; }
    float GetGamma() const { return gamma; }

    // Internal error when the scale gives no output.
    void Train(const VexML::IProblem* problem) override;
    void Reset() override;
    VexML::CSparseFloatVector Transform(const VexML::CSparseFloatVector& vector) const override;
    void Serialize(BObj::CArchive& archive) override;

    const BObj::CArray<VexML::CFloatVector>& GetDirections() const { return directions; }
    const VexML::CFloatVector& GetOffsets() const { return offsets; }

private:
    // Unset: training gives no output until the scale is set.
    float scale = 0.0f;
    float gamma = 1.0f;
    BObj::CArray<VexML::CFloatVector> directions;
    VexML::CFloatVector offsets;
};

// Applies other transformers in order, each trained on the problem the ones
// before it give.
class CSequentalFeaturesTransfromer : public CBaseFeaturesTransformer {
public:
    // An empty chain, filled by reading.
    CSequentalFeaturesTransfromer() = default;
    // Internal error for no transformer or a null one.
    explicit CSequentalFeaturesTransfromer(const BObj::CArray<BObj::CPtr<IFeaturesTransformer>>& parts);

    void Train(const VexML::IProblem* problem) override;
    void Reset() override;
    VexML::CSparseFloatVector Transform(const VexML::CSparseFloatVector& vector) const override;
    // Loading refuses null parts, parts of other classes and, for a trained
    // chain, parts that are untrained or whose counts do not link; an
    // untrained chain holds untrained parts.
    void Serialize(BObj::CArchive& archive) override;

    const BObj::CArray<BObj::CPtr<IFeaturesTransformer>>& GetTransformers() const { return transformers; }

private:
    BObj::CArray<BObj::CPtr<IFeaturesTransformer>> transformers;
};

constexpr const char16_t* MinMaxFeaturesTransformerName = u"Image.FT.MinMaxFeaturesTransformerClassName";
constexpr const char16_t* FeaturesBinarizationTransformerName = u"Image.FT.FeaturesBinarizationTransformerClassName";
constexpr const char16_t* ChiSquareFeaturesTransformerName = u"Image.FT.ChiSquareFeaturesTransformerClassName";
constexpr const char16_t* LinearClassifierFeaturesTransformerName =
    u"Image.FT.LinearClassifierFeaturesTransformerClassName";
constexpr const char16_t* PolynomialFeaturesTransformerName = u"Image.FT.PolynomialFeaturesTransformerClassName";
constexpr const char16_t* RBFSamplerFeaturesTransformerName = u"Image.FT.RBFSamplerFeaturesTransformerClass";
constexpr const char16_t* SequentalFeaturesTransfromerName = u"Image.FT.SequentalFeaturesTransfromerClassName";

} // namespace Image
