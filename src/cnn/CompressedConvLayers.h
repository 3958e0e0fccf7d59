// Convolution layers that compute as the ML layer's own convolution but keep
// their filter in a model file in a compact form: quantised with byte or
// 16-bit indices, or sparse. Archive form: version 0, the convolution layer's
// form without the filter, then the filter in the class's form.
#pragma once
#include "vexml/ConvLayer.h"

namespace Image {

class CCnnConvCompressedLayer : public VexML::CConvLayer {
public:
    explicit CCnnConvCompressedLayer(VexML::IMathEngine& mathEngine) : CConvLayer(mathEngine) {}

    virtual void WriteFilter(const BObj::CPtr<VexML::CDnnBlob>& filter, BObj::CArchive& archive) = 0;
    virtual void ReadFilter(BObj::CPtr<VexML::CDnnBlob>& filter, BObj::CArchive& archive) = 0;

    void Serialize(BObj::CArchive& archive) override;
};

// T = unsigned char or unsigned short int.
template<class T>
class CCnnConvQuantizedLayer : public CCnnConvCompressedLayer {
public:
    explicit CCnnConvQuantizedLayer(VexML::IMathEngine& mathEngine) : CCnnConvCompressedLayer(mathEngine) {}
    void WriteFilter(const BObj::CPtr<VexML::CDnnBlob>& filter, BObj::CArchive& archive) override;
    void ReadFilter(BObj::CPtr<VexML::CDnnBlob>& filter, BObj::CArchive& archive) override;
};

class CCnnConvSparseLayer : public CCnnConvCompressedLayer {
public:
    explicit CCnnConvSparseLayer(VexML::IMathEngine& mathEngine) : CCnnConvCompressedLayer(mathEngine) {}
    void WriteFilter(const BObj::CPtr<VexML::CDnnBlob>& filter, BObj::CArchive& archive) override;
    void ReadFilter(BObj::CPtr<VexML::CDnnBlob>& filter, BObj::CArchive& archive) override;
};

} // namespace Image
