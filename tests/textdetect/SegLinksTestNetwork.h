// A small real SegLinks network for tests, saved in the ".cnnmodel" form under
// a SegLinks model file name.
//
// The filler turns the image into its darkness in 0..1 (three equal
// channels). A convolution of Stride x Stride pixels with that stride gives
// one value per cell: its mean darkness D. Output 0 (stride Stride) is a 1 x 1
// convolution of D into 23 + Classes channels:
//   segment and link score pairs (0, Sharpness * (D - Ink)): a cell with a
//     little ink is a segment, linked to each of its eight neighbours;
//   offsets and angle 0, logarithms of the box sides ln(1 / 1.5): the box of
//     a segment is its own cell, so a line's quadrangle is the cells it covers;
//   class logits ClassSlope * D for class 0 and 0 for the others.
// Output 1 (stride 2 x Stride) is a 2 x 2 convolution of the cells with stride
// 2 into 31 + Classes channels whose segment score is always low: it only
// sets the network stride and takes part in the class count.
#pragma once
#include "CraftTestNetwork.h"
#include "TextDetectorNetworks.h"
#include "textdetect/SegLinks.h"
#include "textdetect/SegLinksDetectorParams.h"
#include "cnnservices/StorageBuilder.h"
#include "brioobj/UnicodeString.h"
#include <cmath>
#include <string>
#include <vector>

namespace SegLinksTest {

struct CNetworkSettings {
    // Working-image pixels per cell of output 0; output 1 has twice that.
    int Stride = 8;
    int InputSize = 64;
    int Classes = 2;
    // Channels of output 1 beyond the layout (a broken model: its class count differs).
    int ExtraCoarseChannels = 0;
    // The source layer named in the metaparameters; empty: none named.
    std::string InputName;
};

inline constexpr float Ink = 0.02f;
inline constexpr float Sharpness = 100.0f;
inline constexpr float ClassSlope = 10.0f;

// Channel count of output 0 and of the later outputs for the classes.
inline int FineChannels(int classes)
{
    return 23 + classes;
}
inline int CoarseChannels(int classes)
{
    return 31 + classes;
}

// A 1 x 1 convolution of one input channel: channel j = weights[j] * D + biases[j].
struct CChannels {
    std::vector<float> Weights;
    std::vector<float> Biases;
};

inline CChannels FineOutput(int classes)
{
    CChannels channels{std::vector<float>(static_cast<std::size_t>(FineChannels(classes)), 0.0f),
                       std::vector<float>(static_cast<std::size_t>(FineChannels(classes)), 0.0f)};
    const auto likely = [&](int channel) {
        channels.Weights[static_cast<std::size_t>(channel)] = Sharpness;
        channels.Biases[static_cast<std::size_t>(channel)] = -Sharpness * Ink;
    };
    likely(1);
    for(int k = 0; k < 8; ++k) {
        likely(8 + 2 * k);
    }
    channels.Biases[4] = std::log(1.0f / 1.5f);
    channels.Biases[5] = std::log(1.0f / 1.5f);
    if(classes > 0) {
        channels.Weights[23] = ClassSlope;
    }
    return channels;
}

inline CChannels CoarseOutput(int channelCount)
{
    CChannels channels{std::vector<float>(static_cast<std::size_t>(channelCount), 0.0f),
                       std::vector<float>(static_cast<std::size_t>(channelCount), 0.0f)};
    channels.Biases[1] = -10.0f;
    return channels;
}

// A filter of `size` x `size` taps over `inputs` channels that adds
// weights[j] / taps of the first input channel for filter j.
inline std::vector<float> MeanFilter(const std::vector<float>& weights, int size, int inputs)
{
    std::vector<float> filter(weights.size() * static_cast<std::size_t>(size * size * inputs), 0.0f);
    const float taps = static_cast<float>(size * size);
    for(std::size_t j = 0; j < weights.size(); ++j) {
        for(int tap = 0; tap < size * size; ++tap) {
            filter[(j * static_cast<std::size_t>(size * size) + static_cast<std::size_t>(tap))
                   * static_cast<std::size_t>(inputs)] = weights[j] / taps;
        }
    }
    return filter;
}

inline void BuildNetwork(Image::Cnn::CStorageBuilder& builder, const CNetworkSettings& settings)
{
    const char* source = settings.InputName.empty() ? "image" : settings.InputName.c_str();
    builder.AddSource(source);
    builder.AddConv("cells", source,
                    Image::Cnn::CConvSettings{.FilterCount = 1,
                                              .FilterHeight = settings.Stride,
                                              .FilterWidth = settings.Stride,
                                              .StrideHeight = settings.Stride,
                                              .StrideWidth = settings.Stride,
                                              .InputChannels = 3},
                    MeanFilter({1.0f}, settings.Stride, 3), {0.0f});
    const CChannels fine = FineOutput(settings.Classes);
    builder.AddConv("fine", "cells",
                    Image::Cnn::CConvSettings{.FilterCount = static_cast<int>(fine.Weights.size()), .InputChannels = 1},
                    fine.Weights, fine.Biases);
    const CChannels coarse = CoarseOutput(CoarseChannels(settings.Classes) + settings.ExtraCoarseChannels);
    builder.AddConv("coarse", "cells",
                    Image::Cnn::CConvSettings{.FilterCount = static_cast<int>(coarse.Weights.size()),
                                              .FilterHeight = 2,
                                              .FilterWidth = 2,
                                              .StrideHeight = 2,
                                              .StrideWidth = 2,
                                              .InputChannels = 1},
                    MeanFilter(coarse.Weights, 2, 1), coarse.Biases);
    builder.AddSink("out0", "fine");
    builder.AddSink("out1", "coarse");
    builder.SetFiller(source, CraftTest::DarknessFiller().Ptr());

    BObj::CPtr<Image::CSeglinksMetaparams> metaparams(new Image::CSeglinksMetaparams);
    metaparams->Strides.Add(settings.Stride);
    metaparams->Strides.Add(2 * settings.Stride);
    metaparams->OutputNames.Add(u"out0");
    metaparams->OutputNames.Add(u"out1");
    if(!settings.InputName.empty()) {
        metaparams->InputNames.Add(BObj::CUnicodeString(BObj::Utf8ToUtf16(settings.InputName)));
    }
    metaparams->InputSize = settings.InputSize;
    builder.SetMetaparameters(metaparams.Ptr());
}

// The model file of the kind: "SegLinksFastMnv2.cnnmodel" for kind 1.
inline std::string ModelFile(int modelKind)
{
    return BObj::Utf16ToUtf8(std::u16string(Image::FindSegLinksModelName(modelKind)) + Image::SegLinksModelFileSuffix);
}

inline void SaveNetwork(const TextDetectTest::CDetectorModelFolder& folder, int modelKind,
                        const CNetworkSettings& settings = {})
{
    Image::Cnn::CStorageBuilder builder;
    BuildNetwork(builder, settings);
    builder.SaveToFile(folder.PathOf(ModelFile(modelKind)));
}

} // namespace SegLinksTest
