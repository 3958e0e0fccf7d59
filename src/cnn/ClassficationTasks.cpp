#include "cnn/ClassficationTasks.h"
#include "brioobj/Trace.h"

namespace Image {

CBinarySvmCVModels::CBinarySvmCVModels(const VexML::CSvm::CParams& svmParams,
    const CLogSpaceIterator<double>& gammaGrid, const CLogSpaceIterator<double>& errorWeightGrid) :
    svmParams(svmParams),
    gammaGrid(gammaGrid),
    errorWeightGrid(errorWeightGrid)
{
}

std::unique_ptr<VexML::ITrainingModel> CBinarySvmCVModels::CreateDefaultModel()
{
    return std::make_unique<VexML::CSvm>(svmParams);
}

void CBinarySvmCVModels::CreateModels(TTrainingModels& models)
{
    int number = 0;
    for(const double errorWeight : errorWeightGrid.GetValues()) {
        for(const double gamma : gammaGrid.GetValues()) {
            VexML::CSvm::CParams params = svmParams;
            params.ErrorWeight = errorWeight;
            params.Gamma = gamma;
            models.push_back(std::make_unique<VexML::CSvm>(params));
            BObj::Trace("%d, err=%f gamma=%f\n", number++, errorWeight, gamma);
        }
    }
}

namespace {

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
    const CLogSpaceIterator<double> grid(space.GridStart, space.GridStep, space.GridCount);
    return BObj::CPtr<ICrossValidationModels>(
        new CBinarySvmCVModels(svmParams(space, VexML::CSvm::KT_RBF, errorWeight, gamma), grid, grid));
}

} // namespace

BObj::CPtr<ICrossValidationModels> CreateCrossValidationModels(const CSearchSpace& space, int family)
{
    switch(family) {
        case 0:
        case 3:
            return rbfModels(space, 10.0, 0.0001);
        case 2:
            return rbfModels(space, 100.0, 0.01);
        default:
            break;
    }
    BObj::GenerateInternalErrorHere();
}

} // namespace Image
