// Small real networks of the image-type classifiers, saved in the
// ".cnnmodel" form under their model names in a temporary shared-files
// folder. Every input is read at its own size (darkness / 255 in three
// channels) and pooled over exactly the size its classifier promises, so a
// wrongly sized input breaks the run.
//
// The content network: the mean darkness d of the 432 x 576 frame, then 16
// logits, A4 10 - 40 d, Trash 40 d - 10, the rest 0, and a softmax; so a
// light page is A4 (0.93 for d = 0.12) and a dark one Trash.
// The mobile text network: the mean darkness of the top and of the bottom
// half of the 224 x 224 crop (t, b) and of the 216 x 384 main image (not
// weighed), then three logits given as weights of t and b plus free terms,
// and a softmax. The mobile type network: the 216 x 384 main image, eight
// logits of which one, the favourite, is 3, and a softmax (the favourite
// about 0.74).
#pragma once
#include "TextPageRenderer.h"
#include "support/ModelFolder.h"
#include "cnn/CnnTestSupport.h"
#include "support/TestImages.h"
#include "pageclass/ImageContentClassifier.h"
#include "pageclass/ImageTypeClassifierMobile.h"
#include "cnnservices/ColorImageFiller.h"
#include "cnnservices/StorageBuilder.h"
#include "vexml/ActivationLayers.h"
#include "vexml/PoolingLayers.h"
#include "brioobj/Factory.h"
#include <array>
#include <string>
#include <vector>

namespace TypeClassifierTest {

using CnnTest::DarknessFiller;

inline void AddImageSource(Image::Cnn::CStorageBuilder& builder, const char* name)
{
    builder.AddSource(name);
    builder.SetFiller(name, DarknessFiller().Ptr());
}

// Mean pooling in windows of width x height.
inline void AddMeanPooling(Image::Cnn::CStorageBuilder& builder, const std::string& name, const char* input, int width,
                           int height)
{
    BObj::CPtr<VexML::CMeanPoolingLayer> pooling(new VexML::CMeanPoolingLayer(builder.MathEngine()));
    pooling->SetName(name.c_str());
    pooling->SetFilterHeight(height);
    pooling->SetFilterWidth(width);
    pooling->SetStrideHeight(height);
    pooling->SetStrideWidth(width);
    builder.AddLayer(*pooling, input);
}

inline void AddSoftmaxOutput(Image::Cnn::CStorageBuilder& builder, const char* input)
{
    BObj::CPtr<VexML::CSoftmaxLayer> softmax(new VexML::CSoftmaxLayer(builder.MathEngine()));
    softmax->SetName("probabilities");
    builder.AddLayer(*softmax, input);
    builder.AddSink("output", "probabilities");
}

// Logits of the mean darkness d (channel 0): logit i = slopes[i] * d + free[i].
inline void AddDarknessLogits(Image::Cnn::CStorageBuilder& builder, const char* name, const char* input,
                              const std::vector<float>& slopes, const std::vector<float>& freeTerms)
{
    std::vector<float> weights(slopes.size() * 3, 0.0f);
    for(std::size_t i = 0; i < slopes.size(); ++i) {
        weights[i * 3] = slopes[i];
    }
    builder.AddFullyConnected(name, input, static_cast<int>(slopes.size()), weights, freeTerms);
}

inline void BuildContentNetwork(Image::Cnn::CStorageBuilder& builder, int outputs = 16)
{
    using namespace Image::ImageType;
    AddImageSource(builder, "image");
    AddMeanPooling(builder, "mean", "image", 432, 576);
    std::vector<float> slopes(static_cast<std::size_t>(outputs), 0.0f);
    std::vector<float> terms(static_cast<std::size_t>(outputs), 0.0f);
    slopes[CC_A4] = -40;
    terms[CC_A4] = 10;
    slopes[CC_Trash] = 40;
    terms[CC_Trash] = -10;
    AddDarknessLogits(builder, "logits", "mean", slopes, terms);
    AddSoftmaxOutput(builder, "logits");
}

// Text logit i = TopWeights[i] * t + BottomWeights[i] * b + FreeTerms[i].
struct CTextLogits {
    std::array<float, 3> TopWeights;
    std::array<float, 3> BottomWeights;
    std::array<float, 3> FreeTerms;
};
// Class 2 for a crop of mean darkness above 0.05, else class 0.
inline constexpr CTextLogits InkLogits{{0, 0, 20}, {0, 0, 20}, {1, 0, 0}};
// Class 1 for a darker top half, class 2 for a darker bottom half, else class 0.
inline constexpr CTextLogits HalvesLogits{{0, 30, -30}, {0, -30, 30}, {1, 0, 0}};

inline void BuildTextNetwork(Image::Cnn::CStorageBuilder& builder, const char* cropInput, const CTextLogits& logits,
                             int outputs = 3)
{
    AddImageSource(builder, "image");
    AddImageSource(builder, cropInput);
    AddMeanPooling(builder, "image.mean", "image", 216, 384);
    AddMeanPooling(builder, "crop.halves", cropInput, 224, 112);
    // The halves' blob is 2 x 1 x 3: t is value 0, b value 3.
    std::vector<float> cropWeights(3 * 6, 0.0f);
    for(std::size_t i = 0; i < 3; ++i) {
        cropWeights[i * 6] = logits.TopWeights[i];
        cropWeights[i * 6 + 3] = logits.BottomWeights[i];
    }
    builder.AddFullyConnected("crop.logits", "crop.halves", 3, cropWeights,
                              std::vector<float>(logits.FreeTerms.begin(), logits.FreeTerms.end()));
    builder.AddFullyConnected("image.logits", "image.mean", 3, std::vector<float>(9, 0.0f), std::vector<float>(3, 0));
    BObj::CPtr<VexML::CConcatChannelsLayer> concat(new VexML::CConcatChannelsLayer(builder.MathEngine()));
    concat->SetName("joined");
    concat->Connect(0, "crop.logits");
    concat->Connect(1, "image.logits");
    builder.Dnn().AddLayer(*concat);
    // The sum of the two: logit i = crop logit i + image logit i.
    std::vector<float> sum(static_cast<std::size_t>(outputs) * 6, 0.0f);
    for(std::size_t i = 0; i < 3 && i < static_cast<std::size_t>(outputs); ++i) {
        sum[i * 6 + i] = 1;
        sum[i * 6 + 3 + i] = 1;
    }
    builder.AddFullyConnected("logits", "joined", outputs, sum,
                              std::vector<float>(static_cast<std::size_t>(outputs), 0));
    AddSoftmaxOutput(builder, "logits");
}

inline void BuildTypeNetwork(Image::Cnn::CStorageBuilder& builder, int favourite, int outputs = 8)
{
    AddImageSource(builder, "image");
    AddMeanPooling(builder, "mean", "image", 216, 384);
    std::vector<float> terms(static_cast<std::size_t>(outputs), 0.0f);
    terms[static_cast<std::size_t>(favourite)] = 3;
    AddDarknessLogits(builder, "logits", "mean", std::vector<float>(static_cast<std::size_t>(outputs), 0.0f), terms);
    AddSoftmaxOutput(builder, "logits");
}

// A page of DejaVu text (dark letters on light paper).
inline BObj::CPtr<Image::IImage> TextPage(int width, int height)
{
    const RegionTests::CTextPage page = RegionTests::RenderTextPage(width, height, 16, RegionTests::FindPageFont());
    return TestSupport::MakeGrayImage(width, height, [&](int x, int y) {
        return 255 - page.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x];
    });
}

// The favourite types of the two model versions' type networks.
inline constexpr int TypeFavourites[2] = {5, 6};

class CModelFolder : public TestSupport::CModelFolder {
public:
    CModelFolder() : TestSupport::CModelFolder("image-type-models") {}

    void SaveContentNetwork(int outputs = 16) const
    {
        Image::Cnn::CStorageBuilder builder;
        BuildContentNetwork(builder, outputs);
        Save(builder, Image::ImageType::ContentClassifierModelName);
    }
    // The text and type networks of a model version.
    void SaveMobileNetworks(int version, const CTextLogits& text = InkLogits, int textOutputs = 3,
                            int typeOutputs = 8) const
    {
        const Image::ImageType::CMobileModels& models = Image::ImageType::MobileModels[version];
        Image::Cnn::CStorageBuilder textBuilder;
        BuildTextNetwork(textBuilder, models.TextCropInput, text, textOutputs);
        Save(textBuilder, models.TextNetwork);
        Image::Cnn::CStorageBuilder typeBuilder;
        BuildTypeNetwork(typeBuilder, TypeFavourites[version], typeOutputs);
        Save(typeBuilder, models.TypeNetwork);
    }
};

} // namespace TypeClassifierTest
