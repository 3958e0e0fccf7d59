/*
 * Trains gradient-boosting classifiers on labelled hypotheses and can first search for better
 * boosting parameters. The multi-class trainer cross-validates to find how many trees score best,
 * then trains one final model with that count on all vectors. The search drives the same
 * cross-validation through Evaluate, which a differential-evolution optimiser calls for its
 * candidates. Its result replaces the stored parameters that TrainModel copies, so a search has to
 * come before the training it should affect. The one-versus-all trainer goes another way and hands
 * a booster with its own parameter set to TrainOneVersusAll.
 */
#include "iddocs/GboostClassifierTrainer.h"
#include "cnn/ScoreMetrics.h"
#include "frame/SehGuard.h"
#include "frame/TextTools.h"
#include "brioobj/Errors.h"
#include "brioobj/System.h"
#include "brioobj/Trace.h"
#include "brioobj/UnicodeString.h"
#include "vexml/CrossValidationSubProblem.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace Image::IDReader {

VexML::CGradientBoost::CParams MultiClassBoostingParams()
{
    VexML::CGradientBoost::CParams params;
    params.LossFunction = VexML::CGradientBoost::LF_Exponential;
    // The tree count to cross-validate up to: TrainModel replaces it with the best count found,
    // and trains with it unchanged when there are too few vectors to validate.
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
    // Used as it stands, since the one-versus-all training runs no cross-validation to shorten it.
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

// Entry i is the quality with i + 1 trees. The strict comparison keeps the smallest count on a
// tie: 0.7, 0.9, 0.9 gives 2. An empty list gives 0, which callers must not use as an index after
// subtracting 1.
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
        // The row number counts within the part, so it is translated to the vector's index in the
        // whole problem; that lets all parts fill one common set of lists.
        model.ClassifyEx(matrix.GetRow(i), resultLists[part.TranslateIndex(i)]);
    }
}

} // namespace

// Trains one model per part and records what it says about the held-out vectors after each tree,
// so a single training per part covers every tree count. The results of all parts are then pooled
// and scored together, not averaged part by part. The caller passes an empty validation.
void CrossValidateTreeCount(const VexML::IProblem* problem, const VexML::CGradientBoost::CParams& params,
                            int partsCount, VexML::TScore score, BObj::CTextStream* libraryLog,
                            BObj::CTextStream* progressLog, CTreeCountValidation& validation)
{
    BObjAssert(problem != nullptr);
    const int count = problem->GetVectorCount();
    // The integer division matters: with 5 parts, 11 vectors give 5 and fail, while 12 give 6 and
    // pass.
    BObjAssert(partsCount > 0 && partsCount < count / 2 && score != nullptr);
    BObjAssert(validation.Qualities.IsEmpty() && validation.Results.IsEmpty());
    VexML::CGradientBoost booster(params);
    booster.SetLog(libraryLog);
    BObj::CArray<BObj::CArray<VexML::CClassificationResult>> resultLists;
    resultLists.SetSize(count);
    for(int part = 0; part < partsCount; ++part) {
        // The closing carriage return without a line feed lets the next progress text overwrite
        // this one on a console.
        writeLog(progressLog,
                 "Cross-validation part " + std::to_string(part + 1) + "/" + std::to_string(partsCount) + "\r");
        // The last argument picks the side of the split: false for the vectors to train on, true
        // below for those held out.
        const BObj::CPtr<VexML::CCrossValidationSubProblem> training(
            new VexML::CCrossValidationSubProblem(problem, partsCount, part, false));
        const BObj::CPtr<VexML::IModel> model = booster.Train(*training);
        // The general model interface is not enough here, as the results after each tree come from
        // ClassifyEx of the boosting model.
        const auto* boostModel = dynamic_cast<const VexML::IGradientBoostModel*>(model.Ptr());
        BObjAssert(boostModel != nullptr);
        const BObj::CPtr<VexML::CCrossValidationSubProblem> test(
            new VexML::CCrossValidationSubProblem(problem, partsCount, part, true));
        classifyPart(*boostModel, *test, resultLists);
    }
    // Entry 0 exists because the checks above demand at least 4 vectors. The lists must be equally
    // long, since the scoring below reads position t of each of them; a vector that no part had
    // tested would show up here by its shorter list.
    const int treeCount = resultLists[0].Size();
    for(const auto& list : resultLists) {
        BObjAssert(list.Size() == treeCount);
    }
    BObj::CArray<VexML::CClassificationResult> atCount;
    atCount.SetSize(count);
    for(int t = 0; t < treeCount; ++t) {
        for(int i = 0; i < count; ++i) {
            // Position t holds the result with t + 1 trees, so each round builds the answers of a
            // model cut off at that size.
            atCount[i] = resultLists[i][t];
        }
        validation.Qualities.Add(score(atCount, problem));
    }
    validation.BestTreeCount = FirstBestTreeCount(validation.Qualities);
    // The second condition covers models without trees: the best count is then 0, and the index
    // below would be -1. Otherwise a best count of 37 reads position 36.
    for(int i = 0; i < count && validation.BestTreeCount > 0; ++i) {
        validation.Results.Add(resultLists[i][validation.BestTreeCount - 1]);
    }
}

namespace {

BOBJ_ERROR(ERR_IDREADER_TOO_FEW_HYPOTHESES_FOR_TREE_COUNT,
           u"The gradient-boosting classifier cannot choose its tree count from %3 labelled hypotheses: its %1-part "
           u"cross-validation needs at least %2.");
BOBJ_ERROR(ERR_IDREADER_NO_HYPOTHESES_FOR_BOOSTING,
           u"The gradient-boosting classifier cannot be trained without labelled hypotheses.");

// Below this count the final model trains with the stored tree count.
constexpr int MinTreeCountValidationVectors = 10;

// The tree-count cross-validation needs parts < vector count / 2: problems
// of 10 and 11 vectors are refused here, as a fault of the training data.
void checkTreeCountValidation(int vectorCount)
{
    // The smallest count that passes the assertion in CrossValidateTreeCount: 5 parts need 2 * (5
    // + 1) = 12, as 12 / 2 = 6 is above 5.
    const int needed = 2 * (CrossValidationPartsCount + 1);
    if(vectorCount < needed) {
        // The arguments fill the message by number (parts, minimum, present count), although its
        // text mentions %3 first.
        BObj::GenerateCheck(ERR_IDREADER_TOO_FEW_HYPOTHESES_FOR_TREE_COUNT,
                            BObj::Sprintf(u"%d", CrossValidationPartsCount), BObj::Sprintf(u"%d", needed),
                            BObj::Sprintf(u"%d", vectorCount));
    }
}

std::string qualityText(double quality, int vectorCount)
{
    return BObj::Utf16ToUtf8(Zentrope::DoubleToString(quality, ReportPrecision(vectorCount), true).View());
}

// One value (a double or an int) by the printf pattern.
template<class T>
std::string format(const char* pattern, T value)
{
    // The pattern has to suit T, %d for an int and %f for a double, since a mismatch is undefined
    // behaviour. Text beyond 63 characters is cut off.
    char text[64];
    std::snprintf(text, sizeof(text), pattern, value);
    return text;
}

// The searched parameters: kind and bounds per dimension.
struct CSearchDimension {
    VexML::TParamKind Kind;
    double Min;
    double Max;
};

// The row order is the layout of the search vector: searchVectorOf writes it and ApplySearchVector
// reads it by index, so all three change together. Equal bounds, as for the nodes count, pin a
// parameter to one value.
constexpr CSearchDimension SearchDimensions[CGboostClassifierTrainer::SearchDimensionsCount] = {
    {VexML::PK_Int, 0, 3},        // loss-function code
    {VexML::PK_Double, 0.0, 1.0}, // subsample
    {VexML::PK_Double, 0.0, 1.0}, // subfeature
    {VexML::PK_Int, 1, 20},       // max tree depth
    {VexML::PK_Int, -1, -1},      // max nodes count
    {VexML::PK_Double, 0.0, 1.0}, // prune criterion
};

const CSearchDimension& searchDimension(int dimension)
{
    BObjAssert(dimension >= 0 && dimension < CGboostClassifierTrainer::SearchDimensionsCount);
    return SearchDimensions[dimension];
}

int wholeValue(double value)
{
    // Rounds to the nearest integer, because a plain cast would turn 2.9999 into 2.
    return static_cast<int>(std::lround(value));
}

// The search vector of the parameters themselves.
VexML::CFunctionParamVector searchVectorOf(const VexML::CGradientBoost::CParams& params)
{
    return {static_cast<double>(params.LossFunction),
            params.Subsample,
            params.Subfeature,
            static_cast<double>(params.MaxTreeDepth),
            static_cast<double>(params.MaxNodesCount),
            params.PruneCriterion};
}

const char* const SearchTableHeader = "LossFunc  Subsample Subfeatur.MaxTreeD. MaxNodesC.PruneCrit.Quality\r\n";

// A candidate's row up to its quality, in columns of 10 characters.
std::string searchRow(const VexML::CGradientBoost::CParams& params)
{
    // The widths add up to 10 only for a one-digit loss code and fractions below 10: 0.3508 takes
    // 6 characters and 4 blanks follow. The row has no line end, because Evaluate adds the quality
    // later.
    return std::to_string(static_cast<int>(params.LossFunction)) + "         " +
           format("%.4f    ", static_cast<double>(params.Subsample)) +
           format("%.4f    ", static_cast<double>(params.Subfeature)) + format("%9d ", params.MaxTreeDepth) +
           format("%9d ", params.MaxNodesCount) + format("%.4f    ", static_cast<double>(params.PruneCriterion));
}

} // namespace

CGboostClassifierTrainer::CGboostClassifierTrainer(const CClassifierConfiguration& configuration,
                                                   const CClassifierTrainingData& data)
    : CMLClassifierTrainer(configuration, data), boostingParams(MultiClassBoostingParams())
{
}

// The optimiser learns the search space through this method and the two constraint methods, one
// dimension at a time. All read the same table, so kind and bounds stay together.
VexML::CParamTraits CGboostClassifierTrainer::GetParamTraits(int dimension) const
{
    return {searchDimension(dimension).Kind, false};
}

VexML::CParamTraits CGboostClassifierTrainer::GetResultTraits() const
{
    return {VexML::PK_Double, true};
}

double CGboostClassifierTrainer::GetMinConstraint(int dimension) const
{
    return searchDimension(dimension).Min;
}

double CGboostClassifierTrainer::GetMaxConstraint(int dimension) const
{
    return searchDimension(dimension).Max;
}

VexML::CGradientBoost::CParams CGboostClassifierTrainer::ApplySearchVector(const VexML::CGradientBoost::CParams& params,
                                                                           const VexML::CFunctionParamVector& param)
{
    BObjAssert(static_cast<int>(param.size()) == SearchDimensionsCount);
    // Starting from a copy keeps what is not searched, such as the learning rate, the iteration
    // count and the thread count.
    VexML::CGradientBoost::CParams applied = params;
    // Rounded first and then clamped, so that the cast yields a loss function between the two
    // named ends: 1.6 becomes code 2.
    applied.LossFunction = static_cast<VexML::CGradientBoost::TLossFunction>(
        std::clamp(wholeValue(param[0]), static_cast<int>(VexML::CGradientBoost::LF_Binomial),
                   static_cast<int>(VexML::CGradientBoost::LF_L2)));
    applied.Subsample = static_cast<float>(param[1]);
    applied.Subfeature = static_cast<float>(param[2]);
    applied.MaxTreeDepth = wholeValue(param[3]);
    applied.MaxNodesCount = wholeValue(param[4]);
    applied.PruneCriterion = static_cast<float>(param[5]);
    return applied;
}

// Rates a candidate by the best score it reaches at any tree count, so candidates are compared at
// their own best size. The tree count itself is not returned; TrainModel determines it again.
double CGboostClassifierTrainer::Evaluate(const VexML::CFunctionParamVector& param)
{
    const VexML::CGradientBoost::CParams params = ApplySearchVector(boostingParams, param);
    // Written before the slow cross-validation, so the log shows which candidate is running; if
    // that fails, the row stays without a quality.
    GetLog().Write(BObj::CString(searchRow(params)));
    const VexML::IProblem* problem = GetTrainingProblem();
    // Reports too few vectors as an error of the data before CrossValidateTreeCount would stop on
    // its assertion.
    checkTreeCountValidation(problem->GetVectorCount());
    CTreeCountValidation validation;
    CrossValidateTreeCount(problem, params, CrossValidationPartsCount, &Image::CalculateClassificationScore,
                           GetLibraryLog(), detailedLog ? &GetLog() : nullptr, validation);
    const double quality = validation.Qualities[validation.BestTreeCount - 1];
    GetLog().Write(BObj::CString(qualityText(quality, problem->GetVectorCount()) + "\r\n"));
    return quality;
}

void CGboostClassifierTrainer::FindBestParameters()
{
    Zentrope::CallWithSehTranslation([this] { findBestParameters(); });
}

void CGboostClassifierTrainer::findBestParameters()
{
    // Keeps the progress texts of the cross-validation from breaking up the table rows. The flag
    // stays off after the search, so a later TrainModel leaves out its progress lines too.
    detailedLog = false;
    // The trainer itself is the function to optimise: the optimiser calls back into Evaluate and
    // the constraint methods.
    VexML::CDifferentialEvolution optimiser(*this, searchSettings.Fluctuation, searchSettings.CrossProbability,
                                            searchSettings.PopulationSize);
    optimiser.SetMaxGenerationCount(searchSettings.MaxGenerationCount);
    optimiser.SetMaxNonGrowingBestValue(searchSettings.MaxNonGrowingBestValue);
    GetLog().Write(BObj::CString(SearchTableHeader));
    try {
        // The body is empty because the call in the condition does the work; the loop ends when it
        // returns true.
        while(!optimiser.BuildNextGeneration()) {
        }
    } catch(const BObj::CException& e) {
        // A failure ends the search but does not discard it: the message is logged and the best
        // vector found so far is still used below.
        GetLog().Write(e.MessageText() + u"\r\n");
    }
    // Without one evaluated candidate the parameters stay as they are, and
    // evaluating them again raises the failure to the caller.
    const VexML::CFunctionParamVector best =
        optimiser.GetOptimalVector().empty() ? searchVectorOf(boostingParams) : optimiser.GetOptimalVector();
    boostingParams = ApplySearchVector(boostingParams, best);
    GetLog().Write(BObj::CString("Best params\r\n"));
    // Runs a full cross-validation once more to put the winner's row under the heading; the
    // returned quality is not needed. It stands outside the try block, so an error here reaches
    // the caller.
    Evaluate(best);
}

// The vector count decides the path: 0 is an error, 1 to 9 train with the stored tree count, and
// from 10 on the count is cross-validated, provided checkTreeCountValidation accepts it.
BObj::CPtr<VexML::IModel> CGboostClassifierTrainer::TrainModel(const VexML::IProblem* problem)
{
    BObjAssert(problem != nullptr);
    // A copy, so the tree count chosen below does not stick: another call starts from the stored
    // count again.
    VexML::CGradientBoost::CParams params = boostingParams;
    const int count = problem->GetVectorCount();
    if(count == 0) {
        BObj::GenerateCheck(ERR_IDREADER_NO_HYPOTHESES_FOR_BOOSTING);
    }
    if(count >= MinTreeCountValidationVectors) {
        checkTreeCountValidation(count);
        CTreeCountValidation validation;
        CrossValidateTreeCount(problem, params, CrossValidationPartsCount, &Image::CalculateClassificationScore,
                               GetLibraryLog(), detailedLog ? &GetLog() : nullptr, validation);
        params.IterationsCount = validation.BestTreeCount;
        std::string report =
            "Best tree count: " + std::to_string(validation.BestTreeCount) +
            " with weighted f1 score: " + qualityText(validation.Qualities[validation.BestTreeCount - 1], count) +
            "\r\nQualities:";
        // Lists one value per tree count in ascending order, so the n-th value belongs to n trees.
        for(const double quality : validation.Qualities) {
            report += ' ';
            report += qualityText(quality, count);
        }
        GetLog().Write(BObj::CString(report + "\r\n"));
        // These results come from models that had not trained on the vector in question, so the
        // report shows the quality on unseen data.
        ReportQuality(problem, validation.Results, u"cross validation");
    }
    if(detailedLog) {
        GetLog().Write(BObj::CString("Training final model\r\n"));
    }
    // Built only now because it takes the reduced tree count; it trains on all vectors, with no
    // part held out.
    VexML::CGradientBoost booster(params);
    booster.SetLog(GetLibraryLog());
    return booster.Train(*problem);
}

COneVsAllGboostClassifierTrainer::COneVsAllGboostClassifierTrainer(const CClassifierConfiguration& configuration,
                                                                   const CClassifierTrainingData& data)
    : CGboostClassifierTrainer(configuration, data), oneVersusAllParams(OneVersusAllBoostingParams())
{
}

BObj::CPtr<VexML::IModel> COneVsAllGboostClassifierTrainer::TrainModel(const VexML::IProblem* problem)
{
    VexML::CGradientBoost booster(oneVersusAllParams);
    return TrainOneVersusAll(booster, problem);
}

std::unique_ptr<CMLClassifierTrainer> CreateBoostingClassifierTrainer(int kind,
                                                                      const CClassifierConfiguration& configuration,
                                                                      const CClassifierTrainingData& data)
{
    switch(kind) {
    case CK_MultiClassBoosting:
        return std::make_unique<CGboostClassifierTrainer>(configuration, data);
    case CK_OneVersusAllBoosting:
        return std::make_unique<COneVsAllGboostClassifierTrainer>(configuration, data);
    default:
        // Only the two boosting kinds belong here, so the caller has to sort out the other
        // classifier kinds beforehand.
        BObj::GenerateInternalErrorHere();
    }
}

} // namespace Image::IDReader
