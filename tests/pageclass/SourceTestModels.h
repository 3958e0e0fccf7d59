// Small real models of the image source classifier, saved under their model
// file names in a temporary shared-files folder, and the pictures they are
// built to tell apart: rendered pages (white paper, a coloured title bar,
// DejaVu text) and synthetic photos (smooth light and shade with noise, in
// dark tones).
//
// The EXIF encoders code a few file sources, scene types and cameras; the
// EXIF model (gradient boosting) learns camera-tag vectors as photos and
// scanner file sources as scans, and sees the empty vector as often in both
// classes, so files without EXIF data stay undecided. The network pools the
// 224 x 224 image and each 32 x 32 crop at exactly that size (a wrongly sized
// input breaks the run) and scores the image's mean darkness d: Photo
// 40 d - 10, Scan 0, Digital 10 - 40 d, then a softmax. The digital model
// (gradient boosting) learns the digital features of rendered pages as class
// 1 and those of photos as class 0.
#pragma once
#include "TextPageRenderer.h"
#include "support/ModelFolder.h"
#include "pageclass/DigitalImageFeatures.h"
#include "pageclass/ExifFeatures.h"
#include "pageclass/ImageSourceClassifier.h"
#include "cnn/BinaryEncoder.h"
#include "cnnservices/ColorImageFiller.h"
#include "cnnservices/StorageBuilder.h"
#include "image/ImageServices.h"
#include "vexml/ActivationLayers.h"
#include "vexml/GradientBoost.h"
#include "vexml/PoolingLayers.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace SourceTest {

using TColor = std::array<BObj::BYTE, 3>; // red, green, blue

inline BObj::CPtr<Image::IImage> MakeColorImage(int width, int height, const std::function<TColor(int x, int y)>& color)
{
    BObj::CPtr<Image::IImage> image;
    BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices")->CreateColorImage(image, width, height, 0, 0);
    const auto writer = BObj::CheckedCast<Image::IRGBImageWriter>(image->GetWriter());
    for(int y = 0; y < height; ++y) {
        BObj::BYTE* line = writer->GetLine(y);
        for(int x = 0; x < width; ++x) {
            const TColor c = color(x, y);
            line[3 * x] = c[2];
            line[3 * x + 1] = c[1];
            line[3 * x + 2] = c[0];
        }
        writer->ReleaseLine(y);
    }
    return image;
}

// A rendered page: a title bar of the variant's colour over white paper with
// black DejaVu text.
inline BObj::CPtr<Image::IImage> RenderedPage(int width, int height, int variant)
{
    const RegionTests::CTextPage page =
        RegionTests::RenderTextPage(width, height, 14 + variant % 4, RegionTests::FindPageFont());
    const TColor bar = {static_cast<BObj::BYTE>(30 + 40 * (variant % 3)), 60,
                        static_cast<BObj::BYTE>(200 - 20 * variant)};
    return MakeColorImage(width, height, [&](int x, int y) {
        if(y < 24) {
            return bar;
        }
        const auto level = page.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x];
        return TColor{level, level, level};
    });
}

// A synthetic photo: light and shade that change gently, sensor noise on every pixel.
inline BObj::CPtr<Image::IImage> SyntheticPhoto(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 6.0);
    const double slopeX = 60.0 / width * (1 + seed % 3);
    const double slopeY = 50.0 / height * (1 + seed % 2);
    return MakeColorImage(width, height, [&](int x, int y) {
        TColor color{};
        for(std::size_t channel = 0; channel < 3; ++channel) {
            const double value = 30 + slopeX * x + slopeY * y + 20.0 * static_cast<double>(channel) + noise(random);
            color[channel] = static_cast<BObj::BYTE>(std::clamp(value, 0.0, 255.0));
        }
        return color;
    });
}

// Encoder sizes: file source 4 ("1" scanner, "2", "3" camera), scene type 2, make and model 3.
inline constexpr int FileSourceCodeSize = 4;
inline constexpr int SceneTypeCodeSize = 2;
inline constexpr int MakeModelCodeSize = 3;
inline constexpr int ExifVectorLength =
    Image::ExifPresenceTagsCount + FileSourceCodeSize + SceneTypeCodeSize + MakeModelCodeSize;
// Where the scanner file source "1" is coded in the vector.
inline constexpr int ScannerCodePosition = Image::ExifPresenceTagsCount + 1;

inline VexML::CFloatVector ExifVector(std::initializer_list<int> ones)
{
    VexML::CFloatVector vector(ExifVectorLength);
    for(const int position : ones) {
        vector.SetAt(position, 1.0f);
    }
    return vector;
}

// Separable classes with L2 regularisation off: the probabilities of
// well-learned vectors come close to 1.
inline BObj::CPtr<VexML::IModel> TrainBoosted(const VexML::CMemoryProblem& problem)
{
    VexML::CGradientBoost::CParams params;
    params.IterationsCount = 40;
    params.LearningRate = 0.3f;
    params.L2RegFactor = 0.0f;
    params.MaxTreeDepth = 3;
    VexML::CGradientBoost learner(params);
    return learner.Train(problem);
}

class CModelFolder : public TestSupport::CModelFolder {
public:
    CModelFolder() : TestSupport::CModelFolder("image-source-models") {}

    // Every model of the classifier.
    void SaveAll() const
    {
        SaveExifEncoders();
        SaveExifModel();
        SaveNetwork();
        SaveDigitalModel();
    }

    void SaveExifEncoders() const
    {
        saveEncoder(0, FileSourceCodeSize, {{u"1", 1}, {u"2", 2}, {u"3", 3}});
        saveEncoder(1, SceneTypeCodeSize, {{u"1", 1}});
        saveEncoder(2, MakeModelCodeSize, {{u"acmezoom", 1}, {u"acmescan", 2}});
    }

    // Photos: focal length, exposure time, f-number and flash flagged;
    // scans: the scanner file source; the empty vector in both.
    void SaveExifModel() const
    {
        VexML::CMemoryProblem problem(ExifVectorLength, 2);
        for(int i = 0; i < 6; ++i) {
            problem.Add(ExifVector({0, 4, 5, 12}), 1.0, 0);
            problem.Add(ExifVector({ScannerCodePosition}), 1.0, 1);
            problem.Add(ExifVector({}), 1.0, i % 2);
        }
        saveClassicModel(TrainBoosted(problem), Image::ExifSourceModelName);
    }

    // With another number of outputs than three, the first three as above and the rest 0.
    void SaveNetwork(int outputs = 3) const
    {
        Image::Cnn::CStorageBuilder builder;
        BObj::CPtr<VexML::CConcatChannelsLayer> concat(new VexML::CConcatChannelsLayer(builder.MathEngine()));
        concat->SetName("pooled");
        for(int i = 0; i < Image::SourceNetworkInputsCount; ++i) {
            const char* input = Image::SourceNetworkInputNames[i];
            const int side = i == 0 ? Image::SourceNetworkInputSide : Image::SourceCropSide;
            addDarknessSource(builder, input);
            const std::string pooled = std::string(input) + ".mean";
            addMeanPooling(builder, pooled, input, side);
            concat->Connect(i, pooled.c_str());
        }
        builder.Dnn().AddLayer(*concat);
        // Three channels per input; only the whole image's first one counts.
        constexpr int channels = 3 * Image::SourceNetworkInputsCount;
        const auto count = static_cast<std::size_t>(outputs);
        std::vector<float> weights(count * channels, 0.0f);
        weights[0 * channels] = 40;
        weights[2 * channels] = -40;
        std::vector<float> freeTerms(count, 0.0f);
        freeTerms[0] = -10;
        freeTerms[2] = 10;
        builder.AddFullyConnected("logits", "pooled", outputs, weights, freeTerms);
        BObj::CPtr<VexML::CSoftmaxLayer> softmax(new VexML::CSoftmaxLayer(builder.MathEngine()));
        softmax->SetName("probabilities");
        builder.AddLayer(*softmax, "logits");
        builder.AddSink(Image::SourceNetworkOutputName, "probabilities");
        Save(builder, Image::SourceNetworkModelName);
    }

    // Trained on pages and photos of other variants and sizes than the tests classify.
    void SaveDigitalModel() const
    {
        VexML::CMemoryProblem problem(Image::CDigitalFeaturesExtractor::FeaturesCount, 2);
        for(int variant = 0; variant < 4; ++variant) {
            problem.Add(digitalFeatures(RenderedPage(360 + 40 * variant, 300 + 30 * variant, variant).Ptr()), 1.0, 1);
            problem.Add(digitalFeatures(SyntheticPhoto(360 + 30 * variant, 320 + 20 * variant, 10u + variant).Ptr()),
                        1.0, 0);
        }
        saveClassicModel(TrainBoosted(problem), Image::DigitalSourceModelName);
    }

private:
    static VexML::CFloatVector digitalFeatures(Image::IImage* image)
    {
        Image::CDigitalFeaturesExtractor extractor;
        return extractor.Extract(image);
    }

    void saveBytes(const BObj::CMemoryFile& memory, const BObj::CUnicodeString& modelName) const
    {
        std::ofstream file(BObj::Utf16ToUtf8(PathOf(BObj::Utf16ToUtf8(modelName.View())).View()), std::ios::binary);
        file.write(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<std::streamsize>(memory.GetLength()));
        file.close();
        Image::ReleaseAnalysisPatternsManager();
    }

    void saveClassicModel(BObj::CPtr<VexML::IModel> model, const char16_t* modelName) const
    {
        BObj::CMemoryFile memory;
        {
            BObj::CArchive archive(memory, BObj::CArchive::Storing);
            VexML::SerializeModel(archive, model);
        }
        saveBytes(memory, modelName);
    }

    void saveEncoder(int index, int size, std::initializer_list<std::pair<const char16_t*, int>> codes) const
    {
        BObj::CPtr<VexML::CBinaryEncoder> encoder(new VexML::CBinaryEncoder);
        encoder->SetVectorSize(size);
        for(const auto& [category, position] : codes) {
            BObj::CDynamicBitSet code;
            code.Include(position);
            encoder->SetCode(category, code);
        }
        BObj::CMemoryFile memory;
        {
            BObj::CArchive archive(memory, BObj::CArchive::Storing);
            encoder->Serialize(archive);
        }
        saveBytes(memory, Image::CImageAnalysisPatternsManager::ExifEncoderFile(index));
    }

    // Darkness / 255 in three channels, at the image's own size.
    static void addDarknessSource(Image::Cnn::CStorageBuilder& builder, const char* name)
    {
        auto filler = BObj::CreateObject<Image::Cnn::IColorImageResizeAndNormalizeDataFiller>(
            Image::Cnn::ColorImageResizeAndNormalizeDataFillerName);
        Image::Cnn::CColorNormalizationParams normalization;
        for(int c = 0; c < 3; ++c) {
            normalization.Mean[c] = 255;
            normalization.Scale[c] = -1.0f / 255;
        }
        filler->SetNormalizationParams(normalization);
        builder.AddSource(name);
        builder.SetFiller(name, filler.Ptr());
    }

    static void addMeanPooling(Image::Cnn::CStorageBuilder& builder, const std::string& name, const char* input,
                               int side)
    {
        BObj::CPtr<VexML::CMeanPoolingLayer> pooling(new VexML::CMeanPoolingLayer(builder.MathEngine()));
        pooling->SetName(name.c_str());
        pooling->SetFilterHeight(side);
        pooling->SetFilterWidth(side);
        pooling->SetStrideHeight(side);
        pooling->SetStrideWidth(side);
        builder.AddLayer(*pooling, input);
    }
};

} // namespace SourceTest
