/*
 * Holds a network of named layers, runs them in dependency order and stores or loads them through
 * an archive. Layers refer to their inputs by name; indexByName turns a name into a position in
 * the layer list, and order caches the positions in run order. Changes to the layer list empty
 * order, so the next RunOnce sorts again, then reshapes all layers, checks the memory needed and
 * only then runs them. Loading builds a separate network first and takes over its layers once the
 * whole of it has proved valid.
 */
#include "vexml/Dnn.h"
#include "vexml/Registry.h"
#include "vexml/SourceLayer.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryBudget.h"
#include "vexml/Errors.h"
#include "vexml/StoredLimits.h"
#include <cstdint>
#include <string>
#include <typeinfo>

namespace VexML {

CDnn::CDnn(IMathEngine& engine) : mathEngine(&engine) {}

CDnn::~CDnn()
{
    // An exception must not leave a destructor, as that would end the program, so it is traced
    // instead.
    try {
        DeleteAllLayers();
    } catch(const std::exception& e) {
        BObj::TraceDestructorException("CDnn", e);
    }
}

// Gives the position in the layer list, or -1 for a null or unknown name.
int CDnn::findLayer(const char* name) const
{
    if(name == nullptr) {
        return -1;
    }
    const int* index = indexByName.Lookup(BObj::CString(name));
    return index != nullptr ? *index : -1;
}

// Deleting a layer shifts the positions of those behind it, so the name index is built anew. The
// run order holds positions too and is dropped for the same reason.
void CDnn::rebuildIndex()
{
    indexByName.DeleteAll();
    for(int i = 0; i < layers.Size(); ++i) {
        indexByName.Set(BObj::CString(layers[i]->GetName()), i);
    }
    order.DeleteAll();
}

void CDnn::AddLayer(CBaseLayer& layer)
{
    // A layer belongs to one network at a time, and its name must be new here because inputs are
    // resolved by name alone.
    BObjAssert(layer.GetDnn() == nullptr);
    BObjAssert(findLayer(layer.GetName()) < 0);
    layers.Add(BObj::CPtr<CBaseLayer>(&layer));
    indexByName.Set(BObj::CString(layer.GetName()), layers.Size() - 1);
    order.DeleteAll();
    layer.setDnn(this);
}

void CDnn::DeleteLayer(const char* name)
{
    const int index = findLayer(name);
    BObjAssert(index >= 0);
    // This counted pointer keeps the layer alive after it leaves the list, so that it can still be
    // detached below.
    const BObj::CPtr<CBaseLayer> layer = layers[index];
    layers.DeleteAt(index);
    rebuildIndex();
    layer->setDnn(nullptr);
}

void CDnn::DeleteAllLayers()
{
    BObj::CArray<BObj::CPtr<CBaseLayer>> removed;
    // The list is emptied before the first layer is detached, so the network no longer refers to
    // the layers while they are being released.
    removed.Swap(layers);
    rebuildIndex();
    for(const BObj::CPtr<CBaseLayer>& layer : removed) {
        layer->setDnn(nullptr);
    }
}

bool CDnn::HasLayer(const char* name) const
{
    return findLayer(name) >= 0;
}

BObj::CPtr<CBaseLayer> CDnn::GetLayer(const char* name) const
{
    const int index = findLayer(name);
    return index >= 0 ? layers[index] : nullptr;
}

void CDnn::GetLayerList(BObj::CArray<BObj::CString>& names) const
{
    names.DeleteAll();
    for(const BObj::CPtr<CBaseLayer>& layer : layers) {
        names.Add(BObj::CString(layer->GetName()));
    }
}

void CDnn::GetSourceLayers(BObj::CArray<BObj::CPtr<CSourceLayer>>& result) const
{
    result.DeleteAll();
    for(const BObj::CPtr<CBaseLayer>& layer : layers) {
        if(auto* source = dynamic_cast<CSourceLayer*>(layer.Ptr())) {
            result.Add(BObj::CPtr<CSourceLayer>(source));
        }
    }
}

void CDnn::GetSinkLayers(BObj::CArray<BObj::CPtr<CSinkLayer>>& result) const
{
    result.DeleteAll();
    for(const BObj::CPtr<CBaseLayer>& layer : layers) {
        if(auto* sink = dynamic_cast<CSinkLayer*>(layer.Ptr())) {
            result.Add(BObj::CPtr<CSinkLayer>(sink));
        }
    }
}

// A depth-first order in which every layer follows the layers it reads.
bool CDnn::sortLayers()
{
    enum TMark { Unvisited, InProgress, Done };
    BObj::CArray<int> marks;
    // One mark per layer, at the same position as in the layer list. InProgress means the layer is
    // on the stack with inputs still to visit.
    marks.Add(static_cast<int>(Unvisited), layers.Size());
    BObj::CArray<int> sorted;
    // Explicit stack of (layer, next input to visit).
    struct CFrame {
        int Layer;
        int NextInput;
    };
    BObj::CArray<CFrame> stack;
    for(int start = 0; start < layers.Size(); ++start) {
        if(marks[start] != Unvisited) {
            continue;
        }
        stack.Add(CFrame{start, 0});
        marks[start] = InProgress;
        while(!stack.IsEmpty()) {
            // Adding to the stack may move its frames, so this reference must not be used after
            // the Add below; NextInput is advanced before that.
            CFrame& frame = stack.Last();
            const CBaseLayer& layer = *layers[frame.Layer];
            if(frame.NextInput == layer.GetInputCount()) {
                // All inputs are already in the sorted list at this point, so the layer can follow
                // them.
                marks[frame.Layer] = Done;
                sorted.Add(frame.Layer);
                stack.DeleteLast();
                continue;
            }
            const char* inputName = layer.GetInputName(frame.NextInput++);
            const int input = findLayer(inputName);
            // An input still in progress is waiting, directly or through others, for this very
            // layer: if A reads B and B reads A, the walk from A reaches B, which finds A in
            // progress.
            if(input < 0 || marks[input] == InProgress) {
                // A missing layer, or a cycle.
                return false;
            }
            if(marks[input] == Unvisited) {
                marks[input] = InProgress;
                stack.Add(CFrame{input, 0});
            }
        }
    }
    // Set only on success; a failed sort leaves the previous order in place.
    order = std::move(sorted);
    return true;
}

// Reshapes the layers in run order and checks the memory their blobs take.
void CDnn::reshapeLayers()
{
    BObj::CArray<CBlobDesc> inputs;
    std::size_t bytes = 0;
    for(const int index : order) {
        CBaseLayer& layer = *layers[index];
        inputs.DeleteAll();
        for(int i = 0; i < layer.GetInputCount(); ++i) {
            // The run order puts the producer earlier, so its output descriptions are already
            // those of this pass.
            const CBaseLayer& producer = *layers[findLayer(layer.GetInputName(i))];
            const int output = layer.GetInputOutputNumber(i);
            // The output number can be checked only now, since the producer's outputs are known
            // once it has been reshaped. RunOnce uses the same numbers without repeating this
            // test.
            if(output >= producer.outputDescs.Size()) {
                BObj::GenerateInternalError(__FILE__, __LINE__);
            }
            inputs.Add(producer.outputDescs[output]);
        }
        layer.reshapeForInputs(inputs);
        for(const CBlobDesc& output : layer.outputDescs) {
            const std::size_t outputBytes = BlobBytes(output);
            // The sum sticks at SIZE_MAX instead of wrapping round, as a wrapped total could look
            // small enough to pass the limit.
            bytes = outputBytes > SIZE_MAX - bytes ? SIZE_MAX : bytes + outputBytes;
        }
    }
    // Checked once the total is known and before any layer runs.
    CheckRunMemory(bytes);
}

void CDnn::RunOnce()
{
    // An emptied order differs in size from a non-empty layer list, which is what triggers the
    // sort. An empty network needs none and runs nothing.
    if(order.Size() != layers.Size() && !sortLayers()) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    reshapeLayers();
    BObj::CArray<BObj::CPtr<CDnnBlob>> inputs;
    for(const int index : order) {
        CBaseLayer& layer = *layers[index];
        inputs.DeleteAll();
        for(int i = 0; i < layer.GetInputCount(); ++i) {
            const CBaseLayer& producer = *layers[findLayer(layer.GetInputName(i))];
            inputs.Add(producer.outputBlobs[layer.GetInputOutputNumber(i)]);
        }
        layer.runWithInputs(inputs);
    }
}

void CDnn::SetMaxRunMemory(std::size_t bytes)
{
    BObjAssert(bytes > 0);
    maxRunMemory = bytes;
}

void CDnn::CheckRunMemory(std::size_t bytes) const
{
    // A run that needs exactly the limit is allowed.
    if(bytes > maxRunMemory) {
        BObj::GenerateCheck(ERR_RUN_MEMORY_LIMIT, BObj::MebibytesText(bytes), BObj::MebibytesText(maxRunMemory));
    }
}

void CDnn::CleanUp(bool force)
{
    for(const BObj::CPtr<CBaseLayer>& layer : layers) {
        layer->CleanUp(force);
    }
    if(force) {
        mathEngine->CleanUp();
    }
}

namespace {

constexpr int DnnVersion = 0;

// Looks in the layer registry first and then in the object factory, the same order in which
// createLayer resolves the name on loading.
BObj::CString classNameOf(const CBaseLayer& layer)
{
    const std::string registered = GetLayerClassName(typeid(layer));
    if(!registered.empty()) {
        return BObj::CString(registered);
    }
    const BObj::CUnicodeString factoryName = BObj::GetRegisteredClassName(typeid(layer));
    if(factoryName.IsEmpty()) {
        // A layer class that neither registry knows cannot be stored.
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return factoryName.CreateString();
}

BObj::CPtr<CBaseLayer> createLayer(BObj::CArchive& archive, const BObj::CString& className, IMathEngine& engine)
{
    if(const TCreateLayerFunction create = GetLayerCreateFunction(className.Ptr())) {
        BObj::CPtr<CBaseLayer> layer = create(engine);
        if(layer == nullptr) {
            archive.GenerateBadArchive();
        }
        return layer;
    }
    const BObj::CPtr<BObj::IObject> object =
        BObj::DoCreateObject(BObj::CUnicodeString(BObj::Utf8ToUtf16(className.View())));
    // The cast yields null both for a null object and for an object of a class that is not a
    // layer, so either makes the archive bad.
    auto* layer = dynamic_cast<CBaseLayer*>(object.Ptr());
    if(layer == nullptr) {
        archive.GenerateBadArchive();
    }
    return BObj::CPtr<CBaseLayer>(layer);
}

} // namespace

// Writes the layer count, then for each layer its class name, name, inputs as pairs of name and
// output number, and its own data. The load method reads in exactly this order, so the two must
// change together.
void CDnn::store(BObj::CArchive& archive) const
{
    archive << layers.Size();
    for(const BObj::CPtr<CBaseLayer>& layer : layers) {
        archive << classNameOf(*layer);
        archive << BObj::CString(layer->GetName());
        archive << layer->GetInputCount();
        for(int i = 0; i < layer->GetInputCount(); ++i) {
            archive << BObj::CString(layer->GetInputName(i)) << layer->GetInputOutputNumber(i);
        }
        layer->Serialize(archive);
    }
}

void CDnn::load(BObj::CArchive& archive)
{
    int count = 0;
    archive >> count;
    // A layer takes at least its class name, its name and its input count.
    archive.CheckStoredCount(count, 6);
    // Layers are collected in a local network, so an archive that fails halfway leaves the current
    // layers untouched.
    CDnn loaded(*mathEngine);
    for(int i = 0; i < count; ++i) {
        BObj::CString className;
        BObj::CString name;
        int inputCount = 0;
        archive >> className >> name >> inputCount;
        CheckStoredName(archive, className);
        CheckStoredName(archive, name);
        // Tested here because a duplicate name in the stream is bad data, whereas AddLayer treats
        // it as an error of the caller.
        if(loaded.HasLayer(name.Ptr())) {
            archive.GenerateBadArchive();
        }
        archive.CheckStoredCount(inputCount, 5);
        BObj::CPtr<CBaseLayer> layer = createLayer(archive, className, *mathEngine);
        layer->SetName(name.Ptr());
        for(int input = 0; input < inputCount; ++input) {
            BObj::CString inputName;
            int outputNumber = 0;
            archive >> inputName >> outputNumber;
            CheckStoredName(archive, inputName);
            if(outputNumber < 0) {
                archive.GenerateBadArchive();
            }
            // The input may name a layer that comes later in the archive; names are resolved only
            // after all layers are read.
            layer->Connect(input, inputName.Ptr(), outputNumber);
        }
        layer->Serialize(archive);
        loaded.AddLayer(*layer);
    }
    // Every input names a layer of the network, and no layer reads itself
    // through others.
    if(!loaded.sortLayers()) {
        archive.GenerateBadArchive();
    }
    // The copied list keeps the layers alive while they change networks. They must leave the local
    // network first, because AddLayer accepts only layers that have none.
    const BObj::CArray<BObj::CPtr<CBaseLayer>> moved = loaded.layers;
    loaded.DeleteAllLayers();
    DeleteAllLayers();
    for(const BObj::CPtr<CBaseLayer>& layer : moved) {
        AddLayer(*layer);
    }
}

void CDnn::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(DnnVersion);
    if(archive.IsStoring()) {
        store(archive);
    } else {
        load(archive);
    }
}

} // namespace VexML
