// Feature points and the extractors that find and describe them: the forms
// shared by every extractor, whichever module implements it.
#pragma once
#include "image/Image.h"
#include "image/Services.h"
#include "brioobj/Array.h"

// A key point. Position in pixels of the analysed image (pixel centres at
// integer coordinates); size is the diameter of the point's neighbourhood and
// angle its orientation in radians, each -1 when not set.
struct CFeaturePoint {
    Image::CFloatPoint Position;
    double Size = -1;
    double Angle = -1;
    int Octave = 0;
    double Response = 0;
    int ClassId = 0;
};

namespace Image {

// The descriptor of one point: a bit string or a vector of floats. The
// operations of the other kind are internal errors.
class IMAGE_EXPORT IPointDescriptor : public virtual BObj::IObject {
public:
    virtual bool IsBinary() const = 0;
    virtual int GetBitsCount() const = 0;
    virtual const BObj::CArray<BYTE>& GetBinaryData() const = 0;
    virtual int GetFloatsCount() const = 0;
    virtual const BObj::CArray<float>& GetFloatData() const = 0;
};

// The setting every detector shares: the most points it delivers, -1 for no limit.
class IMAGE_EXPORT IFeaturesDetectorParams : public virtual BObj::IObject {
public:
    virtual int GetMaxPointsCount() const = 0;
    virtual void SetMaxPointsCount(int count) = 0;
};

// An extractor: SetImage, then DetectFeaturePoints (which replaces the
// array's content), then ComputeDescriptors for points, which leaves the
// points it described in the array and one descriptor per point, in order.
class IMAGE_EXPORT IFeaturesExtractor : public virtual BObj::IObject {
public:
    virtual void SetImage(IImage* image, BObj::IObject* params) = 0;
    virtual void DetectFeaturePoints(IFeaturesDetectorParams* params, BObj::CArray<CFeaturePoint>& points) = 0;
    virtual bool AreDescriptorsBinary() const = 0;
    // Bits of a binary descriptor, floats of a float one.
    virtual int GetDescriptorSize() const = 0;
    virtual void ComputeDescriptors(BObj::IObject* params, BObj::CArray<CFeaturePoint>& points,
        BObj::CArray<BObj::CPtr<IPointDescriptor>>& descriptors) = 0;
    // The radius a descriptor covers divided by half the point size.
    virtual double GetSupportRadiusFactor() const = 0;
};

} // namespace Image
