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
// given scores whatever the fragment. The thumbnail network answers two
// fixed layout scores.
#pragma once
#include "LanguageGroupTestNetworks.h"
#include "assessment/FragmentOrientationClassifier.h"
#include "assessment/OrientationDetector.h"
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
