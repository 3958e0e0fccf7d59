// CDnn: a network of named layers on one math engine.
//
// Layers are added by name; their inputs name other layers of the network.
// RunOnce computes every layer once in an order in which each layer follows
// the layers it reads. The archive form stores the network layer by layer:
// each layer's registered class name, its name, its connections, then the
// layer's own form; loading creates each layer by its registered layer name
// on the network's engine, or through the object factory when the name is
// not a registered layer name.
//
// A run first reshapes every layer, then checks that the blobs it will hold
// (every layer's outputs, the inputs included) fit the network's run memory
// limit, and only then allocates them and computes the layers.
#pragma once
#include "vexml/BaseLayer.h"
#include "vexml/Export.h"
#include "brioobj/Array.h"
#include "brioobj/Map.h"
#include "brioobj/Ptr.h"
#include "brioobj/String.h"
#include <cstddef>

namespace BObj {
class CArchive;
}

namespace VexML {

class CSourceLayer;
class CSinkLayer;

class VEXML_EXPORT CDnn {
public:
    explicit CDnn(IMathEngine& mathEngine);
    ~CDnn();
    CDnn(const CDnn&) = delete;
    CDnn& operator=(const CDnn&) = delete;

    IMathEngine& GetMathEngine() const { return *mathEngine; }

    // Adds a layer; a name already in the network or a layer of another
    // network is an internal error.
    void AddLayer(CBaseLayer& layer);
    void DeleteLayer(const char* name);
    void DeleteAllLayers();
    bool HasLayer(const char* name) const;
    // The layer of that name, or null.
    BObj::CPtr<CBaseLayer> GetLayer(const char* name) const;
    int GetLayerCount() const { return layers.Size(); }
    // Layer names in the order they were added.
    void GetLayerList(BObj::CArray<BObj::CString>& names) const;
    // Source and sink layers in the order they were added.
    void GetSourceLayers(BObj::CArray<BObj::CPtr<CSourceLayer>>& result) const;
    void GetSinkLayers(BObj::CArray<BObj::CPtr<CSinkLayer>>& result) const;

    // Runs every layer once. An input naming a layer that is not in the
    // network, an output number the layer does not have, or a cycle is an
    // internal error; blobs beyond the run memory limit raise
    // ERR_RUN_MEMORY_LIMIT before any of them is allocated.
    void RunOnce();

    // The most bytes the blobs of one run may take: the outputs of every
    // layer, the inputs set on the source layers included. The default is
    // DefaultMaxRunMemory; a limit of 0 is an internal error.
    static constexpr std::size_t DefaultMaxRunMemory = std::size_t(2) << 30;
    void SetMaxRunMemory(std::size_t bytes);
    std::size_t GetMaxRunMemory() const { return maxRunMemory; }
    // Raises ERR_RUN_MEMORY_LIMIT when blobs of that many bytes exceed the
    // limit; callers check the blobs they make for a run before allocating them.
    void CheckRunMemory(std::size_t bytes) const;
    // Releases the blobs of the last run (source layers keep theirs); with
    // `force` the engine's pooled memory goes back as well.
    void CleanUp(bool force = false);

    void Serialize(BObj::CArchive& archive);

private:
    BObj::CPtr<IMathEngine> mathEngine;
    BObj::CArray<BObj::CPtr<CBaseLayer>> layers;
    BObj::CMap<BObj::CString, int> indexByName;
    // Layer indices in run order; empty when the network changed.
    BObj::CArray<int> order;
    std::size_t maxRunMemory = DefaultMaxRunMemory;

    int findLayer(const char* name) const;
    void rebuildIndex();
    // False when an input names a missing layer or the layers form a cycle.
    bool sortLayers();
    void reshapeLayers();
    void store(BObj::CArchive& archive) const;
    void load(BObj::CArchive& archive);
};

} // namespace VexML
