#include "pagequality/BicycleGan.h"
#include "cnn/Runner.h"
#include "modelstore/PatternsManager.h"
#include "toolset/ModuleServices.h"
#include "image/ToneFilters.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <vector>

namespace Image {

namespace {

constexpr int Channels = 3;
// The two brightness equalisations before the network, in this order.
constexpr int EqualizationLevels[2] = {2, 3};

BObj::CPtr<IImage> equalizedBrightness(IImage* image)
{
    BObjAssert(image != nullptr);
    BObj::CPtr<IImage> result(image);
    for(const int level : EqualizationLevels) {
        const BObj::CPtr<IBrightnessEqualizationParams> params =
            BObj::CreateObject<IBrightnessEqualizationParams>(u"Image.BrightnessEqualizationParams");
        BObjAssert(params != nullptr);
        params->SetLevel(level);
        BObj::CPtr<IImage> equalized;
        ApplyTransformer(equalized, result.Ptr(), u"Image.BrightnessEqualizationTransformer", params.Ptr(), nullptr);
        result = equalized;
    }
    return result;
}

BObj::CSize sizeOf(IImage& image)
{
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

// The image at the size (itself when it has it), with its own resolutions.
BObj::CPtr<IImage> stretched(IImage* image, const BObj::CSize& size)
{
    if(sizeOf(*image) == size) {
        return BObj::CPtr<IImage>(image);
    }
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    BObj::CPtr<IImage> result;
    StretchImageToSize(result, image, size, info->GetHorizontalResolution(), info->GetVerticalResolution(), 0, nullptr);
    return result;
}

// The byte of a generated value: value / scale + offset in single
// precision, clamped to [0, 255] and truncated.
BYTE generatedByte(float value, float scale, float offset)
{
    const float byte = value / scale + offset;
    if(!(byte > 0.0f)) {
        return 0;
    }
    return static_cast<BYTE>(std::min(byte, 255.0f));
}

} // namespace

void CBicycleGan::takeNetwork()
{
    const BObj::CPtr<Cnn::IStorage> model =
        GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(BicycleGanModelName);
    BObjAssert(model != nullptr);
    const VexML::CSourceLayer* input = model->GetMainSourceLayer();
    BObjAssert(input != nullptr);
    const BObj::CPtr<CBicycleGanDataFiller> inputFiller =
        dynamic_cast<CBicycleGanDataFiller*>(model->GetSourceBlobFiller(input->GetName()));
    BObjAssert(inputFiller != nullptr);
    const Cnn::CColorNormalizationParams& normalization = inputFiller->GetNormalizationParams();
    for(int c = 0; c < Channels; ++c) {
        channelScales[c] = normalization.Scale[c];
        channelOffsets[c] = normalization.Mean[c];
    }
    storage = model;
    filler = inputFiller;
}

BObj::CPtr<IImage> CBicycleGan::Generate(IImage* image)
{
    BObjAssert(image != nullptr);
    if(storage == nullptr) {
        takeNetwork();
    }
    const BObj::CPtr<IImage> prepared = equalizedBrightness(image);
    // The network works at the filler's size (a zero size keeps the image's
    // own); the filler takes images of that size only, so the prepared
    // image is brought to it first.
    BObj::CSize size = filler->GetResizeParams().Size;
    if(size.cx == 0 || size.cy == 0) {
        size = sizeOf(*prepared);
    }
    const BObj::CPtr<IImage> input = stretched(prepared.Ptr(), size);

    Cnn::CImageRunner runner(storage.Ptr());
    runner.SetDefaultInputImage(input.Ptr());
    runner.Run(false);
    const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob();
    BObjAssert(output != nullptr);
    // Three values per pixel of the network's size, no more and no fewer.
    BObjAssert(static_cast<long long>(size.cx) * size.cy * Channels == output->GetDataSize());
    std::vector<float> values(static_cast<std::size_t>(output->GetDataSize()));
    output->CopyTo(values.data());

    const BObj::CPtr<IImage> target = generatedImage(values, size, *input->GetInfo());
    return stretched(target.Ptr(), sizeOf(*image));
}

// A colour image of the network's size, whatever the kind of the prepared
// image: channel c of each value triple goes to byte 2 - c of its pixel.
BObj::CPtr<IImage> CBicycleGan::generatedImage(const std::vector<float>& values, const BObj::CSize& size,
                                               const IImageInfo& info) const
{
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    BObj::CPtr<IImage> target;
    services->CreateColorImage(target, size.cx, size.cy, info.GetHorizontalResolution(), info.GetVerticalResolution());
    const BObj::CPtr<IRGBImageWriter> writer = dynamic_cast<IRGBImageWriter*>(target->GetWriter().Ptr());
    BObjAssert(writer != nullptr);
    const float* value = values.data();
    for(int y = 0; y < size.cy; ++y) {
        BYTE* line = writer->GetLine(y);
        for(int x = 0; x < size.cx; ++x, value += Channels) {
            for(int c = 0; c < Channels; ++c) {
                line[x * Channels + (Channels - 1 - c)] = generatedByte(value[c], channelScales[c], channelOffsets[c]);
            }
        }
        writer->ReleaseLine(y);
    }
    return target;
}

BOBJ_REGISTER_CLASS(CBicycleGan, BicycleGanClassName);

} // namespace Image
