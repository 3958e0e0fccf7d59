/*
 * Implements layers that change the height, width or channel count of a blob: max and mean
 * pooling, upsampling and channel concatenation. Reshape checks the input descriptions and derives
 * the output size from them, and RunOnce later passes the real blobs to the math engine or, for
 * concatenation, to the blob merge. The two pooling layers differ in the engine call and share the
 * rest through their base class.
 */
#include "vexml/PoolingLayers.h"
#include "brioobj/Archive.h"
#include "vexml/StoredLimits.h"
#include <climits>

namespace VexML {

namespace {

// Loads positive int settings; a value below 1 or above `maximum` is bad data.
void serializePositive(BObj::CArchive& archive, int* const* values, int count, int maximum)
{
    if(archive.IsStoring()) {
        for(int i = 0; i < count; ++i) {
            archive << *values[i];
        }
        return;
    }
    int loaded[8] = {};
    // The local buffer limits how many settings one call can load; the callers pass 4 and 2.
    BObjAssert(count <= 8);
    for(int i = 0; i < count; ++i) {
        archive >> loaded[i];
        CheckStoredValue(archive, loaded[i], 1, maximum);
    }
    // Nothing is written to the layer until each value has passed its check, so a bad one leaves
    // these settings as they were.
    for(int i = 0; i < count; ++i) {
        *values[i] = loaded[i];
    }
}

} // namespace

CBasePoolingLayer::CBasePoolingLayer(IMathEngine& mathEngine, const char* name) : CBaseLayer(mathEngine, name, false)
{
}

void CBasePoolingLayer::SetFilterHeight(int value)
{
    SetShapeSetting(filterHeight, value);
}

void CBasePoolingLayer::SetFilterWidth(int value)
{
    SetShapeSetting(filterWidth, value);
}

void CBasePoolingLayer::SetStrideHeight(int value)
{
    SetShapeSetting(strideHeight, value);
}

void CBasePoolingLayer::SetStrideWidth(int value)
{
    SetShapeSetting(strideWidth, value);
}

void CBasePoolingLayer::Reshape()
{
    CheckInputCount(1, 1);
    CheckInputsType(CT_Float);
    const CBlobDesc& input = inputDescs[0];
    // The filter must fit inside the input, because the formula below would hide the error: size
    // 2, filter 3 and stride 2 give (2 - 3) / 2 + 1 = 1, as the division truncates towards zero.
    if(input.Depth() != 1 || input.Height() < filterHeight || input.Width() < filterWidth) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    CBlobDesc output = input;
    // Counts the whole windows that fit. Height 10, filter 3 and stride 2 give (10 - 3) / 2 + 1 =
    // 4 windows, starting at rows 0, 2, 4 and 6; row 9 is left uncovered.
    output.SetDimSize(BD_Height, (input.Height() - filterHeight) / strideHeight + 1);
    output.SetDimSize(BD_Width, (input.Width() - filterWidth) / strideWidth + 1);
    outputDescs.Add(output);
}

// Reads the live blobs, so both must exist by the time it is called; RunOnce is the caller in both
// pooling layers.
CPoolingDesc CBasePoolingLayer::PoolingDesc() const
{
    CPoolingDesc desc;
    desc.Input = inputBlobs[0]->GetDesc();
    desc.Output = outputBlobs[0]->GetDesc();
    desc.FilterHeight = filterHeight;
    desc.FilterWidth = filterWidth;
    desc.StrideHeight = strideHeight;
    desc.StrideWidth = strideWidth;
    return desc;
}

void CBasePoolingLayer::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    CBaseLayer::Serialize(archive);
    // The order of these pointers is the order in the archive, so changing it would misread data
    // already saved.
    int* const values[] = {&filterHeight, &filterWidth, &strideHeight, &strideWidth};
    serializePositive(archive, values, 4, MaxStoredSide);
    // An output size computed earlier belongs to the old settings, so it has to be derived again.
    if(archive.IsLoading()) {
        ForceReshape();
    }
}

CMaxPoolingLayer::CMaxPoolingLayer(IMathEngine& mathEngine) : CBasePoolingLayer(mathEngine, "MaxPooling") {}

void CMaxPoolingLayer::RunOnce()
{
    MathEngine().BlobMaxPooling(PoolingDesc(), inputBlobs[0]->GetData<float>(), outputBlobs[0]->GetData<float>());
}

CMeanPoolingLayer::CMeanPoolingLayer(IMathEngine& mathEngine) : CBasePoolingLayer(mathEngine, "MeanPooling") {}

void CMeanPoolingLayer::RunOnce()
{
    MathEngine().BlobMeanPooling(PoolingDesc(), inputBlobs[0]->GetData<float>(), outputBlobs[0]->GetData<float>());
}

CUpsampling2DLayer::CUpsampling2DLayer(IMathEngine& mathEngine) : CBaseLayer(mathEngine, "Upsampling2D", false) {}

void CUpsampling2DLayer::SetHeightCopyCount(int value)
{
    SetShapeSetting(heightCopyCount, value);
}

void CUpsampling2DLayer::SetWidthCopyCount(int value)
{
    SetShapeSetting(widthCopyCount, value);
}

void CUpsampling2DLayer::Reshape()
{
    CheckInputCount(1, 1);
    CheckInputsType(CT_Float);
    const CBlobDesc& input = inputDescs[0];
    // Multiplied in 64 bits and checked before narrowing: 50000 rows times 50000 copies is
    // 2500000000, which is above INT_MAX.
    const long long height = static_cast<long long>(input.Height()) * heightCopyCount;
    const long long width = static_cast<long long>(input.Width()) * widthCopyCount;
    if(height > INT_MAX || width > INT_MAX) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    CBlobDesc output = input;
    output.SetDimSize(BD_Height, static_cast<int>(height));
    output.SetDimSize(BD_Width, static_cast<int>(width));
    outputDescs.Add(output);
}

void CUpsampling2DLayer::RunOnce()
{
    MathEngine().BlobUpsampling2D(inputBlobs[0]->GetDesc(), inputBlobs[0]->GetData<float>(), heightCopyCount,
        widthCopyCount, outputBlobs[0]->GetDesc(), outputBlobs[0]->GetData<float>());
}

void CUpsampling2DLayer::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    CBaseLayer::Serialize(archive);
    int* const values[] = {&heightCopyCount, &widthCopyCount};
    serializePositive(archive, values, 2, MaxStoredCopyCount);
    if(archive.IsLoading()) {
        ForceReshape();
    }
}

CConcatChannelsLayer::CConcatChannelsLayer(IMathEngine& mathEngine) : CBaseLayer(mathEngine, "ConcatChannels", false)
{
}

// Inputs may differ only in their channels: the data type and the dimensions numbered below
// BD_Channels must match the first input. Inputs with 3, 5 and 8 channels give an output of 16,
// with the rest of its description taken from the first.
void CConcatChannelsLayer::Reshape()
{
    CheckInputCount(1, -1);
    const CBlobDesc& first = inputDescs[0];
    // Summed in 64 bits so that the total can be compared with INT_MAX before it becomes an int.
    long long channels = 0;
    for(const CBlobDesc& input : inputDescs) {
        if(input.GetDataType() != first.GetDataType()) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        for(int d = 0; d < BD_Channels; ++d) {
            if(input.DimSize(d) != first.DimSize(d)) {
                BObj::GenerateInternalError(__FILE__, __LINE__);
            }
        }
        channels += input.Channels();
    }
    if(channels > INT_MAX) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    CBlobDesc output = first;
    output.SetDimSize(BD_Channels, static_cast<int>(channels));
    outputDescs.Add(output);
}

void CConcatChannelsLayer::RunOnce()
{
    CDnnBlob::MergeByChannels(MathEngine(), inputBlobs, outputBlobs[0]);
}

void CConcatChannelsLayer::Serialize(BObj::CArchive& archive)
{
    // No settings follow the base data, since the output shape depends on the inputs alone.
    archive.SerializeVersion(0);
    CBaseLayer::Serialize(archive);
}

} // namespace VexML
