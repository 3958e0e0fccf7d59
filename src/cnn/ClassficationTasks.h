// The model families among which the cross-validation search chooses a
// learner: grids of binary SVMs with a radial-basis kernel, and
// feature-selection pipelines in front of linear SVMs.
#pragma once
#include "cnn/FeaturesTransformer.h"
#include "cnn/SpaceIterators.h"
#include "vexml/Svm.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include <memory>
#include <vector>

namespace Image {

using TTrainingModels = std::vector<std::unique_ptr<VexML::ITrainingModel>>;

// A family of learners: a default and candidates, all new objects owned by
// the caller.
class ICrossValidationModels : public virtual BObj::IObject {
public:
    virtual std::unique_ptr<VexML::ITrainingModel> CreateDefaultModel() = 0;
    // Appends the candidates in the family's order.
    virtual void CreateModels(TTrainingModels& models) = 0;
    // Whether the learners are binary and train several classes one versus all.
    virtual bool NeedsOneVersusAll() const = 0;
};

// The search-space defaults of every family.
struct CSearchSpace {
    int MaxIterations = 10000;
    double FreeTerm = -1.0;
    int Degree = -1;
    double GridStart = 1e-05;
    double GridStep = 10.0;
    int GridCount = 10;
    double Tolerance = 0.001;
};

// Binary SVMs on one parameter block, error weight and gamma taken from
// two logarithmic grids (error weight major, gamma minor).
class CBinarySvmCVModels : public ICrossValidationModels {
public:
    CBinarySvmCVModels(const VexML::CSvm::CParams& svmParams, const CLogSpaceIterator<double>& gammaGrid,
        const CLogSpaceIterator<double>& errorWeightGrid);

    std::unique_ptr<VexML::ITrainingModel> CreateDefaultModel() override;
    void CreateModels(TTrainingModels& models) override;
    bool NeedsOneVersusAll() const override { return true; }

private:
    const VexML::CSvm::CParams svmParams;
    CLogSpaceIterator<double> gammaGrid;
    CLogSpaceIterator<double> errorWeightGrid;
};

// Feature-selection pipelines (features transforming learners) in front of
// the linear SVMs of `innerModels`: chi-square selection around polynomial
// features over a grid of two keep ratios, and random Fourier features over a
// grid of scales.
class CFeaturesSelectionCVModels : public ICrossValidationModels {
public:
    enum TSelectionMode { SM_Ratios = 0, SM_Scales = 1, SM_RatiosAndScales = 2 };

    CFeaturesSelectionCVModels(int selectionMode, const BObj::CPtr<CBinarySvmCVModels>& innerModels);

    std::unique_ptr<VexML::ITrainingModel> CreateDefaultModel() override;
    void CreateModels(TTrainingModels& models) override;
    bool NeedsOneVersusAll() const override { return false; }

private:
    const int selectionMode;
    const BObj::CPtr<CBinarySvmCVModels> innerModels;
    const float rbfGamma = 0.001f;
    CLinearSpaceIterator<float> ratio1Grid{0.1f, 0.25f, 4};
    CLinearSpaceIterator<float> ratio2Grid{0.1f, 0.25f, 4};

    void addRatioCandidates(TTrainingModels& models);
    void addScaleCandidates(TTrainingModels& models);
};

// Min-max scaling, chi-square selection keeping `ratio1`, polynomial features
// of degree 2, min-max scaling, chi-square selection keeping `ratio2`.
BObj::CPtr<IFeaturesTransformer> CreateChiSquarePipeline(float ratio1, float ratio2);
// Min-max scaling, random Fourier features of the scale and gamma, min-max scaling.
BObj::CPtr<IFeaturesTransformer> CreateRbfPipeline(float scale, float gamma);

// The family of a number: 0 and 3 radial-basis SVMs around error weight 10
// and gamma 0.0001, 1 feature selection in front of linear SVMs, 2
// radial-basis SVMs around error weight 100 and gamma 0.01. Another number
// is an internal error.
BObj::CPtr<ICrossValidationModels> CreateCrossValidationModels(const CSearchSpace& space, int family);

} // namespace Image
