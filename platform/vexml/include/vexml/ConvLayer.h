// Convolution layers.
//
// The filter blob holds FilterCount filters of FilterHeight x FilterWidth x
// InputChannels values (BatchWidth = filter count, Height, Width, Channels);
// the free terms blob holds one value per filter. The output of an input of
// H x W pixels has (H + 2 * PaddingHeight - ((FilterHeight - 1) *
// DilationHeight + 1)) / StrideHeight + 1 rows, and the same for columns.
#pragma once
#include "vexml/BaseLayer.h"

namespace VexML {

class VEXML_EXPORT CBaseConvLayer : public CBaseLayer {
public:
    CBaseConvLayer(IMathEngine& mathEngine, const char* name);

    int GetFilterHeight() const { return filterHeight; }
    int GetFilterWidth() const { return filterWidth; }
    int GetStrideHeight() const { return strideHeight; }
    int GetStrideWidth() const { return strideWidth; }
    int GetPaddingHeight() const { return paddingHeight; }
    int GetPaddingWidth() const { return paddingWidth; }
    int GetDilationHeight() const { return dilationHeight; }
    int GetDilationWidth() const { return dilationWidth; }
    int GetFilterCount() const { return filterCount; }
    // Sizes and strides below 1, paddings below 0: internal error.
    void SetFilterHeight(int value);
    void SetFilterWidth(int value);
    void SetStrideHeight(int value);
    void SetStrideWidth(int value);
    void SetPaddingHeight(int value);
    void SetPaddingWidth(int value);
    void SetDilationHeight(int value);
    void SetDilationWidth(int value);
    void SetFilterCount(int value);

    void FilterLayerParams(float threshold) override;

    // A copy of the filter, or null when there is none.
    virtual BObj::CPtr<CDnnBlob> GetFilterData() const;
    // Takes a copy of the filter (null removes it); its shape must be
    // FilterCount x FilterHeight x FilterWidth x channels.
    virtual void SetFilterData(const BObj::CPtr<CDnnBlob>& newFilter);
    // The filter of this layer is not stored transposed.
    virtual bool IsFilterTransposed() const { return false; }
    virtual BObj::CPtr<CDnnBlob> GetFreeTermData() const;
    // Takes a copy of the free terms (null means zero), one per filter.
    virtual void SetFreeTermData(const BObj::CPtr<CDnnBlob>& newFreeTerms);

    // Version, the base layer part, the settings, the filter and the free
    // terms (each with a presence byte).
    void Serialize(BObj::CArchive& archive) override;

protected:
    // The layer's own references, for derived layers that store or compute
    // their filter differently.
    BObj::CPtr<CDnnBlob>& Filter() { return paramBlobs[0]; }
    const BObj::CPtr<CDnnBlob>& Filter() const { return paramBlobs[0]; }
    BObj::CPtr<CDnnBlob>& FreeTerms() { return paramBlobs[1]; }
    const BObj::CPtr<CDnnBlob>& FreeTerms() const { return paramBlobs[1]; }

    // The output descriptor of an input; internal error when the input is
    // smaller than the dilated filter.
    CBlobDesc OutputDescOf(const CBlobDesc& input) const;

private:
    int filterHeight = 1;
    int filterWidth = 1;
    int strideHeight = 1;
    int strideWidth = 1;
    int paddingHeight = 0;
    int paddingWidth = 0;
    int dilationHeight = 1;
    int dilationWidth = 1;
    int filterCount = 1;
};

// The dense convolution: every input gives its own output.
class VEXML_EXPORT CConvLayer : public CBaseConvLayer {
public:
    static constexpr const char* ClassName = "VexML.ConvLayer";

    explicit CConvLayer(IMathEngine& mathEngine);

    void Serialize(BObj::CArchive& archive) override;

protected:
    // Float inputs of depth 1 and of the filter's channel count; a filter is required.
    void Reshape() override;
    void RunOnce() override;
};

} // namespace VexML
