// The gradient-boosting trainers of the machine-learning hypotheses
// classifier: one multi-class boosting model whose tree count is chosen by
// cross-validation (with an optional differential-evolution search of six
// boosting parameters), and a one-versus-all ensemble of boosting models.
#pragma once
#include "iddocs/MLClassifierTrainer.h"
#include "brioobj/Array.h"
#include "brioobj/TextStream.h"
#include "vexml/DifferentialEvolution.h"
#include "vexml/GradientBoost.h"
#include "vexml/Learning.h"

namespace Image::IDReader {

// The boosting parameters of the multi-class trainer before any search: on
// every logical processor.
VexML::CGradientBoost::CParams MultiClassBoostingParams();
// The boosting parameters of the one-versus-all trainer's binary models: one
// thread each.
VexML::CGradientBoost::CParams OneVersusAllBoostingParams();

// What the tree-count cross-validation gives: the score of the out-of-part
// results after 1, 2, ... trees, the first tree count of the highest score,
// and every vector's result at that count.
struct CTreeCountValidation {
    BObj::CArray<double> Qualities;
    int BestTreeCount = 0;
    BObj::CArray<VexML::CClassificationResult> Results;
};

// The position, counted from 1, of the first highest quality (0 for none).
int FirstBestTreeCount(const BObj::CArray<double>& qualities);

// Cross-validates the tree count: one boosting run per part on the rest of
// the problem (vector v lies in part v mod partsCount), the part classified
// after every tree. The problem (held by counted pointers: the parts' views
// hold it too), 0 < partsCount < vector count / 2 and an empty output are
// required (internal errors). `progressLog`, when given, gets one
// "Cross-validation part k/n\r" line per part; `libraryLog` is the booster's.
void CrossValidateTreeCount(const VexML::IProblem* problem, const VexML::CGradientBoost::CParams& params,
                            int partsCount, VexML::TScore score, BObj::CTextStream* libraryLog,
                            BObj::CTextStream* progressLog, CTreeCountValidation& validation);

// The bounds of a differential-evolution search of the boosting parameters.
struct CBoostingSearchSettings {
    double Fluctuation = 0.5;
    double CrossProbability = 0.5;
    int PopulationSize = 60;
    int MaxGenerationCount = 20;
    // Generations without a better vector before the search ends.
    int MaxNonGrowingBestValue = 5;
};

// One multi-class boosting model (classifier kind 0), on every logical
// processor. Its tree count is chosen by a 5-part cross-validation scored by
// the weighted F1 score when the problem has at least 10 vectors; as a
// function of six boosting parameters (loss-function code, subsample,
// subfeature, max tree depth, max nodes count, prune criterion) it gives the
// cross-validated quality, which the parameter search maximises.
class CGboostClassifierTrainer : public CMLClassifierTrainer, public VexML::IFunctionEvaluation {
public:
    static constexpr int SearchDimensionsCount = 6;

    CGboostClassifierTrainer(const CClassifierConfiguration& configuration, const CClassifierTrainingData& data);

    // Searches the six parameters by differential evolution, one log row per
    // candidate, and keeps the best ones. A failure inside a generation is
    // written to the log and ends the search with the best vector so far;
    // processor faults leave as Zentrope::CSehException.
    void FindBestParameters() override;

    const VexML::CGradientBoost::CParams& GetBoostingParams() const { return boostingParams; }
    void SetSearchSettings(const CBoostingSearchSettings& settings) { searchSettings = settings; }

    int NumberOfDimensions() const override { return SearchDimensionsCount; }
    // A dimension outside [0, 6) is an internal error.
    VexML::CParamTraits GetParamTraits(int dimension) const override;
    VexML::CParamTraits GetResultTraits() const override;
    double GetMinConstraint(int dimension) const override;
    double GetMaxConstraint(int dimension) const override;
    // The cross-validated weighted F1 score at the best tree count of the
    // boosting parameters with `param` applied; writes the candidate's log
    // row. A vector of another length than 6 is an internal error; a training
    // problem too small for the cross-validation raises
    // ERR_IDREADER_TOO_FEW_HYPOTHESES_FOR_TREE_COUNT.
    double Evaluate(const VexML::CFunctionParamVector& param) override;

    // The boosting parameters with a search vector applied (doubles narrowed
    // to float, integer dimensions rounded).
    static VexML::CGradientBoost::CParams ApplySearchVector(const VexML::CGradientBoost::CParams& params,
                                                            const VexML::CFunctionParamVector& param);

protected:
    // A problem of at least 10 vectors gets its tree count by
    // cross-validation (fewer than 12 cannot be cut into 5 parts for it:
    // ERR_IDREADER_TOO_FEW_HYPOTHESES_FOR_TREE_COUNT); the final model
    // trains on the whole problem, which must not be empty
    // (ERR_IDREADER_NO_HYPOTHESES_FOR_BOOSTING).
    BObj::CPtr<VexML::IModel> TrainModel(const VexML::IProblem* problem) override;

private:
    VexML::CGradientBoost::CParams boostingParams;
    // Fold and final-model messages; off once the search has started.
    bool detailedLog = true;
    CBoostingSearchSettings searchSettings;

    void findBestParameters();
};

// A one-versus-all ensemble of boosting models (classifier kind 1), one
// thread each, cross-validated in 5 parts before the final training. The
// parameter search of its base does not change its own parameters.
class COneVsAllGboostClassifierTrainer : public CGboostClassifierTrainer {
public:
    COneVsAllGboostClassifierTrainer(const CClassifierConfiguration& configuration,
                                     const CClassifierTrainingData& data);

    const VexML::CGradientBoost::CParams& GetOneVersusAllParams() const { return oneVersusAllParams; }

protected:
    BObj::CPtr<VexML::IModel> TrainModel(const VexML::IProblem* problem) override;

private:
    VexML::CGradientBoost::CParams oneVersusAllParams;
};

} // namespace Image::IDReader
