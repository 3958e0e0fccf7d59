#include "cnn/SparseFullyConnectedLayer.h"
#include "brioobj/Archive.h"
#include "brioobj/Registration.h"

namespace Image {

CCnnFullyConnectedSparseLayer::CCnnFullyConnectedSparseLayer() :
    CBaseLayer(VexML::GetDefaultCpuMathEngine(), "CnnFullyConnectedSparseLayer", false)
{
}

void CCnnFullyConnectedSparseLayer::BackwardOnce()
{
    BObj::GenerateInternalError(__FILE__, __LINE__);
}

void CCnnFullyConnectedSparseLayer::Serialize(BObj::CArchive& archive)
{
    BObjAssert(archive.IsStoring() || archive.IsLoading());
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        BObjAssert(weights != nullptr && freeTerms != nullptr);
        archive << weights;
        freeTerms->Serialize(archive);
        return;
    }
    const BObj::CPtr<BObj::IObject> object = archive.ReadObject();
    auto* matrix = dynamic_cast<CSparseFloatMatrix*>(object.Ptr());
    if(matrix == nullptr || !matrix->IsCreated()) {
        archive.GenerateBadArchive();
    }
    const BObj::CPtr<VexML::CDnnBlob> loaded =
        VexML::CDnnBlob::CreateDataBlob(MathEngine(), VexML::CT_Float, 1, 1, 1);
    loaded->Serialize(archive);
    if(loaded->GetDataType() != VexML::CT_Float || loaded->GetDataSize() != matrix->GetHeight()) {
        archive.GenerateBadArchive();
    }
    weights = matrix;
    freeTerms = loaded;
    ForceReshape();
}

void CCnnFullyConnectedSparseLayer::Reshape()
{
    CheckInputCount(1, -1);
    CheckInputsType(VexML::CT_Float);
    if(weights == nullptr || !weights->IsCreated() || freeTerms == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    for(const VexML::CBlobDesc& input : inputDescs) {
        if(input.BatchLength() != 1 || input.Depth() != 1 || input.ObjectSize() != weights->GetWidth()) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        VexML::CBlobDesc output(VexML::CT_Float);
        output.SetDimSize(VexML::BD_BatchWidth, input.ObjectCount());
        output.SetDimSize(VexML::BD_Channels, weights->GetHeight());
        outputDescs.Add(output);
    }
}

void CCnnFullyConnectedSparseLayer::RunOnce()
{
    BObjAssert(weights != nullptr && freeTerms != nullptr);
    for(int i = 0; i < inputBlobs.Size(); ++i) {
        VexML::CDnnBlob& input = *inputBlobs[i];
        VexML::CDnnBlob& output = *outputBlobs[i];
        const int inputSize = input.GetObjectSize();
        const int outputSize = output.GetObjectSize();
        for(int j = 0; j < input.GetObjectCount(); ++j) {
            float* in = input.GetBuffer<float>(j * inputSize, inputSize, true);
            float* out = output.GetBuffer<float>(j * outputSize, outputSize, false);
            weights->MultiplyByVector(in, out);
            input.ReleaseBuffer(in, false);
            output.ReleaseBuffer(out, true);
            const VexML::CFloatHandle row = output.GetObjectData<float>(j);
            MathEngine().AddVectorToMatrixRows(1, row, row, 1, outputSize, freeTerms->GetData<float>());
        }
    }
}

BOBJ_REGISTER_CLASS(CCnnFullyConnectedSparseLayer, u"Image.Analysis.CnnFullyConnectedSparseLayer");

} // namespace Image
