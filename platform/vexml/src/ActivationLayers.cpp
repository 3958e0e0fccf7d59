/*
 * Runs the layers that turn one float input into an output of the same shape. The base class
 * checks the input, copies its description to the output and hands the data to Apply, where a
 * subclass picks its math engine call. Softmax replaces the run step because it works on rows, not
 * on single values.
 */
#include "vexml/ActivationLayers.h"
#include "brioobj/Archive.h"

namespace VexML {

CBaseActivationLayer::CBaseActivationLayer(IMathEngine& mathEngine, const char* name) :
    CBaseLayer(mathEngine, name, false)
{
}

void CBaseActivationLayer::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    CBaseLayer::Serialize(archive);
}

void CBaseActivationLayer::Reshape()
{
    CheckInputCount(1, 1);
    CheckInputsType(CT_Float);
    outputDescs.Add(inputDescs[0]);
}

void CBaseActivationLayer::RunOnce()
{
    Apply(inputBlobs[0]->GetData<float>(), outputBlobs[0]->GetData<float>(), inputBlobs[0]->GetDataSize());
}

CReLULayer::CReLULayer(IMathEngine& mathEngine) : CBaseActivationLayer(mathEngine, "ReLU") {}

void CReLULayer::Apply(const CFloatHandle& input, const CFloatHandle& output, int n)
{
    // An upperThreshold of 6 turns -2 into 0 and 8 into 6; the CPU engine applies no cap when it
    // is 0 or less.
    MathEngine().VectorReLU(input, output, n, upperThreshold);
}

void CReLULayer::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    // Skips the version that CBaseActivationLayer would write, so calling that class here instead
    // would change the stored layout.
    CBaseLayer::Serialize(archive);
    archive.Serialize(upperThreshold);
}

CLeakyReLULayer::CLeakyReLULayer(IMathEngine& mathEngine) : CBaseActivationLayer(mathEngine, "LeakyReLU") {}

void CLeakyReLULayer::Apply(const CFloatHandle& input, const CFloatHandle& output, int n)
{
    MathEngine().VectorLeakyReLU(input, output, n, alpha);
}

void CLeakyReLULayer::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    CBaseLayer::Serialize(archive);
    archive.Serialize(alpha);
}

CSigmoidLayer::CSigmoidLayer(IMathEngine& mathEngine) : CBaseActivationLayer(mathEngine, "Sigmoid") {}

void CSigmoidLayer::Apply(const CFloatHandle& input, const CFloatHandle& output, int n)
{
    MathEngine().VectorSigmoid(input, output, n);
}

CTanhLayer::CTanhLayer(IMathEngine& mathEngine) : CBaseActivationLayer(mathEngine, "Tanh") {}

void CTanhLayer::Apply(const CFloatHandle& input, const CFloatHandle& output, int n)
{
    MathEngine().VectorTanh(input, output, n);
}

CSoftmaxLayer::CSoftmaxLayer(IMathEngine& mathEngine) : CBaseActivationLayer(mathEngine, "Softmax") {}

void CSoftmaxLayer::RunOnce()
{
    const CDnnBlob& input = *inputBlobs[0];
    // Each position of each object is a row: 2 objects of 3 x 4 x 1 with 5 channels give 24 rows
    // of 5 values, each normalized by itself.
    MathEngine().MatrixSoftmaxByRows(input.GetData<float>(), input.GetObjectCount() * input.GetGeometricalSize(),
        input.GetChannelsCount(), outputBlobs[0]->GetData<float>());
}

void CSoftmaxLayer::Apply(const CFloatHandle&, const CFloatHandle&, int)
{
    BObj::GenerateInternalError(__FILE__, __LINE__);
}

} // namespace VexML
