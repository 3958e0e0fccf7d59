// A fully connected layer whose weights are a sparse float matrix (outputs
// x inputs), multiplied on the host object by object. Inference only.
// Archive form: version 0, the polymorphic matrix, the free-terms blob.
#pragma once
#include "cnn/SparseMatrices.h"
#include "vexml/BaseLayer.h"

namespace Image {

class CCnnFullyConnectedSparseLayer : public VexML::CBaseLayer {
public:
    CCnnFullyConnectedSparseLayer();

    void Serialize(BObj::CArchive& archive) override;

protected:
    // Inputs of batch length 1, depth 1, whose object size is the weights'
    // column count.
    void Reshape() override;
    void RunOnce() override;
    void BackwardOnce() override;

private:
    BObj::CPtr<CSparseFloatMatrix> weights;
    BObj::CPtr<VexML::CDnnBlob> freeTerms;
};

} // namespace Image
