// The trainers of the machine-learning hypotheses classifier: the common
// base (feature extraction into training problems, the training step,
// quality measures and the quality report written to the training log) and
// its one-versus-all linear and SVM members. The machine-learning classifier
// creates one trainer per training, by classifier kind, and deletes it
// afterwards.
#pragma once
#include "iddocs/HypothesesClassifier.h"
#include "brioobj/Array.h"
#include "brioobj/Errors.h"
#include "brioobj/Ptr.h"
#include "brioobj/TextStream.h"
#include "brioobj/UnicodeString.h"
#include "vexml/Learning.h"
#include "vexml/Linear.h"
#include "vexml/Model.h"
#include "vexml/Problem.h"
#include "vexml/Svm.h"
#include <memory>

namespace Image::IDReader {

class CHypothesisFeaturesCalculator;

// Counts of vectors by true class (rows) and predicted class (columns).
struct CConfusionMatrix {
    int Height = 0;
    int Width = 0;
    // Row-major, Height x Width.
    BObj::CArray<int> Counts;

    int GetAt(int row, int column) const { return Counts[row * Width + column]; }
};

// The number of decimals of a quality report on `vectorCount` vectors:
// 0.5 * log10(count) rounded half away from zero, plus 1.
int ReportPrecision(int vectorCount);

// The number of parts of a training's cross-validation.
inline constexpr int CrossValidationPartsCount = 5;

class CMLClassifierTrainer {
public:
    // Writes "Calculating features" to the log and builds the training
    // problem (and the test problem when there is a test dump). The
    // configuration's model is required (internal error).
    CMLClassifierTrainer(const CClassifierConfiguration& configuration, const CClassifierTrainingData& data);
    CMLClassifierTrainer(const CMLClassifierTrainer&) = delete;
    CMLClassifierTrainer& operator=(const CMLClassifierTrainer&) = delete;
    virtual ~CMLClassifierTrainer();

    // The parameter search before training; the base has none (internal error).
    virtual void FindBestParameters();
    // The training step, through the overridable steps: "Training" to the
    // log; TrainModel (training problem); the training quality from
    // CalculateModelAccuracy on the training and the test problem (0 without
    // one); ReportModelQuality (training problem, model, "train").
    void Train(CTrainingQuality& quality, BObj::CPtr<VexML::IModel>& model);

    // The calculator the problems were built with; the classifier keeps it.
    BObj::CPtr<CHypothesisFeaturesCalculator> GetFeaturesCalculator() const;
    const VexML::CMemoryProblem* GetTrainingProblem() const { return trainingProblem.Ptr(); }
    // Null without a test dump.
    const VexML::CMemoryProblem* GetTestProblem() const { return testProblem.Ptr(); }

protected:
    virtual BObj::CPtr<VexML::IModel> TrainModel(const VexML::IProblem* problem) = 0;
    // Five-part cross-validation, not stratified, scored by the weighted F1
    // score, reported under the name "cross validation". A problem of fewer
    // than five vectors raises ERR_IDREADER_TOO_FEW_TRAINING_HYPOTHESES.
    virtual void CrossValidate(const VexML::IProblem* problem, VexML::ITrainingModel& trainingModel);
    // One model per class by the binary learner, cross-validated first; the
    // library log goes to the learner and to the one-versus-all training.
    template<class TLearner>
    BObj::CPtr<VexML::IModel> TrainOneVersusAll(TLearner& learner, const VexML::IProblem* problem)
    {
        BObjAssert(problem != nullptr);
        learner.SetLog(GetLibraryLog());
        VexML::COneVersusAll oneVersusAll(learner);
        oneVersusAll.SetLog(GetLibraryLog());
        CrossValidate(problem, oneVersusAll);
        return oneVersusAll.Train(*problem);
    }
    // The report of the model's classification of the whole problem
    // (ClassifyAll, then ReportQuality).
    virtual void ReportModelQuality(const VexML::IProblem* problem, const VexML::IModel& model,
                                    const BObj::CUnicodeString& name);
    // The problem is required (internal error).
    virtual void ReportQuality(const VexML::IProblem* problem,
                               const BObj::CArray<VexML::CClassificationResult>& results,
                               const BObj::CUnicodeString& name);
    // Each Calculate...() of results has its CalculateModel...() that first
    // classifies the whole problem with the model (ClassifyAll).
    virtual double CalculateAccuracy(const BObj::CArray<VexML::CClassificationResult>& results,
                                     const VexML::IProblem* problem) const;
    virtual double CalculateModelAccuracy(const VexML::IProblem* problem, const VexML::IModel& model) const;
    virtual double CalculateF1Score(const BObj::CArray<VexML::CClassificationResult>& results,
                                    const VexML::IProblem* problem) const;
    virtual double CalculateModelF1Score(const VexML::IProblem* problem, const VexML::IModel& model) const;
    virtual void CalculateConfusionMatrix(const BObj::CArray<VexML::CClassificationResult>& results,
                                          const VexML::IProblem* problem, CConfusionMatrix& matrix) const;
    virtual void CalculateModelConfusionMatrix(const VexML::IProblem* problem, const VexML::IModel& model,
                                               CConfusionMatrix& matrix) const;
    // Result i is the model's classification of vector i; `results` must be
    // empty (internal error).
    virtual void ClassifyAll(const VexML::IProblem* problem, const VexML::IModel& model,
                             BObj::CArray<VexML::CClassificationResult>& results) const;

    CDocumentModel* GetModel() const { return model.Ptr(); }
    BObj::CTextStream& GetLog() const { return *log; }
    // May be null.
    BObj::CTextStream* GetLibraryLog() const { return libraryLog; }
    int GetClassifierKind() const { return classifierKind; }
    bool SearchesParameters() const { return searchParameters; }

private:
    BObj::CPtr<CHypothesisFeaturesCalculator> featuresCalculator;
    BObj::CPtr<CDocumentModel> model;
    BObj::CPtr<CHypothesesDump> trainingDump;
    BObj::CPtr<CHypothesesDump> testDump;
    BObj::CTextStream* log;
    BObj::CTextStream* libraryLog;
    int classifierKind;
    bool searchParameters;
    BObj::CPtr<VexML::CMemoryProblem> trainingProblem;
    BObj::CPtr<VexML::CMemoryProblem> testProblem;

    BObj::CPtr<VexML::CMemoryProblem> buildProblem(const CHypothesesDump& dump) const;
};

// One-versus-all linear classifiers (classifier kind 2), trained on every
// logical processor.
class CLinearClassifierTrainer : public CMLClassifierTrainer {
public:
    CLinearClassifierTrainer(const CClassifierConfiguration& configuration, const CClassifierTrainingData& data);

    const VexML::CLinear::CParams& GetParams() const { return params; }

protected:
    BObj::CPtr<VexML::IModel> TrainModel(const VexML::IProblem* problem) override;

private:
    VexML::CLinear::CParams params;
};

// One-versus-all SVMs (classifier kind 3).
class CSVMClassifierTrainer : public CMLClassifierTrainer {
public:
    CSVMClassifierTrainer(const CClassifierConfiguration& configuration, const CClassifierTrainingData& data);

    const VexML::CSvm::CParams& GetParams() const { return params; }

protected:
    BObj::CPtr<VexML::IModel> TrainModel(const VexML::IProblem* problem) override;

private:
    VexML::CSvm::CParams params;
};

// The gradient-boosting trainer of classifier kind 0 (CK_MultiClassBoosting)
// or 1 (CK_OneVersusAllBoosting); another kind is an internal error. Defined
// beside the gradient-boosting trainers.
std::unique_ptr<CMLClassifierTrainer> CreateBoostingClassifierTrainer(int kind,
                                                                      const CClassifierConfiguration& configuration,
                                                                      const CClassifierTrainingData& data);

} // namespace Image::IDReader
