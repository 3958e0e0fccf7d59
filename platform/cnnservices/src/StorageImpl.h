// The storage of ".cnnmodel" files.
#pragma once
#include "cnnservices/Storage.h"
#include "cnnservices/StorageBuilder.h"
#include "vexml/SettingsReader.h"
#include "brioobj/Map.h"
#include <memory>
#include <vector>

namespace Image::Cnn {

class CStorage : public IStorage {
public:
    using CFiller = CStorageBuilder::CFillerEntry;

    // An empty storage that loading fills.
    CStorage();
    // A storage over a network being built (shared with the builder).
    CStorage(VexML::IMathEngine& engine, std::shared_ptr<VexML::CDnn> network, const VexML::CDnnSettingsReader& settings,
        BObj::IObject* metaparameters, std::vector<CFiller> fillers, const BObj::CString& mainSource,
        const BObj::CString& mainSink);
    ~CStorage() override;

    VexML::CDnn* GetDnn() const override { return dnn.get(); }
    VexML::IMathEngine& GetMathEngine() const override { return *mathEngine; }
    BObj::IMemoryManager* GetMemoryManager() const override { return &NetworkMemoryManager(); }
    BObj::IObject* GetMetaparameters() const override { return metaparameters.Ptr(); }
    VexML::CSourceLayer* GetMainSourceLayer() const override;
    VexML::CSourceLayer* GetSourceLayer(const BObj::CString& name) const override;
    VexML::CSinkLayer* GetMainSinkLayer() const override;
    VexML::CSinkLayer* GetSinkLayer(const BObj::CString& name) const override;
    VexML::IDnnSourceBlobFiller* GetSourceBlobFiller(const BObj::CString& name) const override;
    void GetSourceNames(BObj::CArray<BObj::CString>& names) const override { sourceNames.CopyTo(names); }
    void GetSinkNames(BObj::CArray<BObj::CString>& names) const override { sinkNames.CopyTo(names); }
    const VexML::CDnnSettingsReader& GetSettings() const override { return settings; }

    // Version 0: metaparameters (polymorphic, may be null), settings, the
    // network, the main source and sink names, then the fillers (source
    // name, the read-settings flag, the polymorphic filler).
    void Serialize(BObj::CArchive& archive) override;

private:
    BObj::CPtr<VexML::IMathEngine> mathEngine;
    std::shared_ptr<VexML::CDnn> dnn;
    VexML::CDnnSettingsReader settings;
    BObj::CPtr<BObj::IObject> metaparameters;
    std::vector<CFiller> fillers;
    BObj::CString mainSource;
    BObj::CString mainSink;
    // Derived from the network.
    BObj::CArray<BObj::CString> sourceNames;
    BObj::CArray<BObj::CString> sinkNames;

    void store(BObj::CArchive& archive) const;
    void load(BObj::CArchive& archive);
    void collectNames();
};

} // namespace Image::Cnn
