/*
 * Runs a four-output network on an image and returns the index of its largest score. The
 * constructor fetches the model and attaches it to the runner, and calls on one object then share
 * that runner's input and output.
 */
#include "iddocs/PassportOrientationClassifier.h"
#include "modelstore/PatternsManager.h"
#include "brioobj/Registration.h"

namespace Image {

namespace {

constexpr int OrientationsCount = 4;

} // namespace

int LargestScoreIndex(const float* scores, int count)
{
    BObjAssert(scores != nullptr && count > 0);
    int best = 0;
    for(int i = 1; i < count; ++i) {
        // The strict comparison keeps the earlier index on a tie: {0.1, 0.4, 0.4, 0.1} gives 1.
        if(scores[i] > scores[best]) {
            best = i;
        }
    }
    return best;
}

CPassportOrientationClassifier::CPassportOrientationClassifier() :
    storage(GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(PassportOrientationModelName))
{
    BObjAssert(storage != nullptr);
    runner.SetStorage(storage.Ptr());
}

int CPassportOrientationClassifier::Classify(IImage* image)
{
    BObjAssert(image != nullptr);
    runner.SetDefaultInputImage(image);
    runner.Run(false);
    const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob();
    // Checked before the copy into the four-element array.
    BObjAssert(output != nullptr && output->GetDataSize() == OrientationsCount);
    float scores[OrientationsCount];
    output->CopyTo(scores, OrientationsCount);
    return LargestScoreIndex(scores, OrientationsCount);
}

BOBJ_REGISTER_CLASS(CPassportOrientationClassifier, u"Image.Analysis.PassportOrientationClassifier");

} // namespace Image
