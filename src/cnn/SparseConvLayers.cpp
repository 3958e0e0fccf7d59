#include "cnn/SparseConvLayers.h"
#include "vexml/Registration.h"
#include "brioobj/Archive.h"
#include <algorithm>
#include <vector>

namespace Image {

namespace {

// The float values of one band of the transposed patch matrix.
constexpr long long PatchBandValues = 1LL << 21;

} // namespace

template<class TLegacyMatrix>
CCnnBaseSparseConvLayer<TLegacyMatrix>::CCnnBaseSparseConvLayer(VexML::IMathEngine& mathEngine) :
    CBaseConvLayer(mathEngine, "CCnnConvSparseLayer"), filter(mathEngine)
{
}

template<class TLegacyMatrix>
BObj::CPtr<VexML::CDnnBlob> CCnnBaseSparseConvLayer<TLegacyMatrix>::GetFilterData() const
{
    BObj::GenerateInternalError(__FILE__, __LINE__);
}

template<class TLegacyMatrix>
void CCnnBaseSparseConvLayer<TLegacyMatrix>::SetFilterData(const BObj::CPtr<VexML::CDnnBlob>& /*newFilter*/)
{
    BObj::GenerateInternalError(__FILE__, __LINE__);
}

template<class TLegacyMatrix>
void CCnnBaseSparseConvLayer<TLegacyMatrix>::BackwardOnce()
{
    BObj::GenerateInternalError(__FILE__, __LINE__);
}

template<class TLegacyMatrix>
void CCnnBaseSparseConvLayer<TLegacyMatrix>::Serialize(BObj::CArchive& archive)
{
    BObjAssert(archive.IsStoring() || archive.IsLoading());
    const int version = archive.SerializeVersion(1);
    CBaseConvLayer::Serialize(archive);
    if(archive.IsStoring()) {
        filter.Serialize(archive);
        return;
    }
    if(Filter() != nullptr) {
        archive.GenerateBadArchive();
    }
    if(version == 1) {
        CSparseBlobMatrix loaded(MathEngine());
        loaded.Serialize(archive);
        filter = std::move(loaded);
    } else {
        const BObj::CPtr<BObj::IObject> object = archive.ReadObject();
        const auto* matrix = dynamic_cast<const TLegacyMatrix*>(object.Ptr());
        if(matrix == nullptr || !matrix->IsCreated() || matrix->GetEntryCount() == 0
            || static_cast<long long>(matrix->GetHeight()) * matrix->GetWidth() > MaxStoredDenseValues) {
            archive.GenerateBadArchive();
        }
        SetMatrix(matrix);
    }
    // What the computation needs of the stored settings, whatever the input.
    if(filter.GetHeight() != GetFilterCount() || filter.GetWidth() % (GetFilterHeight() * GetFilterWidth()) != 0
        || GetPaddingHeight() >= GetFilterHeight() || GetPaddingWidth() >= GetFilterWidth()
        || GetDilationHeight() != 1 || GetDilationWidth() != 1 || FreeTerms() == nullptr) {
        archive.GenerateBadArchive();
    }
    ForceReshape();
}

template<class TLegacyMatrix>
void CCnnBaseSparseConvLayer<TLegacyMatrix>::Reshape()
{
    CheckInputCount(1, -1);
    CheckInputsType(VexML::CT_Float);
    filter.CheckConsistency();
    const VexML::CBlobDesc& first = inputDescs[0];
    if(GetPaddingHeight() >= GetFilterHeight() || GetPaddingWidth() >= GetFilterWidth()
        || GetDilationHeight() != 1 || GetDilationWidth() != 1 || filter.GetHeight() != GetFilterCount()
        || static_cast<long long>(GetFilterHeight()) * GetFilterWidth() * first.Channels() != filter.GetWidth()
        || FreeTerms() == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    for(const VexML::CBlobDesc& input : inputDescs) {
        if(input.BatchLength() != 1 || input.Depth() != 1 || input.Height() < GetFilterHeight()
            || input.Width() < GetFilterWidth() || input.Height() != first.Height() || input.Width() != first.Width()
            || input.Channels() != first.Channels()) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        outputDescs.Add(OutputDescOf(input));
    }
}

template<class TLegacyMatrix>
void CCnnBaseSparseConvLayer<TLegacyMatrix>::RunOnce()
{
    BObjAssert(FreeTerms() != nullptr);
    if(GetStrideHeight() == 1 && GetStrideWidth() == 1 && paddingValue == 0) {
        // The engine multiplies the stored weights by the padded input directly.
        for(int i = 0; i < inputBlobs.Size(); ++i) {
            VexML::CDnnBlob& input = *inputBlobs[i];
            VexML::CDnnBlob& output = *outputBlobs[i];
            VexML::CConvolutionDesc desc;
            desc.Input = input.GetDesc();
            desc.Output = output.GetDesc();
            desc.Filter = VexML::CBlobDesc(VexML::CT_Float);
            desc.Filter.SetDimSize(VexML::BD_BatchWidth, GetFilterCount());
            desc.Filter.SetDimSize(VexML::BD_Height, GetFilterHeight());
            desc.Filter.SetDimSize(VexML::BD_Width, GetFilterWidth());
            desc.Filter.SetDimSize(VexML::BD_Channels, desc.Input.Channels());
            desc.PaddingHeight = GetPaddingHeight();
            desc.PaddingWidth = GetPaddingWidth();
            const BObj::CPtr<VexML::CDnnBlob>& terms = FreeTerms();
            const VexML::CFloatHandle freeTerms = terms->GetData<float>();
            MathEngine().BlobSparseConvolution(desc, input.GetData<float>(), filter.Desc(), &freeTerms,
                output.GetData<float>());
        }
        return;
    }
    std::vector<float> freeTerms(static_cast<std::size_t>(GetFilterCount()));
    FreeTerms()->CopyTo(freeTerms.data());
    for(int i = 0; i < inputBlobs.Size(); ++i) {
        VexML::CDnnBlob& input = *inputBlobs[i];
        VexML::CDnnBlob& output = *outputBlobs[i];
        const CWindowGeometry g = geometryOf(input.GetDesc(), output.GetDesc());
        const BObj::CPtr<VexML::CDnnBlob> planes = VexML::CDnnBlob::CreateVector(MathEngine(), VexML::CT_Float,
            static_cast<int>(static_cast<long long>(g.Channels) * g.PaddedHeight * g.PaddedWidth));
        const BObj::CPtr<VexML::CDnnBlob> patches = VexML::CDnnBlob::CreateDataBlob(MathEngine(), VexML::CT_Float, 1,
            g.BandRows * g.OutputWidth, filter.GetWidth());
        const BObj::CPtr<VexML::CDnnBlob> products = VexML::CDnnBlob::CreateDataBlob(MathEngine(), VexML::CT_Float, 1,
            g.BandRows * g.OutputWidth, GetFilterCount());
        for(int j = 0; j < input.GetObjectCount(); ++j) {
            const float* in = input.GetBuffer<float>(j * input.GetObjectSize(), input.GetObjectSize(), true);
            float* out = output.GetBuffer<float>(j * output.GetObjectSize(), output.GetObjectSize(), false);
            float* plane = planes->GetBuffer<float>(0, planes->GetDataSize(), false);
            fillPaddedPlanes(g, in, plane);
            planes->ReleaseBuffer(plane, true);
            input.ReleaseBuffer(const_cast<float*>(in), false);
            for(int row = 0; row < g.OutputHeight; row += g.BandRows) {
                const int rowCount = std::min(g.BandRows, g.OutputHeight - row);
                runBand(g, *planes, row, rowCount, *patches, *products);
                writeBand(g, *products, row, rowCount, freeTerms, out);
            }
            output.ReleaseBuffer(out, true);
        }
    }
}

template<class TLegacyMatrix>
typename CCnnBaseSparseConvLayer<TLegacyMatrix>::CWindowGeometry CCnnBaseSparseConvLayer<TLegacyMatrix>::geometryOf(
    const VexML::CBlobDesc& input, const VexML::CBlobDesc& output) const
{
    CWindowGeometry g;
    g.Channels = input.Channels();
    g.InputHeight = input.Height();
    g.InputWidth = input.Width();
    g.OutputHeight = output.Height();
    g.OutputWidth = output.Width();
    g.PaddedHeight = g.InputHeight + 2 * GetPaddingHeight();
    g.PaddedWidth = g.InputWidth + 2 * GetPaddingWidth();
    g.BandRows = static_cast<int>(std::clamp<long long>(
        PatchBandValues / (static_cast<long long>(filter.GetWidth()) * g.OutputWidth), 1, g.OutputHeight));
    return g;
}

// The object's channels as planes of the padded input, so that every window
// element of a row of outputs is a run of one plane's row.
template<class TLegacyMatrix>
void CCnnBaseSparseConvLayer<TLegacyMatrix>::fillPaddedPlanes(const CWindowGeometry& g, const float* input,
    float* planes) const
{
    const std::size_t planeSize = static_cast<std::size_t>(g.PaddedHeight) * g.PaddedWidth;
    std::fill_n(planes, planeSize * g.Channels, paddingValue);
    for(int y = 0; y < g.InputHeight; ++y) {
        for(int x = 0; x < g.InputWidth; ++x) {
            const float* pixel = input + (static_cast<std::size_t>(y) * g.InputWidth + x) * g.Channels;
            float* target = planes + static_cast<std::size_t>(y + GetPaddingHeight()) * g.PaddedWidth
                + (x + GetPaddingWidth());
            for(int c = 0; c < g.Channels; ++c) {
                target[c * planeSize] = pixel[c];
            }
        }
    }
}

// The transposed patches of a band of output rows (window element by
// output pixel), multiplied by the sparse filter into filter by pixel products.
template<class TLegacyMatrix>
void CCnnBaseSparseConvLayer<TLegacyMatrix>::runBand(const CWindowGeometry& g, VexML::CDnnBlob& planes, int firstRow,
    int rowCount, VexML::CDnnBlob& patches, VexML::CDnnBlob& products) const
{
    const int band = rowCount * g.OutputWidth;
    const std::size_t planeSize = static_cast<std::size_t>(g.PaddedHeight) * g.PaddedWidth;
    const float* plane = planes.GetBuffer<float>(0, planes.GetDataSize(), true);
    float* patch = patches.GetBuffer<float>(0, patches.GetDataSize(), false);
    const int strideWidth = GetStrideWidth();
    for(int dy = 0; dy < GetFilterHeight(); ++dy) {
        for(int dx = 0; dx < GetFilterWidth(); ++dx) {
            for(int c = 0; c < g.Channels; ++c) {
                float* target = patch + static_cast<std::size_t>((dy * GetFilterWidth() + dx) * g.Channels + c) * band;
                for(int r = 0; r < rowCount; ++r) {
                    const float* source = plane + c * planeSize
                        + static_cast<std::size_t>((firstRow + r) * GetStrideHeight() + dy) * g.PaddedWidth + dx;
                    float* row = target + static_cast<std::size_t>(r) * g.OutputWidth;
                    if(strideWidth == 1) {
                        std::copy_n(source, g.OutputWidth, row);
                    } else {
                        for(int x = 0; x < g.OutputWidth; ++x) {
                            row[x] = source[static_cast<std::size_t>(x) * strideWidth];
                        }
                    }
                }
            }
        }
    }
    patches.ReleaseBuffer(patch, true);
    planes.ReleaseBuffer(const_cast<float*>(plane), false);
    filter.MultiplyByDense(patches.GetData<float>(), band, products.GetData<float>());
}

template<class TLegacyMatrix>
void CCnnBaseSparseConvLayer<TLegacyMatrix>::writeBand(const CWindowGeometry& g, VexML::CDnnBlob& products,
    int firstRow, int rowCount, const std::vector<float>& freeTerms, float* output) const
{
    const int band = rowCount * g.OutputWidth;
    const int filterCount = GetFilterCount();
    const float* product = products.GetBuffer<float>(0, products.GetDataSize(), true);
    float* target = output + static_cast<std::size_t>(firstRow) * g.OutputWidth * filterCount;
    for(int p = 0; p < band; ++p) {
        for(int f = 0; f < filterCount; ++f) {
            target[static_cast<std::size_t>(p) * filterCount + f] =
                product[static_cast<std::size_t>(f) * band + p] + freeTerms[static_cast<std::size_t>(f)];
        }
    }
    products.ReleaseBuffer(const_cast<float*>(product), false);
}

template class CCnnBaseSparseConvLayer<CSparseFloatMatrix>;
template class CCnnBaseSparseConvLayer<CSparseMatrixWithCodeBook<unsigned char>>;
template class CCnnBaseSparseConvLayer<CSparseMatrixWithCodeBook<unsigned short>>;

namespace {

template<class TLayer>
BObj::CPtr<VexML::CBaseLayer> createLayer(VexML::IMathEngine& engine)
{
    return BObj::CPtr<VexML::CBaseLayer>(new TLayer(engine));
}

} // namespace

VEXML_REGISTER_LAYER(CCnnSparseConvLayer, "Image.Analysis.CnnSparseConvLayer", &createLayer<CCnnSparseConvLayer>);
VEXML_REGISTER_LAYER(CCnnSparseLayerWithQuantization<unsigned char>, "Image.Analysis.CnnSparseLayerWithQuantizationByte",
    &createLayer<CCnnSparseLayerWithQuantization<unsigned char>>);
VEXML_REGISTER_LAYER(CCnnSparseLayerWithQuantization<unsigned short>,
    "Image.Analysis.CnnSparseLayerWithQuantizationShort", &createLayer<CCnnSparseLayerWithQuantization<unsigned short>>);

} // namespace Image
