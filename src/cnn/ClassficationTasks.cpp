/*
 * Builds the untrained learners that a cross-validation search compares.
 * CreateCrossValidationModels turns a family number and the search-space settings into a model
 * family, which then yields one default learner and a list of candidates. The SVM family varies
 * error weight and gamma over two grids; the feature-selection family asks an SVM family for its
 * candidates and puts a transformer pipeline in front of each. Learners are handed over as unique
 * pointers, so a family can be asked again and makes new ones each time.
 */
#include "cnn/ClassficationTasks.h"
#include "cnn/FeaturesTransformers.h"
#include "cnn/FeaturesTransformingModel.h"
#include "brioobj/Trace.h"

namespace Image {

CBinarySvmCVModels::CBinarySvmCVModels(const VexML::CSvm::CParams& svmParams,
    const CLogSpaceIterator<double>& gammaGrid, const CLogSpaceIterator<double>& errorWeightGrid) :
    svmParams(svmParams),
    gammaGrid(gammaGrid),
    errorWeightGrid(errorWeightGrid)
{
}

// Uses the parameter block as given, so the default's error weight and gamma need not lie on
// either grid.
std::unique_ptr<VexML::ITrainingModel> CBinarySvmCVModels::CreateDefaultModel()
{
    return std::make_unique<VexML::CSvm>(svmParams);
}

void CBinarySvmCVModels::CreateModels(TTrainingModels& models)
{
    int number = 0;
    for(const double errorWeight : errorWeightGrid.GetValues()) {
        for(const double gamma : gammaGrid.GetValues()) {
            // Each candidate starts from a copy of the shared block, and both grid values are then
            // overwritten. The block's own error weight and gamma therefore affect the default
            // learner only, while kernel, tolerance and the rest carry over.
            VexML::CSvm::CParams params = svmParams;
            params.ErrorWeight = errorWeight;
            params.Gamma = gamma;
            models.push_back(std::make_unique<VexML::CSvm>(params));
            BObj::Trace("%d, err=%f gamma=%f\n", number++, errorWeight, gamma);
        }
    }
}

CFeaturesSelectionCVModels::CFeaturesSelectionCVModels(int selectionMode,
    const BObj::CPtr<CBinarySvmCVModels>& innerModels) :
    selectionMode(selectionMode),
    innerModels(innerModels)
{
    BObjAssert(innerModels != nullptr);
}

// The default takes the random Fourier pipeline in every selection mode, SM_Ratios included, with
// the inner family's default SVM behind it.
std::unique_ptr<VexML::ITrainingModel> CFeaturesSelectionCVModels::CreateDefaultModel()
{
    return std::make_unique<CFeaturesTransformingTraniningModel>(CreateRbfPipeline(1.5f, rbfGamma),
        innerModels->CreateDefaultModel());
}

void CFeaturesSelectionCVModels::CreateModels(TTrainingModels& models)
{
    switch(selectionMode) {
        case SM_Ratios:
            addRatioCandidates(models);
            return;
        case SM_Scales:
            addScaleCandidates(models);
            return;
        case SM_RatiosAndScales:
            // Ratio candidates come before scale candidates, so a candidate's position in the list
            // depends on this order.
            addRatioCandidates(models);
            addScaleCandidates(models);
            return;
        default:
            break;
    }
    BObj::GenerateInternalErrorHere();
}

void CFeaturesSelectionCVModels::addRatioCandidates(TTrainingModels& models)
{
    int number = 1;
    for(const float ratio1 : ratio1Grid.GetValues()) {
        for(const float ratio2 : ratio2Grid.GetValues()) {
            TTrainingModels svms;
            // The SVMs are made anew for each pair of ratios because the loop below moves them
            // into their pipelines. With four values in each ratio grid and nine inner SVMs this
            // gives 4 x 4 x 9 = 144 candidates.
            innerModels->CreateModels(svms);
            for(std::unique_ptr<VexML::ITrainingModel>& svm : svms) {
                BObj::Trace("%d : th1=%f th2=%f\n", number++, ratio1, ratio2);
                models.push_back(std::make_unique<CFeaturesTransformingTraniningModel>(
                    CreateChiSquarePipeline(ratio1, ratio2), std::move(svm)));
            }
        }
    }
}

void CFeaturesSelectionCVModels::addScaleCandidates(TTrainingModels& models)
{
    int number = 1;
    // Five scales, each combined with a new set of inner SVMs: nine SVMs give 45 candidates. Gamma
    // stays at rbfGamma throughout, and the trace numbering starts again at 1.
    for(const float scale : CLinearSpaceIterator<float>(0.5f, 0.5f, 5).GetValues()) {
        TTrainingModels svms;
        innerModels->CreateModels(svms);
        for(std::unique_ptr<VexML::ITrainingModel>& svm : svms) {
            BObj::Trace("%d : scale=%f\n", number++, scale);
            models.push_back(
                std::make_unique<CFeaturesTransformingTraniningModel>(CreateRbfPipeline(scale, rbfGamma), std::move(svm)));
        }
    }
}

namespace {

BObj::CPtr<IFeaturesTransformer> chiSquare(float ratio)
{
    BObj::CPtr<CChiSquareFeaturesTransformer> transformer(new CChiSquareFeaturesTransformer());
    transformer->SetKeepRatio(ratio);
    return transformer.Ptr();
}

} // namespace

BObj::CPtr<IFeaturesTransformer> CreateChiSquarePipeline(float ratio1, float ratio2)
{
    // The chi-square statistic is meant for non-negative features, so a min-max scaling stands
    // directly before each selection. The first selection also limits how many features the
    // polynomial step has to combine; the second thins out its products.
    const BObj::CArray<BObj::CPtr<IFeaturesTransformer>> steps{new CMinMaxFeaturesTransformer(), chiSquare(ratio1),
        new CPolynomialFeaturesTransformer(), new CMinMaxFeaturesTransformer(), chiSquare(ratio2)};
    return new CSequentalFeaturesTransfromer(steps);
}

BObj::CPtr<IFeaturesTransformer> CreateRbfPipeline(float scale, float gamma)
{
    BObj::CPtr<CRBFSamplerFeaturesTransformer> sampler(new CRBFSamplerFeaturesTransformer());
    sampler->SetScale(scale);
    sampler->SetGamma(gamma);
    const BObj::CArray<BObj::CPtr<IFeaturesTransformer>> steps{
        new CMinMaxFeaturesTransformer(), sampler.Ptr(), new CMinMaxFeaturesTransformer()};
    return new CSequentalFeaturesTransfromer(steps);
}

namespace {

// Fills the parameters common to the SVM families; only kernel, error weight and gamma differ
// between callers, the remaining values being taken from the search space or fixed here.
VexML::CSvm::CParams svmParams(const CSearchSpace& space, VexML::CSvm::TKernelType kernel, double errorWeight,
    double gamma)
{
    VexML::CSvm::CParams params;
    params.KernelType = kernel;
    params.ErrorWeight = errorWeight;
    params.MaxIterations = space.MaxIterations;
    params.Degree = space.Degree;
    params.Gamma = gamma;
    params.Coeff0 = space.FreeTerm;
    params.Tolerance = space.Tolerance;
    params.DoShrinking = true;
    params.ThreadCount = 1;
    params.MulticlassMode = VexML::MM_OneVsAll;
    return params;
}

BObj::CPtr<ICrossValidationModels> rbfModels(const CSearchSpace& space, double errorWeight, double gamma)
{
    // One grid serves both gamma and error weight. With the default GridCount of 10 that makes 10
    // x 10 = 100 candidates.
    const CLogSpaceIterator<double> grid(space.GridStart, space.GridStep, space.GridCount);
    return BObj::CPtr<ICrossValidationModels>(
        new CBinarySvmCVModels(svmParams(space, VexML::CSvm::KT_RBF, errorWeight, gamma), grid, grid));
}

// Linear SVMs over nine error weights from 0.0001, in front of feature selection.
BObj::CPtr<ICrossValidationModels> featureSelectionModels(const CSearchSpace& space)
{
    // A linear kernel does not use gamma, so its grid has a single point and the candidates are
    // not multiplied: one gamma times nine error weights gives nine SVMs.
    const CLogSpaceIterator<double> gammaGrid(space.FreeTerm, 0.0, 1);
    const CLogSpaceIterator<double> errorWeightGrid(0.0001, space.GridStep, 9);
    const BObj::CPtr<CBinarySvmCVModels> linear(new CBinarySvmCVModels(
        svmParams(space, VexML::CSvm::KT_Linear, 10.0, space.FreeTerm), gammaGrid, errorWeightGrid));
    return BObj::CPtr<ICrossValidationModels>(
        new CFeaturesSelectionCVModels(CFeaturesSelectionCVModels::SM_RatiosAndScales, linear));
}

} // namespace

BObj::CPtr<ICrossValidationModels> CreateCrossValidationModels(const CSearchSpace& space, int family)
{
    // Families 0, 3 and 2 share the same candidates, since the grids replace the error weight and
    // gamma passed here; they differ only in the default learner, for example 10 and 0.0001
    // against 100 and 0.01.
    switch(family) {
        case 0:
        case 3:
            return rbfModels(space, 10.0, 0.0001);
        case 1:
            return featureSelectionModels(space);
        case 2:
            return rbfModels(space, 100.0, 0.01);
        default:
            break;
    }
    BObj::GenerateInternalErrorHere();
}

} // namespace Image
