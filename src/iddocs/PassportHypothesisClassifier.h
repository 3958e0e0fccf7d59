// The post-classifier of passport crop hypotheses: the spread a hypothesis
// describes is straightened with the image module's two-pages crop, a small
// network of "Image.PassportCrop.PostClassifier.cnnmodel" scores it, and the
// result holds a verdict with the straightened image less its margin and the
// converter back to the source image.
//
// The network's key-value metaparameters hold "Offset", the margin as a
// share of the straightened spread's half perimeter.
#pragma once
#include "iddocs/PassportCrop.h"

namespace Image {

constexpr const char16_t* PassportPostClassifierModelName = u"Image.PassportCrop.PostClassifier.cnnmodel";

// The verdict of the three scores: 2 when p2 is strictly the largest; else 0
// when p0 > 0.001, else 1.
int PassportHypothesisVerdict(const float (&scores)[3]);
// The straightened spread of the size less its margin: R((w + h) * offset / 2)
// on every side.
BObj::CRect PassportInnerArea(const BObj::CSize& size, double offset);

class IPassportHypothesisClassificationResult : public virtual BObj::IObject {
public:
    // 0, 1 or 2 (2 also for a spread the two-pages crop refused).
    virtual int GetClass() const = 0;
    // The straightened spread less its margin; null when it was refused.
    virtual BObj::CPtr<IImage> GetImage() const = 0;
    // Maps points of that image back to the source image; null when refused.
    virtual BObj::CPtr<ICompoundCoordinatesConverter> GetCoordinatesConverter() const = 0;
};

class CPassportHypothesisClassificationResult : public IPassportHypothesisClassificationResult {
public:
    // Image and converter together, or neither.
    CPassportHypothesisClassificationResult(int verdict, IImage* image, ICompoundCoordinatesConverter* converter);

    int GetClass() const override { return verdict; }
    BObj::CPtr<IImage> GetImage() const override { return image; }
    BObj::CPtr<ICompoundCoordinatesConverter> GetCoordinatesConverter() const override { return converter; }

private:
    const int verdict;
    const BObj::CPtr<IImage> image;
    const BObj::CPtr<ICompoundCoordinatesConverter> converter;
};

class IPassportHypothesisClassifier : public virtual BObj::IObject {
public:
    // Neither argument may be null. Metaparameters of another kind, an
    // "Offset" that is not a number and an output of another size than three
    // scores are internal errors.
    virtual BObj::CPtr<IPassportHypothesisClassificationResult> Classify(IImage* image,
        const IPassportCropHypothesis* hypothesis) = 0;
};

// "Image.Analysis.PassportHypothesisClassifier"; stateless, the network is
// taken from the patterns manager on every call.
class CPassportHypothesisClassifier : public IPassportHypothesisClassifier {
public:
    BObj::CPtr<IPassportHypothesisClassificationResult> Classify(IImage* image,
        const IPassportCropHypothesis* hypothesis) override;
};

} // namespace Image
