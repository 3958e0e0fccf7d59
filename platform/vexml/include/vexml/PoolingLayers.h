// Max and mean pooling over windows of FilterHeight x FilterWidth pixels
// taken every StrideHeight rows and StrideWidth columns (no padding), per
// channel. An input of H rows gives (H - FilterHeight) / StrideHeight + 1.
#pragma once
#include "vexml/BaseLayer.h"

namespace VexML {

class VEXML_EXPORT CBasePoolingLayer : public CBaseLayer {
public:
    CBasePoolingLayer(IMathEngine& mathEngine, const char* name);

    int GetFilterHeight() const { return filterHeight; }
    int GetFilterWidth() const { return filterWidth; }
    int GetStrideHeight() const { return strideHeight; }
    int GetStrideWidth() const { return strideWidth; }
    // Values below 1 are an internal error.
    void SetFilterHeight(int value);
    void SetFilterWidth(int value);
    void SetStrideHeight(int value);
    void SetStrideWidth(int value);

    void Serialize(BObj::CArchive& archive) override;

protected:
    void Reshape() override;
    CPoolingDesc PoolingDesc() const;

private:
    int filterHeight = 1;
    int filterWidth = 1;
    int strideHeight = 1;
    int strideWidth = 1;
};

class VEXML_EXPORT CMaxPoolingLayer : public CBasePoolingLayer {
public:
    static constexpr const char* ClassName = "VexML.MaxPoolingLayer";
    explicit CMaxPoolingLayer(IMathEngine& mathEngine);

protected:
    void RunOnce() override;
};

class VEXML_EXPORT CMeanPoolingLayer : public CBasePoolingLayer {
public:
    static constexpr const char* ClassName = "VexML.MeanPoolingLayer";
    explicit CMeanPoolingLayer(IMathEngine& mathEngine);

protected:
    void RunOnce() override;
};

// Nearest-neighbour upsampling: each pixel becomes HeightCopyCount x
// WidthCopyCount pixels of the same values.
class VEXML_EXPORT CUpsampling2DLayer : public CBaseLayer {
public:
    static constexpr const char* ClassName = "VexML.Upsampling2DLayer";
    explicit CUpsampling2DLayer(IMathEngine& mathEngine);

    int GetHeightCopyCount() const { return heightCopyCount; }
    int GetWidthCopyCount() const { return widthCopyCount; }
    void SetHeightCopyCount(int value);
    void SetWidthCopyCount(int value);

    void Serialize(BObj::CArchive& archive) override;

protected:
    void Reshape() override;
    void RunOnce() override;

private:
    int heightCopyCount = 1;
    int widthCopyCount = 1;
};

// Joins its inputs along the channels: every other dimension must be equal.
class VEXML_EXPORT CConcatChannelsLayer : public CBaseLayer {
public:
    static constexpr const char* ClassName = "VexML.ConcatChannelsLayer";
    explicit CConcatChannelsLayer(IMathEngine& mathEngine);

    void Serialize(BObj::CArchive& archive) override;

protected:
    void Reshape() override;
    void RunOnce() override;
};

} // namespace VexML
