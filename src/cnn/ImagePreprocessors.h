// Image preprocessors: each brings an image one step closer to what a
// segmentation network takes and appends the converters of what it did to a
// compound coordinates converter, so that points of the result map back to
// the given image.
#pragma once
#include "cnnservices/SegmentationMetaParameters.h"
#include "image/CoordinatesConverter.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rational.h"
#include "brioobj/Rect.h"

namespace Image::Cnn {

class IImagePreprocessor : public virtual BObj::IObject {
public:
    virtual void SetParams(BObj::IObject* params) = 0;
    // The parameters held, or null.
    virtual BObj::CPtr<BObj::IObject> GetParams() const = 0;
    // The processed image; when a compound converter is given, the steps'
    // converters are appended to it in order.
    virtual BObj::CPtr<IImage> Preprocess(IImage* image, ICompoundCoordinatesConverter* converter) = 0;
};

// The rotation of CImageRotationPreprocessor, in degrees.
class CRotationPreprocessorParams : public BObj::IObject {
public:
    BObj::rational Angle;
};

// The network input size for an image of `size` (see CSemanticSegmentationPreprocessor):
// with m the longer side and M the maximum, an image larger than M gets M on
// its longer side and the other side scaled by M / m to the nearest multiple
// of `multiple`; otherwise each side goes down to a multiple (at least one).
BObj::CSize ComputeTargetSize(const BObj::CSize& size, int maxSize, int multiple);

// A preprocessor whose parameters are a TParams: SetParams with anything
// else (null included) is an internal error.
template<class TParams>
class CParamsPreprocessor : public IImagePreprocessor {
public:
    void SetParams(BObj::IObject* newParams) override
    {
        auto* cast = dynamic_cast<TParams*>(newParams);
        BObjAssert(cast != nullptr);
        params = cast;
    }
    BObj::CPtr<BObj::IObject> GetParams() const override { return BObj::CPtr<BObj::IObject>(params.Ptr()); }

protected:
    BObj::CPtr<TParams> params;
};

// Resizes to the size the segmentation metaparameters ask for; an image
// already of that size is returned itself (with an identity converter).
// The parameters are ISegmentationMetaParameters.
class CSemanticSegmentationPreprocessor : public CParamsPreprocessor<ISegmentationMetaParameters> {
public:
    BObj::CPtr<IImage> Preprocess(IImage* image, ICompoundCoordinatesConverter* converter) override;
};

// Rotates by a fixed angle with the image module's rotation transformer.
// The parameters are CRotationPreprocessorParams.
class CImageRotationPreprocessor : public CParamsPreprocessor<CRotationPreprocessorParams> {
public:
    BObj::CPtr<IImage> Preprocess(IImage* image, ICompoundCoordinatesConverter* converter) override;
};

// Applies its members in the order they were added.
class CImageCompoundPreprocessor : public IImagePreprocessor {
public:
    void Add(IImagePreprocessor* preprocessor);
    void SetParams(BObj::IObject*) override {}
    BObj::CPtr<BObj::IObject> GetParams() const override { return nullptr; }
    BObj::CPtr<IImage> Preprocess(IImage* image, ICompoundCoordinatesConverter* converter) override;

private:
    BObj::CArray<BObj::CPtr<IImagePreprocessor>> preprocessors;
};

} // namespace Image::Cnn
