/*
 * Carries a layer from its connections to its run. Inputs are recorded by layer name;
 * reshapeForInputs then passes the input descriptions to the subclass's Reshape, and runWithInputs
 * takes the blobs, allocates the outputs and calls RunOnce. The reshapeNeeded flag ties the two
 * steps together: connecting, cleaning up or changing a shape setting raises it, and a run is
 * refused until a reshape has finished.
 */
#include "vexml/BaseLayer.h"
#include "brioobj/Archive.h"
#include <cmath>

namespace VexML {

CBaseLayer::CBaseLayer(IMathEngine& engine, const char* layerName, bool learnable) :
    mathEngine(&engine), name(layerName != nullptr ? layerName : ""), isLearnable(learnable)
{
    BObjAssert(!name.IsEmpty());
}

CBaseLayer::~CBaseLayer() = default;

void CBaseLayer::SetName(const char* newName)
{
    BObjAssert(newName != nullptr && newName[0] != '\0');
    // Other layers refer to their inputs by name, so a layer may be renamed only while it is in no
    // network.
    BObjAssert(dnn == nullptr);
    name = newName;
}

void CBaseLayer::Connect(int inputNumber, const char* inputLayer, int outputNumber)
{
    BObjAssert(inputNumber >= 0 && inputLayer != nullptr && inputLayer[0] != '\0' && outputNumber >= 0);
    // Inputs may be connected in any order: connecting number 2 first makes three entries, and 0
    // and 1 stay unnamed until their turn.
    if(inputNumber >= inputs.Size()) {
        inputs.SetSize(inputNumber + 1);
    }
    inputs[inputNumber].Name = inputLayer;
    inputs[inputNumber].OutputNumber = outputNumber;
    ForceReshape();
}

const char* CBaseLayer::GetInputName(int number) const
{
    return inputs[number].Name.Ptr();
}

int CBaseLayer::GetInputOutputNumber(int number) const
{
    return inputs[number].OutputNumber;
}

BObj::CPtr<CDnnBlob> CBaseLayer::GetOutputBlob(int number) const
{
    return number >= 0 && number < outputBlobs.Size() ? outputBlobs[number] : nullptr;
}

std::size_t CBaseLayer::GetOutputBlobsSize() const
{
    std::size_t bytes = 0;
    for(const BObj::CPtr<CDnnBlob>& blob : outputBlobs) {
        if(blob != nullptr) {
            bytes += static_cast<std::size_t>(blob->GetDataSize()) * 4;
        }
    }
    return bytes;
}

void CBaseLayer::CleanUp(bool)
{
    // Parameter blobs are left alone, so learned values survive a clean-up.
    inputBlobs.DeleteAll();
    outputBlobs.DeleteAll();
    inputDescs.DeleteAll();
    outputDescs.DeleteAll();
    ForceReshape();
}

std::size_t CBaseLayer::GetTrainableParametersSize() const
{
    std::size_t values = 0;
    for(const BObj::CPtr<CDnnBlob>& blob : paramBlobs) {
        if(blob != nullptr) {
            values += static_cast<std::size_t>(blob->GetDataSize());
        }
    }
    return values;
}

void CBaseLayer::BackwardOnce()
{
    BObj::GenerateInternalError(__FILE__, __LINE__);
}

void CBaseLayer::LearnOnce()
{
    BObj::GenerateInternalError(__FILE__, __LINE__);
}

bool CBaseLayer::ContainsNullParamBlob() const
{
    for(const BObj::CPtr<CDnnBlob>& blob : paramBlobs) {
        if(blob == nullptr) {
            return true;
        }
    }
    return false;
}

void CBaseLayer::FilterLayerParams(float threshold)
{
    for(const BObj::CPtr<CDnnBlob>& blob : paramBlobs) {
        if(blob == nullptr || blob->GetDataType() != CT_Float) {
            continue;
        }
        float* values = blob->GetBuffer<float>(0, blob->GetDataSize(), true);
        for(int i = 0; i < blob->GetDataSize(); ++i) {
            // A value whose magnitude equals the threshold is kept: with 0.5, 0.25 becomes 0 and
            // -0.5 stays.
            if(std::fabs(values[i]) < threshold) {
                values[i] = 0;
            }
        }
        blob->ReleaseBuffer(values, true);
    }
}

void CBaseLayer::AllocateOutputBlobs()
{
    outputBlobs.SetSize(outputDescs.Size());
    for(int i = 0; i < outputDescs.Size(); ++i) {
        // A blob that still fits is reused, so whoever kept it from the last run sees its values
        // overwritten by the next.
        const BObj::CPtr<CDnnBlob>& held = outputBlobs[i];
        if(held == nullptr || held->GetDataType() != outputDescs[i].GetDataType()
            || !held->GetDesc().HasEqualDimensions(outputDescs[i])) {
            outputBlobs[i] = CDnnBlob::CreateBlob(*mathEngine, outputDescs[i]);
        }
    }
}

void CBaseLayer::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    archive.Serialize(isLearnable);
}

void CBaseLayer::CheckInputCount(int minimum, int maximum) const
{
    // A negative maximum means no upper limit.
    if(inputDescs.Size() < minimum || (maximum >= 0 && inputDescs.Size() > maximum)) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
}

void CBaseLayer::CheckInputsType(TBlobType type) const
{
    for(const CBlobDesc& desc : inputDescs) {
        if(desc.GetDataType() != type) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
    }
}

void CBaseLayer::SetShapeSetting(int& setting, int value, int minimum)
{
    BObjAssert(value >= minimum);
    setting = value;
    ForceReshape();
}

BObj::CPtr<CDnnBlob> CBaseLayer::CopyOf(const BObj::CPtr<CDnnBlob>& blob)
{
    return blob != nullptr ? blob->GetCopy() : nullptr;
}

void CBaseLayer::reshapeForInputs(const BObj::CArray<CBlobDesc>& descs)
{
    bool changed = reshapeNeeded || descs.Size() != inputDescs.Size();
    for(int i = 0; !changed && i < descs.Size(); ++i) {
        changed = !(descs[i] == inputDescs[i]);
    }
    if(changed) {
        // Raised before Reshape so that a failure inside it leaves the layer marked; otherwise the
        // next call, finding the descriptions equal, would skip the reshape.
        reshapeNeeded = true;
        inputDescs = descs;
        // Reshape appends its descriptions, so the old ones must go first.
        outputDescs.DeleteAll();
        Reshape();
        reshapeNeeded = false;
    }
}

void CBaseLayer::runWithInputs(const BObj::CArray<BObj::CPtr<CDnnBlob>>& blobs)
{
    BObjAssert(!reshapeNeeded && blobs.Size() == inputDescs.Size());
    inputBlobs = blobs;
    AllocateOutputBlobs();
    RunOnce();
}

void CBaseLayer::setDnn(CDnn* newDnn)
{
    // The layer already points to the new network when its blobs are dropped, and OnDnnChanged is
    // called last with the old one.
    CDnn* old = dnn;
    dnn = newDnn;
    CleanUp(true);
    OnDnnChanged(old);
}

} // namespace VexML
