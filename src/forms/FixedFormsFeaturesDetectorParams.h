// The parameters of the fixed-form features extractors: what the caller
// knows of the form (the markup regions of the template, polygons whose
// centres are to be the key points, the descriptor parameters) and the shape
// of the SRIF descriptor. Neither has a stored form.
#pragma once
#include "detectedobjects/DetectedObjects.h"
#include "image/Features.h"
#include "image/Region.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"

namespace Image {

inline constexpr const char16_t* FixedFormsFeaturesDetectorParamsClassName =
    u"Image.Analysis.FixedFormsFeaturesDetectorParams";
inline constexpr const char16_t* FixedFormsSRIFParamsClassName = u"Image.Analysis.FixedFormsSRIFParams";

// Where the neighbours of a described key point come from.
enum TSRIFNeighboursSource {
    // The markup key points of the detector parameters.
    SNS_MarkupKeyPoints = 0,
    // The other key points being described.
    SNS_KeyPoints = 1,
};

// The SRIF descriptor's shape: n neighbours around each key point, subsets of
// k of them; a descriptor holds C(n, k) * C(k, 2) * 2 floats. The setters
// store what they are given; the extractor checks the values when it
// computes descriptors.
class ISRIFDescriptorParams : public virtual BObj::IObject {
public:
    // Default 4.
    virtual int GetNeighboursCount() const = 0;
    virtual void SetNeighboursCount(int count) = 0;
    // Default 3.
    virtual int GetSubsetSize() const = 0;
    virtual void SetSubsetSize(int size) = 0;
    // TSRIFNeighboursSource; default SNS_KeyPoints.
    virtual int GetNeighboursSource() const = 0;
    virtual void SetNeighboursSource(const int& source) = 0;
};

// The key-point polygons are a collection of detected objects (such as a
// text detector's answer, or "Image.Analysis.DetectedObjects" filled by the
// caller): the polygon of a text object, the quadrangle of any other object.
using IKeyPointPolygons = IDetectedObjects;

// The detector parameters. The common integer (25 by default) is kept for
// the host; the fixed-form extractors never read it.
class IFixedFormsFeaturesDetectorParams : public IFeaturesDetectorParams {
public:
    // Empties the array, then fills it with the markup objects in order.
    virtual void GetMarkupObjects(BObj::CArray<BObj::CPtr<IRegion>>& objects) const = 0;
    virtual void SetMarkupObjects(const BObj::CArray<BObj::CPtr<IRegion>>& objects) = 0;
    // Null until set; null is accepted.
    virtual BObj::CPtr<BObj::IObject> GetDescriptorParams() const = 0;
    virtual void SetDescriptorParams(BObj::IObject* params) = 0;
    // Null is an internal error (the held collection stays).
    virtual void SetKeyPointPolygons(IKeyPointPolygons* polygons) = 0;
    // Null until set.
    virtual BObj::CPtr<IKeyPointPolygons> GetKeyPointPolygons() const = 0;
};

} // namespace Image
