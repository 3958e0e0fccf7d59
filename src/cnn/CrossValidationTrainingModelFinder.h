// Chooses how to train a classic classifier for a problem: among the learners
// of a model family, the one whose k-fold cross-validation on the problem
// (without its classes of fewer than k vectors) has the best weighted F1
// fold statistics; the family's default wins unless a candidate is strictly
// better. The result is an untrained learner that the caller trains on all
// its data.
#pragma once
#include "cnn/ClassficationTasks.h"
#include "vexml/Problem.h"
#include "brioobj/UnicodeString.h"
#include <memory>

namespace Image {

class IModelFinderCallback : public virtual BObj::IObject {
public:
    // Percents run from 0 to 100.
    virtual void ReportProgress(int percent, const BObj::CUnicodeString& message) = 0;
};

class CCrossValidationTrainingModelFinder {
public:
    // Kinds of search.
    static constexpr int CrossValidationKind = 1;
    static constexpr int DefaultModelKind = 2;

    struct CParams {
        int Kind = 0;
        // The training problem of a cross-validation search.
        BObj::CPtr<const VexML::IProblem> Problem;
        // The folds of a cross-validation search (at least 2) and the least
        // number of vectors a class needs to take part.
        int FoldsCount = -1;
        BObj::CPtr<IModelFinderCallback> Callback;
    };

    struct CResult {
        std::unique_ptr<VexML::ITrainingModel> Model;
        // When set, the model is binary and trains problems of more than two
        // classes one versus all (VexML::COneVersusAll).
        bool NeedsOneVersusAll = false;

        bool HasModel() const { return Model != nullptr; }
    };

    void SetParams(const CParams& newParams);
    // Replaces the result's model by the learner the search chooses in the
    // family (CreateCrossValidationModels).
    void FindModel(int family, CResult& result) const;

private:
    bool isSet = false;
    CParams params;
};

// The cross-validation search over a family. Progress goes to the callback
// when one is given: percent 0 before the default model is scored, then
// after every candidate the share of candidates done, rounded up, ending at
// 100.
std::unique_ptr<VexML::ITrainingModel> FindModelByCrossValidation(ICrossValidationModels& family,
    const BObj::CPtr<const VexML::IProblem>& problem, int foldsCount, IModelFinderCallback* callback);

} // namespace Image
