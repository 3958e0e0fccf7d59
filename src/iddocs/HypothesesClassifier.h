// The hypotheses classifier: decides for every field hypothesis of an image
// which class of the document model it belongs to. What it learned lives in
// a separate stored data object, which names the classifier class that reads
// it.
#pragma once
#include "iddocs/DocumentReaderTrainerInterfaces.h"
#include "iddocs/FieldHypothesis.h"
#include "iddocs/IDReaderClassification.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/TextStream.h"
#include "brioobj/UnicodeString.h"

namespace Image::IDReader {

class CContext;
class CDocumentModel;
class CHypothesesDump;

// The classes of a document model: 0 and 1, then one per field in the
// model's field order.
enum TDocumentClass {
    DC_NotField = 0,
    DC_Combined = 1,
    DC_FirstField = 2,
};
// The class count of a document of `fieldCount` fields.
constexpr int GetDocumentClassCount(int fieldCount) { return DC_FirstField + fieldCount; }
// The class of field `fieldIndex` in the model's field order.
constexpr int GetFieldClass(int fieldIndex) { return DC_FirstField + fieldIndex; }

// The model and its generators as a classifier sees them; every classifier
// keeps its own copy.
class CClassifierConfiguration {
public:
    // The model must not be null (internal error).
    CClassifierConfiguration(CDocumentModel* model, const BObj::CArray<BObj::CPtr<IFieldHypothesesGenerator>>& generators);
    CClassifierConfiguration(const CClassifierConfiguration&);
    CClassifierConfiguration& operator=(const CClassifierConfiguration&);
    ~CClassifierConfiguration();

    CDocumentModel* GetModel() const { return model.Ptr(); }
    int GetGeneratorsCount() const { return generators.Size(); }
    // An index outside [0, count) is an internal error.
    IFieldHypothesesGenerator* GetGenerator(int index) const;

private:
    BObj::CPtr<CDocumentModel> model;
    BObj::CArray<BObj::CPtr<IFieldHypothesesGenerator>> generators;
};

// What a classifier is trained on. The logs are not owned.
class CClassifierTrainingData {
public:
    // The training dump and the log are required (internal error when null).
    CClassifierTrainingData(CHypothesesDump* trainingDump, BObj::CTextStream* log);
    CClassifierTrainingData(const CClassifierTrainingData&);
    CClassifierTrainingData& operator=(const CClassifierTrainingData&);
    ~CClassifierTrainingData();

    CHypothesesDump* GetTrainingDump() const { return trainingDump.Ptr(); }
    // May be null.
    CHypothesesDump* GetTestDump() const { return testDump.Ptr(); }
    void SetTestDump(CHypothesesDump* dump);
    BObj::CTextStream& GetLog() const { return *log; }
    // May be null: the machine-learning library's trainers' own log.
    BObj::CTextStream* LibraryLog = nullptr;
    // TClassifierKind.
    int ClassifierKind = CK_MultiClassBoosting;
    // Search the gradient-boosting parameters before training (kinds 0 and 1).
    bool SearchParameters = false;

private:
    BObj::CPtr<CHypothesesDump> trainingDump;
    BObj::CPtr<CHypothesesDump> testDump;
    BObj::CTextStream* log;
};

class IHypothesesClassifierData : public virtual BObj::IObject {
public:
    // The registered name of the classifier class that uses the data.
    virtual BObj::CUnicodeString GetClassifierName() const = 0;
};

class IHypothesesClassifier : public virtual BObj::IObject {
public:
    // For reading with the reader's context.
    virtual void Initialize(const CClassifierConfiguration& configuration, CContext* context) = 0;
    // For training, without a reading context.
    virtual void InitializeForTraining(const CClassifierConfiguration& configuration) = 0;
    // One classification per hypothesis, in input order, into an empty array
    // (a non-empty one is an internal error).
    virtual void Classify(const CFieldHypotheses& hypotheses, BObj::CArray<CClassification>& classifications) = 0;
    virtual void Train(CTrainingQuality& quality, const CClassifierTrainingData& data) = 0;
    // A snapshot: later changes to the classifier do not reach it.
    virtual BObj::CPtr<IHypothesesClassifierData> GetData() const = 0;
    // Data of another class than the classifier's own is an internal error.
    virtual void SetData(IHypothesesClassifierData* data) = 0;
};

} // namespace Image::IDReader
