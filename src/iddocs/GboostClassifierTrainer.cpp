#include "iddocs/GboostClassifierTrainer.h"
#include "brioobj/Errors.h"
#include "brioobj/System.h"
#include "vexml/CrossValidationSubProblem.h"
#include <cmath>
#include <string>

namespace Image::IDReader {

VexML::CGradientBoost::CParams MultiClassBoostingParams()
{
    VexML::CGradientBoost::CParams params;
    params.LossFunction = VexML::CGradientBoost::LF_Exponential;
    params.IterationsCount = 100;
    params.LearningRate = 0.1f;
    params.Subsample = 0.3508f;
    params.Subfeature = 0.7331f;
    params.Random = nullptr;
    params.MaxTreeDepth = 3;
    params.MaxNodesCount = -1;
    params.L1RegFactor = 0.f;
    params.L2RegFactor = 1.f;
    params.PruneCriterion = 0.7492f;
    params.ThreadCount = BObj::GetLogicalProcessorsCount();
    params.TreeBuilder = VexML::CGradientBoost::GBTB_Full;
    params.MaxBins = 32;
    params.MinSubsetWeight = 0.f;
    return params;
}

VexML::CGradientBoost::CParams OneVersusAllBoostingParams()
{
    VexML::CGradientBoost::CParams params;
    params.LossFunction = VexML::CGradientBoost::LF_Exponential;
    params.IterationsCount = 100;
    params.LearningRate = 0.1f;
    params.Subsample = 1.f;
    params.Subfeature = 1.f;
    params.Random = nullptr;
    params.MaxTreeDepth = 10;
    params.MaxNodesCount = -1;
    params.L1RegFactor = 0.f;
    params.L2RegFactor = 1.f;
    params.PruneCriterion = 0.f;
    params.ThreadCount = 1;
    params.TreeBuilder = VexML::CGradientBoost::GBTB_Full;
    params.MaxBins = 32;
    params.MinSubsetWeight = 0.f;
    return params;
}

int FirstBestTreeCount(const BObj::CArray<double>& qualities)
{
    int best = 0;
    for(int i = 1; i < qualities.Size(); ++i) {
        if(qualities[i] > qualities[best]) {
            best = i;
        }
    }
    return qualities.IsEmpty() ? 0 : best + 1;
}

namespace {

void writeLog(BObj::CTextStream* log, const std::string& text)
{
    if(log != nullptr) {
        log->Write(BObj::CString(text));
    }
}

// Classifies the test view of one part after every tree into the result
// lists of the whole problem's vectors.
void classifyPart(const VexML::IGradientBoostModel& model, const VexML::CCrossValidationSubProblem& part,
                  BObj::CArray<BObj::CArray<VexML::CClassificationResult>>& resultLists)
{
    const VexML::CSparseFloatMatrixDesc matrix = part.GetMatrix();
    for(int i = 0; i < part.GetVectorCount(); ++i) {
        model.ClassifyEx(matrix.GetRow(i), resultLists[part.TranslateIndex(i)]);
    }
}

} // namespace

void CrossValidateTreeCount(const VexML::IProblem* problem, const VexML::CGradientBoost::CParams& params,
                            int partsCount, VexML::TScore score, BObj::CTextStream* libraryLog,
                            BObj::CTextStream* progressLog, CTreeCountValidation& validation)
{
    BObjAssert(problem != nullptr);
    const int count = problem->GetVectorCount();
    BObjAssert(partsCount > 0 && partsCount < count / 2 && score != nullptr);
    BObjAssert(validation.Qualities.IsEmpty() && validation.Results.IsEmpty());
    VexML::CGradientBoost booster(params);
    booster.SetLog(libraryLog);
    BObj::CArray<BObj::CArray<VexML::CClassificationResult>> resultLists;
    resultLists.SetSize(count);
    for(int part = 0; part < partsCount; ++part) {
        writeLog(progressLog,
                 "Cross-validation part " + std::to_string(part + 1) + "/" + std::to_string(partsCount) + "\r");
        const BObj::CPtr<VexML::CCrossValidationSubProblem> training(
            new VexML::CCrossValidationSubProblem(problem, partsCount, part, false));
        const BObj::CPtr<VexML::IModel> model = booster.Train(*training);
        const auto* boostModel = dynamic_cast<const VexML::IGradientBoostModel*>(model.Ptr());
        BObjAssert(boostModel != nullptr);
        const BObj::CPtr<VexML::CCrossValidationSubProblem> test(
            new VexML::CCrossValidationSubProblem(problem, partsCount, part, true));
        classifyPart(*boostModel, *test, resultLists);
    }
    const int treeCount = resultLists[0].Size();
    for(const auto& list : resultLists) {
        BObjAssert(list.Size() == treeCount);
    }
    BObj::CArray<VexML::CClassificationResult> atCount;
    atCount.SetSize(count);
    for(int t = 0; t < treeCount; ++t) {
        for(int i = 0; i < count; ++i) {
            atCount[i] = resultLists[i][t];
        }
        validation.Qualities.Add(score(atCount, problem));
    }
    validation.BestTreeCount = FirstBestTreeCount(validation.Qualities);
    for(int i = 0; i < count && validation.BestTreeCount > 0; ++i) {
        validation.Results.Add(resultLists[i][validation.BestTreeCount - 1]);
    }
}

int ReportPrecision(int vectorCount)
{
    return static_cast<int>(std::round(0.5 * std::log10(static_cast<double>(vectorCount)))) + 1;
}

} // namespace Image::IDReader
