/*
 * Stores and loads convolution layers whose filter is written in a compact form after the base
 * layer's own data. Serialize fixes the order and the checks, and calls the virtual WriteFilter or
 * ReadFilter, which hand the blob to the quantised or sparse routines. While storing, the layer is
 * briefly without its filter, so nothing else may use it then.
 */
#include "cnn/CompressedConvLayers.h"
#include "cnn/CompressedBlobs.h"
#include "vexml/Registration.h"
#include "brioobj/Archive.h"

namespace Image {

void CCnnConvCompressedLayer::Serialize(BObj::CArchive& archive)
{
    BObjAssert(archive.IsStoring() || archive.IsLoading());
    archive.SerializeVersion(0);
    if(archive.IsLoading()) {
        // The base part comes first: it restores the filter count, height and width that the
        // separately read blob is compared with below.
        CConvLayer::Serialize(archive);
        if(Filter() != nullptr) {
            // The compact form is the only filter of the layer.
            archive.GenerateBadArchive();
        }
        BObj::CPtr<VexML::CDnnBlob> filter;
        ReadFilter(filter, archive);
        if(filter->GetObjectCount() != GetFilterCount() || filter->GetHeight() != GetFilterHeight()
            || filter->GetWidth() != GetFilterWidth()) {
            archive.GenerateBadArchive();
        }
        SetFilterData(filter);
        return;
    }
    const BObj::CPtr<VexML::CDnnBlob> filter = GetFilterData();
    BObjAssert(filter != nullptr);
    // With the filter detached, the base class writes its form without one, which is what loading
    // expects. The local pointer keeps the blob alive until it is put back, also when writing
    // throws.
    Filter() = nullptr;
    try {
        CConvLayer::Serialize(archive);
        WriteFilter(filter, archive);
    } catch(...) {
        Filter() = filter;
        throw;
    }
    Filter() = filter;
}

template<class T>
void CCnnConvQuantizedLayer<T>::WriteFilter(const BObj::CPtr<VexML::CDnnBlob>& filter, BObj::CArchive& archive)
{
    StoreQuantizedBlob<T>(filter, archive);
}

template<class T>
void CCnnConvQuantizedLayer<T>::ReadFilter(BObj::CPtr<VexML::CDnnBlob>& filter, BObj::CArchive& archive)
{
    LoadQuantizedBlob<T>(filter, archive);
}

// The template members are defined in this source, so other sources can link only the
// instantiations named here; a further index type needs its own line.
template class CCnnConvQuantizedLayer<unsigned char>;
template class CCnnConvQuantizedLayer<unsigned short>;

void CCnnConvSparseLayer::WriteFilter(const BObj::CPtr<VexML::CDnnBlob>& filter, BObj::CArchive& archive)
{
    StoreSparseBlob(filter, archive);
}

void CCnnConvSparseLayer::ReadFilter(BObj::CPtr<VexML::CDnnBlob>& filter, BObj::CArchive& archive)
{
    LoadSparseBlob(filter, archive);
}

namespace {

template<class TLayer>
BObj::CPtr<VexML::CBaseLayer> createLayer(VexML::IMathEngine& engine)
{
    return BObj::CPtr<VexML::CBaseLayer>(new TLayer(engine));
}

} // namespace

VEXML_REGISTER_LAYER(CCnnConvQuantizedLayer<unsigned char>, "Image.Analysis.ConvByteQuantizedLayer",
    &createLayer<CCnnConvQuantizedLayer<unsigned char>>);
VEXML_REGISTER_LAYER(CCnnConvQuantizedLayer<unsigned short>, "Image.Analysis.ConvShortQuantizedLayer",
    &createLayer<CCnnConvQuantizedLayer<unsigned short>>);
VEXML_REGISTER_LAYER(CCnnConvSparseLayer, "Image.Analysis.ConvSparseLayer", &createLayer<CCnnConvSparseLayer>);

} // namespace Image
