/*
 * Holds two plain value types that a hypotheses classifier is set up and trained with: one pairs
 * the document model with its generators, the other carries the dumps and the log. The
 * constructors assert the required pointers once, so the getters hand them out without a further
 * check.
 */
#include "iddocs/HypothesesClassifier.h"
#include "iddocs/HypothesesDump.h"
#include "iddocs/IDDocumentModel.h"

namespace Image::IDReader {

CClassifierConfiguration::CClassifierConfiguration(CDocumentModel* documentModel,
        const BObj::CArray<BObj::CPtr<IFieldHypothesesGenerator>>& modelGenerators) :
    model(documentModel), generators(modelGenerators)
{
    BObjAssert(model != nullptr);
}

CClassifierConfiguration::CClassifierConfiguration(const CClassifierConfiguration&) = default;
CClassifierConfiguration& CClassifierConfiguration::operator=(const CClassifierConfiguration&) = default;
CClassifierConfiguration::~CClassifierConfiguration() = default;

IFieldHypothesesGenerator* CClassifierConfiguration::GetGenerator(int index) const
{
    // Valid indices run from 0 to the generator count less one; with no generators every index
    // fails here.
    BObjAssert(index >= 0 && index < generators.Size());
    return generators[index].Ptr();
}

CClassifierTrainingData::CClassifierTrainingData(CHypothesesDump* dump, BObj::CTextStream* trainingLog) :
    trainingDump(dump), log(trainingLog)
{
    BObjAssert(trainingDump != nullptr && log != nullptr);
}

CClassifierTrainingData::CClassifierTrainingData(const CClassifierTrainingData&) = default;
CClassifierTrainingData& CClassifierTrainingData::operator=(const CClassifierTrainingData&) = default;
CClassifierTrainingData::~CClassifierTrainingData() = default;

// Null is stored like any other dump and leaves the data without a test dump; a later call
// replaces an earlier one.
void CClassifierTrainingData::SetTestDump(CHypothesesDump* dump)
{
    testDump = dump;
}

} // namespace Image::IDReader
