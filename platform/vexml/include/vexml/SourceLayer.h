// Source and sink layers: where a network's inputs enter and its outputs leave.
#pragma once
#include "vexml/BaseLayer.h"

namespace VexML {

// Its one output is the blob set on it, not a copy. The blob stays on the
// layer between runs until another one is set.
class VEXML_EXPORT CSourceLayer : public CBaseLayer {
public:
    static constexpr const char* ClassName = "VexML.SourceLayer";

    explicit CSourceLayer(IMathEngine& mathEngine);

    // Sets the blob (null clears it); the next run reshapes the network from it.
    void SetBlob(CDnnBlob* blob);
    void SetBlob(const BObj::CPtr<CDnnBlob>& newBlob) { SetBlob(newBlob.Ptr()); }
    const BObj::CPtr<CDnnBlob>& GetBlob() const { return blob; }

    void CleanUp(bool totalCleanUp = false) override;
    void Serialize(BObj::CArchive& archive) override;

protected:
    // Internal error when no blob is set.
    void Reshape() override;
    void RunOnce() override {}
    void AllocateOutputBlobs() override;

private:
    BObj::CPtr<CDnnBlob> blob;
};

// Holds a reference to its one input blob after each run.
class VEXML_EXPORT CSinkLayer : public CBaseLayer {
public:
    static constexpr const char* ClassName = "VexML.SinkLayer";

    explicit CSinkLayer(IMathEngine& mathEngine);

    // The input blob of the last run, or null.
    const BObj::CPtr<CDnnBlob>& GetBlob() const { return blob; }

    void CleanUp(bool totalCleanUp = false) override;
    void Serialize(BObj::CArchive& archive) override;

protected:
    void Reshape() override;
    void RunOnce() override;

private:
    BObj::CPtr<CDnnBlob> blob;
};

} // namespace VexML
