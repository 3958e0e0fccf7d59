// A small real CRAFT network for the detector's tests: it turns the darkness
// of the image into the two score maps the detector reads, one cell per two
// pixels. The region score of a cell is the mean darkness of its own 2 x 2
// pixels; the affinity score the mean darkness of the 2 x 6 pixels around
// them, so that it bridges gaps of a few pixels between characters. The
// model is saved as "CRAFTdistilated.cnnmodel" in a temporary shared-files
// folder that the patterns manager reads.
#pragma once
#include "support/SharedRoots.h"
#include "support/TempFolder.h"
#include "textdetect/CRAFTDetector.h"
#include "textdetect/CRAFTMetaparams.h"
#include "cnnservices/ColorImageFiller.h"
#include "cnnservices/StorageBuilder.h"
#include "modelstore/PatternsManager.h"
#include "brioobj/Factory.h"
#include <string>
#include <vector>

namespace CraftTest {

// The size of the filter: two lines, six columns, three channels.
inline constexpr int FilterHeight = 2;
inline constexpr int FilterWidth = 6;
inline constexpr int Channels = 3;

// Region filter first, affinity filter second.
inline std::vector<float> CraftFilter()
{
    std::vector<float> filter(2 * FilterHeight * FilterWidth * Channels, 0.0f);
    for(int y = 0; y < FilterHeight; ++y) {
        for(int x = 0; x < FilterWidth; ++x) {
            for(int c = 0; c < Channels; ++c) {
                const int offset = (y * FilterWidth + x) * Channels + c;
                if(x == 2 || x == 3) {
                    filter[static_cast<std::size_t>(offset)] = 1.0f / (FilterHeight * 2 * Channels);
                }
                filter[static_cast<std::size_t>(FilterHeight * FilterWidth * Channels + offset)] =
                    1.0f / (FilterHeight * FilterWidth * Channels);
            }
        }
    }
    return filter;
}

// The filler gives darkness / 255 in every channel at the image's own size
// (a gray image's brightness is 255 - darkness).
inline BObj::CPtr<Image::Cnn::IColorImageResizeAndNormalizeDataFiller> DarknessFiller()
{
    auto filler = BObj::CreateObject<Image::Cnn::IColorImageResizeAndNormalizeDataFiller>(
        Image::Cnn::ColorImageResizeAndNormalizeDataFillerName);
    filler->SetResizeParams(Image::Cnn::CColorImageResizeParams{BObj::CSize(0, 0)});
    Image::Cnn::CColorNormalizationParams normalization;
    for(int c = 0; c < Channels; ++c) {
        normalization.Mean[c] = 255;
        normalization.Scale[c] = -1.0f / 255;
    }
    filler->SetNormalizationParams(normalization);
    return filler;
}

// The network with the metaparameters, in the builder.
inline void AddCraftNetwork(Image::Cnn::CStorageBuilder& builder, const Image::CCRAFTMetaparams& metaparams)
{
    builder.AddSource("image");
    builder.AddConv("scores", "image",
        Image::Cnn::CConvSettings{.FilterCount = 2, .FilterHeight = FilterHeight, .FilterWidth = FilterWidth,
            .StrideHeight = 2, .StrideWidth = 2, .PaddingHeight = 0, .PaddingWidth = 2, .InputChannels = Channels},
        CraftFilter(), {0.0f, 0.0f});
    builder.AddSink("out", "scores");
    builder.SetFiller("image", DarknessFiller().Ptr());
    BObj::CPtr<Image::CCRAFTMetaparams> stored(new Image::CCRAFTMetaparams);
    stored->TargetMinSide = metaparams.TargetMinSide;
    stored->SideMultiple = metaparams.SideMultiple;
    stored->ScoreMapStride = metaparams.ScoreMapStride;
    builder.SetMetaparameters(stored.Ptr());
}

// A shared-files root whose "Image.Patterns" folder holds the CRAFT test
// network, for the life of the object; the patterns manager is released on
// both ends so that no other model of the same name is cached.
class CCraftModelFolder {
public:
    explicit CCraftModelFolder(const Image::CCRAFTMetaparams& metaparams = {}) : roots(MakeFolder(temp))
    {
        Image::ReleaseAnalysisPatternsManager();
        Image::Cnn::CStorageBuilder builder;
        AddCraftNetwork(builder, metaparams);
        builder.SaveToFile(temp.UPath(std::string("Image.Patterns/") + ModelFile()));
    }
    ~CCraftModelFolder() { Image::ReleaseAnalysisPatternsManager(); }
    CCraftModelFolder(const CCraftModelFolder&) = delete;
    CCraftModelFolder& operator=(const CCraftModelFolder&) = delete;

    static std::string ModelFile() { return "CRAFTdistilated.cnnmodel"; }

private:
    TestSupport::CTempFolder temp{"craft-model"};
    TestSupport::CSharedRoots roots;

    static std::string MakeFolder(const TestSupport::CTempFolder& folder)
    {
        folder.MakeFolder("Image.Patterns");
        return folder.Path();
    }
};

} // namespace CraftTest
