// Small real networks of the language-group detectors, saved in the
// ".cnnmodel" form under their model names in a temporary shared-files
// folder that the patterns manager reads.
//
// The patch network: the darkness d of a 256 x 256 gray patch (0 white, 1
// black) averaged over the patch, then four fully connected outputs:
//   "TextSize" and "TextSizeFeatures": Small 2d - 0.6, Normal 0.2, Large -1,
//     Unknown 0.6 - 2d; so d > 0.4 is "Small", 0.2 < d < 0.4 "Normal" and
//     d < 0.2 "Unknown" (with a spread above 0.42 for d near 0);
//   "LanguageGroup": 15 scores, channel 0 is d, channel i > 0 is i / 100;
//   "LanguageGroupFeatures": 15 values, all d.
// The postprocessing network reads the map "FirstScaleLanguageGroupFeatures"
// (1 x 1 on working images up to 1440 pixels wide) through a fully connected
// layer of fixed free terms (its weights are zero), so its 13 probabilities
// are those terms; every other named input, and "Image" when asked for, is
// taken into a sink of its own, so the run fails when one is not set.
// The mobile network: the darkness of a segment (resized to 8 x 8) gives the
// five scores (d, 1 - d, 0, 0, 0).
#pragma once
#include "support/ModelFolder.h"
#include "pageclass/LanguageGroupClassifier.h"
#include "pageclass/LanguageGroupDetectorMobile.h"
#include "pageclass/LanguageGroupPostprocessor.h"
#include "cnnservices/ColorImageFiller.h"
#include "cnnservices/StorageBuilder.h"
#include "modelstore/PatternsManager.h"
#include "vexml/PoolingLayers.h"
#include "brioobj/Factory.h"
#include <string>
#include <vector>

namespace LanguageGroupTest {

// The filler: darkness / 255 in three channels, at the given size (0: the image's own).
inline BObj::CPtr<Image::Cnn::IColorImageResizeAndNormalizeDataFiller> DarknessFiller(const BObj::CSize& size)
{
    auto filler = BObj::CreateObject<Image::Cnn::IColorImageResizeAndNormalizeDataFiller>(
        Image::Cnn::ColorImageResizeAndNormalizeDataFillerName);
    filler->SetResizeParams(Image::Cnn::CColorImageResizeParams{size});
    Image::Cnn::CColorNormalizationParams normalization;
    for(int c = 0; c < 3; ++c) {
        normalization.Mean[c] = 255;
        normalization.Scale[c] = -1.0f / 255;
    }
    filler->SetNormalizationParams(normalization);
    return filler;
}

// A mean pooling of the whole side x side input: its mean darkness in three channels.
inline void AddMeanDarkness(Image::Cnn::CStorageBuilder& builder, const char* name, const char* input, int side)
{
    BObj::CPtr<VexML::CMeanPoolingLayer> pooling(new VexML::CMeanPoolingLayer(builder.MathEngine()));
    pooling->SetName(name);
    pooling->SetFilterHeight(side);
    pooling->SetFilterWidth(side);
    pooling->SetStrideHeight(side);
    pooling->SetStrideWidth(side);
    builder.AddLayer(*pooling, input);
}

// A fully connected output of the mean darkness: value i = slope[i] * d + free[i].
inline void AddDarknessOutput(Image::Cnn::CStorageBuilder& builder, const char* name, const char* input,
                              const std::vector<float>& slopes, const std::vector<float>& freeTerms)
{
    std::vector<float> weights(slopes.size() * 3, 0.0f);
    for(std::size_t i = 0; i < slopes.size(); ++i) {
        weights[i * 3] = slopes[i];
    }
    const std::string layer = std::string(name) + ".fc";
    builder.AddFullyConnected(layer.c_str(), input, static_cast<int>(slopes.size()), weights, freeTerms);
    builder.AddSink(name, layer.c_str());
}

inline void BuildPatchNetwork(Image::Cnn::CStorageBuilder& builder)
{
    builder.AddSource("image");
    builder.SetFiller("image", DarknessFiller(BObj::CSize(0, 0)).Ptr());
    AddMeanDarkness(builder, "mean", "image", 256);
    const std::vector<float> sizeSlopes{2, 0, 0, -2};
    const std::vector<float> sizeTerms{-0.6f, 0.2f, -1, 0.6f};
    AddDarknessOutput(builder, "TextSize", "mean", sizeSlopes, sizeTerms);
    AddDarknessOutput(builder, "TextSizeFeatures", "mean", sizeSlopes, sizeTerms);
    std::vector<float> groupSlopes(15, 0.0f);
    std::vector<float> groupTerms(15, 0.0f);
    groupSlopes[0] = 1;
    for(int i = 1; i < 15; ++i) {
        groupTerms[static_cast<std::size_t>(i)] = i / 100.0f;
    }
    AddDarknessOutput(builder, "LanguageGroup", "mean", groupSlopes, groupTerms);
    AddDarknessOutput(builder, "LanguageGroupFeatures", "mean", std::vector<float>(15, 1.0f),
                      std::vector<float>(15, 0.0f));
}

// The postprocessing network answering `probabilities` (13 values, or others to break it); with
// `withImage` it also has the input "Image".
inline void BuildPostprocessorNetwork(Image::Cnn::CStorageBuilder& builder, const std::vector<float>& probabilities,
                                      bool withImage)
{
    using namespace Image::LanguageGroup;
    for(int k = 0; k < ScalesCount; ++k) {
        for(const char* name : {LanguageGroupFeatureMapNames[k], TextSizeFeatureMapNames[k]}) {
            builder.AddSource(name);
            if(name != LanguageGroupFeatureMapNames[ScalesCount - 1]) {
                builder.AddSink((std::string(name) + ".kept").c_str(), name);
            }
        }
    }
    const int outputs = static_cast<int>(probabilities.size());
    builder.AddFullyConnected("probabilities", LanguageGroupFeatureMapNames[ScalesCount - 1], outputs,
                              std::vector<float>(probabilities.size() * 15, 0.0f), probabilities);
    builder.AddSink("LanguageGroup", "probabilities");
    if(withImage) {
        builder.AddSource("Image");
        builder.SetFiller("Image", DarknessFiller(BObj::CSize(4, 4)).Ptr());
        builder.AddSink("Image.kept", "Image");
    }
    builder.SetMainSink("LanguageGroup");
}

inline void BuildMobileNetwork(Image::Cnn::CStorageBuilder& builder, int outputs = 5)
{
    builder.AddSource("image");
    builder.SetFiller("image", DarknessFiller(BObj::CSize(8, 8)).Ptr());
    AddMeanDarkness(builder, "mean", "image", 8);
    std::vector<float> slopes(static_cast<std::size_t>(outputs), 0.0f);
    std::vector<float> terms(static_cast<std::size_t>(outputs), 0.0f);
    slopes[0] = 1;
    if(outputs > 1) {
        slopes[1] = -1;
        terms[1] = 1;
    }
    AddDarknessOutput(builder, "scores", "mean", slopes, terms);
}

// The probabilities of the default postprocessing network: Latin 0.9,
// Cyrillic exactly at its threshold, Greek 0.5, Kanji 0.99, the rest 0.1.
inline std::vector<float> DefaultProbabilities()
{
    std::vector<float> probabilities(13, 0.1f);
    probabilities[0] = 0.9f;
    probabilities[1] = 0.243112f;
    probabilities[2] = 0.5f;
    probabilities[6] = 0.99f;
    return probabilities;
}

// The model folder (TestSupport::CModelFolder) with the detectors' networks.
class CModelFolder : public TestSupport::CModelFolder {
public:
    CModelFolder() : TestSupport::CModelFolder("language-group-models") {}

    void SavePatchNetwork() const
    {
        Image::Cnn::CStorageBuilder builder;
        BuildPatchNetwork(builder);
        Save(builder, Image::LanguageGroup::PatchClassifierModelName);
    }
    void SavePostprocessorNetwork(const std::vector<float>& probabilities = DefaultProbabilities(),
                                  bool withImage = false) const
    {
        Image::Cnn::CStorageBuilder builder;
        BuildPostprocessorNetwork(builder, probabilities, withImage);
        Save(builder, Image::LanguageGroup::PostprocessorModelName);
    }
    void SaveMobileNetwork(int outputs = 5) const
    {
        Image::Cnn::CStorageBuilder builder;
        BuildMobileNetwork(builder, outputs);
        Save(builder, Image::LanguageGroup::MobileSegmentsModelName);
    }
    // The desktop detector's two networks.
    void SaveDesktopNetworks() const
    {
        SavePatchNetwork();
        SavePostprocessorNetwork();
    }
};

} // namespace LanguageGroupTest
