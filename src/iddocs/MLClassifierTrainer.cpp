/*
 * Trains a classifier of field hypotheses and reports how good it is. The constructor turns the
 * training dump, and the test dump if there is one, into problems of labelled feature vectors.
 * Train gets a model from the derived class through TrainModel, measures it on these problems and
 * logs a report. The measures rest on one order: ClassifyAll puts the result of vector i at index
 * i, and accuracy, F1 score and confusion matrix compare it with the class of that vector. The
 * linear and the SVM trainer differ in their learner and its settings.
 */
#include "iddocs/MLClassifierTrainer.h"
#include "iddocs/HypothesesDump.h"
#include "iddocs/HypothesisFeatures.h"
#include "iddocs/IDDocumentModel.h"
#include "iddocs/IDReaderHelpers.h"
#include "cnn/ScoreMetrics.h"
#include "frame/TableFormatter.h"
#include "frame/TextTools.h"
#include "brioobj/Errors.h"
#include "brioobj/String.h"
#include "brioobj/System.h"
#include "brioobj/Trace.h"
#include <cmath>
#include <cstdio>
#include <string>

namespace Image::IDReader {

// CrossValidate fills in %1 with the number of vectors and %2 with CrossValidationPartsCount.
BOBJ_ERROR(ERR_IDREADER_TOO_FEW_TRAINING_HYPOTHESES,
           u"The classifier cannot be trained on %1 labelled hypotheses: its cross-validation needs at least %2.");

namespace {

BObj::CUnicodeString qualityText(double value, int precision)
{
    return Zentrope::DoubleToString(value, precision, true);
}

// "<class name> (<class>) ", the first cell of a confusion matrix row.
BObj::CUnicodeString classRowTitle(int classIndex, const CDocumentModel* model)
{
    BObj::CUnicodeString title = GetClassName(classIndex, model);
    title += u" (";
    title += BObj::Sprintf(u"%d", classIndex);
    title += u") ";
    return title;
}

} // namespace

// One digit more for a hundredfold count, as the sampling error of a share shrinks with the square
// root of the count: 1 vector gives 1, 100 give 2 and 10000 give 3. Halves round up, so 10 vectors
// already give 2.
int ReportPrecision(int vectorCount)
{
    // An empty problem reports like one of a single vector.
    const double count = vectorCount < 1 ? 1.0 : static_cast<double>(vectorCount);
    return static_cast<int>(std::round(0.5 * std::log10(count))) + 1;
}

CMLClassifierTrainer::CMLClassifierTrainer(const CClassifierConfiguration& configuration,
                                           const CClassifierTrainingData& data)
    : model(configuration.GetModel()), trainingDump(data.GetTrainingDump()), testDump(data.GetTestDump()),
      log(&data.GetLog()), libraryLog(data.LibraryLog), classifierKind(data.ClassifierKind),
      searchParameters(data.SearchParameters)
{
    BObjAssert(model != nullptr);
    // Must exist before the problems are built, because buildProblem takes the vector length and
    // the features from it.
    featuresCalculator = new CHypothesisFeaturesCalculator(configuration);
    log->Write(BObj::CString("Calculating features\r\n"));
    trainingProblem = buildProblem(*trainingDump);
    if(testDump != nullptr) {
        testProblem = buildProblem(*testDump);
    }
}

CMLClassifierTrainer::~CMLClassifierTrainer() = default;

BObj::CPtr<VexML::CMemoryProblem> CMLClassifierTrainer::buildProblem(const CHypothesesDump& dump) const
{
    const BObj::CPtr<VexML::CMemoryProblem> problem(
        new VexML::CMemoryProblem(featuresCalculator->GetFeaturesCount(), model->GetClassCount()));
    for(int i = 0; i < dump.GetImageDumpsCount(); ++i) {
        const BObj::CPtr<CImageHypothesesDump> image = dump.GetImageDump(i);
        // The features of a hypothesis are calculated within its image's context, so an image dump
        // without one cannot be used.
        BObjAssert(image->GetContext() != nullptr);
        for(int j = 0; j < image->GetHypothesesCount(); ++j) {
            // The hypotheses all get the same weight of 1.0, and the label becomes the class of
            // the vector.
            problem->Add(featuresCalculator->Calculate(*image->GetHypothesis(j), *image->GetContext()), 1.0,
                         image->GetLabel(j));
        }
    }
    return problem;
}

BObj::CPtr<CHypothesisFeaturesCalculator> CMLClassifierTrainer::GetFeaturesCalculator() const
{
    return featuresCalculator;
}

void CMLClassifierTrainer::FindBestParameters()
{
    BObj::GenerateInternalErrorHere();
}

void CMLClassifierTrainer::Train(CTrainingQuality& quality, BObj::CPtr<VexML::IModel>& trainedModel)
{
    log->Write(BObj::CString("Training\r\n"));
    // Hides the member of the same name, the document model, until the end of this method.
    const BObj::CPtr<VexML::IModel> model = TrainModel(trainingProblem.Ptr());
    BObjAssert(model != nullptr);
    CTrainingQuality measured;
    measured.Training = CalculateModelAccuracy(trainingProblem.Ptr(), *model);
    // Without a test dump the test accuracy is 0, which the number alone does not tell from a test
    // without a single hit.
    measured.Test = testProblem != nullptr ? CalculateModelAccuracy(testProblem.Ptr(), *model) : 0.0;
    ReportModelQuality(trainingProblem.Ptr(), *model, u"train");
    // The caller's variables are set after this last step, so an error on the way leaves them as
    // they were.
    quality = measured;
    trainedModel = model;
}

void CMLClassifierTrainer::ReportModelQuality(const VexML::IProblem* problem, const VexML::IModel& trainedModel,
                                              const BObj::CUnicodeString& name)
{
    BObjAssert(problem != nullptr);
    BObj::CArray<VexML::CClassificationResult> results;
    ClassifyAll(problem, trainedModel, results);
    ReportQuality(problem, results, name);
}

void CMLClassifierTrainer::CrossValidate(const VexML::IProblem* problem, VexML::ITrainingModel& trainingModel)
{
    BObjAssert(problem != nullptr);
    // Checked before the split, since with fewer vectors than parts some part would stay empty.
    if(problem->GetVectorCount() < CrossValidationPartsCount) {
        BObj::GenerateCheck(ERR_IDREADER_TOO_FEW_TRAINING_HYPOTHESES, BObj::Sprintf(u"%d", problem->GetVectorCount()),
                            BObj::Sprintf(u"%d", CrossValidationPartsCount));
    }
    VexML::CCrossValidation crossValidation(trainingModel, problem);
    VexML::CCrossValidationResult result;
    crossValidation.Execute(CrossValidationPartsCount, &Image::CalculateClassificationScore, result, false);
    ReportQuality(problem, result.Results, u"cross validation");
}

void CMLClassifierTrainer::ReportQuality(const VexML::IProblem* problem,
                                         const BObj::CArray<VexML::CClassificationResult>& results,
                                         const BObj::CUnicodeString& name)
{
    BObjAssert(problem != nullptr);
    const int precision = ReportPrecision(problem->GetVectorCount());
    BObj::CUnicodeString text(u"Quality report for: ");
    text += name;
    text += u"\r\nAccuracy: ";
    text += qualityText(CalculateAccuracy(results, problem), precision);
    text += u"\r\nWeighted F1 score: ";
    text += qualityText(CalculateF1Score(results, problem), precision);
    text += u"\r\nConfusion matrix:\r\n";
    // The size of the matrix comes from the first result, so without results there is no table to
    // lay out.
    if(results.IsEmpty()) {
        text += u"Empty";
    } else {
        CConfusionMatrix matrix;
        CalculateConfusionMatrix(results, problem, matrix);
        Zentrope::CTableFormatter table;
        table.SetCell(0, 0, u"Class", Zentrope::CTableFormatter::A_Left);
        for(int j = 0; j < matrix.Width; ++j) {
            table.SetCell(0, j + 1, BObj::Sprintf(u"%d", j), Zentrope::CTableFormatter::A_Left);
        }
        // Rows are the true classes and columns the predicted ones. Row 0 and column 0 hold the
        // titles, so the count for (i, j) goes to cell (i + 1, j + 1).
        for(int i = 0; i < matrix.Height; ++i) {
            table.SetCell(i + 1, 0, classRowTitle(i, model.Ptr()), Zentrope::CTableFormatter::A_Left);
            for(int j = 0; j < matrix.Width; ++j) {
                table.SetCell(i + 1, j + 1, BObj::Sprintf(u"%d", matrix.GetAt(i, j)),
                              Zentrope::CTableFormatter::A_Left);
            }
        }
        text += table.GetText(u"\r\n");
    }
    text += u"\r\n";
    log->Write(text);
}

double CMLClassifierTrainer::CalculateAccuracy(const BObj::CArray<VexML::CClassificationResult>& results,
                                               const VexML::IProblem* problem) const
{
    return VexML::AccuracyScore(results, problem);
}

double CMLClassifierTrainer::CalculateModelAccuracy(const VexML::IProblem* problem,
                                                    const VexML::IModel& trainedModel) const
{
    // A new array for each call, because ClassifyAll insists on an empty one.
    BObj::CArray<VexML::CClassificationResult> results;
    ClassifyAll(problem, trainedModel, results);
    return CalculateAccuracy(results, problem);
}

double CMLClassifierTrainer::CalculateF1Score(const BObj::CArray<VexML::CClassificationResult>& results,
                                              const VexML::IProblem* problem) const
{
    // No vectors score 0, as their accuracy does (the weighted sum would
    // divide by the count).
    BObjAssert(problem != nullptr);
    if(problem->GetVectorCount() == 0) {
        return 0.0;
    }
    return Image::CalculateWeightedF1Score(results, problem);
}

double CMLClassifierTrainer::CalculateModelF1Score(const VexML::IProblem* problem,
                                                   const VexML::IModel& trainedModel) const
{
    BObj::CArray<VexML::CClassificationResult> results;
    ClassifyAll(problem, trainedModel, results);
    return CalculateF1Score(results, problem);
}

void CMLClassifierTrainer::CalculateConfusionMatrix(const BObj::CArray<VexML::CClassificationResult>& results,
                                                    const VexML::IProblem* problem, CConfusionMatrix& matrix) const
{
    BObjAssert(problem != nullptr && results.Size() == problem->GetVectorCount());
    // The class count is the number of probabilities in the first result. A class outside it, true
    // or predicted, fails the assertion below instead of being counted in a wrong cell.
    const int size = results.IsEmpty() ? 0 : results[0].Probabilities.Size();
    matrix.Height = size;
    matrix.Width = size;
    // Emptied first, so that counts from an earlier use of the matrix do not carry over.
    matrix.Counts.DeleteAll();
    matrix.Counts.SetSize(size * size);
    for(int i = 0; i < results.Size(); ++i) {
        const int trueClass = problem->GetClass(i);
        const int predicted = results[i].PreferredClass;
        BObjAssert(trueClass >= 0 && trueClass < size && predicted >= 0 && predicted < size);
        // The counts lie row by row: with 3 classes, a vector of class 2 taken for class 1 counts
        // in element 2 * 3 + 1 = 7. Hits lie on the diagonal, here elements 0, 4 and 8.
        ++matrix.Counts[trueClass * size + predicted];
    }
}

void CMLClassifierTrainer::CalculateModelConfusionMatrix(const VexML::IProblem* problem,
                                                          const VexML::IModel& trainedModel,
                                                          CConfusionMatrix& matrix) const
{
    BObj::CArray<VexML::CClassificationResult> results;
    ClassifyAll(problem, trainedModel, results);
    CalculateConfusionMatrix(results, problem, matrix);
}

void CMLClassifierTrainer::ClassifyAll(const VexML::IProblem* problem, const VexML::IModel& trainedModel,
                                       BObj::CArray<VexML::CClassificationResult>& results) const
{
    BObjAssert(problem != nullptr);
    // Results already in the array would be mistaken for those of this problem, since index i must
    // mean vector i. A problem without vectors leaves the array empty.
    BObjAssert(results.IsEmpty());
    const VexML::CSparseFloatMatrixDesc matrix = problem->GetMatrix();
    results.SetSize(problem->GetVectorCount());
    for(int i = 0; i < problem->GetVectorCount(); ++i) {
        trainedModel.Classify(matrix.GetRow(i), results[i]);
    }
}

CLinearClassifierTrainer::CLinearClassifierTrainer(const CClassifierConfiguration& configuration,
                                                   const CClassifierTrainingData& data)
    : CMLClassifierTrainer(configuration, data)
{
    // The squared hinge charges a vector with a margin of 0.4 with (1 - 0.4) ^ 2 = 0.36 and one
    // with a margin of 1 or more with nothing, so large violations weigh more than in proportion.
    params.Function = VexML::CLinear::EF_SquaredHinge;
    params.MaxIterations = 1000;
    params.ErrorWeight = 1.0;
    params.SigmoidA = 0.0;
    params.SigmoidB = 0.0;
    params.Tolerance = -1.0;
    params.NormalizeError = false;
    params.L1Coeff = 0.f;
    // Training takes as many threads as the machine has logical processors, unlike the SVM
    // trainer, which stays with one.
    params.ThreadCount = BObj::GetLogicalProcessorsCount();
    params.MulticlassMode = VexML::MM_OneVsAll;
}

BObj::CPtr<VexML::IModel> CLinearClassifierTrainer::TrainModel(const VexML::IProblem* problem)
{
    // Built anew from params on each call, so one training leaves nothing behind in the learner
    // for the next.
    VexML::CLinear linear(params);
    return TrainOneVersusAll(linear, problem);
}

CSVMClassifierTrainer::CSVMClassifierTrainer(const CClassifierConfiguration& configuration,
                                             const CClassifierTrainingData& data)
    : CMLClassifierTrainer(configuration, data)
{
    // By the usual polynomial formula, (Gamma * xy + Coeff0) ^ Degree, these settings give xy + 1,
    // in effect a linear kernel: for (1, 2) and (3, 4) it is 11 + 1 = 12. A higher Degree would
    // make the class borders curved.
    params.KernelType = VexML::CSvm::KT_Poly;
    params.ErrorWeight = 1.0;
    params.MaxIterations = 10000;
    params.Degree = 1;
    params.Gamma = 1.0;
    params.Coeff0 = 1.0;
    params.Tolerance = 0.1;
    params.DoShrinking = true;
    params.ThreadCount = 1;
    // One binary classifier is trained per class, that class against all the others, as in the
    // linear trainer.
    params.MulticlassMode = VexML::MM_OneVsAll;
}

BObj::CPtr<VexML::IModel> CSVMClassifierTrainer::TrainModel(const VexML::IProblem* problem)
{
    VexML::CSvm svm(params);
    return TrainOneVersusAll(svm, problem);
}

} // namespace Image::IDReader
