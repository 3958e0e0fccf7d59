// Fixtures of the identity-card classifier's tests: the feature network
// "ImageIDClassifier.cnnmodel" made by the tests (the card seen as an 8 x 5
// thumbnail, the brightness of each thumbnail pixel centred and scaled is one
// feature) saved in a test package folder with its features size, samples of
// the card designs, and archives in memory.
#pragma once
#include "CardDesigns.h"
#include "iddocs/IDCardsClassifier.h"
#include "support/FreeTypeFont.h"
#include "support/ModelFolder.h"
#include "cnnservices/ColorImageFiller.h"
#include "cnnservices/KeyValueMetaparams.h"
#include "cnnservices/StorageBuilder.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <functional>
#include <string>
#include <vector>

namespace IDDocsTests {

inline constexpr int ThumbnailWidth = 8;
inline constexpr int ThumbnailHeight = 5;
inline constexpr int NetworkFeaturesSize = ThumbnailWidth * ThumbnailHeight;

// The network over the thumbnail: one fully connected layer that keeps the
// first channel of every pixel; `featuresSize` is the stored metaparameter
// text (null: no metaparameters at all).
inline void SaveFeatureNetwork(const TestSupport::CModelFolder& folder, const char16_t* featuresSize = u"40")
{
    Image::Cnn::CStorageBuilder builder;
    builder.AddSource("image");
    auto filler = BObj::CreateObject<Image::Cnn::IColorImageResizeAndNormalizeDataFiller>(
        Image::Cnn::ColorImageResizeAndNormalizeDataFillerName);
    filler->SetResizeParams(Image::Cnn::CColorImageResizeParams{BObj::CSize(ThumbnailWidth, ThumbnailHeight)});
    Image::Cnn::CColorNormalizationParams normalization;
    for(int c = 0; c < 3; ++c) {
        normalization.Mean[c] = 128;
        normalization.Scale[c] = 1.0f / 64;
    }
    filler->SetNormalizationParams(normalization);
    builder.SetFiller("image", filler.Ptr());
    const int inputs = NetworkFeaturesSize * 3;
    std::vector<float> weights(static_cast<std::size_t>(NetworkFeaturesSize * inputs), 0.0f);
    for(int f = 0; f < NetworkFeaturesSize; ++f) {
        weights[static_cast<std::size_t>(f * inputs + f * 3)] = 1.0f;
    }
    builder.AddFullyConnected("features", "image", NetworkFeaturesSize, weights, {});
    builder.AddSink("output", "features");
    if(featuresSize != nullptr) {
        builder.SetMetaparameters(
            new Image::Cnn::CKeyValueMetaparams({{Image::IDCardsClassifierFeaturesSizeKey, featuresSize}}));
    }
    folder.Save(builder, Image::IDCardsClassifierModelName);
}

inline BObj::CPtr<Image::IIdentityDocumentsClassifier> CreateCardsClassifier()
{
    return BObj::CreateObject<Image::IIdentityDocumentsClassifier>(u"Image.Analysis.IDCardsClassifier");
}

// A sample of the design for matching (with its corners) or for the centre only.
inline Image::CIdentityDocumentSample CardSample(int design, const std::string& font, bool forMatching)
{
    const CCardView view = RenderCardSample(design, font);
    Image::CIdentityDocumentSample sample;
    sample.Image = view.Image;
    sample.Corners = view.Corners;
    sample.UseForFeatureMatching = forMatching;
    return sample;
}

inline std::vector<BObj::BYTE> StoredBytes(const std::function<void(BObj::CArchive&)>& store)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        store(archive);
    }
    return std::vector<BObj::BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

inline void LoadBytes(const std::vector<BObj::BYTE>& bytes, const std::function<void(BObj::CArchive&)>& load)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    file.SetFileName(u"card.archive");
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    load(archive);
}

// The largest coordinate difference between the found and the expected corners.
inline int CornersError(const Image::CCardCorners& found, const Image::CCardCorners& expected)
{
    int error = 0;
    for(std::size_t i = 0; i < found.size(); ++i) {
        error = std::max({error, std::abs(found[i].x - expected[i].x), std::abs(found[i].y - expected[i].y)});
    }
    return error;
}

} // namespace IDDocsTests
