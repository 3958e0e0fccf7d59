// The parameter objects of the extractors over the OpenCV helper library:
//   "Image.Analysis.AKAZEDetectorParams"  IAKAZEDetectorParams (AKAZE and KAZE)
//   "Image.Analysis.BRISKDetectorParams"  IBriskDetectorParams
//   "Image.Analysis.ORBDetectorParams"    IORBDetectorParams
//   "Image.Analysis.ORBExtractorParams"   IORBExtractorParams
//   "Image.Analysis.SIFTDetectorParams"   ISIFTDetectorParams
// Plain holders: a setter given a value outside its check (listed with the
// setter) raises an internal error and keeps the value. Stored values are
// held to the same checks: one outside them is ERR_BAD_ARCHIVE, and a failed
// load changes nothing. The BRISK parameters have no stored form.
#pragma once
#include "image/Features.h"

namespace Image {

class IAKAZEDetectorParams : public virtual BObj::IObject {
public:
    // The detector response threshold of AKAZE and KAZE (0.001).
    virtual double GetThreshold() const = 0;
    virtual void SetThreshold(double threshold) = 0;
    // 0: float descriptor of 64 values; 1: binary descriptor of 486 bits (1).
    // Another value is an internal error when an extractor uses it.
    virtual int GetDescriptorKind() const = 0;
    virtual void SetDescriptorKind(int kind) = 0;
};

// Max points count -1 (no limit) by default.
class IBriskDetectorParams : public IFeaturesDetectorParams {
public:
    // The largest detection accepted without thinning; -1 for none (-1).
    virtual int GetMaxDetectedPointsCount() const = 0;
    virtual void SetMaxDetectedPointsCount(int count) = 0;
    // The threshold used when no max points count is set; at least 1 when used (30).
    virtual int GetThreshold() const = 0;
    virtual void SetThreshold(int threshold) = 0;
    // Pyramid octaves; at least 1 when used (4).
    virtual int GetOctavesCount() const = 0;
    virtual void SetOctavesCount(int count) = 0;
    // Take the detector's second point list instead of the first (true).
    virtual bool GetUseFilteredPoints() const = 0;
    virtual void SetUseFilteredPoints(bool use) = 0;
    // Aim the detection at three times the max points count (false).
    virtual bool GetOversampling() const = 0;
    virtual void SetOversampling(bool oversampling) = 0;
};

// Max points count 1000 by default, above 0.
class IORBDetectorParams : public IFeaturesDetectorParams {
public:
    // Scale ratio between pyramid levels (1.2), above 0.
    virtual double GetScaleFactor() const = 0;
    virtual void SetScaleFactor(double factor) = 0;
    // Pyramid levels (8), above 0.
    virtual int GetLevelsCount() const = 0;
    virtual void SetLevelsCount(int count) = 0;
    // Border in pixels without points (31), above 0.
    virtual int GetEdgeThreshold() const = 0;
    virtual void SetEdgeThreshold(int threshold) = 0;
    // Score selector (0); the detector gets a flag set when it is not 0.
    virtual int GetScoreType() const = 0;
    virtual void SetScoreType(int type) = 0;
};

class IORBExtractorParams : public virtual BObj::IObject {
public:
    // Points compared per descriptor element (2), 2 to 4.
    virtual int GetWtaK() const = 0;
    virtual void SetWtaK(int wtaK) = 0;
    // Side in pixels of the patch a descriptor covers (31), above 0.
    virtual int GetPatchSize() const = 0;
    virtual void SetPatchSize(int size) = 0;
};

// Max points count 2000 by default, above 0.
class ISIFTDetectorParams : public IFeaturesDetectorParams {
public:
    // Layers per octave (3), above 0.
    virtual int GetOctaveLayersCount() const = 0;
    virtual void SetOctaveLayersCount(int count) = 0;
    // Contrast threshold (0.04), 0 or more.
    virtual double GetContrastThreshold() const = 0;
    virtual void SetContrastThreshold(double threshold) = 0;
    // Edge threshold (10), 0 or more.
    virtual double GetEdgeThreshold() const = 0;
    virtual void SetEdgeThreshold(double threshold) = 0;
    // Gaussian sigma of the first octave (1.6), above 0; stored, not handed to the detector.
    virtual double GetSigma() const = 0;
    virtual void SetSigma(double sigma) = 0;
};

} // namespace Image
