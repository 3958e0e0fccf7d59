// The CNN runner: sets the inputs of a network model by source-layer name,
// runs it once and hands back its outputs by sink-layer name.
//
// Calling order, for every request: set every source layer, Run, then read
// any number of outputs. Every broken rule (a missing input, a batch size
// that differs between inputs, outputs read before a run or after a new
// input) is an internal error.
#pragma once
#include "cnnservices/ImageBlobFiller.h"
#include "cnnservices/Storage.h"
#include "vexml/DnnBlob.h"
#include "brioobj/Array.h"
#include "brioobj/Map.h"
#include "brioobj/Ptr.h"
#include "brioobj/String.h"

namespace Image {
class IImage;
}

namespace Image::Cnn {

// The shape of a float input: one object holds Height x Width x
// ChannelsCount floats, channels innermost.
struct CInputDataShape {
    int ObjectCount = 1;
    int Height = 1;
    int Width = 1;
    int ChannelsCount = 1;
};

class CRunner {
public:
    // Internal error for a null storage.
    explicit CRunner(IStorage* storage);
    virtual ~CRunner();
    CRunner(const CRunner&) = delete;
    CRunner& operator=(const CRunner&) = delete;

    virtual void Run(bool releaseMemory);

    // Takes the new storage (null is an internal error) and clears the set
    // inputs; the outputs of the last run stay readable.
    void SetStorage(IStorage* newStorage);
    IStorage* GetStorage() const { return storage.Ptr(); }

    // The blob itself (not a copy) becomes the source layer's blob.
    void SetInputBlob(VexML::CDnnBlob* blob, const BObj::CString& name);
    void SetInputData(const BObj::CArray<float>& data, const CInputDataShape& shape, const BObj::CString& name);
    void SetInputDataBatch(const BObj::CArray<BObj::CArray<float>>& objects, const CInputDataShape& shape,
        const BObj::CString& name);

    // A copy of the named sink's output of the last run; null when no sink
    // of that name was collected.
    BObj::CPtr<VexML::CDnnBlob> GetOutputBlob(const BObj::CString& name) const;
    // The same for the main sink layer.
    BObj::CPtr<VexML::CDnnBlob> GetOutputBlob() const;

protected:
    CRunner() = default;

    IStorage& CheckedStorage() const;
    // Fixes the batch size of this round of inputs, or checks it.
    void FixBatchSize(int count);
    // The source layer's blob when its dimensions equal the descriptor's,
    // else a new blob of the descriptor set on the layer.
    VexML::CDnnBlob& SourceBlobFor(const BObj::CString& name, const VexML::CBlobDesc& desc);
    // Marks the input set; a name that is not a source is an internal error.
    void MarkInputSet(const BObj::CString& name);
    void InvalidateOutputs() { outputsValid = false; }

private:
    BObj::CPtr<IStorage> storage;
    bool outputsValid = false;
    BObj::CMap<BObj::CString, bool> inputsSet;
    int batchSize = -1;
    BObj::CMap<BObj::CString, BObj::CPtr<VexML::CDnnBlob>> outputs;

    void resetInputs();
};

// A runner that also takes images, which the source layer's blob filler turns into a blob.
class CImageRunner : public CRunner {
public:
    // No storage: only SetStorage, GetStorage and destruction work until one is set.
    CImageRunner() = default;
    explicit CImageRunner(IStorage* storage) : CRunner(storage) {}

    void SetInputImages(const BObj::CArray<BObj::CPtr<IImage>>& images, const BObj::CString& name);
    void SetInputImage(IImage* image, const BObj::CString& name);
    void SetDefaultInputImage(IImage* image);
    void SetDefaultInputImages(const BObj::CArray<BObj::CPtr<IImage>>& images);
};

} // namespace Image::Cnn
