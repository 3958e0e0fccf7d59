// The thumbnail classifier, "Image.ThumbnailImageClassifier": takes one
// trained pattern, then classifies black-and-white pages by matching their
// thumbnail (and, on request, its turned copies) against every thumbnail of
// every class; a class's best score in percent is its confidence.
#pragma once
#include "classifiers/ThumbnailImageClassifierPattern.h"
#include "classifiers/ThumbnailImageProcessor.h"

namespace Image {

class CThumbnailImageClassifier : public IThumbnailImageClassifier {
public:
    void SetPattern(IThumbnailImageClassifierPattern* pattern) override;
    void Classify(IImage* image, IThumbnailImageClassificationParams* params,
        BObj::CArray<CThumbnailClassificationResult>& results, IProgressCallback* callback) override;

    // Null until the pattern is set; its caches hold the pattern's thumbnails.
    CThumbnailImageProcessor* GetProcessor() const { return processor.Ptr(); }

private:
    BObj::CPtr<CThumbnailImageClassifierPattern> pattern;
    int alignmentMode = TAM_FullSize;
    BObj::CPtr<CThumbnailImageProcessor> processor;

    int classConfidence(const CThumbnailClassEntry& entry, const BObj::CArray<BObj::CPtr<CThumbnailImage>>& variants);
};

// done * 100 / total rounded half away from zero; total >= 1.
int ThumbnailProgressPercent(long long done, long long total);

} // namespace Image
