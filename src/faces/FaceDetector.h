// The face detector ("Image.Analysis.FaceDetector"): the rectangles of the
// faces on an image, found by one of two engines that the parameters choose.
//
// The network "Image.FaceDetector.cnnmodel" (its main input filled from the
// image by the input's own filler) gives groups of six floats, decoded into
// scored boxes in fractions of the image's size; the boxes scoring above 0.5
// become faces, highest score first. The cascade engine runs the OpenCV
// helper library's cascade classifier with the patterns manager's frontal
// face cascade on the image's brightness; its faces come largest first.
//
// The detector takes its network on its first network detection (the storage
// of that thread) and keeps it; the cascade engine needs no network. One
// detector serves one call at a time: its runner holds the current input.
#pragma once
#include "faces/FaceDetectorParams.h"
#include "cnn/Runner.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include <vector>

namespace Image {

inline constexpr const char16_t* FaceDetectorClassName = u"Image.Analysis.FaceDetector";
inline constexpr const char16_t* FaceDetectorModelName = u"Image.FaceDetector.cnnmodel";

class IFaceDetector : public virtual BObj::IObject {
public:
    // Empties `faces` and fills it with the faces found (right and bottom
    // exclusive). Null parameters are the defaults (the network, every face).
    virtual void Detect(IImage* image, BObj::CArray<BObj::CRect>& faces, IFaceDetectorParams* params) = 0;
};

// One decoded network box: bounds as fractions of the image's width and height.
struct CFaceDetection {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
    int Class = 0;
    float Score = 0;
};

// Each group of six values (f0 ... f5) whose f4 is not negative gives the
// box left f1, top f0, right f3, bottom f2, class round(f4), score f5, in the
// groups' order. A count that is no multiple of six, or records that are not
// empty, are an internal error.
void DecodeFaceDetections(const std::vector<float>& values, BObj::CArray<CFaceDetection>& records);

class CFaceDetector : public IFaceDetector {
public:
    // A missing network raises the model store's error in the network
    // detection.
    void Detect(IImage* image, BObj::CArray<BObj::CRect>& faces, IFaceDetectorParams* params) override;

private:
    BObj::CPtr<Cnn::IStorage> storage;
    Cnn::CImageRunner runner;

    void detectByNetwork(IImage* image, BObj::CArray<BObj::CRect>& faces);
};

} // namespace Image
