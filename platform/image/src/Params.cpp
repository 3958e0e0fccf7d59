// "Image.AlgorithmClass" and the parameter objects of the transformers.
#include "image/Algorithm.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <cmath>

namespace Image::Detail {

namespace {

// Plain value holders carry settings to the image transformers; nothing here touches pixels.
// CAlgorithm pairs a transformer's name with the parameter object meant for it and hands back that
// same object, not a copy, so changes made through one pointer show through the other. The other
// classes each start from usable or empty defaults. Setters with a limited range test the value
// before storing it, so a refused value ends in GenerateInternalError and the former setting
// stands. Objects are made through the class names registered at the end.
class CAlgorithm : public IAlgorithm {
public:
    void GetTransformerName(BObj::CUnicodeString& name) const override { name = transformerName; }
    void SetTransformerName(const BObj::CUnicodeString& name) override { transformerName = name; }
    void GetParams(BObj::CPtr<BObj::IObject>& result) const override { result = params; }
    void SetParams(BObj::IObject* newParams) override { params = newParams; }
private:
    BObj::CUnicodeString transformerName;
    BObj::CPtr<BObj::IObject> params;
};

// The target is given either as a factor or as a size. Setting a factor clears the size, while
// setting a size leaves the factor as it was, so a reader has to look at the size first: a filled
// one was set later than the factor.
class CStretchParams : public IStretchParams {
public:
    double GetFactor() const override { return factor; }
    void SetFactor(double value) override
    {
        // Written as a negated comparison because NaN fails every comparison: value <= 0 would let
        // it through. Infinity passes the first test and is caught by isfinite.
        if(!(value > 0) || !std::isfinite(value)) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        factor = value;
        newSize = BObj::CSize();
    }
    BObj::CSize GetNewSize() const override { return newSize; }
    void SetNewSize(const BObj::CSize& size, int horizontalResolution, int verticalResolution) override
    {
        // A resolution of 0 is accepted, and is also the default, but both sides must be at least
        // 1. Hence a size cannot be cleared here, just by SetFactor.
        if(size.cx < 1 || size.cy < 1 || horizontalResolution < 0 || verticalResolution < 0) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        newSize = size;
        xResolution = horizontalResolution;
        yResolution = verticalResolution;
    }
    int GetHorizontalResolution() const override { return xResolution; }
    int GetVerticalResolution() const override { return yResolution; }
    void SetMode(int value) override
    {
        if(value < 0 || value > 3) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        mode = value;
    }
    int GetMode() const override { return mode; }
private:
    double factor = 1.0;
    BObj::CSize newSize;
    int xResolution = 0;
    int yResolution = 0;
    int mode = 0;
};

class CColorityConversionParams : public IColorityConversionParams {
public:
    int GetMode() const override { return mode; }
    void SetMode(int value) override
    {
        if(value != 0 && value != 1) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        mode = value;
    }
    BYTE GetThreshold() const override { return threshold; }
    // No check is needed, as each BYTE value from 0 to 255 is a legal threshold.
    void SetThreshold(BYTE value) override { threshold = value; }
private:
    int mode = 0;
    BYTE threshold = 128;
};

class CInversionParams : public IInversionParams {
public:
    // The rectangle is written in both cases, so the return value alone tells whether an area is
    // set; without one the result is a default CRect.
    bool GetArea(BObj::CRect& result) const override
    {
        result = area;
        return hasArea;
    }
    // A null pointer removes the area. The rectangle is copied, so the caller's one need not
    // outlive the call.
    void SetArea(const BObj::CRect* value) override
    {
        hasArea = value != nullptr;
        area = hasArea ? *value : BObj::CRect();
    }
private:
    bool hasArea = false;
    BObj::CRect area;
};

class CGaussSmoothingParams : public IGaussSmoothingParams {
public:
    double GetSigma() const override { return sigma; }
    void SetSigma(double value) override
    {
        // Zero is allowed, unlike the stretch factor; negative values, NaN and infinity are
        // refused.
        if(!(value >= 0) || !std::isfinite(value)) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        sigma = value;
    }
private:
    double sigma = 1.0;
};

class CCutRectParams : public ICutRectParams {
public:
    BObj::CRect GetRect() const override { return rect; }
    void SetRect(const BObj::CRect& value) override { rect = value; }
private:
    BObj::CRect rect;
};

class CRotationParams : public IImageRotationParams {
public:
    BObj::rational GetAngle() const override { return angle; }
    void SetAngle(const BObj::rational& degrees) override { angle = degrees; }
    void GetFillColor(BYTE& blue, BYTE& green, BYTE& red) const override
    {
        blue = fill[0];
        green = fill[1];
        red = fill[2];
    }
    // The bytes are kept in the order blue, green, red, and GetFillColor reads them back by the
    // same indices. The default is white.
    void SetFillColor(BYTE blue, BYTE green, BYTE red) override
    {
        fill[0] = blue;
        fill[1] = green;
        fill[2] = red;
    }
private:
    BObj::rational angle;
    BYTE fill[3] = {255, 255, 255};
};

class CMirrorParams : public IMirrorParams {
public:
    int GetDirection() const override { return direction; }
    void SetDirection(int value) override
    {
        if(value < 0 || value > 2) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        direction = value;
    }
private:
    int direction = 0;
};

class CProjectiveTransformationParams : public IProjectiveTransformationParams {
public:
    // The caller's array must have room for nine values; null is tested in SetMatrix but not here.
    void GetMatrix(double result[9]) const override { std::copy(matrix, matrix + 9, result); }
    void SetMatrix(const double value[9]) override
    {
        if(value == nullptr) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        std::copy(value, value + 9, matrix);
    }
    BObj::CSize GetOutputSize() const override { return outputSize; }
    void SetOutputSize(const BObj::CSize& size) override
    {
        if(size.cx < 1 || size.cy < 1) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        outputSize = size;
    }
private:
    // The identity, row by row. The output size has no such usable default and stays empty until
    // SetOutputSize is called.
    double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    BObj::CSize outputSize;
};

class CImageBlendingParams : public IImageBlendingParams {
public:
    double GetWeight() const override { return weight; }
    void SetWeight(double value) override
    {
        // Both ends count as valid. NaN fails both comparisons and is refused without a separate
        // isfinite test.
        if(!(value >= 0 && value <= 1)) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        weight = value;
    }
private:
    double weight = 0.5;
};

} // namespace

// Objects are looked up by these strings: the code that builds a projective algorithm creates
// "Image.AlgorithmClass" and "Image.ProjectiveTransformationParams" by name, so a changed string
// breaks it at run time, not at compile time.
BOBJ_REGISTER_CLASS(CAlgorithm, u"Image.AlgorithmClass");
BOBJ_REGISTER_CLASS(CStretchParams, u"Image.StretchParams");
BOBJ_REGISTER_CLASS(CColorityConversionParams, u"Image.ColorityConversionParams");
BOBJ_REGISTER_CLASS(CInversionParams, u"Image.InversionParams");
BOBJ_REGISTER_CLASS(CGaussSmoothingParams, u"Image.GaussSmoothingParams");
BOBJ_REGISTER_CLASS(CCutRectParams, u"Image.CutRectParams");
BOBJ_REGISTER_CLASS(CRotationParams, u"Image.RotationParams");
BOBJ_REGISTER_CLASS(CMirrorParams, u"Image.MirrorParams");
BOBJ_REGISTER_CLASS(CProjectiveTransformationParams, u"Image.ProjectiveTransformationParams");
BOBJ_REGISTER_CLASS(CImageBlendingParams, u"Image.ImageBlendingParamsClass");

} // namespace Image::Detail
