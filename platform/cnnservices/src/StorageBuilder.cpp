/*
 * Assembles a network layer by layer and writes it as a storage archive. The Add methods create or
 * take a layer, connect it by the name of its input and put it into one shared network, while the
 * setters gather the metaparameters, fillers and main names saved with it. Each way out goes
 * through Save, which wraps the current state in a temporary CStorage. Build also loads the saved
 * bytes back, so its result has a network of its own, apart from the builder's.
 */
#include "cnnservices/StorageBuilder.h"
#include "StorageImpl.h"
#include "brioobj/Archive.h"
#include "brioobj/File.h"
#include "brioobj/MemoryFile.h"

namespace Image::Cnn {

namespace {

// The count must match the descriptor exactly, because CopyFrom gets a bare pointer and can't tell
// how many values are behind it.
BObj::CPtr<VexML::CDnnBlob> blobOf(VexML::IMathEngine& engine, const VexML::CBlobDesc& desc,
    const std::vector<float>& values)
{
    BObjAssert(static_cast<int>(values.size()) == desc.BlobSize());
    BObj::CPtr<VexML::CDnnBlob> blob = VexML::CDnnBlob::CreateBlob(engine, VexML::CT_Float, desc);
    blob->CopyFrom(values.data());
    return blob;
}

} // namespace

CStorageBuilder::CStorageBuilder() :
    mathEngine(VexML::CreateCpuMathEngine()), dnn(std::make_shared<VexML::CDnn>(*mathEngine))
{
}

CStorageBuilder::~CStorageBuilder() = default;

// The returned reference outlives the local pointer because the network holds the layer; use it to
// adjust the layer while the builder exists.
VexML::CSourceLayer& CStorageBuilder::AddSource(const char* name)
{
    BObj::CPtr<VexML::CSourceLayer> layer(new VexML::CSourceLayer(*mathEngine));
    layer->SetName(name);
    dnn->AddLayer(*layer);
    return *layer;
}

// outputNumber selects which output of the input layer feeds the sink.
VexML::CSinkLayer& CStorageBuilder::AddSink(const char* name, const char* input, int outputNumber)
{
    BObj::CPtr<VexML::CSinkLayer> layer(new VexML::CSinkLayer(*mathEngine));
    layer->SetName(name);
    layer->Connect(0, input, outputNumber);
    dnn->AddLayer(*layer);
    return *layer;
}

VexML::CConvLayer& CStorageBuilder::AddConv(const char* name, const char* input, const CConvSettings& conv,
    const std::vector<float>& filter, const std::vector<float>& freeTerms)
{
    BObj::CPtr<VexML::CConvLayer> layer(new VexML::CConvLayer(*mathEngine));
    layer->SetName(name);
    layer->SetFilterCount(conv.FilterCount);
    layer->SetFilterHeight(conv.FilterHeight);
    layer->SetFilterWidth(conv.FilterWidth);
    layer->SetStrideHeight(conv.StrideHeight);
    layer->SetStrideWidth(conv.StrideWidth);
    layer->SetPaddingHeight(conv.PaddingHeight);
    layer->SetPaddingWidth(conv.PaddingWidth);
    // The filter needs FilterCount x FilterHeight x FilterWidth x InputChannels values: 8 filters
    // of 3 x 3 over 1 channel take 72 floats.
    VexML::CBlobDesc filterDesc(VexML::CT_Float);
    filterDesc.SetDimSize(VexML::BD_BatchWidth, conv.FilterCount);
    filterDesc.SetDimSize(VexML::BD_Height, conv.FilterHeight);
    filterDesc.SetDimSize(VexML::BD_Width, conv.FilterWidth);
    filterDesc.SetDimSize(VexML::BD_Channels, conv.InputChannels);
    layer->SetFilterData(blobOf(*mathEngine, filterDesc, filter));
    // Free terms are optional, one per filter: 8 filters take 8 values. An empty vector means no
    // free term data is set.
    if(!freeTerms.empty()) {
        VexML::CBlobDesc freeDesc(VexML::CT_Float);
        freeDesc.SetDimSize(VexML::BD_Channels, conv.FilterCount);
        layer->SetFreeTermData(blobOf(*mathEngine, freeDesc, freeTerms));
    }
    layer->Connect(0, input);
    dnn->AddLayer(*layer);
    return *layer;
}

VexML::CFullyConnectedLayer& CStorageBuilder::AddFullyConnected(const char* name, const char* input, int elements,
    const std::vector<float>& weights, const std::vector<float>& freeTerms)
{
    // The test for elements comes first, so the remainder is never taken by zero. The input size
    // isn't passed but derived: 12 weights for 4 elements give 3 channels, while 13 weights fail
    // the assertion.
    BObjAssert(elements >= 1 && !weights.empty() && weights.size() % static_cast<std::size_t>(elements) == 0);
    BObj::CPtr<VexML::CFullyConnectedLayer> layer(new VexML::CFullyConnectedLayer(*mathEngine, name));
    layer->SetNumberOfElements(elements);
    VexML::CBlobDesc weightsDesc(VexML::CT_Float);
    weightsDesc.SetDimSize(VexML::BD_BatchWidth, elements);
    weightsDesc.SetDimSize(VexML::BD_Channels, static_cast<int>(weights.size() / static_cast<std::size_t>(elements)));
    layer->SetWeightsData(blobOf(*mathEngine, weightsDesc, weights));
    if(!freeTerms.empty()) {
        VexML::CBlobDesc freeDesc(VexML::CT_Float);
        freeDesc.SetDimSize(VexML::BD_Channels, elements);
        layer->SetFreeTermData(blobOf(*mathEngine, freeDesc, freeTerms));
    }
    layer->Connect(0, input);
    dnn->AddLayer(*layer);
    return *layer;
}

// For layer kinds without a method of their own. The caller sets the layer up, name included; only
// its input 0 is connected here.
VexML::CBaseLayer& CStorageBuilder::AddLayer(VexML::CBaseLayer& layer, const char* input)
{
    layer.Connect(0, input);
    dnn->AddLayer(layer);
    return layer;
}

void CStorageBuilder::SetMetaparameters(BObj::IObject* object)
{
    metaparameters = object;
}

// A second call for the same source replaces its filler and flag instead of adding an entry, since
// load refuses an archive with two fillers for one source.
void CStorageBuilder::SetFiller(const char* sourceName, VexML::IDnnSourceBlobFiller* filler, bool readSettings)
{
    BObjAssert(sourceName != nullptr && filler != nullptr);
    for(CFillerEntry& entry : fillers) {
        if(entry.Source == sourceName) {
            entry.Filler = filler;
            entry.ReadSettings = readSettings;
            return;
        }
    }
    fillers.push_back(CFillerEntry{BObj::CString(sourceName), BObj::CPtr<VexML::IDnnSourceBlobFiller>(filler), readSettings});
}

// The name isn't compared with the network here. One that leads to no source layer is refused when
// the saved archive is loaded, so Build reports it but Save doesn't.
void CStorageBuilder::SetMainSource(const char* name)
{
    mainSource = name;
}

void CStorageBuilder::SetMainSink(const char* name)
{
    mainSink = name;
}

void CStorageBuilder::Save(BObj::CBaseFile& file)
{
    // The storage shares the network instead of copying it, so the builder can go on adding layers
    // and save again.
    const BObj::CPtr<CStorage> storage(new CStorage(*mathEngine, dnn, settings, metaparameters.Ptr(), fillers,
        mainSource, mainSink));
    BObj::CArchive archive(file, BObj::CArchive::Storing);
    archive.WriteObject(storage.Ptr());
    // Closed before returning, because the callers go on to close the file or read its buffer.
    archive.Close();
}

void CStorageBuilder::SaveToFile(const BObj::CUnicodeString& path)
{
    BObj::CFile file(path, BObj::CFile::ModeWrite | BObj::CFile::ModeCreate);
    Save(file);
    file.Close();
}

std::vector<BObj::BYTE> CStorageBuilder::SaveToBytes()
{
    BObj::CMemoryFile file;
    Save(file);
    // Copied out, as the buffer belongs to the local file.
    return std::vector<BObj::BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// The round trip puts the model through the checks of load: a filler for a source that doesn't
// exist, for example, fails here. Fillers with the flag set also read their settings on the way.
BObj::CPtr<IStorage> CStorageBuilder::Build()
{
    const std::vector<BObj::BYTE> bytes = SaveToBytes();
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    file.SetFileName(u"built.cnnmodel");
    return LoadStorage(file);
}

} // namespace Image::Cnn
