/*
 * Matches a page's thumbnail against a trained pattern and reports the classes by confidence.
 * SetPattern must come first, and once only, since it also builds the processor from the pattern's
 * thumbnail parameters. Classify makes the page's variants, lets classConfidence find the best
 * match for each class, and hands over the results at the end.
 */
#include "classifiers/ThumbnailImageClassifier.h"
#include "brioobj/Registration.h"
#include "brioobj/ScopeExit.h"
#include <algorithm>

namespace Image {

// One of 8 gives (200 + 8) / 16 = 13, that is 12.5 rounded up.
int ThumbnailProgressPercent(long long done, long long total)
{
    BObjAssert(total >= 1);
    return static_cast<int>((done * 200 + total) / (2 * total));
}

void CThumbnailImageClassifier::SetPattern(IThumbnailImageClassifierPattern* newPattern)
{
    BObjAssert(newPattern != nullptr && pattern == nullptr);
    auto* thumbnailPattern = dynamic_cast<CThumbnailImageClassifierPattern*>(newPattern);
    BObjAssert(thumbnailPattern != nullptr);
    // Built before either member is assigned, so an exception here leaves the classifier without a
    // pattern.
    const BObj::CPtr<CThumbnailImageProcessor> newProcessor(
        new CThumbnailImageProcessor(thumbnailPattern->GetThumbnailParams()));
    pattern = thumbnailPattern;
    processor = newProcessor;
}

void CThumbnailImageClassifier::Classify(IImage* image, IThumbnailImageClassificationParams* params,
                                         BObj::CArray<CThumbnailClassificationResult>& results,
                                         IProgressCallback* callback)
{
    BObjAssert(params != nullptr);
    alignmentMode = params->GetAlignmentMode();
    BObjAssert(image != nullptr && image->GetKind() == IK_BlackWhite);
    BObjAssert(pattern != nullptr);
    results.DeleteAll();

    // The variants leave the caches however the call ends, so that only the
    // pattern's thumbnails stay; the results appear only when all is done.
    BObj::CArray<BObj::CPtr<CThumbnailImage>> variants;
    // Declared after the array, so it runs while the variants still exist.
    const BObj::CScopeExit forgetVariants([&]() noexcept {
        for(const BObj::CPtr<CThumbnailImage>& variant : variants) {
            processor->ForgetThumbnail(*variant);
        }
    });
    variants.Add(processor->BuildThumbnail(image));
    if(params->GetUseRotations()) {
        for(const int angle : {270, 180, 90}) {
            variants.Add(processor->RotateThumbnail(*variants.First(), BObj::rational(angle)));
        }
    }
    const BObj::CPointerArray<CThumbnailClassEntry>& classes = pattern->GetClasses();
    BObj::CArray<CThumbnailClassificationResult> found;
    int lastReported = 0;
    for(int i = 0; i < classes.Size(); ++i) {
        // A loaded pattern holds no empty slot; skipping one costs nothing.
        const int confidence = classes[i] != nullptr ? classConfidence(*classes[i], variants) : 0;
        // Counting from i + 1 makes the last class report 100. With no classes the loop is
        // skipped, so the total is never 0 here.
        const int percent = ThumbnailProgressPercent(i + 1, classes.Size());
        if(percent != lastReported) {
            if(callback != nullptr) {
                callback->OnProgress(percent);
            }
            lastReported = percent;
        }
        if(confidence != 0) {
            found.Add(CThumbnailClassificationResult(confidence, classes[i]->ClassId));
        }
    }
    // Equal confidences keep the pattern's class order.
    SortByConfidence(found);
    found.MoveTo(results);
}

int CThumbnailImageClassifier::classConfidence(const CThumbnailClassEntry& entry,
                                               const BObj::CArray<BObj::CPtr<CThumbnailImage>>& variants)
{
    double best = 0;
    for(const BObj::CPtr<CThumbnailImage>& thumbnail : entry.Thumbnails) {
        for(const BObj::CPtr<CThumbnailImage>& variant : variants) {
            best = std::max(best, processor->MatchThumbnails(*thumbnail, *variant, alignmentMode).Score);
        }
    }
    // A score of 0.876 becomes 88. Since best starts at 0, a class without thumbnails gives 0 and
    // is left out of the results.
    return static_cast<int>(best * 100 + 0.5);
}

BOBJ_REGISTER_CLASS(CThumbnailImageClassifier, u"Image.ThumbnailImageClassifier");

} // namespace Image
