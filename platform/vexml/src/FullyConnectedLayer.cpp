/*
 * Multiplies every object of every input by one weight matrix and adds an optional vector of free
 * terms. The weights stay in paramBlobs[0] and the free terms in paramBlobs[1], where the setters
 * and the archive put them. Reshape checks both against numberOfElements and sizes the outputs,
 * and RunOnce relies on those checks without repeating them.
 */
#include "vexml/FullyConnectedLayer.h"
#include "brioobj/Archive.h"
#include "vexml/StoredLimits.h"

namespace VexML {

CFullyConnectedLayer::CFullyConnectedLayer(IMathEngine& mathEngine, const char* name) :
    CBaseLayer(mathEngine, name, true)
{
    paramBlobs.SetSize(2);
}

void CFullyConnectedLayer::SetNumberOfElements(int value)
{
    SetShapeSetting(numberOfElements, value);
}

BObj::CPtr<CDnnBlob> CFullyConnectedLayer::GetWeightsData() const
{
    return CopyOf(paramBlobs[0]);
}

void CFullyConnectedLayer::SetWeightsData(const BObj::CPtr<CDnnBlob>& weights)
{
    // Null is accepted and clears the weights, but Reshape then refuses to go on until new ones
    // are set.
    if(weights != nullptr) {
        // The element count has to be set before the weights: with 10 elements the blob must hold
        // 10 objects, one row per output value.
        BObjAssert(weights->GetDataType() == CT_Float && weights->GetObjectCount() == numberOfElements);
    }
    paramBlobs[0] = CopyOf(weights);
    ForceReshape();
}

BObj::CPtr<CDnnBlob> CFullyConnectedLayer::GetFreeTermData() const
{
    return CopyOf(paramBlobs[1]);
}

void CFullyConnectedLayer::SetFreeTermData(const BObj::CPtr<CDnnBlob>& freeTerms)
{
    if(freeTerms != nullptr) {
        BObjAssert(freeTerms->GetDataType() == CT_Float && freeTerms->GetDataSize() == numberOfElements);
    }
    // No reshape is forced here, unlike for the weights: the free terms have no part in the output
    // sizes, and their length was checked above.
    paramBlobs[1] = CopyOf(freeTerms);
}

void CFullyConnectedLayer::FilterLayerParams(float threshold)
{
    CBaseLayer::FilterLayerParams(threshold);
}

void CFullyConnectedLayer::Reshape()
{
    CheckInputCount(1, -1);
    CheckInputsType(CT_Float);
    const BObj::CPtr<CDnnBlob>& weights = paramBlobs[0];
    const BObj::CPtr<CDnnBlob>& freeTerms = paramBlobs[1];
    // The element count may have changed after the weights or the free terms were set.
    if(weights == nullptr || weights->GetObjectCount() != numberOfElements
        || (freeTerms != nullptr && freeTerms->GetDataSize() != numberOfElements)) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    for(const CBlobDesc& input : inputDescs) {
        // One weight row must cover a whole flattened input object: a 4 x 4 input with 3 channels
        // needs rows of 48 values.
        if(input.ObjectSize() != weights->GetObjectSize()) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        CBlobDesc output = input;
        // The dimensions not set here keep the input's sizes, so the object count carries over
        // while each object shrinks to a line of channels.
        output.SetDimSize(BD_Height, 1);
        output.SetDimSize(BD_Width, 1);
        output.SetDimSize(BD_Depth, 1);
        output.SetDimSize(BD_Channels, numberOfElements);
        outputDescs.Add(output);
    }
}

void CFullyConnectedLayer::RunOnce()
{
    const BObj::CPtr<CDnnBlob>& weights = paramBlobs[0];
    const BObj::CPtr<CDnnBlob>& freeTerms = paramBlobs[1];
    for(int i = 0; i < inputBlobs.Size(); ++i) {
        const CDnnBlob& input = *inputBlobs[i];
        CDnnBlob& output = *outputBlobs[i];
        // Each input object is a matrix row, so the product has one row per object and one column
        // per element.
        MathEngine().MultiplyMatrixByTransposedMatrix(input.GetData<float>(), input.GetObjectCount(),
            input.GetObjectSize(), weights->GetData<float>(), numberOfElements, output.GetData<float>());
        if(freeTerms != nullptr) {
            // Works in place: the product is both the source and the destination.
            MathEngine().AddVectorToMatrixRows(1, output.GetData<float>(), output.GetData<float>(),
                output.GetObjectCount(), numberOfElements, freeTerms->GetData<float>());
        }
    }
}

void CFullyConnectedLayer::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    CBaseLayer::Serialize(archive);
    if(archive.IsStoring()) {
        archive << numberOfElements;
    } else {
        int loaded = 0;
        archive >> loaded;
        // The count is checked in a local variable first, so a value out of range never reaches
        // the member. It is read before the blobs because they are compared with it below.
        CheckStoredValue(archive, loaded, 1, MaxStoredCount);
        numberOfElements = loaded;
        ForceReshape();
    }
    SerializeBlob(MathEngine(), archive, paramBlobs[0]);
    SerializeBlob(MathEngine(), archive, paramBlobs[1]);
    if(archive.IsLoading()) {
        const BObj::CPtr<CDnnBlob>& weights = paramBlobs[0];
        const BObj::CPtr<CDnnBlob>& freeTerms = paramBlobs[1];
        // Repeats for stored blobs what the setters assert, but reports a mismatch as a bad
        // archive. A missing blob is accepted, as a layer may be stored before its weights are
        // set.
        if((weights != nullptr && (weights->GetDataType() != CT_Float || weights->GetObjectCount() != numberOfElements))
            || (freeTerms != nullptr && (freeTerms->GetDataType() != CT_Float
                || freeTerms->GetDataSize() != numberOfElements))) {
            archive.GenerateBadArchive();
        }
    }
}

} // namespace VexML
