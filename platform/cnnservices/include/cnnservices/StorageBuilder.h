// CStorageBuilder: makes network models in the ".cnnmodel" form - for tests
// that need a small network with known weights and for tools.
//
//   CStorageBuilder builder;
//   builder.AddSource("image");
//   builder.AddConv("conv", "image", {.FilterCount = 4, .FilterHeight = 3, ...}, weights, freeTerms);
//   builder.AddSink("out", "conv");
//   builder.SetFiller("image", filler);
//   builder.SaveToFile(u"model.cnnmodel");       // or Build() for the loaded storage
//
// Weights are host floats in the layers' layouts: a convolution filter is
// FilterCount x FilterHeight x FilterWidth x InputChannels, fully connected
// weights are Elements x Inputs.
#pragma once
#include "cnnservices/Storage.h"
#include "vexml/ConvLayer.h"
#include "vexml/FullyConnectedLayer.h"
#include "vexml/SettingsReader.h"
#include <memory>
#include <vector>

namespace Image::Cnn {

struct CConvSettings {
    int FilterCount = 1;
    int FilterHeight = 1;
    int FilterWidth = 1;
    int StrideHeight = 1;
    int StrideWidth = 1;
    int PaddingHeight = 0;
    int PaddingWidth = 0;
    int InputChannels = 1;
};

class CNNSERVICES_EXPORT CStorageBuilder {
public:
    CStorageBuilder();
    ~CStorageBuilder();
    CStorageBuilder(const CStorageBuilder&) = delete;
    CStorageBuilder& operator=(const CStorageBuilder&) = delete;

    VexML::IMathEngine& MathEngine() const { return *mathEngine; }
    // The network being built: any layer may be added to it directly.
    VexML::CDnn& Dnn() { return *dnn; }
    VexML::CDnnSettingsReader& Settings() { return settings; }

    VexML::CSourceLayer& AddSource(const char* name);
    VexML::CSinkLayer& AddSink(const char* name, const char* input, int outputNumber = 0);
    // A dense convolution; empty free terms mean none.
    VexML::CConvLayer& AddConv(const char* name, const char* input, const CConvSettings& settings,
        const std::vector<float>& filter, const std::vector<float>& freeTerms);
    VexML::CFullyConnectedLayer& AddFullyConnected(const char* name, const char* input, int elements,
        const std::vector<float>& weights, const std::vector<float>& freeTerms);
    // Adds a layer connected to `input` (output 0).
    VexML::CBaseLayer& AddLayer(VexML::CBaseLayer& layer, const char* input);

    // The model's metaparameters (a registered class), or null.
    void SetMetaparameters(BObj::IObject* metaparameters);
    // The filler of a source layer (a registered class). With `readSettings`
    // the loaded model calls the filler's ReadSettings with the network's
    // settings; the filler's own archive form is stored either way.
    void SetFiller(const char* sourceName, VexML::IDnnSourceBlobFiller* filler, bool readSettings = false);
    // The default input and output; the first source and sink when not set.
    void SetMainSource(const char* name);
    void SetMainSink(const char* name);

    // Writes the model: one polymorphic storage object.
    void Save(BObj::CBaseFile& file);
    void SaveToFile(const BObj::CUnicodeString& path);
    std::vector<BObj::BYTE> SaveToBytes();
    // The storage as a model file gives it: saved and loaded back.
    BObj::CPtr<IStorage> Build();

private:
    // A source layer's filler; the storage keeps the same entries.
    struct CFillerEntry {
        BObj::CString Source;
        BObj::CPtr<VexML::IDnnSourceBlobFiller> Filler;
        bool ReadSettings = false;
    };
    BObj::CPtr<VexML::IMathEngine> mathEngine;
    std::shared_ptr<VexML::CDnn> dnn;
    VexML::CDnnSettingsReader settings;
    BObj::CPtr<BObj::IObject> metaparameters;
    std::vector<CFillerEntry> fillers;
    BObj::CString mainSource;
    BObj::CString mainSink;

    friend class CStorage;
};

} // namespace Image::Cnn
