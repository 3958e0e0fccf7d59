/*
 * Two end points of a network: one feeds a blob in from outside, the other holds on to the blob
 * that arrives. CSourceLayer describes its blob in Reshape and then passes the same pointer on as
 * its output, so SetBlob must come first. CSinkLayer takes its input's pointer in RunOnce and
 * drops it in CleanUp.
 */
#include "vexml/SourceLayer.h"
#include "brioobj/Archive.h"

namespace VexML {

CSourceLayer::CSourceLayer(IMathEngine& mathEngine) : CBaseLayer(mathEngine, "Source", false) {}

void CSourceLayer::SetBlob(CDnnBlob* newBlob)
{
    blob = newBlob;
    // The new blob may have another shape, so the output description has to be rebuilt.
    ForceReshape();
}

void CSourceLayer::CleanUp(bool totalCleanUp)
{
    // The blob set on the layer stays: it is reused by the next input.
    CBaseLayer::CleanUp(totalCleanUp);
}

void CSourceLayer::Reshape()
{
    CheckInputCount(0, 0);
    if(blob == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    outputDescs.Add(blob->GetDesc());
}

void CSourceLayer::AllocateOutputBlobs()
{
    if(blob == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    outputBlobs.SetSize(1);
    outputBlobs[0] = blob;
}

void CSourceLayer::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    CBaseLayer::Serialize(archive);
}

CSinkLayer::CSinkLayer(IMathEngine& mathEngine) : CBaseLayer(mathEngine, "Sink", false) {}

void CSinkLayer::CleanUp(bool totalCleanUp)
{
    blob = nullptr;
    CBaseLayer::CleanUp(totalCleanUp);
}

void CSinkLayer::Reshape()
{
    CheckInputCount(1, 1);
}

void CSinkLayer::RunOnce()
{
    blob = inputBlobs[0];
}

void CSinkLayer::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    CBaseLayer::Serialize(archive);
}

} // namespace VexML
