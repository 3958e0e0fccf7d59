// The fully connected layer: every input object (all its values as one
// vector of K) becomes NumberOfElements values, weights x object + free terms.
// The weights are NumberOfElements x K (BatchWidth = elements, Channels = K).
#pragma once
#include "vexml/BaseLayer.h"

namespace VexML {

class VEXML_EXPORT CFullyConnectedLayer : public CBaseLayer {
public:
    static constexpr const char* ClassName = "VexML.FullyConnectedLayer";

    explicit CFullyConnectedLayer(IMathEngine& mathEngine, const char* name = "FullyConnectedLayer");

    int GetNumberOfElements() const { return numberOfElements; }
    void SetNumberOfElements(int value);

    BObj::CPtr<CDnnBlob> GetWeightsData() const;
    // Takes a copy; NumberOfElements x K values.
    void SetWeightsData(const BObj::CPtr<CDnnBlob>& weights);
    BObj::CPtr<CDnnBlob> GetFreeTermData() const;
    // Takes a copy (null means zero), one value per element.
    void SetFreeTermData(const BObj::CPtr<CDnnBlob>& freeTerms);

    void FilterLayerParams(float threshold) override;
    void Serialize(BObj::CArchive& archive) override;

protected:
    void Reshape() override;
    void RunOnce() override;

private:
    int numberOfElements = 1;
};

} // namespace VexML
