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
    if(filter.GetHeight() != GetFilterCount() || filter.GetWidth() % (GetFilterHeight() * GetFilterWidth()) != 0) {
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
    const int patchWidth = filter.GetWidth();
    for(int i = 0; i < inputBlobs.Size(); ++i) {
        VexML::CDnnBlob& input = *inputBlobs[i];
        VexML::CDnnBlob& output = *outputBlobs[i];
        const int pixels = output.GetHeight() * output.GetWidth();
        const int bandPixels = static_cast<int>(std::clamp<long long>(PatchBandValues / patchWidth, 1, pixels));
        const BObj::CPtr<VexML::CDnnBlob> patches =
            VexML::CDnnBlob::CreateDataBlob(MathEngine(), VexML::CT_Float, 1, bandPixels, patchWidth);
        const BObj::CPtr<VexML::CDnnBlob> products =
            VexML::CDnnBlob::CreateDataBlob(MathEngine(), VexML::CT_Float, 1, bandPixels, GetFilterCount());
        for(int j = 0; j < input.GetObjectCount(); ++j) {
            const float* in = input.GetBuffer<float>(j * input.GetObjectSize(), input.GetObjectSize(), true);
            float* out = output.GetBuffer<float>(j * output.GetObjectSize(), output.GetObjectSize(), false);
            runObject(in, input.GetDesc(), out, output.GetDesc(), *patches, *products, bandPixels);
            output.ReleaseBuffer(out, true);
            input.ReleaseBuffer(const_cast<float*>(in), false);
        }
    }
}

// One object, band of output pixels by band: the band's patches transposed
// (window element by pixel), multiplied by the sparse filter into filter by
// pixel products, then written out per pixel with the free terms.
template<class TLegacyMatrix>
void CCnnBaseSparseConvLayer<TLegacyMatrix>::runObject(const float* input, const VexML::CBlobDesc& inputDesc,
    float* output, const VexML::CBlobDesc& outputDesc, VexML::CDnnBlob& patches, VexML::CDnnBlob& products,
    int bandPixels)
{
    const int channels = inputDesc.Channels();
    const int inputHeight = inputDesc.Height();
    const int inputWidth = inputDesc.Width();
    const int outputWidth = outputDesc.Width();
    const int pixels = outputDesc.Height() * outputWidth;
    const int filterCount = GetFilterCount();
    std::vector<float> freeTerms(static_cast<std::size_t>(filterCount));
    FreeTerms()->CopyTo(freeTerms.data());
    float* patch = patches.GetBuffer<float>(0, patches.GetDataSize(), false);
    float* product = products.GetBuffer<float>(0, products.GetDataSize(), false);
    for(int begin = 0; begin < pixels; begin += bandPixels) {
        const int band = std::min(bandPixels, pixels - begin);
        for(int p = 0; p < band; ++p) {
            const int y = (begin + p) / outputWidth;
            const int x = (begin + p) % outputWidth;
            for(int dy = 0; dy < GetFilterHeight(); ++dy) {
                const int iy = y * GetStrideHeight() - GetPaddingHeight() + dy;
                for(int dx = 0; dx < GetFilterWidth(); ++dx) {
                    const int ix = x * GetStrideWidth() - GetPaddingWidth() + dx;
                    float* target = patch + static_cast<std::size_t>((dy * GetFilterWidth() + dx) * channels) * band + p;
                    const bool inside = iy >= 0 && iy < inputHeight && ix >= 0 && ix < inputWidth;
                    const float* source = input + (static_cast<std::size_t>(iy) * inputWidth + ix) * channels;
                    for(int c = 0; c < channels; ++c) {
                        target[static_cast<std::size_t>(c) * band] = inside ? source[c] : paddingValue;
                    }
                }
            }
        }
        filter.MultiplyByDense(patches.GetData<float>(), band, products.GetData<float>());
        for(int p = 0; p < band; ++p) {
            float* pixel = output + static_cast<std::size_t>(begin + p) * filterCount;
            for(int f = 0; f < filterCount; ++f) {
                pixel[f] = product[static_cast<std::size_t>(f) * band + p] + freeTerms[static_cast<std::size_t>(f)];
            }
        }
    }
    products.ReleaseBuffer(product, false);
    patches.ReleaseBuffer(patch, false);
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
