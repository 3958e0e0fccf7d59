// Small real networks for the fixed-form filters, saved under the filters'
// model file names in a test package folder. Every image input is filled by
// a colour filler that keeps the image's size and normalises each byte to
// (value - 128) / 64 (blue, green, red); the networks read the red channel.
#pragma once
#include "cnn/CnnTestSupport.h"
#include "forms/FixedFormsFieldFiltering.h"
#include "forms/FixedFormsVariationsFiltering.h"
#include "support/ModelFolder.h"
#include "vexml/PoolingLayers.h"
#include <string>
#include <vector>

namespace FormsTest {

inline void addImageSource(Image::Cnn::CStorageBuilder& builder, const char* name)
{
    builder.AddSource(name);
    builder.SetFiller(name, CnnTest::ColorFiller(0, 0).Ptr());
}

inline void addConcat(Image::Cnn::CStorageBuilder& builder, const char* name, const std::vector<const char*>& inputs)
{
    BObj::CPtr<VexML::CConcatChannelsLayer> concat(new VexML::CConcatChannelsLayer(builder.MathEngine()));
    concat->SetName(name);
    for(std::size_t i = 0; i < inputs.size(); ++i) {
        concat->Connect(static_cast<int>(i), inputs[i]);
    }
    builder.Dnn().AddLayer(*concat);
}

// A 1 x 1 convolution of `inputs` channels to 3: the kept channel is
// 0.5 + 0.25 (red of input 0 - red of input 1), the other two are
// `otherLevel`. With the normalisation above, a red difference of d gray
// levels gives the kept channel exactly 0.5 + d / 256.
inline void addDifferenceOutput(Image::Cnn::CStorageBuilder& builder, const char* input, int inputs, int keptChannel,
    float otherLevel = 0.5f)
{
    std::vector<float> filter(static_cast<std::size_t>(3 * inputs), 0.0f);
    filter[static_cast<std::size_t>(keptChannel * inputs + 2)] = 0.25f;
    filter[static_cast<std::size_t>(keptChannel * inputs + 5)] = -0.25f;
    std::vector<float> bias(3, otherLevel);
    bias[static_cast<std::size_t>(keptChannel)] = 0.5f;
    builder.AddConv("difference", input, {.FilterCount = 3, .InputChannels = inputs}, filter, bias);
    builder.AddSink("output", "difference");
}

// The variations network: keeps (channel 2 high) where the target is redder
// than variation 1.
inline void SaveVariationsNetwork(const TestSupport::CModelFolder& folder, int imageCount = 4)
{
    Image::Cnn::CStorageBuilder builder;
    for(const char* name : {"input_target", "var1", "var2", "var3"}) {
        addImageSource(builder, name);
    }
    addConcat(builder, "images", {"input_target", "var1", "var2", "var3"});
    addDifferenceOutput(builder, "images", 12, 2);
    const BObj::CPtr<Image::CFixedFormsVariationsMetaparams> params(new Image::CFixedFormsVariationsMetaparams);
    params->ImageCount = imageCount;
    builder.SetMetaparameters(params.Ptr());
    folder.Save(builder, Image::FixedFormsVariationsModelName);
}

// The template network: channel 1 is high where the target is redder than
// the template; channels 0 and 2 hold `otherLevel`.
inline void SaveTemplateNetwork(const TestSupport::CModelFolder& folder, float otherLevel = 0.5f)
{
    Image::Cnn::CStorageBuilder builder;
    addImageSource(builder, "target");
    addImageSource(builder, "template");
    addConcat(builder, "images", {"target", "template"});
    addDifferenceOutput(builder, "images", 6, 1, otherLevel);
    builder.SetMetaparameters(new Image::CFixedFormsMetaparams);
    folder.Save(builder, Image::FixedFormsTemplateFilteringModelName);
}

// The feature network: 256 channels per 16 x 16 cell, channel 0 the cell's
// mean normalised red, the others 0.
inline void SaveFeatureNetwork(const TestSupport::CModelFolder& folder)
{
    constexpr int Cell = 16;
    Image::Cnn::CStorageBuilder builder;
    addImageSource(builder, "image");
    std::vector<float> filter(static_cast<std::size_t>(256 * Cell * Cell * 3), 0.0f);
    for(int i = 0; i < Cell * Cell; ++i) {
        filter[static_cast<std::size_t>(i * 3 + 2)] = 1.0f / (Cell * Cell);
    }
    builder.AddConv("cells", "image",
        {.FilterCount = 256, .FilterHeight = Cell, .FilterWidth = Cell, .StrideHeight = Cell, .StrideWidth = Cell,
            .InputChannels = 3},
        filter, {});
    builder.AddSink("features", "cells");
    folder.Save(builder, Image::FixedFormsFieldFeatureExtractorModelName);
}

// The by-variants network: one output per pixel, 0.5 + 0.25 (the pixel's
// normalised red - channel 0 of its cell's features); with a `stride` above
// 1, only every stride-th pixel each way has an output.
inline void SaveVariantsNetwork(const TestSupport::CModelFolder& folder, int stride = 1)
{
    Image::Cnn::CStorageBuilder builder;
    addImageSource(builder, "image");
    builder.AddSource("features");
    BObj::CPtr<VexML::CUpsampling2DLayer> up(new VexML::CUpsampling2DLayer(builder.MathEngine()));
    up->SetName("cells");
    up->SetHeightCopyCount(16);
    up->SetWidthCopyCount(16);
    builder.AddLayer(*up, "features");
    addConcat(builder, "joined", {"image", "cells"});
    std::vector<float> filter(static_cast<std::size_t>(3 + 256), 0.0f);
    filter[2] = 0.25f;
    filter[3] = -0.25f;
    builder.AddConv("mask", "joined",
        {.FilterCount = 1, .StrideHeight = stride, .StrideWidth = stride, .InputChannels = 3 + 256}, filter, {0.5f});
    builder.AddSink("output", "mask");
    builder.SetMetaparameters(new Image::CFixedFormsMetaparams);
    folder.Save(builder, Image::FixedFormsFilteringByVariantsModelName);
}

} // namespace FormsTest
