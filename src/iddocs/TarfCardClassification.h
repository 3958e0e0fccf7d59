// Identity-card classification by TARF features: the store of the learned
// cards' TARF features and corners, searched through a temporary in-memory
// TARF retrieval index of the candidate classes' samples. A match gives the
// sample's class and its corners carried into the query image by the planar
// model the search verified.
//
// Every image is worked on at about CardWorkingArea pixels (ScaleToCardWorkingArea),
// so that samples and queries of any resolution meet at the same scale.
#pragma once
#include "features/FeaturePoints.h"
#include "features/TARFDetectorParams.h"
#include "features/TARFFeaturesExtractor.h"
#include "image/CoordinatesConverter.h"
#include "image/Image.h"
#include "brioobj/Archive.h"
#include "brioobj/Array.h"
#include "brioobj/Errors.h"
#include "brioobj/Ptr.h"
#include <array>
#include <vector>

namespace Image {

// A training call without samples.
extern const BObj::CError ERR_ID_CARD_NO_SAMPLES;
// Parameter 1: the sample's position in the given array.
extern const BObj::CError ERR_ID_CARD_SAMPLE_WITHOUT_IMAGE;
// Parameter 1: the class. Once the store holds samples, every class asked
// for must have some of them.
extern const BObj::CError ERR_ID_CARD_CLASS_WITHOUT_MATCHING_SAMPLES;

// The document's corners in an image, in the caller's order.
using CCardCorners = std::array<BObj::CPoint, 4>;

// One training image of a class.
struct CIdentityDocumentSample {
    BObj::CPtr<IImage> Image;
    CCardCorners Corners{};
    // False: the sample only moves its class's centre.
    bool UseForFeatureMatching = false;
};

struct CIdentityDocumentClassification {
    int Class = -1;
    // In the query image; all zero unless the class came from feature matching.
    CCardCorners Corners{};
    bool FoundByMatching = false;
};

inline constexpr double CardWorkingArea = 653400.0;

// The image resized, aspect kept, to about CardWorkingArea pixels when its
// area is more than 1.2 times that or less than 1/1.2 of it; the image itself
// otherwise. The step from the image to the result (the resize or an
// identity) is appended to the converter when one is given.
BObj::CPtr<IImage> ScaleToCardWorkingArea(IImage* image, ICompoundCoordinatesConverter* converter);

class CIdentityDocumentsTARFClassifier {
public:
    // TARF features of detector kind 0, at most 3000 candidate triples.
    CIdentityDocumentsTARFClassifier();

    // Stores every sample that is flagged for feature matching under the
    // class, with the next sample numbers.
    void AddSamples(const BObj::CArray<CIdentityDocumentSample>& samples, int classIndex);
    // The class of the best matching sample of the candidate classes, with
    // its corners in the query; class -1 when nothing matches or the store
    // is empty.
    CIdentityDocumentClassification Classify(IImage* image, const BObj::CArray<int>& candidates) const;

    // Version 0 (docs/archive-format.md). Loading replaces the whole store,
    // or leaves it as it was when the data are bad.
    void Serialize(BObj::CArchive& archive);

    int GetSamplesCount() const { return static_cast<int>(samples.size()); }

private:
    struct CSample {
        BObj::CArray<CTARFFeature> Features;
        // In the sample's working image.
        CCardCorners Corners{};
        int Class = 0;
    };
    // Index = sample number.
    std::vector<CSample> samples;
    BObj::CPtr<ITARFDetectorParams> detectorParams;
    BObj::CPtr<ITARFFeaturesExtractor> extractor;

    CSample describe(IImage* image, const CCardCorners& corners) const;
    void store(BObj::CArchive& archive) const;
    void load(BObj::CArchive& archive);
};

} // namespace Image
