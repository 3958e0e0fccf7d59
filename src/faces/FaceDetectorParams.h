// The face detector's parameters ("Image.Analysis.FaceDetectorParams"): the
// engine (1 the cascade classifier, any other value the network) and whether
// only the first face of a detection is kept. No stored form.
#pragma once
#include "brioobj/Object.h"

namespace Image {

inline constexpr const char16_t* FaceDetectorParamsClassName = u"Image.Analysis.FaceDetectorParams";

// The engines of DetectorKind.
inline constexpr int FaceDetectorNetworkKind = 0;
inline constexpr int FaceDetectorCascadeKind = 1;

class IFaceDetectorParams : public virtual BObj::IObject {
public:
    virtual int GetDetectorKind() const = 0;
    virtual void SetDetectorKind(int kind) = 0;
    virtual bool IsSingleFaceMode() const = 0;
    virtual void SetSingleFaceMode(bool singleFace) = 0;
};

class CFaceDetectorParams : public IFaceDetectorParams {
public:
    int GetDetectorKind() const override { return detectorKind; }
    void SetDetectorKind(int kind) override { detectorKind = kind; }
    bool IsSingleFaceMode() const override { return singleFaceMode; }
    void SetSingleFaceMode(bool singleFace) override { singleFaceMode = singleFace; }

private:
    int detectorKind = FaceDetectorNetworkKind;
    bool singleFaceMode = false;
};

} // namespace Image
