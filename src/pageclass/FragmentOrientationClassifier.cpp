/*
 * Runs a network on one text fragment and turns its four scores into an orientation, or into
 * FO_Unknown when no score is high enough. Classify fetches the stored network and builds a new
 * runner at each call, so the class holds no state of its own. The decision is left to
 * MakeFragmentOrientationResult, which needs no network.
 */
#include "pageclass/FragmentOrientationClassifier.h"
#include "cnn/Runner.h"
#include "modelstore/PatternsManager.h"
#include "brioobj/Registration.h"
#include "brioobj/Errors.h"
#include "frame/SourceAssert.h"
#include <algorithm>

namespace Image {

namespace {

// The internal errors of the fragment orientation classifier name this source, under which their
// callers know them.
constexpr const char* FragmentOrientationSource = "TextFragmentOrientationClassifier";

class CTextFragmentOrientationClassifier : public ITextFragmentOrientationClassifer {
public:
    CFragmentOrientationResult Classify(IImage* fragment) const override;
};

BOBJ_REGISTER_CLASS(CTextFragmentOrientationClassifier, FragmentOrientationClassifierClassName);

CFragmentOrientationResult CTextFragmentOrientationClassifier::Classify(IImage* fragment) const
{
    AssertInSource(fragment != nullptr, FragmentOrientationSource);
    const BObj::CPtr<Cnn::IStorage> storage =
        GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(FragmentOrientationModelName);
    AssertInSource(storage != nullptr, FragmentOrientationSource);
    Cnn::CImageRunner runner(storage.Ptr());
    runner.SetDefaultInputImage(fragment);
    runner.Run(false);
    const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob(FragmentOrientationOutputName);
    // The copy below fills a fixed array of four floats, so the shape of the output is checked
    // first.
    AssertInSource(output != nullptr && output->GetObjectCount() == 1, FragmentOrientationSource);
    AssertInSource(output->GetObjectSize() == FragmentOrientationsCount &&
                              output->GetChannelsCount() == FragmentOrientationsCount, FragmentOrientationSource);
    float scores[FragmentOrientationsCount] = {};
    output->CopyTo(scores, FragmentOrientationsCount);
    return MakeFragmentOrientationResult(scores);
}

} // namespace

int BestFragmentScore(const float (&scores)[FragmentOrientationsCount])
{
    int best = 0;
    for(int i = 1; i < FragmentOrientationsCount; ++i) {
        if(scores[i] > scores[best]) {
            best = i;
        }
    }
    return best;
}

// Scores of 0.05, 0.90, 0.03 and 0.02 pick index 1, and 0.90 reaches 0.85, so the answer is
// FO_HorizontalInverted; with 0.50, 0.40, 0.06 and 0.04 the orientation keeps its default,
// FO_Unknown.
CFragmentOrientationResult MakeFragmentOrientationResult(const float (&scores)[FragmentOrientationsCount])
{
    CFragmentOrientationResult result;
    std::copy(scores, scores + FragmentOrientationsCount, result.Probabilities);
    const int best = BestFragmentScore(scores);
    if(scores[best] >= FragmentOrientationThreshold) {
        // The cast relies on the enum values 0 to 3 matching the order of the network's channels.
        result.Orientation = static_cast<TFragmentOrientation>(best);
    }
    return result;
}

} // namespace Image
