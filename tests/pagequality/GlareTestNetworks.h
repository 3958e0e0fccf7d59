// Small real networks of the glare detectors, saved under their model names.
// The image network "CANGlareDetector.cnnmodel" answers the mean darkness of
// every 8 x 8 cell of the image (plus a free term); the features network
// "glareDetector.cnnmodel" answers, for every block, its standardised
// MeanLuminance (channel 2 of "input_1") plus a free term, and keeps its
// other inputs in sinks of their own, so a run without them fails.
#pragma once
#include "pageclass/LanguageGroupTestNetworks.h"
#include "support/TestImages.h"
#include "pagequality/GlareDetector.h"
#include "pagequality/GlareDetectorMetaparams.h"
#include <algorithm>
#include <string>
#include <vector>

namespace GlareTest {

using namespace Image;

inline constexpr int Cell = 8;

inline BObj::CPtr<CGlareDetectorMetaparams> Metaparams(float threshold)
{
    BObj::CPtr<CGlareDetectorMetaparams> metaparams(new CGlareDetectorMetaparams);
    metaparams->Threshold = threshold;
    // Blocks of 16 pixels, margins of one pixel on pages below 100 pixels.
    const int settings[4] = {16, 50, 90, 1};
    std::copy(std::begin(settings), std::end(settings), metaparams->CollectorSettings);
    metaparams->FeatureSwitches[1] = true;
    return metaparams;
}

class CGlareModels : public TestSupport::CModelFolder {
public:
    CGlareModels() : TestSupport::CModelFolder("glare-models") {}

    void SaveImageNetwork(float freeTerm, BObj::IObject* metaparams) const
    {
        Image::Cnn::CStorageBuilder builder;
        builder.AddSource("image");
        builder.SetFiller("image", LanguageGroupTest::DarknessFiller(BObj::CSize(0, 0)).Ptr());
        LanguageGroupTest::AddMeanDarkness(builder, "mean", "image", Cell);
        builder.AddConv("glare", "mean", {.FilterCount = 1, .InputChannels = 3}, {1, 0, 0}, {freeTerm});
        builder.AddSink("map", "glare");
        builder.SetMetaparameters(metaparams);
        Save(builder, CanGlareDetectorModelName);
    }

    void SaveFeaturesNetwork(float freeTerm, BObj::IObject* metaparams) const
    {
        Image::Cnn::CStorageBuilder builder;
        for(const char* name : {"input_1", "input_2", "input_3", "input_4", "input_5"}) {
            builder.AddSource(name);
        }
        for(const char* name : {"input_2", "input_3", "input_4", "input_5"}) {
            builder.AddSink((std::string(name) + ".kept").c_str(), name);
        }
        builder.AddConv("glare", "input_1", {.FilterCount = 1, .InputChannels = 5}, {0, 0, 1, 0, 0}, {freeTerm});
        builder.AddSink("map", "glare");
        builder.SetMainSink("map");
        builder.SetMetaparameters(metaparams);
        Save(builder, GlareDetectorOnFeaturesModelName);
    }
};

// A page of 4 x 2 blocks of 16 pixels inside one-pixel margins: bytes `left`
// in its left half, `right` in its right half.
inline BObj::CPtr<IImage> HalvesPage(int left, int right)
{
    return TestSupport::MakeGrayImage(66, 34, [=](int x, int) { return x < 33 ? left : right; });
}

// The map's columns as plain vectors.
inline std::vector<std::vector<float>> Plain(const CGlareMap& map)
{
    std::vector<std::vector<float>> plain;
    for(const BObj::CArray<float>& column : map) {
        plain.emplace_back(column.begin(), column.end());
    }
    return plain;
}

} // namespace GlareTest
