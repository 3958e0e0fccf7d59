// The training problem over the training images of the classifier on CNN
// features in its precise mode: a plain problem of one vector per image,
// with every class of fewer than m vectors topped up by copies of randomly
// chosen members (generator seed 43), each copy's image distorted by the
// distortion transformer before its features are computed; optionally each
// sample is followed by the features of its image turned by 90, 180 and 270
// degrees. Samples are grouped by class in increasing class order.
//
// The features are computed on the first request of the matrix. When that
// fails (the extractor or the transformer raises), the matrix stays empty
// and the next request starts again, the distortions from the transformer's
// seed as the first time: a half-filled matrix is never used.
#pragma once
#include "classifiers/CnnDistortionTransformer.h"
#include "classifiers/CnnFeaturesExtractor.h"
#include "image/Image.h"
#include "vexml/Problem.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include <optional>
#include <vector>

namespace Image {

class CDistoredImagesFeaturesProblem : public VexML::IProblem {
public:
    static constexpr unsigned int Seed = 43;

    // At least one image and as many as the source problem has vectors
    // (internal error otherwise); every class must have a vector.
    CDistoredImagesFeaturesProblem(const BObj::CPtr<CCnnFeaturesExtractor>& extractor,
                                   const BObj::CArray<BObj::CPtr<IImage>>& images,
                                   const BObj::CPtr<const VexML::IProblem>& sourceProblem, int minSamplesPerClass,
                                   bool withRotations);

    int GetClassCount() const override;
    int GetFeatureCount() const override;
    bool IsDiscreteFeature(int index) const override;
    int GetVectorCount() const override;
    int GetClass(int index) const override;
    VexML::CSparseFloatMatrixDesc GetMatrix() const override;
    double GetVectorWeight(int index) const override;
    int GetDiscretizationValue(int index) const override;

    // The source vector of every sample, and whether each keeps its image undistorted.
    const BObj::CArray<int>& GetSampleSources() const { return sampleSources; }
    bool IsKeptSample(int sample) const { return kept[static_cast<std::size_t>(sample)]; }

private:
    const bool withRotations;
    BObj::CArray<int> sampleSources;
    std::vector<bool> kept;
    BObj::CPtr<CCnnDistortionTransfromerParams> distortionParams;
    const BObj::CPtr<CCnnFeaturesExtractor> extractor;
    const BObj::CArray<BObj::CPtr<IImage>> images;
    const BObj::CPtr<const VexML::IProblem> sourceProblem;
    mutable std::optional<VexML::CSparseFloatMatrix> matrix;

    int rowsPerSample() const { return withRotations ? 4 : 1; }
    int sourceOf(int vectorIndex) const;
    VexML::CSparseFloatMatrix fill() const;
};

} // namespace Image
