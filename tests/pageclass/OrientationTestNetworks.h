// Small real networks of the orientation detector, saved in the ".cnnmodel"
// form under their model names in a temporary shared-files folder that the
// patterns manager reads.
//
// The fragment network takes the mean d of the filler's values over the
// fragment (resized to 8 x 8; d = gray byte / 255 for gray images) and
// answers four tangents of the parabola 0.9 + 3 (d - 0.5)^2 at d = 0, 1/3,
// 2/3 and 1, so a uniform fragment of the gray bytes 0, 85, 170 or 255 is
// sure of the orientation 0, 1, 2 or 3 and mid gray (d near 0.5, best
// scores 0.82) is unsure. The fixed-score variant answers
// given scores whatever the fragment. The halves variant compares the mean
// darkness t of the fragment's top half with that b of its bottom half:
// scores 0.5 + t - b, 0.5 + b - t, 0 and 0, so a fragment inked only in its
// top half is sure of "HorizontalNormal" and one inked only in its bottom
// half of "HorizontalInverted". The thumbnail network answers two fixed
// layout scores.
#pragma once
#include "LanguageGroupTestNetworks.h"
#include "pageclass/FragmentOrientationClassifier.h"
#include "pageclass/OrientationDetector.h"
#include <vector>

namespace OrientationTest {

// The gray levels whose uniform fragments are sure of orientations 0 to 3.
inline constexpr int OrientationGray[4] = {0, 85, 170, 255};
inline constexpr int UnsureGray = 128;

class COrientationModels : public TestSupport::CModelFolder {
public:
    COrientationModels() : TestSupport::CModelFolder("orientation-models") {}

    void SaveDarknessFragmentNetwork() const
    {
        saveFragmentNetwork({-3.0f, -1.0f, 1.0f, 3.0f}, {1.65f, 1.3166667f, 0.3166667f, -1.35f});
    }
    // Answers the scores for every fragment; more or fewer than four break the network's shape.
    void SaveFixedFragmentNetwork(const std::vector<float>& scores) const
    {
        saveFragmentNetwork(std::vector<float>(scores.size(), 0.0f), scores);
    }
    void SaveHalvesFragmentNetwork() const
    {
        Image::Cnn::CStorageBuilder builder;
        builder.AddSource("image");
        builder.SetFiller("image", LanguageGroupTest::DarknessFiller(BObj::CSize(8, 8)).Ptr());
        BObj::CPtr<VexML::CMeanPoolingLayer> halves(new VexML::CMeanPoolingLayer(builder.MathEngine()));
        halves->SetName("halves");
        halves->SetFilterHeight(4);
        halves->SetFilterWidth(8);
        halves->SetStrideHeight(4);
        halves->SetStrideWidth(8);
        builder.AddLayer(*halves, "image");
        // The halves' blob as the fully connected layer reads it: b is value
        // 0 and t value 3 (the orientation test checks this on an upright
        // fragment).
        std::vector<float> weights(4 * 6, 0.0f);
        weights[0] = -1.0f;
        weights[3] = 1.0f;
        weights[6] = 1.0f;
        weights[9] = -1.0f;
        builder.AddFullyConnected("scores", "halves", 4, weights, {0.5f, 0.5f, 0.0f, 0.0f});
        builder.AddSink(Image::FragmentOrientationOutputName, "scores");
        Save(builder, Image::FragmentOrientationModelName);
    }
    void SaveThumbnailNetwork(const std::vector<float>& scores) const
    {
        Image::Cnn::CStorageBuilder builder;
        addDarkness(builder);
        LanguageGroupTest::AddDarknessOutput(builder, Image::OrientationThumbnailOutputName, "mean",
                                             std::vector<float>(scores.size(), 0.0f), scores);
        Save(builder, Image::OrientationThumbnailModelName);
    }

private:

    static void addDarkness(Image::Cnn::CStorageBuilder& builder)
    {
        builder.AddSource("image");
        builder.SetFiller("image", LanguageGroupTest::DarknessFiller(BObj::CSize(8, 8)).Ptr());
        LanguageGroupTest::AddMeanDarkness(builder, "mean", "image", 8);
    }
    void saveFragmentNetwork(const std::vector<float>& slopes, const std::vector<float>& terms) const
    {
        Image::Cnn::CStorageBuilder builder;
        addDarkness(builder);
        LanguageGroupTest::AddDarknessOutput(builder, Image::FragmentOrientationOutputName, "mean", slopes, terms);
        Save(builder, Image::FragmentOrientationModelName);
    }
};

} // namespace OrientationTest
