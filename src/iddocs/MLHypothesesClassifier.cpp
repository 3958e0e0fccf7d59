/*
 * Gives field hypotheses their class probabilities from a trained model and manages how that model
 * is obtained. The model and the features calculator work as a pair: Train takes both from one
 * trainer, SetData builds the calculator from the data that brings the model, and Classify and
 * GetData stop with an internal error while either is unset. Initialize or InitializeForTraining
 * must run first, because Train and SetData read the configuration. Only Initialize supplies the
 * context that Classify needs.
 */
#include "iddocs/MLHypothesesClassifier.h"
#include "iddocs/MLClassifierData.h"
#include "iddocs/MLClassifierTrainer.h"
#include "iddocs/IDDocumentModel.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include "brioobj/Trace.h"

namespace Image::IDReader {

BOBJ_ERROR(ERR_IDREADER_CLASSIFIER_DATA_MISMATCH,
           u"The classifier data does not fit the document model: its model gives %1 classes, the document has %2.");

std::unique_ptr<CMLClassifierTrainer> CreateMLClassifierTrainer(const CClassifierConfiguration& configuration,
                                                                const CClassifierTrainingData& data)
{
    switch(data.ClassifierKind) {
    case CK_MultiClassBoosting:
    case CK_OneVersusAllBoosting:
        return CreateBoostingClassifierTrainer(data.ClassifierKind, configuration, data);
    case CK_OneVersusAllLinear:
        return std::make_unique<CLinearClassifierTrainer>(configuration, data);
    case CK_OneVersusAllSvm:
        return std::make_unique<CSVMClassifierTrainer>(configuration, data);
    default:
        BObj::GenerateInternalErrorHere();
    }
}

void CMLHypothesesClassifier::Initialize(const CClassifierConfiguration& newConfiguration, CContext* newContext)
{
    BObjAssert(newContext != nullptr);
    configuration = newConfiguration;
    context = newContext;
}

// The null context means training use: Train, GetData and SetData do not read it, while Classify
// fails its context check until Initialize is called.
void CMLHypothesesClassifier::InitializeForTraining(const CClassifierConfiguration& newConfiguration)
{
    configuration = newConfiguration;
    context = nullptr;
}

const CClassifierConfiguration& CMLHypothesesClassifier::getConfiguration() const
{
    BObjAssert(configuration.has_value());
    return *configuration;
}

void CMLHypothesesClassifier::Classify(const CFieldHypotheses& hypotheses,
                                       BObj::CArray<CClassification>& classifications)
{
    // Results are appended in the order of the hypotheses, so the array has to start empty for
    // classification i to belong to hypothesis i.
    BObjAssert(classifications.IsEmpty());
    BObjAssert(model != nullptr && featuresCalculator != nullptr);
    BObjAssert(context != nullptr && context->GetImageContext() != nullptr);
    // The source image stays alive while its hypotheses are classified.
    const BObj::CPtr<IImage> sourceImage = context->GetImageContext()->GetImage();
    classifications.SetBufferSize(hypotheses.Size());
    for(const BObj::CPtr<IFieldHypothesis>& hypothesis : hypotheses) {
        VexML::CClassificationResult result;
        model->Classify(featuresCalculator->Calculate(*hypothesis, *context), result);
        CClassProbabilities probabilities;
        // The model's order of classes is kept, so the position of a probability is its class
        // index.
        for(const VexML::CClassificationProbability& probability : result.Probabilities) {
            probabilities.Add(probability.GetValue());
        }
        classifications.Add(CClassification(probabilities));
    }
}

void CMLHypothesesClassifier::Train(CTrainingQuality& quality, const CClassifierTrainingData& data)
{
    const std::unique_ptr<CMLClassifierTrainer> trainer = CreateMLClassifierTrainer(getConfiguration(), data);
    BObjAssert(trainer != nullptr);
    // The search has to come before Train, which uses what it found. The linear and SVM trainers
    // inherit the base search, an internal error, so data of those kinds must leave
    // SearchParameters off.
    if(data.SearchParameters) {
        trainer->FindBestParameters();
    }
    // Training fills a local pointer, and the members are replaced only once it has succeeded. If
    // it throws, the previous model and calculator stay in use together.
    BObj::CPtr<VexML::IModel> trained;
    trainer->Train(quality, trained);
    BObjAssert(trained != nullptr);
    model = trained;
    featuresCalculator = trainer->GetFeaturesCalculator();
}

BObj::CPtr<IHypothesesClassifierData> CMLHypothesesClassifier::GetData() const
{
    BObjAssert(model != nullptr && featuresCalculator != nullptr);
    const BObj::CPtr<CMLHypothesesClassifierData> data(new CMLHypothesesClassifierData);
    data->Model = model;
    // The layout goes into the data beside the model because SetData needs it to build a
    // calculator that matches the model's features.
    featuresCalculator->StoreLayout(data.Ptr());
    return data;
}

void CMLHypothesesClassifier::SetData(IHypothesesClassifierData* data)
{
    const CMLHypothesesClassifierData* mlData = dynamic_cast<const CMLHypothesesClassifierData*>(data);
    BObjAssert(mlData != nullptr);
    // A stored model of another class count would give classifications the
    // matcher cannot take.
    const int classCount = getConfiguration().GetModel()->GetClassCount();
    // Data without a model passes this check and leaves the classifier without one, so Classify
    // and GetData then fail their own checks. A model of 12 classes for a document of 10 raises
    // the error with "12" and "10".
    if(mlData->Model != nullptr && mlData->Model->GetClassCount() != classCount) {
        BObj::GenerateCheck(ERR_IDREADER_CLASSIFIER_DATA_MISMATCH, BObj::Sprintf(u"%d", mlData->Model->GetClassCount()),
                            BObj::Sprintf(u"%d", classCount));
    }
    // The calculator is built before either member changes, so an exception from its constructor
    // leaves the old pair intact.
    const BObj::CPtr<CHypothesisFeaturesCalculator> calculator(
        new CHypothesisFeaturesCalculator(getConfiguration(), mlData));
    model = mlData->Model;
    featuresCalculator = calculator;
}

BOBJ_REGISTER_CLASS(CMLHypothesesClassifier, u"Image.Analysis.IDReader.MlHypothesesClassifier");

} // namespace Image::IDReader
