/*
 * Holds the settings and weights of convolution layers and turns them into output shapes and math
 * engine calls. The window settings must be in place before a filter is set, because the filter's
 * sides and count are checked against them. A reshape checks them again together with the inputs,
 * since the settings may have changed, and computes an output description for each input. The run
 * then convolves each input with the same filter. Loading applies the stored limits before it
 * accepts the settings.
 */
#include "vexml/ConvLayer.h"
#include "brioobj/Archive.h"
#include "vexml/StoredLimits.h"
#include <algorithm>
#include <climits>

namespace VexML {

CBaseConvLayer::CBaseConvLayer(IMathEngine& mathEngine, const char* name) : CBaseLayer(mathEngine, name, true)
{
    paramBlobs.SetSize(2);
}

void CBaseConvLayer::SetFilterHeight(int value)
{
    SetShapeSetting(filterHeight, value);
}

void CBaseConvLayer::SetFilterWidth(int value)
{
    SetShapeSetting(filterWidth, value);
}

void CBaseConvLayer::SetStrideHeight(int value)
{
    SetShapeSetting(strideHeight, value);
}

void CBaseConvLayer::SetStrideWidth(int value)
{
    SetShapeSetting(strideWidth, value);
}

void CBaseConvLayer::SetPaddingHeight(int value)
{
    SetShapeSetting(paddingHeight, value, 0);
}

void CBaseConvLayer::SetPaddingWidth(int value)
{
    SetShapeSetting(paddingWidth, value, 0);
}

void CBaseConvLayer::SetDilationHeight(int value)
{
    SetShapeSetting(dilationHeight, value);
}

void CBaseConvLayer::SetDilationWidth(int value)
{
    SetShapeSetting(dilationWidth, value);
}

void CBaseConvLayer::SetFilterCount(int value)
{
    SetShapeSetting(filterCount, value);
}

void CBaseConvLayer::FilterLayerParams(float threshold)
{
    CBaseLayer::FilterLayerParams(threshold);
}

BObj::CPtr<CDnnBlob> CBaseConvLayer::GetFilterData() const
{
    return CopyOf(Filter());
}

void CBaseConvLayer::SetFilterData(const BObj::CPtr<CDnnBlob>& newFilter)
{
    if(newFilter != nullptr) {
        // The channels are not compared here because the input is unknown until Reshape.
        BObjAssert(newFilter->GetDataType() == CT_Float && newFilter->GetObjectCount() == filterCount
            && newFilter->GetHeight() == filterHeight && newFilter->GetWidth() == filterWidth
            && newFilter->GetDepth() == 1);
    }
    // The layer keeps its own copy, so later changes to the caller's blob do not reach it; null
    // removes the filter, and Reshape then fails until another is set.
    Filter() = CopyOf(newFilter);
    ForceReshape();
}

BObj::CPtr<CDnnBlob> CBaseConvLayer::GetFreeTermData() const
{
    return CopyOf(FreeTerms());
}

void CBaseConvLayer::SetFreeTermData(const BObj::CPtr<CDnnBlob>& newFreeTerms)
{
    if(newFreeTerms != nullptr) {
        BObjAssert(newFreeTerms->GetDataType() == CT_Float && newFreeTerms->GetDataSize() == filterCount);
    }
    // No reshape is asked for: free terms add one value per filter and do not affect the output
    // size.
    FreeTerms() = CopyOf(newFreeTerms);
}

CBlobDesc CBaseConvLayer::OutputDescOf(const CBlobDesc& input) const
{
    // With dilation 2 a filter of 3 spans 5 pixels. On an input side of 224 with padding 1 and
    // stride 2, that leaves 226 - 5 = 221, and 221 / 2 + 1 gives 111 outputs.
    const long long spanHeight = static_cast<long long>(filterHeight - 1) * dilationHeight + 1;
    const long long spanWidth = static_cast<long long>(filterWidth - 1) * dilationWidth + 1;
    const long long paddedHeight = static_cast<long long>(input.Height()) + 2LL * paddingHeight;
    const long long paddedWidth = static_cast<long long>(input.Width()) + 2LL * paddingWidth;
    // The kernels index the padded input with ints.
    if(paddedHeight > INT_MAX || paddedWidth > INT_MAX) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    const long long height = paddedHeight - spanHeight;
    const long long width = paddedWidth - spanWidth;
    // Must come before the division: a remainder of -1 with stride 2 would round to 0 and pass for
    // one output.
    if(height < 0 || width < 0) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    CBlobDesc output = input;
    output.SetDimSize(BD_Height, static_cast<int>(height / strideHeight + 1));
    output.SetDimSize(BD_Width, static_cast<int>(width / strideWidth + 1));
    output.SetDimSize(BD_Depth, 1);
    output.SetDimSize(BD_Channels, filterCount);
    return output;
}

namespace {

// The stored settings of one axis: sides, strides and dilations within the
// stored side, the dilated filter span as well, and a padding of at most half
// the span (the padding that keeps the size) or within the free padding, so
// that a layer cannot make its output much larger than its input.
void checkStoredAxis(BObj::CArchive& archive, int filter, int stride, int padding, int dilation)
{
    CheckStoredValue(archive, filter, 1, MaxStoredSide);
    CheckStoredValue(archive, stride, 1, MaxStoredSide);
    CheckStoredValue(archive, dilation, 1, MaxStoredSide);
    const long long span = static_cast<long long>(filter - 1) * dilation + 1;
    CheckStoredValue(archive, static_cast<int>(std::min<long long>(span, INT_MAX)), 1, MaxStoredSide);
    // A span of 3 allows padding up to 16 and a span of 65 up to 32. The cast keeps the value
    // because the check above has refused longer spans.
    CheckStoredValue(archive, padding, 0, std::max(static_cast<int>(span) / 2, MaxStoredFreePadding));
}

} // namespace

void CBaseConvLayer::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    CBaseLayer::Serialize(archive);
    // This is the stored order. Loading picks from it by index, up to 7 the even ones for height
    // and the odd ones for width, so a reordering breaks both the format and the checks below.
    int* settings[] = {&filterHeight, &filterWidth, &strideHeight, &strideWidth, &paddingHeight, &paddingWidth,
        &dilationHeight, &dilationWidth, &filterCount};
    if(archive.IsStoring()) {
        for(int* value : settings) {
            archive << *value;
        }
    } else {
        // Read into a temporary array so that a refused value leaves the layer's window settings
        // as they were.
        int loaded[9] = {};
        for(int& value : loaded) {
            archive >> value;
        }
        checkStoredAxis(archive, loaded[0], loaded[2], loaded[4], loaded[6]);
        checkStoredAxis(archive, loaded[1], loaded[3], loaded[5], loaded[7]);
        CheckStoredValue(archive, loaded[8], 1, MaxStoredCount);
        for(int i = 0; i < 9; ++i) {
            *settings[i] = loaded[i];
        }
        ForceReshape();
    }
    // The blobs follow the settings in the archive, because loading compares them with the
    // settings just read.
    SerializeBlob(MathEngine(), archive, Filter());
    SerializeBlob(MathEngine(), archive, FreeTerms());
    if(archive.IsLoading()) {
        const BObj::CPtr<CDnnBlob>& filter = Filter();
        const BObj::CPtr<CDnnBlob>& freeTerms = FreeTerms();
        // Either blob may be null, as in a layer stored before its weights were set. The filter's
        // channels are left for Reshape to compare with the input.
        if((filter != nullptr && (filter->GetDataType() != CT_Float || filter->GetObjectCount() != filterCount
                || filter->GetHeight() != filterHeight || filter->GetWidth() != filterWidth || filter->GetDepth() != 1))
            || (freeTerms != nullptr && (freeTerms->GetDataType() != CT_Float
                || freeTerms->GetDataSize() != filterCount))) {
            archive.GenerateBadArchive();
        }
    }
}

CConvLayer::CConvLayer(IMathEngine& mathEngine) : CBaseConvLayer(mathEngine, "ConvLayer") {}

void CConvLayer::Reshape()
{
    // One input or more, without an upper limit; output i belongs to input i, and all share one
    // filter.
    CheckInputCount(1, -1);
    CheckInputsType(CT_Float);
    const BObj::CPtr<CDnnBlob>& filter = Filter();
    const BObj::CPtr<CDnnBlob>& freeTerms = FreeTerms();
    // The settings may have changed after the filter or the free terms were set.
    if(filter == nullptr || filter->GetObjectCount() != GetFilterCount() || filter->GetHeight() != GetFilterHeight()
        || filter->GetWidth() != GetFilterWidth() || (freeTerms != nullptr && freeTerms->GetDataSize() != GetFilterCount())) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    for(const CBlobDesc& input : inputDescs) {
        if(input.Depth() != 1 || input.Channels() != filter->GetChannelsCount()) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        outputDescs.Add(OutputDescOf(input));
    }
}

void CConvLayer::RunOnce()
{
    const BObj::CPtr<CDnnBlob>& filter = Filter();
    const BObj::CPtr<CDnnBlob>& freeTerms = FreeTerms();
    BObjAssert(filter != nullptr);
    // The engine takes a pointer to this handle. Without free terms it must get a null pointer,
    // because the CPU engine raises an error on an empty handle.
    const CFloatHandle freeTermData = freeTerms != nullptr ? freeTerms->GetData<float>() : CFloatHandle();
    for(int i = 0; i < inputBlobs.Size(); ++i) {
        CConvolutionDesc desc;
        // Built anew for each input, as the inputs may differ in height and width.
        desc.Input = inputBlobs[i]->GetDesc();
        desc.Filter = filter->GetDesc();
        desc.Output = outputBlobs[i]->GetDesc();
        desc.PaddingHeight = GetPaddingHeight();
        desc.PaddingWidth = GetPaddingWidth();
        desc.StrideHeight = GetStrideHeight();
        desc.StrideWidth = GetStrideWidth();
        desc.DilationHeight = GetDilationHeight();
        desc.DilationWidth = GetDilationWidth();
        MathEngine().BlobConvolution(desc, inputBlobs[i]->GetData<float>(), filter->GetData<float>(),
            freeTerms != nullptr ? &freeTermData : nullptr, outputBlobs[i]->GetData<float>());
    }
}

void CConvLayer::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    CBaseConvLayer::Serialize(archive);
}

} // namespace VexML
