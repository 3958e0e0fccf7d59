// Convolution layers whose filter is a sparse matrix in blobs (filter count
// rows, filter height x width x channels columns): only the stored weights
// are multiplied, by the math engine. Inference only. Archive form: version
// 1, the base convolution form, then the blob matrix; version 0 (read only)
// holds a polymorphic matrix of the class's legacy matrix class instead.
#pragma once
#include "cnn/SparseMatrices.h"
#include "vexml/ConvLayer.h"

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

    void runObject(const float* input, const VexML::CBlobDesc& inputDesc, float* output,
        const VexML::CBlobDesc& outputDesc, VexML::CDnnBlob& patches, VexML::CDnnBlob& products, int bandPixels);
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
