// ".cnnmodel" files: loads the storage (its network, fillers and
// metaparameters), runs the network once on a small image or small data per
// source layer, and stores the storage again.
//
// The run uses this target's own small input, not stored bytes: a network
// whose layers do not fit that input (a filter wider than the image, weights
// for another input size, an output number the producing layer does not
// make for these inputs) breaks the layers' shape preconditions, which the
// ML layer raises as internal errors by contract. Those are accepted for the
// run only; everything else the run does is checked as for loading.
#include "FuzzSupport.h"
#include "cnn/Runner.h"
#include "cnnservices/ImageBlobFiller.h"
#include "cnnservices/Storage.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <algorithm>
#include <climits>

namespace {

using BObj::CPtr;
using BObj::CString;

// Runs of fuzzed networks stay far below the process's memory limit.
constexpr std::size_t RunMemoryLimit = std::size_t(64) << 20;

CPtr<Image::IImage> SmallColorImage()
{
    CPtr<Image::IImage> image;
    BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices")->CreateColorImage(image, 12, 10, 300, 300);
    const CPtr<Image::IRGBImageWriter> writer = BObj::CheckedCast<Image::IRGBImageWriter>(image->GetWriter());
    for(int y = 0; y < 10; ++y) {
        BObj::BYTE* line = writer->GetLine(y);
        for(int x = 0; x < 36; ++x) {
            line[x] = static_cast<BObj::BYTE>(x * 7 + y * 13);
        }
        writer->ReleaseLine(y);
    }
    return image;
}

// An internal error of the network's run order or of a layer's reshape:
// the network does not fit this target's input (see above).
bool IsLayerShapeError(const BObj::CInternalError& error)
{
    static const char* const sources[] = {"Dnn", "BaseLayer", "ConvLayer", "FullyConnectedLayer", "PoolingLayers",
        "ActivationLayers", "Layers", "SourceLayer", "CompressedConvLayers", "SparseConvLayers", "SparseFullyConnectedLayer"};
    return std::find(std::begin(sources), std::end(sources), error.Source()) != std::end(sources);
}

void RunOnce(Image::Cnn::IStorage& storage)
{
    VexML::CDnn* dnn = storage.GetDnn();
    if(dnn == nullptr) {
        return;
    }
    dnn->SetMaxRunMemory(RunMemoryLimit);
    BObj::CArray<CString> sources;
    storage.GetSourceNames(sources);
    if(sources.IsEmpty()) {
        return;
    }
    Image::Cnn::CImageRunner runner(&storage);
    const CPtr<Image::IImage> image = SmallColorImage();
    for(const CString& name : sources) {
        if(dynamic_cast<Image::Cnn::IImageSourceBlobFiller*>(storage.GetSourceBlobFiller(name)) != nullptr) {
            runner.SetInputImage(image.Ptr(), name);
        } else {
            const Image::Cnn::CInputDataShape shape{.ObjectCount = 1, .Height = 8, .Width = 8, .ChannelsCount = 3};
            BObj::CArray<float> values;
            for(int i = 0; i < shape.Height * shape.Width * shape.ChannelsCount; ++i) {
                values.Add(static_cast<float>(i % 17) / 8 - 1);
            }
            runner.SetInputData(values, shape, name);
        }
    }
    runner.Run(true);
    BObj::CArray<CString> sinks;
    storage.GetSinkNames(sinks);
    for(const CString& name : sinks) {
        runner.GetOutputBlob(name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if(size > INT_MAX) {
        return 0;
    }
    Fuzz::RunGuarded([&] {
        BObj::CMemoryFile in(data, static_cast<int>(size));
        in.SetFileName(u"fuzz.cnnmodel");
        const CPtr<Image::Cnn::IStorage> storage = Image::Cnn::LoadStorage(in);
        if(storage == nullptr) {
            return;
        }
        Fuzz::CheckStoresAndReloads(*storage);
        try {
            RunOnce(*storage);
        } catch(const BObj::CInternalError& e) {
            if(!IsLayerShapeError(e)) {
                throw;
            }
        }
    });
    return 0;
}
