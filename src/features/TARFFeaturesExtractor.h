// The TARF features extractor, "Image.Analysis.TARFFeaturesExtractor": an
// image becomes triples of a central key point and two neighbour key points
// around it, each with its descriptor (see TARFDetectorParams.h for the
// detector kinds and TARFTriples.h for the geometry).
//
// Central points are found on the gray image smoothed with sigma 1.2,
// neighbours (always BRISK) on the gray image or its copy smoothed with
// sigma 0.8; the gray image is first padded by 100 pixels on every side
// (filled from the image's own pixels) unless the parameters say otherwise.
// Points within 5 pixels of the image's border are dropped; positions of
// the features refer to the given image.
#pragma once
#include "features/FeaturePoints.h"
#include "features/TARFDetectorParams.h"
#include "brioobj/Array.h"

namespace Image {

class ITARFFeaturesExtractor : public virtual BObj::IObject {
public:
    // Keeps the image (any kind the gray conversion takes).
    virtual void SetImage(IImage* image) = 0;
    // Replaces `features` with the features of the kept image. No parameters,
    // no image or a detector kind outside 0..6 are internal errors; an image
    // without points gives no features.
    virtual void Extract(ITARFDetectorParams* params, BObj::CArray<CTARFFeature>& features) = 0;
};

} // namespace Image
