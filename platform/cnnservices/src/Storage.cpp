/*
 * Keeps a network together with its settings, metaparameters and source fillers, and moves them to
 * and from an archive. LoadStorage reads a polymorphic object and accepts it only if it is a
 * storage; CStorage::Serialize then hands over to store or load. Loading builds everything in
 * locals, checks it against the new network and only then replaces the fields. The source and sink
 * name lists are derived from the network, so collectNames has to run after the network is
 * replaced.
 */
#include "StorageImpl.h"
#include "cnnservices/ImageBlobFiller.h"
#include "brioobj/Archive.h"
#include "brioobj/Registration.h"
#include "vexml/StoredLimits.h"

namespace Image::Cnn {

// Created on the first call and never deleted, so memory taken from it can still be given back
// while static objects are being destroyed.
BObj::IMemoryManager& NetworkMemoryManager()
{
    static auto* manager = [] {
        auto* created = new BObj::CHeapManager;
        created->Create(0);
        return created;
    }();
    return *manager;
}

BObj::CPtr<VexML::CDnnBlob> IImageSourceBlobFiller::CreateBlob(VexML::IMathEngine& mathEngine,
    const BObj::CSize& size, int batchCount)
{
    return VexML::CDnnBlob::CreateBlob(mathEngine, GetBlobDesc(size, batchCount));
}

// The engine must exist before loading, because load builds its new network on it. The name lists
// stay empty until then.
CStorage::CStorage() :
    mathEngine(VexML::CreateCpuMathEngine()), dnn(std::make_shared<VexML::CDnn>(*mathEngine))
{
}

// The names are collected once, here. Layers the builder adds to the shared network later are
// visible through GetDnn but not in the name lists.
CStorage::CStorage(VexML::IMathEngine& engine, std::shared_ptr<VexML::CDnn> network,
    const VexML::CDnnSettingsReader& networkSettings, BObj::IObject* modelMetaparameters, std::vector<CFiller> namedFillers,
    const BObj::CString& mainSourceName, const BObj::CString& mainSinkName) :
    mathEngine(&engine), dnn(std::move(network)), settings(networkSettings), metaparameters(modelMetaparameters),
    fillers(std::move(namedFillers)), mainSource(mainSourceName), mainSink(mainSinkName)
{
    collectNames();
}

CStorage::~CStorage()
{
    // Fillers and network are let go here rather than by the member destructors, so that an
    // exception can be caught; one leaving a destructor would end the program. The engine is still
    // held at this point. If the builder shares the network, reset drops only this storage's
    // share.
    try {
        fillers.clear();
        dnn.reset();
    } catch(const std::exception& e) {
        BObj::TraceDestructorException("CStorage", e);
    }
}

void CStorage::collectNames()
{
    // Loading can run on a storage that already has names, so the old ones go first.
    sourceNames.DeleteAll();
    sinkNames.DeleteAll();
    BObj::CArray<BObj::CPtr<VexML::CSourceLayer>> sources;
    dnn->GetSourceLayers(sources);
    for(const auto& source : sources) {
        sourceNames.Add(BObj::CString(source->GetName()));
    }
    BObj::CArray<BObj::CPtr<VexML::CSinkLayer>> sinks;
    dnn->GetSinkLayers(sinks);
    for(const auto& sink : sinks) {
        sinkNames.Add(BObj::CString(sink->GetName()));
    }
}

// A layer of another kind under this name gives null, because the cast fails.
VexML::CSourceLayer* CStorage::GetSourceLayer(const BObj::CString& name) const
{
    return dynamic_cast<VexML::CSourceLayer*>(dnn->GetLayer(name.Ptr()).Ptr());
}

VexML::CSinkLayer* CStorage::GetSinkLayer(const BObj::CString& name) const
{
    return dynamic_cast<VexML::CSinkLayer*>(dnn->GetLayer(name.Ptr()).Ptr());
}

// A main name that is set is final: if it doesn't lead to a source layer, there is no fallback to
// the first one. With no main name and sources "a" and "b" collected in that order, the result is
// "a".
VexML::CSourceLayer* CStorage::GetMainSourceLayer() const
{
    if(!mainSource.IsEmpty()) {
        return GetSourceLayer(mainSource);
    }
    return sourceNames.IsEmpty() ? nullptr : GetSourceLayer(sourceNames[0]);
}

VexML::CSinkLayer* CStorage::GetMainSinkLayer() const
{
    if(!mainSink.IsEmpty()) {
        return GetSinkLayer(mainSink);
    }
    return sinkNames.IsEmpty() ? nullptr : GetSinkLayer(sinkNames[0]);
}

// Null means that no filler is attached to the source. The first match is enough, since SetFiller
// and load both keep source names unique.
VexML::IDnnSourceBlobFiller* CStorage::GetSourceBlobFiller(const BObj::CString& name) const
{
    for(const CFiller& filler : fillers) {
        if(filler.Source == name) {
            return filler.Filler.Ptr();
        }
    }
    return nullptr;
}

namespace {

constexpr int StorageVersion = 0;

} // namespace

// The order of writing is the format: load must read the same fields in the same order.
void CStorage::store(BObj::CArchive& archive) const
{
    archive.WriteObject(metaparameters.Ptr());
    // Serialize works in both directions and so isn't const; the cast lets this const method call
    // it with a storing archive.
    const_cast<VexML::CDnnSettingsReader&>(settings).Serialize(archive);
    dnn->Serialize(archive);
    archive << mainSource << mainSink;
    archive << static_cast<int>(fillers.size());
    for(const CFiller& filler : fillers) {
        archive << filler.Source << filler.ReadSettings;
        archive.WriteObject(filler.Filler.Ptr());
    }
}

void CStorage::load(BObj::CArchive& archive)
{
    const BObj::CPtr<BObj::IObject> loadedMetaparameters = archive.ReadObject();
    VexML::CDnnSettingsReader loadedSettings;
    loadedSettings.Serialize(archive);
    // A fresh network on the storage's own engine; the current one stays in place until all checks
    // have passed.
    auto loadedDnn = std::make_shared<VexML::CDnn>(*mathEngine);
    loadedDnn->Serialize(archive);
    BObj::CString loadedMainSource;
    BObj::CString loadedMainSink;
    archive >> loadedMainSource >> loadedMainSink;
    VexML::CheckStoredName(archive, loadedMainSource, true);
    VexML::CheckStoredName(archive, loadedMainSink, true);
    int count = 0;
    archive >> count;
    // A source name, a flag and an object take at least three bytes.
    archive.CheckStoredCount(count, 3);
    std::vector<CFiller> loadedFillers;
    for(int i = 0; i < count; ++i) {
        CFiller filler;
        archive >> filler.Source >> filler.ReadSettings;
        VexML::CheckStoredName(archive, filler.Source);
        const BObj::CPtr<BObj::IObject> object = archive.ReadObject();
        // The cast gives null for a stored null as well as for an object of another type, and both
        // are refused below.
        filler.Filler = dynamic_cast<VexML::IDnnSourceBlobFiller*>(object.Ptr());
        // The source is looked up in the network just read, not in the member, which is why the
        // network comes before the fillers in the archive.
        const bool isSource = dynamic_cast<VexML::CSourceLayer*>(loadedDnn->GetLayer(filler.Source.Ptr()).Ptr()) != nullptr;
        if(filler.Filler == nullptr || !isSource) {
            archive.GenerateBadArchive();
        }
        // A second filler for one source could never be found by GetSourceBlobFiller, which
        // returns the first match.
        for(const CFiller& earlier : loadedFillers) {
            if(earlier.Source == filler.Source) {
                archive.GenerateBadArchive();
            }
        }
        loadedFillers.push_back(std::move(filler));
    }
    // An empty main name is valid and means the first source or sink. A name that is set must lead
    // to a layer of the right kind.
    const bool mainsExist = (loadedMainSource.IsEmpty()
            || dynamic_cast<VexML::CSourceLayer*>(loadedDnn->GetLayer(loadedMainSource.Ptr()).Ptr()) != nullptr)
        && (loadedMainSink.IsEmpty()
            || dynamic_cast<VexML::CSinkLayer*>(loadedDnn->GetLayer(loadedMainSink.Ptr()).Ptr()) != nullptr);
    if(!mainsExist) {
        archive.GenerateBadArchive();
    }
    // The fillers read their settings once the whole model is there.
    for(const CFiller& filler : loadedFillers) {
        // Without the flag the filler stays as the archive restored it.
        if(filler.ReadSettings) {
            filler.Filler->ReadSettings(loadedSettings, filler.Source);
        }
    }
    metaparameters = loadedMetaparameters;
    settings = loadedSettings;
    dnn = std::move(loadedDnn);
    mainSource = loadedMainSource;
    mainSink = loadedMainSink;
    fillers = std::move(loadedFillers);
    // Must follow the assignment of dnn, or the lists would describe the previous network.
    collectNames();
}

void CStorage::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(StorageVersion);
    if(archive.IsStoring()) {
        store(archive);
    } else {
        load(archive);
    }
}

// A stored null object gives a null result, while an object that isn't a storage is a bad archive.
BObj::CPtr<IStorage> LoadStorage(BObj::CBaseFile& file)
{
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    const BObj::CPtr<BObj::IObject> object = archive.ReadObject();
    if(object == nullptr) {
        return nullptr;
    }
    auto* storage = dynamic_cast<IStorage*>(object.Ptr());
    if(storage == nullptr) {
        archive.GenerateBadArchive();
    }
    return BObj::CPtr<IStorage>(storage);
}

BOBJ_REGISTER_CLASS(CStorage, StorageClassName);

} // namespace Image::Cnn
