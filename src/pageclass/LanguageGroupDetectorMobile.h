// The mobile language-group detector ("Image.Analysis.LanguageGroupDetectorMobile"),
// a light variant for pictures of documents: it optionally crops and
// straightens the document, cuts it into a 3 x 3 grid of segments, runs
// "LanguageGroupDetectionForA4DocSegmentsModel.cnnmodel" on each and adds up
// the nine five-class score vectors. Which groups the five classes stand for
// is a property of the network file.
//
// Every call returns a new result object that the caller owns: a result kept
// from one call is not changed by the next. The detector keeps its runner
// and scores between calls, so one instance serves one thread at a time.
#pragma once
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"

namespace Image::LanguageGroup {

inline constexpr const char16_t* DetectorMobileClassName = u"Image.Analysis.LanguageGroupDetectorMobile";
inline constexpr const char16_t* MobileSegmentsModelName = u"LanguageGroupDetectionForA4DocSegmentsModel.cnnmodel";
inline constexpr int MobileClassesCount = 5;
// The class index that also means "no second class".
inline constexpr int MobileNoClass = 4;

struct CMobileDetectionParams {
    // Only 0 (the A4 document segments model); others are an internal error.
    int Mode = 0;
    // Crop and straighten the document first.
    bool CropDocument = false;
};

class IDetectionResultMobile : public virtual BObj::IObject {
public:
    // The best of the five classes, and the second best when the best's
    // normalised score is below 0.99 (else, or when it is class 4, the
    // second class is 4 with score 0).
    virtual int GetFirstClass() const = 0;
    virtual int GetSecondClass() const = 0;
    virtual float GetFirstScore() const = 0;
    virtual float GetSecondScore() const = 0;
};

class IDetectorMobile : public virtual BObj::IObject {
public:
    // A null image is an internal error, and so are a network output other
    // than 5 values and a NaN among the scores.
    virtual BObj::CPtr<IDetectionResultMobile> Detect(IImage* image, const CMobileDetectionParams& params) = 0;
};

// The answer of the summed segment scores: normalised by their Euclidean
// length; a NaN is an internal error.
struct CMobileAnswer {
    int FirstClass = MobileNoClass;
    int SecondClass = MobileNoClass;
    float FirstScore = 0;
    float SecondScore = 0;
};
CMobileAnswer AggregateMobileScores(const BObj::CArray<BObj::CArray<float>>& segmentScores);

// The 3 x 3 grid of the image: segments of width / 3 x height / 3 pixels,
// row by row; the last width % 3 columns and height % 3 rows belong to none.
void SplitIntoSegments(IImage* image, BObj::CArray<BObj::CPtr<IImage>>& segments);

// The document the fast crop finds in the photo, straightened and upright.
BObj::CPtr<IImage> CropDocument(IImage* image);

} // namespace Image::LanguageGroup
