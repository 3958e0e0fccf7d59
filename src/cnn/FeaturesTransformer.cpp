/*
 * Holds the state and checks that the transformers share: the trained flag, the two feature counts
 * and their stored form. A derived Train calls BeginTraining first and FinishTraining last, so the
 * object counts as trained only once its learned data is in place. Loading runs in two steps:
 * SerializeBase reads into a separate CBasePart, and TakeBase copies it over after the derived
 * class has checked its own data, so that refused data leaves the object as it was.
 */
#include "cnn/FeaturesTransformer.h"
#include "vexml/StoredLimits.h"
#include <cmath>
#include <limits>
#include <utility>

namespace Image {

VexML::CSparseFloatVector CBaseFeaturesTransformer::Transform(const VexML::CSparseFloatVector&) const
{
    FeaturesTransformerAssert(false);
    return {};
}

BObj::CPtr<VexML::IProblem> CBaseFeaturesTransformer::TransformProblem(const VexML::IProblem* problem) const
{
    CheckTrained();
    FeaturesTransformerAssert(problem != nullptr && problem->GetFeatureCount() == inputFeaturesCount);
    FeaturesTransformerAssert(outputFeaturesCount != -1);
    BObj::CPtr<VexML::CMemoryProblem> result(new VexML::CMemoryProblem(outputFeaturesCount, problem->GetClassCount()));
    const VexML::CSparseFloatMatrixDesc matrix = problem->GetMatrix();
    for(int i = 0; i < problem->GetVectorCount(); ++i) {
        const VexML::CSparseFloatVector vector(matrix.GetRow(i));
        // Transform is virtual, so one loop serves the different transformers: the derived mapping
        // is applied row by row while the class labels pass through unchanged.
        result->Add(Transform(vector), 1.0, problem->GetClass(i));
    }
    return result.Ptr();
}

int CBaseFeaturesTransformer::GetOutputFeaturesCount(const VexML::IProblem* problem) const
{
    // The untrained answer comes before the problem is looked at, so even a null problem gives -1
    // here.
    if(!isTrained) {
        return -1;
    }
    FeaturesTransformerAssert(problem != nullptr && problem->GetFeatureCount() == inputFeaturesCount);
    return outputFeaturesCount;
}

int CBaseFeaturesTransformer::BeginTraining(const VexML::IProblem* problem) const
{
    FeaturesTransformerAssert(problem != nullptr && !isTrained);
    const int count = problem->GetFeatureCount();
    FeaturesTransformerAssert(count >= 1 && count <= MaxFeaturesCount);
    return count;
}

void CBaseFeaturesTransformer::FinishTraining(int inputCount, int outputCount)
{
    FeaturesTransformerAssert(outputCount >= 1 && outputCount <= MaxFeaturesCount);
    inputFeaturesCount = inputCount;
    outputFeaturesCount = outputCount;
    isTrained = true;
}

void CBaseFeaturesTransformer::ResetBase()
{
    isTrained = false;
    inputFeaturesCount = -1;
    outputFeaturesCount = -1;
}

void CBaseFeaturesTransformer::CheckTrained() const
{
    FeaturesTransformerAssert(isTrained);
}

void CBaseFeaturesTransformer::CheckInputIndexes(const VexML::CSparseFloatVector& vector) const
{
    const VexML::CFloatVectorDesc desc = vector.GetDesc();
    // Relies on the indexes being in ascending order, so that the last is the greatest: with 5
    // input features a last index of 4 passes and 5 fails. The size test comes first because an
    // empty vector has no last element.
    FeaturesTransformerAssert(desc.Size == 0 || desc.Indexes[desc.Size - 1] < inputFeaturesCount);
}

void CBaseFeaturesTransformer::SerializeBase(BObj::CArchive& archive, CBasePart& loaded) const
{
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        archive << isTrained << inputFeaturesCount << outputFeaturesCount;
        return;
    }
    archive >> loaded.IsTrained >> loaded.InputFeaturesCount >> loaded.OutputFeaturesCount;
    if(loaded.IsTrained) {
        VexML::CheckStoredValue(archive, loaded.InputFeaturesCount, 1, MaxFeaturesCount);
        VexML::CheckStoredValue(archive, loaded.OutputFeaturesCount, 1, MaxFeaturesCount);
    } else if(loaded.InputFeaturesCount != -1 || loaded.OutputFeaturesCount != -1) {
        archive.GenerateBadArchive();
    }
}

void CBaseFeaturesTransformer::TakeBase(const CBasePart& loaded)
{
    isTrained = loaded.IsTrained;
    inputFeaturesCount = loaded.InputFeaturesCount;
    outputFeaturesCount = loaded.OutputFeaturesCount;
}

void SerializeFloatVector(BObj::CArchive& archive, VexML::CFloatVector& vector)
{
    if(archive.IsStoring()) {
        archive.WriteSmallValue(vector.Size() == 0 ? -1 : vector.Size());
        for(int i = 0; i < vector.Size(); ++i) {
            archive << static_cast<double>(vector[i]);
        }
        return;
    }
    const int count = archive.ReadSmallValue();
    VexML::CheckStoredValue(archive, count, -1, MaxFeaturesCount);
    // Checked before the vector is allocated, so a damaged count cannot demand more memory than
    // the rest of the stream could fill.
    archive.CheckStoredCount(count < 0 ? 0 : count, sizeof(double));
    VexML::CFloatVector loaded(count < 0 ? 0 : count);
    for(int i = 0; i < loaded.Size(); ++i) {
        double value = 0;
        archive >> value;
        // The writer widens floats: a finite value beyond them is damage.
        if(std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
            archive.GenerateBadArchive();
        }
        // Infinities and NaN get past the test above, since a float can hold them, and load
        // unchanged.
        loaded.SetAt(i, static_cast<float>(value));
    }
    // Assigned last, so a failure part-way leaves the caller's vector untouched.
    vector = std::move(loaded);
}

} // namespace Image
