// CBaseLayer: the base of every network layer.
//
// A layer has a name, numbered inputs (each the name of another layer of the
// network and the number of that layer's output) and numbered outputs. Before
// a run the network gives it the descriptors of its inputs; when they change
// the layer computes its output descriptors (Reshape) and its output blobs
// are made to fit them (AllocateOutputBlobs). Then RunOnce computes the
// outputs from the inputs. This library runs networks; it does not train
// them, so the backward and learning steps refuse.
#pragma once
#include "vexml/BlobDesc.h"
#include "vexml/DnnBlob.h"
#include "vexml/Export.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include "brioobj/String.h"
#include <cstddef>

namespace BObj {
class CArchive;
}

namespace VexML {

class CDnn;

class VEXML_EXPORT CBaseLayer : public virtual BObj::IObject {
public:
    CBaseLayer(IMathEngine& mathEngine, const char* name, bool isLearnable);
    ~CBaseLayer() override;
    CBaseLayer(const CBaseLayer&) = delete;
    CBaseLayer& operator=(const CBaseLayer&) = delete;

    // Renames the layer; internal error while it belongs to a network.
    virtual void SetName(const char* name);
    // Connects input `inputNumber` to output `outputNumber` of the layer of
    // that name.
    virtual void Connect(int inputNumber, const char* inputLayer, int outputNumber = 0);
    virtual void RestartSequence() {}
    // Bytes held by the output blobs.
    virtual std::size_t GetOutputBlobsSize() const;
    // Releases the blobs of the last run; the next run reshapes the layer.
    virtual void CleanUp(bool totalCleanUp = false);
    // Values held by the parameter blobs.
    virtual std::size_t GetTrainableParametersSize() const;
    virtual void EnableProfile(bool profile) { isProfiling = profile; }

protected:
    // Computes outputDescs from inputDescs; checks the inputs.
    virtual void Reshape() = 0;
    // Computes outputBlobs from inputBlobs.
    virtual void RunOnce() = 0;
    // Internal error: networks are not trained here.
    virtual void BackwardOnce();
    virtual void LearnOnce();

public:
    // A parameter blob of the layer is missing.
    virtual bool ContainsNullParamBlob() const;
    virtual bool IsLearnableWithEmptyParamBlobs() const { return false; }
    // The layer was added to a network or removed from one.
    virtual void OnDnnChanged(CDnn* /*oldDnn*/) {}
    // Sets parameter values of magnitude below the threshold to 0.
    virtual void FilterLayerParams(float threshold);

protected:
    // Makes outputBlobs fit outputDescs, reusing blobs of equal dimensions and type.
    virtual void AllocateOutputBlobs();
    virtual int BlobsForBackward() const { return 0; }
    virtual int BlobsForLearn() const { return 0; }
    virtual bool isComposite() const { return false; }

public:
    // The base part of a layer's archive form: version and the learnable flag.
    // The network stores the layer's class, name and connections itself.
    void Serialize(BObj::CArchive& archive) override;

    const char* GetName() const { return name.Ptr(); }
    IMathEngine& MathEngine() const { return *mathEngine; }
    CDnn* GetDnn() const { return dnn; }
    bool IsLearnable() const { return isLearnable; }

    // Connects input 0 (or `inputNumber`) to a layer's output.
    void Connect(const CBaseLayer& layer, int outputNumber = 0) { Connect(0, layer.GetName(), outputNumber); }
    void Connect(int inputNumber, const CBaseLayer& layer, int outputNumber = 0)
    {
        Connect(inputNumber, layer.GetName(), outputNumber);
    }
    int GetInputCount() const { return inputs.Size(); }
    const char* GetInputName(int number) const;
    int GetInputOutputNumber(int number) const;
    // The number of outputs that the last reshape produced.
    int GetOutputCount() const { return outputDescs.Size(); }
    // Output `number` of the last run, or null.
    BObj::CPtr<CDnnBlob> GetOutputBlob(int number) const;

protected:
    BObj::CArray<CBlobDesc> inputDescs;
    BObj::CArray<CBlobDesc> outputDescs;
    BObj::CArray<BObj::CPtr<CDnnBlob>> inputBlobs;
    BObj::CArray<BObj::CPtr<CDnnBlob>> outputBlobs;
    // The layer's parameters (weights, free terms).
    BObj::CArray<BObj::CPtr<CDnnBlob>> paramBlobs;

    // Helpers of Reshape: internal errors unless the counts or types fit.
    void CheckInputCount(int minimum, int maximum) const;
    void CheckInputsType(TBlobType type) const;
    // Makes the next run reshape the layer even if its inputs did not change.
    void ForceReshape() { reshapeNeeded = true; }
    // Sets an int setting the output shape depends on and forces a reshape;
    // a value below `minimum` is an internal error.
    void SetShapeSetting(int& setting, int value, int minimum = 1);
    // A copy of a parameter blob, or null for null.
    static BObj::CPtr<CDnnBlob> CopyOf(const BObj::CPtr<CDnnBlob>& blob);

private:
    struct CInput {
        BObj::CString Name;
        int OutputNumber = 0;
    };

    BObj::CPtr<IMathEngine> mathEngine;
    BObj::CString name;
    BObj::CArray<CInput> inputs;
    CDnn* dnn = nullptr;
    bool isLearnable;
    bool isProfiling = false;
    bool reshapeNeeded = true;

    friend class CDnn;
    // Called by the network with the descriptors of this run's inputs before
    // any blob is allocated: reshapes the layer when they changed.
    void reshapeForInputs(const BObj::CArray<CBlobDesc>& descs);
    // Called by the network with the input blobs of this run, which fit the
    // descriptors of the last reshape.
    void runWithInputs(const BObj::CArray<BObj::CPtr<CDnnBlob>>& blobs);
    void setDnn(CDnn* newDnn);
};

} // namespace VexML
