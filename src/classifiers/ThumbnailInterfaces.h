// The interfaces of the trainable thumbnail classifiers and the records that
// pass through them. The host creates every object by its registered name and
// casts it to its interface. Classifiers and trainers take black-and-white
// images only; -1 is never a class identifier. Progress callbacks may be
// null and receive the percentage done (0 to 100).
#pragma once
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"

namespace Image {

// How a page is scaled to its thumbnail.
enum TThumbnailSizeMode {
    // Fits inside Width x Height, aspect ratio kept.
    TSM_FitToBox = 0,
    // Brought to Resolution dots per inch; Width and Height play no part.
    TSM_ByResolution = 1,
};

// How two thumbnails are aligned before they are compared.
enum TThumbnailAlignmentMode {
    TAM_None = 0,
    // The shift is searched on reduced copies of large thumbnails.
    TAM_Reduced = 1,
    TAM_FullSize = 2,
};

// The geometry of the thumbnails of one pattern.
struct CThumbnailParams {
    int SizeMode = TSM_FitToBox;
    int Width = 90;
    int Height = 90;
    int Resolution = 8;

    // Width and height at least 10, resolution at least 3.
    bool IsValid() const { return Width >= 10 && Height >= 10 && Resolution >= 3; }
    friend bool operator==(const CThumbnailParams&, const CThumbnailParams&) = default;
};

// One class with its confidence in percent; a confidence above 100 or the
// class -1 is an internal error.
struct CThumbnailClassificationResult {
    int Confidence = 0;
    int ClassId = 0;

    CThumbnailClassificationResult() = default;
    CThumbnailClassificationResult(int confidence, int classId);
};

// Best first; equal confidences keep their order.
void SortByConfidence(BObj::CArray<CThumbnailClassificationResult>& results);

class IThumbnailImageClassifierPattern : public virtual BObj::IObject {};

class IThumbnailImageClassificationParams : public virtual BObj::IObject {
public:
    // Any value is kept; the stored form accepts TThumbnailAlignmentMode values.
    virtual void SetAlignmentMode(int mode) = 0;
    virtual int GetAlignmentMode() const = 0;
    // Whether queries are also compared turned by 270, 180 and 90 degrees.
    virtual void SetUseRotations(bool use) = 0;
    virtual bool GetUseRotations() const = 0;
};

class IThumbnailImageClassifierTrainingParams : public virtual BObj::IObject {
public:
    // An invalid record is an internal error raised after it is stored.
    virtual void SetThumbnailParams(const CThumbnailParams& params) = 0;
    virtual CThumbnailParams GetThumbnailParams() const = 0;
    // -1 (no limit) or at least 1.
    virtual int GetMaxThumbnailsPerClass() const = 0;
    virtual void SetMaxThumbnailsPerClass(int limit) = 0;
};

class IThumbnailImageClassifier : public virtual BObj::IObject {
public:
    // Once in the classifier's life, a pattern of this family's trainer.
    virtual void SetPattern(IThumbnailImageClassifierPattern* pattern) = 0;
    // One result for every class of the pattern with a confidence of at
    // least 1, best first. The results array is emptied first.
    virtual void Classify(IImage* image, IThumbnailImageClassificationParams* params,
                          BObj::CArray<CThumbnailClassificationResult>& results, IProgressCallback* callback) = 0;
};

class IThumbnailImageClassifierTrainer : public virtual BObj::IObject {
public:
    // Once, before any image; a reference is kept.
    virtual void SetParams(IThumbnailImageClassifierTrainingParams* params) = 0;
    virtual void AddImage(IImage* image, int classId) = 0;
    // A new pattern from every image added so far.
    virtual BObj::CPtr<IThumbnailImageClassifierPattern> Train(IProgressCallback* callback) = 0;
};

} // namespace Image
