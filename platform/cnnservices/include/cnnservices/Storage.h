// Image::Cnn::IStorage: a network model - the network, its metaparameters,
// the settings and the source-blob filler named for each source layer.
//
// A ".cnnmodel" file is a foundation archive holding the storage as one
// polymorphic object ("Image.Services.Cnn.Storage"). The objects a storage
// returns are owned by it and valid while it lives; every call returns the
// same objects, so a source layer keeps the blob last set on it.
#pragma once
#include "cnnservices/Export.h"
#include "vexml/Dnn.h"
#include "vexml/SourceBlobFiller.h"
#include "vexml/SourceLayer.h"
#include "brioobj/Array.h"
#include "brioobj/Memory.h"
#include "brioobj/String.h"

namespace BObj {
class CBaseFile;
}

namespace Image::Cnn {

class CNNSERVICES_EXPORT IStorage : public virtual BObj::IObject {
public:
    virtual VexML::CDnn* GetDnn() const = 0;
    virtual VexML::IMathEngine& GetMathEngine() const = 0;
    // The manager that the runner makes current while it fills inputs and runs.
    virtual BObj::IMemoryManager* GetMemoryManager() const = 0;
    // The model's metaparameters, or null.
    virtual BObj::IObject* GetMetaparameters() const = 0;
    // The main source layer (its name is the default input name), or null
    // when the network has none.
    virtual VexML::CSourceLayer* GetMainSourceLayer() const = 0;
    // The source layer of that name, or null.
    virtual VexML::CSourceLayer* GetSourceLayer(const BObj::CString& name) const = 0;
    virtual VexML::CSinkLayer* GetMainSinkLayer() const = 0;
    virtual VexML::CSinkLayer* GetSinkLayer(const BObj::CString& name) const = 0;
    // The filler that the model names for that source layer, ready for use, or null.
    virtual VexML::IDnnSourceBlobFiller* GetSourceBlobFiller(const BObj::CString& name) const = 0;
    // The names of all source and all sink layers, in network order.
    virtual void GetSourceNames(BObj::CArray<BObj::CString>& names) const = 0;
    virtual void GetSinkNames(BObj::CArray<BObj::CString>& names) const = 0;
    // The network's settings.
    virtual const VexML::CDnnSettingsReader& GetSettings() const = 0;
};

// The registered class name of the storage of ".cnnmodel" files.
constexpr const char16_t* StorageClassName = u"Image.Services.Cnn.Storage";

// The memory manager of network models: one for the process, never destroyed,
// since blocks allocated under it may outlive any storage.
CNNSERVICES_EXPORT BObj::IMemoryManager& NetworkMemoryManager();

// Reads a ".cnnmodel" stream: one polymorphic object that must be a storage.
// Null when the stream holds the null object; ERR_BAD_ARCHIVE (with the
// stream's name) for bad data or an object of another class.
CNNSERVICES_EXPORT BObj::CPtr<IStorage> LoadStorage(BObj::CBaseFile& file);

} // namespace Image::Cnn
