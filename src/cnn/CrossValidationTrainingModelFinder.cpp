/*
 * Picks an untrained learner from a model family: either the family's default or the winner of a
 * k-fold cross-validation. FindModel builds the family and dispatches on the kind of search;
 * FindModelByCrossValidation filters out small classes, scores the default, then scores the
 * candidates against the best so far. The same filtered view, fold count and one-versus-all choice
 * serve all scorings, which keeps the results comparable. SetParams must come before FindModel.
 */
#include "cnn/CrossValidationTrainingModelFinder.h"
#include "cnn/NoSmallClassesProblem.h"
#include "cnn/ScoreMetrics.h"
#include "vexml/Learning.h"
#include "brioobj/Trace.h"
#include <cstdarg>
#include <optional>

namespace Image {

void CCrossValidationTrainingModelFinder::SetParams(const CParams& newParams)
{
    params = newParams;
    isSet = true;
}

void CCrossValidationTrainingModelFinder::FindModel(int family, CResult& result) const
{
    BObjAssert(isSet);
    const BObj::CPtr<ICrossValidationModels> models = CreateCrossValidationModels(CSearchSpace{}, family);
    std::unique_ptr<VexML::ITrainingModel> model;
    if(params.Kind == CrossValidationKind) {
        model = FindModelByCrossValidation(*models, params.Problem, params.FoldsCount, params.Callback.Ptr());
    } else {
        // A kind other than the two constants, such as the initial 0 of CParams, fails this
        // assertion.
        BObjAssert(params.Kind == DefaultModelKind);
        model = models->CreateDefaultModel();
    }
    result.Model = std::move(model);
    result.NeedsOneVersusAll = models->NeedsOneVersusAll();
}

namespace {

class CProgress {
public:
    explicit CProgress(IModelFinderCallback* callback) : callback(callback) {}

    void Report(int percent, const char16_t* format, ...)
    {
        // Without a callback the message is not even formatted, so callers may report
        // unconditionally.
        if(callback == nullptr) {
            return;
        }
        va_list args;
        va_start(args, format);
        const BObj::CUnicodeString message = BObj::VSprintf(format, args);
        va_end(args);
        callback->ReportProgress(percent, message);
    }

private:
    IModelFinderCallback* const callback;
};

// The percent after `done` of `count` steps, rounded up: exactly 100 after the last.
int percentDone(int done, int count)
{
    // Adding count - 1 before the division rounds up: for 3 steps the results are 102/3 = 34,
    // 202/3 = 67 and 302/3 = 100. The long long product keeps 100 * done from overflowing int.
    return static_cast<int>((100LL * done + count - 1) / count);
}

CScoreStatistics crossValidate(VexML::ITrainingModel& model, bool oneVersusAll, const VexML::IProblem& problem,
    int foldsCount)
{
    // The wrapper is declared in this scope, ahead of the cross-validation, so that it still
    // exists while Execute trains through it.
    std::optional<VexML::COneVersusAll> wrapped;
    if(oneVersusAll) {
        wrapped.emplace(model);
    }
    VexML::CCrossValidation crossValidation(wrapped.has_value() ? *wrapped : model, &problem);
    VexML::CCrossValidationResult result;
    crossValidation.Execute(foldsCount, &CalculateClassificationScore, result, true);
    return CalculateScoreStatistics(result);
}

} // namespace

std::unique_ptr<VexML::ITrainingModel> FindModelByCrossValidation(ICrossValidationModels& family,
    const BObj::CPtr<const VexML::IProblem>& problem, int foldsCount, IModelFinderCallback* callback)
{
    BObjAssert(problem != nullptr && foldsCount >= 2);
    CProgress progress(callback);
    progress.Report(0, u"Starting cross-validation");
    const BObj::CPtr<CNoSmallClassesProblem> view(new CNoSmallClassesProblem(problem.Ptr()));
    // A false result skips the whole comparison: the family's default is returned unscored and the
    // candidates are not created.
    if(!view->Filter(foldsCount)) {
        return family.CreateDefaultModel();
    }
    progress.Report(0, u"Before filter classes: %d, after filter %d", problem->GetClassCount(), view->GetClassCount());

    std::unique_ptr<VexML::ITrainingModel> defaultModel = family.CreateDefaultModel();
    BObjAssert(defaultModel != nullptr);
    const bool oneVersusAll = family.NeedsOneVersusAll();
    const CScoreStatistics defaultStatistics = crossValidate(*defaultModel, oneVersusAll, *view, foldsCount);
    progress.Report(0, u"Default result: mean=%f, max=%f, min=%f", defaultStatistics.Mean, defaultStatistics.Max,
        defaultStatistics.Min);

    TTrainingModels candidates;
    family.CreateModels(candidates);
    BObjAssert(!candidates.empty());
    const int count = static_cast<int>(candidates.size());
    // The default's statistics are the bar to beat, and index -1 stands for the default. A
    // candidate takes over only when IsBetterScore prefers it, so on equal scores the earlier one
    // stays.
    CScoreStatistics best = defaultStatistics;
    int bestIndex = -1;
    int percent = 0;
    for(int i = 0; i < count; ++i) {
        BObjAssert(candidates[static_cast<std::size_t>(i)] != nullptr);
        const CScoreStatistics statistics =
            crossValidate(*candidates[static_cast<std::size_t>(i)], oneVersusAll, *view, foldsCount);
        if(IsBetterScore(statistics, best)) {
            best = statistics;
            bestIndex = i;
        }
        percent = percentDone(i + 1, count);
        progress.Report(percent, u"Result %d: mean=%f, max=%f, min=%f", i, statistics.Mean, statistics.Max,
            statistics.Min);
    }
    if(bestIndex == -1) {
        progress.Report(percent, u"Return default model, mean=%f, max=%f, min=%f", best.Mean, best.Max, best.Min);
        return defaultModel;
    }
    progress.Report(percent, u"Return %d model, mean=%f, max=%f, min=%f", bestIndex, best.Mean, best.Max, best.Min);
    // Ownership of the winner leaves the array; the other candidates are destroyed with it on
    // return.
    return std::move(candidates[static_cast<std::size_t>(bestIndex)]);
}

} // namespace Image
