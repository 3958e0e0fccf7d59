// The patch classifier of the language-group detector: runs the network
// "Image.PatchLanguageGroupsClassifier.cnnmodel" on 256 x 256 gray patches
// and reads its four outputs "LanguageGroup" (15 scores), "LanguageGroupFeatures",
// "TextSize" (4 scores) and "TextSizeFeatures" into one record per patch.
#pragma once
#include "pageclass/LanguageGroupPatch.h"
#include "cnnservices/Storage.h"

namespace Image::LanguageGroup {

inline constexpr const char16_t* PatchClassifierModelName = u"Image.PatchLanguageGroupsClassifier.cnnmodel";

// Population standard deviation of the values: sums in single precision,
// mean and variance in double; a negative variance counts as 0.
double ScoreSpread(const float* values, int count);
// The index of the largest of the four scores; ties go to the lower index.
int TextSizeClass(const float (&scores)[TextSizesCount]);

class CClassifier {
public:
    // The process's shared storage, from the patterns manager.
    static BObj::CPtr<Cnn::IStorage> GetDefaultModel();

    // Null image or storage is an internal error, and so are an output
    // "LanguageGroup" without 15 channels, "TextSize" without 4 and a missing
    // feature output.
    CPatchClassification Classify(IImage* patchImage, Cnn::IStorage* storage) const;
    CPatchClassification ClassifyWithDefaultModel(IImage* patchImage) const;
    // One run for the whole batch; fills the classification of patch i from
    // image i and leaves the patches' other fields alone. A null storage,
    // counts that differ or no image at all is an internal error.
    void ClassifyBatch(const BObj::CArray<BObj::CPtr<IImage>>& images, Cnn::IStorage* storage,
                       BObj::CArray<CPatch>& patches) const;
};

} // namespace Image::LanguageGroup
