// The text fragment orientation classifier ("Image.Analysis.FragmentOrientationClassifier"):
// the network "Image.TextFragmentOrientationClassifier.cnnmodel" scores the
// four ways a cut-out text fragment can lie; an answer is given only when
// the best score reaches 0.85.
#pragma once
#include "image/Image.h"
#include "brioobj/Object.h"

namespace Image {

inline constexpr const char16_t* FragmentOrientationClassifierClassName =
    u"Image.Analysis.FragmentOrientationClassifier";
inline constexpr const char16_t* FragmentOrientationModelName = u"Image.TextFragmentOrientationClassifier.cnnmodel";
// The network's output: one object of four channels.
inline constexpr const char* FragmentOrientationOutputName = "Prediction";

// How one text fragment lies (the classifier's classes).
enum TFragmentOrientation : int {
    FO_Unknown = -1,
    FO_HorizontalNormal = 0,
    FO_HorizontalInverted = 1,
    FO_VerticalNormal = 2,
    FO_VerticalInverted = 3,
};
inline constexpr int FragmentOrientationsCount = 4;
inline constexpr float FragmentOrientationThreshold = 0.85f;

struct CFragmentOrientationResult {
    TFragmentOrientation Orientation = FO_Unknown;
    // The scores of the orientations 0 to 3.
    float Probabilities[FragmentOrientationsCount] = {};
};

// The index of the largest score, the first one on ties.
int BestFragmentScore(const float (&scores)[FragmentOrientationsCount]);
// The result of four scores: the best class when its score reaches the
// threshold, else Unknown; the scores are kept either way.
CFragmentOrientationResult MakeFragmentOrientationResult(const float (&scores)[FragmentOrientationsCount]);

class ITextFragmentOrientationClassifer : public virtual BObj::IObject {
public:
    // The fragment as the caller prepared it; a null image, or a network
    // output other than one object of four channels, is an internal error.
    virtual CFragmentOrientationResult Classify(IImage* fragment) const = 0;
};

} // namespace Image
