// Element-wise activation layers and the channel softmax. Each has one float
// input and one output of the same shape.
#pragma once
#include "vexml/BaseLayer.h"

namespace VexML {

class VEXML_EXPORT CBaseActivationLayer : public CBaseLayer {
public:
    CBaseActivationLayer(IMathEngine& mathEngine, const char* name);
    // Version 0 and the base layer: the form of the layers without settings.
    void Serialize(BObj::CArchive& archive) override;

protected:
    void Reshape() override;
    void RunOnce() override;
    // Computes n values of the output from the input.
    virtual void Apply(const CFloatHandle& input, const CFloatHandle& output, int n) = 0;
};

// max(0, x), limited to UpperThreshold when that is above 0.
class VEXML_EXPORT CReLULayer : public CBaseActivationLayer {
public:
    static constexpr const char* ClassName = "VexML.ReLULayer";
    explicit CReLULayer(IMathEngine& mathEngine);
    float GetUpperThreshold() const { return upperThreshold; }
    void SetUpperThreshold(float value) { upperThreshold = value; }
    void Serialize(BObj::CArchive& archive) override;

protected:
    void Apply(const CFloatHandle& input, const CFloatHandle& output, int n) override;

private:
    float upperThreshold = 0;
};

// x for x > 0, alpha * x otherwise.
class VEXML_EXPORT CLeakyReLULayer : public CBaseActivationLayer {
public:
    static constexpr const char* ClassName = "VexML.LeakyReLULayer";
    explicit CLeakyReLULayer(IMathEngine& mathEngine);
    float GetAlpha() const { return alpha; }
    void SetAlpha(float value) { alpha = value; }
    void Serialize(BObj::CArchive& archive) override;

protected:
    void Apply(const CFloatHandle& input, const CFloatHandle& output, int n) override;

private:
    float alpha = 0.01f;
};

class VEXML_EXPORT CSigmoidLayer : public CBaseActivationLayer {
public:
    static constexpr const char* ClassName = "VexML.SigmoidLayer";
    explicit CSigmoidLayer(IMathEngine& mathEngine);

protected:
    void Apply(const CFloatHandle& input, const CFloatHandle& output, int n) override;
};

class VEXML_EXPORT CTanhLayer : public CBaseActivationLayer {
public:
    static constexpr const char* ClassName = "VexML.TanhLayer";
    explicit CTanhLayer(IMathEngine& mathEngine);

protected:
    void Apply(const CFloatHandle& input, const CFloatHandle& output, int n) override;
};

// The softmax over the channels of every pixel.
class VEXML_EXPORT CSoftmaxLayer : public CBaseActivationLayer {
public:
    static constexpr const char* ClassName = "VexML.SoftmaxLayer";
    explicit CSoftmaxLayer(IMathEngine& mathEngine);

protected:
    void RunOnce() override;
    void Apply(const CFloatHandle& input, const CFloatHandle& output, int n) override;
};

} // namespace VexML
