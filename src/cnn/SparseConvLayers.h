// Convolution layers whose filter is a sparse matrix in blobs (filter count
// rows, filter height x width x channels columns): only the stored weights
// are multiplied, by the math engine. Inference only. Archive form: version
// 1, the base convolution form, then the blob matrix; version 0 (read only)
// holds a polymorphic matrix of the class's legacy matrix class instead.
#pragma once
#include "cnn/SparseMatrices.h"
#include "vexml/ConvLayer.h"
#include <vector>

namespace Image {

template<class TLegacyMatrix>
class CCnnBaseSparseConvLayer : public VexML::CBaseConvLayer {
public:
    explicit CCnnBaseSparseConvLayer(VexML::IMathEngine& mathEngine);

    BObj::CPtr<VexML::CDnnBlob> GetFilterData() const override;
    void SetFilterData(const BObj::CPtr<VexML::CDnnBlob>& newFilter) override;
    // Replaces the sparse filter by the matrix; internal error for null or
    // an empty matrix.
    template<class T>
    void SetMatrix(const CSparseMatrix<T>* matrix)
    {
        BObjAssert(matrix != nullptr && matrix->IsCreated());
        BObj::CArray<float> dense;
        matrix->GetDense(dense);
        filter = CSparseBlobMatrix(matrix->GetHeight(), matrix->GetWidth(), dense.GetPtr(), MathEngine());
        ForceReshape();
    }
    const CSparseBlobMatrix& GetMatrix() const { return filter; }

    void Serialize(BObj::CArchive& archive) override;

protected:
    // Float inputs of batch length 1, depth 1, all of the first input's size,
    // whose channels fit the matrix's columns.
    void Reshape() override;
    void RunOnce() override;
    void BackwardOnce() override;

private:
    CSparseBlobMatrix filter;
    float paddingValue = 0;

    // The sizes of one run over an input.
    struct CWindowGeometry {
        int Channels = 0;
        int InputHeight = 0;
        int InputWidth = 0;
        int OutputHeight = 0;
        int OutputWidth = 0;
        int PaddedHeight = 0;
        int PaddedWidth = 0;
        // Output rows whose patches are multiplied together.
        int BandRows = 1;
    };

    CWindowGeometry geometryOf(const VexML::CBlobDesc& input, const VexML::CBlobDesc& output) const;
    void fillPaddedPlanes(const CWindowGeometry& g, const float* input, float* planes) const;
    void runBand(const CWindowGeometry& g, VexML::CDnnBlob& planes, int firstRow, int rowCount,
        VexML::CDnnBlob& patches, VexML::CDnnBlob& products) const;
    void writeBand(const CWindowGeometry& g, VexML::CDnnBlob& products, int firstRow, int rowCount,
        const std::vector<float>& freeTerms, float* output) const;
};

class CCnnSparseConvLayer : public CCnnBaseSparseConvLayer<CSparseFloatMatrix> {
public:
    using CCnnBaseSparseConvLayer::CCnnBaseSparseConvLayer;
};

// T = unsigned char or unsigned short int.
template<class T>
class CCnnSparseLayerWithQuantization : public CCnnBaseSparseConvLayer<CSparseMatrixWithCodeBook<T>> {
public:
    using CCnnBaseSparseConvLayer<CSparseMatrixWithCodeBook<T>>::CCnnBaseSparseConvLayer;
};

} // namespace Image
