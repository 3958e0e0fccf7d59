// Small real networks of the passport crop's models, saved in the ".cnnmodel"
// form under the models' file names in a test package folder:
//  - fixed scores: the image resized to 2 x 2, a fully connected layer of
//    zero weights whose free terms are the scores;
//  - page segmentation: a 1 x 1 convolution over colour-coded images -
//    black background, page 0 red, page 1 green, page 1's marker blue -
//    whose main channel is 1 on any colour and 0 on black, and whose class
//    channels pick red, green and blue (steep enough that the sigmoid and
//    the softmax come out exactly 0 and 1 in single precision).
#pragma once
#include "cnn/CnnTestSupport.h"
#include "support/ModelFolder.h"
#include "cnnservices/SegmentationMetaParameters.h"
#include "image/Image.h"
#include "image/ImageServices.h"
#include <vector>

namespace PassportTest {

inline void SaveFixedScores(const TestSupport::CModelFolder& folder, const char16_t* modelName,
    const std::vector<float>& scores, BObj::IObject* metaparameters = nullptr)
{
    Image::Cnn::CStorageBuilder builder;
    builder.AddSource("image");
    const int count = static_cast<int>(scores.size());
    builder.AddFullyConnected("scores", "image", count, std::vector<float>(static_cast<std::size_t>(count) * 12, 0.0f),
        scores);
    builder.AddSink("out", "scores");
    builder.SetFiller("image", CnnTest::ColorFiller(2, 2).Ptr());
    if(metaparameters != nullptr) {
        builder.SetMetaparameters(metaparameters);
    }
    folder.Save(builder, modelName);
}

inline void SaveSegmentation(const TestSupport::CModelFolder& folder, const char16_t* modelName)
{
    // Normalised input channels (blue, green, red): 255 gives 1.98, 0 gives -2.
    constexpr float Pick = 60;
    constexpr float Any = 60;
    const std::vector<float> filter = {
        Any, Any, Any, // main: any colour
        0, 0, Pick,    // class 0: red
        0, Pick, 0,    // class 1: green
        Pick, 0, 0,    // class 2: blue
    };
    const std::vector<float> free = {4 * Any, 0, 0, 0};
    Image::Cnn::CStorageBuilder builder;
    builder.AddSource("image");
    builder.AddConv("conv", "image", Image::Cnn::CConvSettings{.FilterCount = 4, .InputChannels = 3}, filter, free);
    builder.AddSink("out", "conv");
    builder.SetFiller("image", CnnTest::ColorFiller(0, 0).Ptr());
    BObj::CPtr<Image::Cnn::CSegmentationMetaParameters> meta(new Image::Cnn::CSegmentationMetaParameters);
    meta->SetMaxSize(512);
    meta->SetSizeMultiple(4);
    builder.SetMetaparameters(meta.Ptr());
    folder.Save(builder, modelName);
}

} // namespace PassportTest
