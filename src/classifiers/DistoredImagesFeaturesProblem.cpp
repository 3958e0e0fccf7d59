/*
 * Lays out the training samples in the constructor and leaves the costly feature computation for
 * later. The constructor turns the source problem into a list of samples, each naming its source
 * vector and whether its image stays undistorted. The vector count, classes and weights are
 * answered from that list without running the network. GetMatrix has fill walk the same list in
 * the same order, so matrix rows and the answers of sourceOf agree.
 */
#include "classifiers/DistoredImagesFeaturesProblem.h"
#include "vexml/Random.h"
#include "brioobj/Factory.h"

namespace Image {

CDistoredImagesFeaturesProblem::CDistoredImagesFeaturesProblem(const BObj::CPtr<CCnnFeaturesExtractor>& extractor,
                                                               const BObj::CArray<BObj::CPtr<IImage>>& images,
                                                               const BObj::CPtr<const VexML::IProblem>& sourceProblem,
                                                               int minSamplesPerClass, bool withRotations)
    : withRotations(withRotations), extractor(extractor), images(images), sourceProblem(sourceProblem)
{
    BObjAssert(extractor != nullptr && sourceProblem != nullptr);
    BObjAssert(!images.IsEmpty() && images.Size() == sourceProblem->GetVectorCount());
    std::vector<std::vector<int>> classes(static_cast<std::size_t>(sourceProblem->GetClassCount()));
    for(int i = 0; i < sourceProblem->GetVectorCount(); ++i) {
        const int classIndex = sourceProblem->GetClass(i);
        BObjAssert(classIndex >= 0 && classIndex < sourceProblem->GetClassCount());
        classes[static_cast<std::size_t>(classIndex)].push_back(i);
    }
    // One generator serves the classes in turn, so the number of copies drawn for one class shifts
    // the picks of the later ones.
    VexML::CRandom random(Seed);
    for(std::vector<int>& members : classes) {
        // Fixed before copies are appended, so draws come from the original members only. With 2
        // members and a minimum of 5, k runs over 2, 3, 4: three copies are added and the kept
        // flags become true, true, false, false, false.
        const int own = static_cast<int>(members.size());
        BObjAssert(own > 0);
        for(int k = own; k < minSamplesPerClass; ++k) {
            members.push_back(members[static_cast<std::size_t>(random.UniformInt(0, own - 1))]);
        }
        for(std::size_t k = 0; k < members.size(); ++k) {
            sampleSources.Add(members[k]);
            kept.push_back(static_cast<int>(k) < own);
        }
    }
    distortionParams = BObj::CreateObject<CCnnDistortionTransfromerParams>(CnnDistortionTransformerParamsClassName);
}

int CDistoredImagesFeaturesProblem::GetClassCount() const
{
    return sourceProblem->GetClassCount();
}

int CDistoredImagesFeaturesProblem::GetFeatureCount() const
{
    return extractor->GetFeaturesCount();
}

bool CDistoredImagesFeaturesProblem::IsDiscreteFeature(int /*index*/) const
{
    return false;
}

int CDistoredImagesFeaturesProblem::GetVectorCount() const
{
    return rowsPerSample() * sampleSources.Size();
}

int CDistoredImagesFeaturesProblem::sourceOf(int vectorIndex) const
{
    BObjAssert(vectorIndex >= 0);
    // With rotations a sample owns four consecutive rows, so row 7 belongs to sample 7 / 4 = 1 and
    // is its last turned image. Without them row and sample numbers coincide.
    const int sample = vectorIndex / rowsPerSample();
    BObjAssert(sample < sampleSources.Size());
    return sampleSources[sample];
}

int CDistoredImagesFeaturesProblem::GetClass(int index) const
{
    return sourceProblem->GetClass(sourceOf(index));
}

double CDistoredImagesFeaturesProblem::GetVectorWeight(int index) const
{
    // Copies and turned images carry the full weight of their source; it is not divided among
    // them.
    return sourceProblem->GetVectorWeight(sourceOf(index));
}

int CDistoredImagesFeaturesProblem::GetDiscretizationValue(int /*index*/) const
{
    return VexML::CMemoryProblem::DefaultDiscretizationValue;
}

VexML::CSparseFloatMatrixDesc CDistoredImagesFeaturesProblem::GetMatrix() const
{
    if(!matrix.has_value()) {
        // Assigned only once every row is there.
        matrix = fill();
    }
    return matrix->GetDesc();
}

VexML::CSparseFloatMatrix CDistoredImagesFeaturesProblem::fill() const
{
    // A new transformer each time: the distortions always start from its seed.
    const BObj::CPtr<CCnnDistortionTransfromer> transformer =
        BObj::CreateObject<CCnnDistortionTransfromer>(CnnDistortionTransformerClassName);
    VexML::CSparseFloatMatrix rows(extractor->GetFeaturesCount());
    for(int i = 0; i < sampleSources.Size(); ++i) {
        BObj::CPtr<IImage> image = images[sampleSources[i]];
        if(!kept[static_cast<std::size_t>(i)]) {
            BObj::CPtr<IImage> distorted;
            transformer->Transform(distorted, image.Ptr(), distortionParams.Ptr(), nullptr);
            image = distorted;
        }
        rows.AddRow(extractor->CalculateSparseFeatures(image.Ptr()));
        if(withRotations) {
            BObj::CArray<VexML::CSparseFloatVector> rotated;
            // For a copy the turned images derive from the distorted image. Their three rows must
            // directly follow the sample's own row, because sourceOf divides by four.
            CCnnFeaturesExtractor::CalculateRotatedFeatures(image.Ptr(), *extractor, rotated);
            for(const VexML::CSparseFloatVector& row : rotated) {
                rows.AddRow(row);
            }
        }
    }
    return rows;
}

} // namespace Image
