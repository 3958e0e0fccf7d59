// The image source classifier ("Image.Analysis.ImageSourceClassifier"):
// tells a camera photo, a scan and a digitally made image (a rendered page,
// a screenshot) apart. Three judges run in a fixed cascade: the EXIF data
// (a digital-camera file source decides at once, else the classic model
// "Image.PhotoScanExifClassifier.imodel"), then the network
// "ImagePhotoScanClassifier.cnnmodel" over the whole image and ten crops,
// and for a network verdict of Digital the classic model
// "Image.DigitalClassifier.imodel" over the digital features, which must
// confirm it (else the image counts as a scan).
//
// The debug face exposes every judge and every input; the cascade calls them
// virtually, so a class derived from CImageSourceClassifier that overrides
// one of them changes the cascade. The classifier keeps no state: models come
// from the patterns manager's caches on every call, and one object serves
// several threads.
#pragma once
#include "pageclass/SourceClassifierPreprocessor.h"
#include "vexml/Model.h"
#include "vexml/Problem.h"
#include <array>

namespace Image {

inline constexpr const char16_t* ImageSourceClassifierClassName = u"Image.Analysis.ImageSourceClassifier";
inline constexpr const char16_t* ExifSourceModelName = u"Image.PhotoScanExifClassifier.imodel";
inline constexpr const char16_t* SourceNetworkModelName = u"ImagePhotoScanClassifier.cnnmodel";
inline constexpr const char16_t* DigitalSourceModelName = u"Image.DigitalClassifier.imodel";

enum class TImageSource : int {
    Photo = 0,
    Scan = 1,
    Digital = 2,
    Undefined = 3,
};
// The digital step's answer when it does not confirm Digital; no name.
inline constexpr TImageSource UnconfirmedDigital = static_cast<TImageSource>(4);

inline constexpr const char* ImageSourceNames[] = {"Photo", "Scan", "Digital", "Undefined"};

// "Photo", "Scan", "Digital" or "Undefined"; null for any other value.
constexpr const char* ImageSourceName(TImageSource source)
{
    const int value = static_cast<int>(source);
    return value >= 0 && value <= static_cast<int>(TImageSource::Undefined) ? ImageSourceNames[value] : nullptr;
}

struct CImageSourceClassificationResult {
    TImageSource Source = UnconfirmedDigital;
    // The probability the deciding judge gave its verdict.
    float Confidence = 0;
    // True when the EXIF data decided.
    bool IsExifBased = false;
};

inline constexpr const char* SourceNetworkOutputName = "ProbsOutput";
// EXIF model confidences below this leave the source undefined.
inline constexpr double ExifSourceMinConfidence = 0.96265;
// A network Photo verdict below this counts as a scan.
inline constexpr float NetworkPhotoMinConfidence = 0.9f;
// The digital model's probability of class 1 that confirms Digital.
inline constexpr float DigitalSourceMinConfidence = 0.99f;

using CSourceNetworkProbabilities = std::array<float, 3>;

// The decisions of the three judges, over what their models answered.
// EXIF: Photo for class 0, Scan for another, EXIF-based, when the preferred
// class's probability reaches the minimum; else Undefined.
CImageSourceClassificationResult DecideExifSource(const VexML::CClassificationResult& result);
// Network: the class of the largest probability (the first on ties), a
// Photo below its minimum made Scan.
CImageSourceClassificationResult DecideNetworkSource(const CSourceNetworkProbabilities& probabilities);
// Digital features: Digital when class 1 is preferred and its probability
// reaches the minimum, else UnconfirmedDigital; the confidence is always
// the probability of class 1.
CImageSourceClassificationResult DecideDigitalSource(const VexML::CClassificationResult& result);

class IImageSourceClassifier : public virtual BObj::IObject {
public:
    // The cascade; with exifOnly the EXIF step's answer, Undefined included.
    // A null image is an internal error; a missing model file raises the
    // patterns manager's error.
    virtual CImageSourceClassificationResult Classify(IImage* image, bool exifOnly) const = 0;
};

class IDebugSourceClassifier : public virtual BObj::IObject {
public:
    // Photo (confidence 1, EXIF-based) for a digital-camera file source;
    // else the EXIF model's verdict, Undefined below its minimum confidence.
    virtual CImageSourceClassificationResult ClassifyByExif(IImage* image) const = 0;
    // The EXIF features: the tag presence flags and the category codes.
    virtual VexML::CFloatVector CalculateExifFeatures(IImage* image) const = 0;
    // The network's verdict, a weak Photo made Scan; Undefined with
    // confidence 1 for an image below 224 pixels in either side.
    virtual CImageSourceClassificationResult ClassifyByCnn(IImage* image) const = 0;
    virtual CSourceNetworkInputs CreateCnnInputImages(IImage* image) const = 0;
    virtual BObj::CSize GetCnnInputImageSize() const = 0;
    virtual BObj::CSize GetCropSize() const = 0;
    // Digital or UnconfirmedDigital, with the digital model's probability of class 1.
    virtual CImageSourceClassificationResult ClassifyByDigitalFeatures(IImage* image) const = 0;
    // The 1026 digital features of a fresh extractor.
    virtual VexML::CFloatVector CalculateDigitalFeatures(IImage* image) const = 0;
};

class CImageSourceClassifier : public IImageSourceClassifier, public IDebugSourceClassifier {
public:
    CImageSourceClassificationResult Classify(IImage* image, bool exifOnly) const override;

    CImageSourceClassificationResult ClassifyByExif(IImage* image) const override;
    VexML::CFloatVector CalculateExifFeatures(IImage* image) const override;
    CImageSourceClassificationResult ClassifyByCnn(IImage* image) const override;
    CSourceNetworkInputs CreateCnnInputImages(IImage* image) const override;
    BObj::CSize GetCnnInputImageSize() const override;
    BObj::CSize GetCropSize() const override;
    CImageSourceClassificationResult ClassifyByDigitalFeatures(IImage* image) const override;
    VexML::CFloatVector CalculateDigitalFeatures(IImage* image) const override;

protected:
    // The network's three probabilities for the image's inputs.
    CSourceNetworkProbabilities RunNetwork(IImage* image) const;
};

} // namespace Image
