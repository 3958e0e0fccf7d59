// Small real networks of the text detectors for tests, saved in the
// ".cnnmodel" form under the detectors' model names in a temporary
// shared-files folder that the patterns manager reads.
//
// The FAST text network: the colour filler turns an image into its darkness
// in 0..1 (three equal channels), one 5 x 3 convolution (padding 2 and 1)
// gives two channels, clipped to 0..1 by the post-processing:
//   channel 0 (text lines): 1 where the whole 5 x 3 window is dark, that is
//     the dark areas eroded by 2 pixels vertically and 1 horizontally;
//   channel 1 (text boxes): 1 where the 5 x 1 column is dark, the dark areas
//     eroded by 2 pixels vertically.
// A horizontal dark bar 14 pixels high thus gives a box component 10 high
// holding a line component, and with the shrink ratio 0.3 the box grows back
// to the bar's 14 pixels: the detector finds the bar's own rectangle.
#pragma once
#include "support/ModelFolder.h"
#include "textdetect/FASTTextDetector.h"
#include "textdetect/FASTTextMataparms.h"
#include "cnnservices/ColorImageFiller.h"
#include "cnnservices/StorageBuilder.h"
#include "modelstore/PatternsManager.h"
#include "brioobj/Factory.h"
#include <string>
#include <vector>

namespace TextDetectTest {

// The FAST network's convolution: 2 filters of 5 x 3 x 3 (height, width,
// input channels), weights on the first input channel only.
inline std::vector<float> FASTNetworkFilter()
{
    std::vector<float> filter(2 * 5 * 3 * 3, 0.0f);
    for(int y = 0; y < 5; ++y) {
        for(int x = 0; x < 3; ++x) {
            filter[static_cast<std::size_t>(((0 * 5 + y) * 3 + x) * 3)] = 1.0f;
        }
        filter[static_cast<std::size_t>(((1 * 5 + y) * 3 + 1) * 3)] = 1.0f;
    }
    return filter;
}

// The FAST network with the metaparameters (copied into the model).
inline void BuildFASTTextNetwork(Image::Cnn::CStorageBuilder& builder, const Image::CFASTTextMataparms& metaparams)
{
    builder.AddSource("image");
    builder.AddConv("scores", "image",
                    Image::Cnn::CConvSettings{.FilterCount = 2,
                                              .FilterHeight = 5,
                                              .FilterWidth = 3,
                                              .PaddingHeight = 2,
                                              .PaddingWidth = 1,
                                              .InputChannels = 3},
                    FASTNetworkFilter(), {-14.0f, -4.0f});
    builder.AddSink("out", "scores");
    auto filler = BObj::CreateObject<Image::Cnn::IColorImageResizeAndNormalizeDataFiller>(
        Image::Cnn::ColorImageResizeAndNormalizeDataFillerName);
    filler->SetResizeParams(Image::Cnn::CColorImageResizeParams{BObj::CSize(0, 0)});
    Image::Cnn::CColorNormalizationParams normalization;
    for(int c = 0; c < 3; ++c) {
        normalization.Mean[c] = 255.0f;
        normalization.Scale[c] = -1.0f / 255.0f;
    }
    filler->SetNormalizationParams(normalization);
    builder.SetFiller("image", filler.Ptr());
    BObj::CPtr<Image::CFASTTextMataparms> stored(new Image::CFASTTextMataparms);
    stored->Stride = metaparams.Stride;
    stored->MinBoxSize = metaparams.MinBoxSize;
    stored->TextHeight = metaparams.TextHeight;
    stored->ShrinkRatio = metaparams.ShrinkRatio;
    builder.SetMetaparameters(stored.Ptr());
}

// The model folder (TestSupport::CModelFolder) with the text detectors' networks.
class CDetectorModelFolder : public TestSupport::CModelFolder {
public:
    CDetectorModelFolder() : TestSupport::CModelFolder("textdetect-models") {}

    // Saves the FAST network as "Image.FASTTextDetector.cnnmodel".
    void SaveFASTTextNetwork(const Image::CFASTTextMataparms& metaparams) const
    {
        Image::Cnn::CStorageBuilder builder;
        BuildFASTTextNetwork(builder, metaparams);
        builder.SaveToFile(PathOf("Image.FASTTextDetector.cnnmodel"));
    }
};

} // namespace TextDetectTest
