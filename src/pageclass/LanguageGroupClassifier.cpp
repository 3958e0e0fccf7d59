/*
 * Runs the patch network on one image or on a batch and copies its four outputs into
 * classification records, adding values computed from the scores. Classify reads whole blobs,
 * since its run holds a single image, while ClassifyBatch runs once and cuts object i out of each
 * blob for patch i. Both go through readOutputs, which insists on all four outputs, and
 * setTextSize, which needs the text size scores to be in the record already.
 */
#include "pageclass/LanguageGroupClassifier.h"
#include "cnn/Runner.h"
#include "modelstore/PatternsManager.h"
#include <cmath>

namespace Image::LanguageGroup {

namespace {

constexpr const char* LanguageGroupOutput = "LanguageGroup";
constexpr const char* LanguageGroupFeaturesOutput = "LanguageGroupFeatures";
constexpr const char* TextSizeOutput = "TextSize";
constexpr const char* TextSizeFeaturesOutput = "TextSizeFeatures";

struct COutputs {
    BObj::CPtr<VexML::CDnnBlob> LanguageGroup;
    BObj::CPtr<VexML::CDnnBlob> LanguageGroupFeatures;
    BObj::CPtr<VexML::CDnnBlob> TextSize;
    BObj::CPtr<VexML::CDnnBlob> TextSizeFeatures;
};

// All four outputs are checked here, so a network lacking one fails before anything is copied into
// a record.
COutputs readOutputs(const Cnn::CRunner& runner)
{
    COutputs outputs{runner.GetOutputBlob(LanguageGroupOutput), runner.GetOutputBlob(LanguageGroupFeaturesOutput),
                     runner.GetOutputBlob(TextSizeOutput), runner.GetOutputBlob(TextSizeFeaturesOutput)};
    BObjAssert(outputs.LanguageGroup != nullptr && outputs.TextSize != nullptr);
    BObjAssert(outputs.LanguageGroupFeatures != nullptr && outputs.TextSizeFeatures != nullptr);
    return outputs;
}

// `count` floats of object `index` of the blob into the host memory.
void copyObject(const VexML::CDnnBlob& blob, int index, float* target, int count)
{
    // The count may be smaller than the object, in which case only its first values are copied; a
    // larger count would read into the next object or past the blob.
    BObjAssert(count <= blob.GetObjectSize());
    blob.GetMathEngine().DataExchangeTyped(target, blob.GetObjectData<float>(index), static_cast<std::size_t>(count));
}

void copyFeatures(const VexML::CDnnBlob& blob, int index, int count, BObj::CArray<float>& features)
{
    // The array must be sized before the copy, which writes through its raw pointer.
    features.SetSize(count);
    copyObject(blob, index, features.GetPtr(), count);
}

// Derives both values from TextSizeScores, so it has to be called after those scores are copied.
void setTextSize(CPatchClassification& result)
{
    result.TextSize = TextSizeClass(result.TextSizeScores);
    result.TextSizeSpread = ScoreSpread(result.TextSizeScores, TextSizesCount);
}

} // namespace

// Uses the mean of the squares minus the square of the mean, which needs just one pass. For {1, 3}
// the sum is 4 and the squares add up to 10, so the mean is 2, the variance 5 - 4 = 1 and the
// spread 1. Equal scores give a spread of about 0, and one dominant score gives a larger one.
double ScoreSpread(const float* values, int count)
{
    BObjAssert(values != nullptr && count > 0);
    float sum = 0;
    float squares = 0;
    for(int i = 0; i < count; ++i) {
        sum += values[i];
        squares += values[i] * values[i];
    }
    const double mean = static_cast<double>(sum) / count;
    const double variance = static_cast<double>(squares) / count - mean * mean;
    // For nearly equal values rounding can push the variance slightly below zero, and the square
    // root would then be NaN.
    return variance < 0 ? 0.0 : std::sqrt(variance);
}

int TextSizeClass(const float (&scores)[TextSizesCount])
{
    int best = 0;
    for(int i = 1; i < TextSizesCount; ++i) {
        // Strictly greater, so {0.4, 0.4, 0.1, 0.1} gives 0.
        if(scores[i] > scores[best]) {
            best = i;
        }
    }
    return best;
}

BObj::CPtr<Cnn::IStorage> CClassifier::GetDefaultModel()
{
    return GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(PatchClassifierModelName);
}

CPatchClassification CClassifier::Classify(IImage* patchImage, Cnn::IStorage* storage) const
{
    BObjAssert(patchImage != nullptr && storage != nullptr);
    CPatchClassification result;
    Cnn::CImageRunner runner(storage);
    runner.SetDefaultInputImage(patchImage);
    runner.Run(false);
    const COutputs outputs = readOutputs(runner);
    // The score arrays in the record have a fixed length, so the channel count is checked before
    // the copy; the feature arrays below take their length from the blob instead.
    BObjAssert(outputs.LanguageGroup->GetChannelsCount() == LanguageGroupsCount);
    outputs.LanguageGroup->CopyTo(result.LanguageGroupScores, LanguageGroupsCount);
    result.LanguageGroupSpread = ScoreSpread(result.LanguageGroupScores, LanguageGroupsCount);
    // GetDataSize covers the whole blob, which equals one patch's features only because a single
    // image was set as input.
    result.LanguageGroupFeatures.SetSize(outputs.LanguageGroupFeatures->GetDataSize());
    outputs.LanguageGroupFeatures->CopyTo(result.LanguageGroupFeatures.GetPtr());
    BObjAssert(outputs.TextSize->GetChannelsCount() == TextSizesCount);
    outputs.TextSize->CopyTo(result.TextSizeScores, TextSizesCount);
    result.TextSizeFeatures.SetSize(outputs.TextSizeFeatures->GetDataSize());
    outputs.TextSizeFeatures->CopyTo(result.TextSizeFeatures.GetPtr());
    setTextSize(result);
    return result;
}

CPatchClassification CClassifier::ClassifyWithDefaultModel(IImage* patchImage) const
{
    // The local pointer keeps a reference to the storage for the whole call. A null storage is
    // caught by the assertion in Classify.
    const BObj::CPtr<Cnn::IStorage> storage = GetDefaultModel();
    return Classify(patchImage, storage.Ptr());
}

void CClassifier::ClassifyBatch(const BObj::CArray<BObj::CPtr<IImage>>& images, Cnn::IStorage* storage,
                                BObj::CArray<CPatch>& patches) const
{
    // Equal counts matter because images and patches are matched by index alone. An empty batch is
    // refused before a runner is made.
    BObjAssert(storage != nullptr && images.Size() == patches.Size() && !images.IsEmpty());
    Cnn::CImageRunner runner(storage);
    runner.SetDefaultInputImages(images);
    runner.Run(false);
    const COutputs outputs = readOutputs(runner);
    for(int i = 0; i < patches.Size(); ++i) {
        // A reference into the caller's array, so results are written in place and the patch's
        // other fields stay as they were.
        CPatchClassification& result = patches[i].Classification;
        BObjAssert(outputs.TextSize->GetChannelsCount() == TextSizesCount);
        copyObject(*outputs.LanguageGroup, i, result.LanguageGroupScores, LanguageGroupsCount);
        result.LanguageGroupSpread = ScoreSpread(result.LanguageGroupScores, LanguageGroupsCount);
        // The object size is the length of one patch's features; the data size used in Classify
        // would here span the whole batch.
        copyFeatures(*outputs.LanguageGroupFeatures, i, outputs.LanguageGroupFeatures->GetObjectSize(),
                     result.LanguageGroupFeatures);
        copyObject(*outputs.TextSize, i, result.TextSizeScores, TextSizesCount);
        setTextSize(result);
        copyFeatures(*outputs.TextSizeFeatures, i, outputs.TextSizeFeatures->GetObjectSize(), result.TextSizeFeatures);
    }
}

} // namespace Image::LanguageGroup
