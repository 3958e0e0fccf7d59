// Features transformers: maps from the feature vectors of a classic
// classifier to other feature vectors, trained once on a training problem.
//
// IFeaturesTransformer is the interface; CBaseFeaturesTransformer holds what
// every transformer shares (the trained flag and the feature counts it takes
// and gives) and transforms whole problems. The transformers themselves are in
// FeaturesTransformers.h.
//
// Stored form of the base part: version record (0), trained flag (bool),
// input count, output count (int32). Loading refuses, as bad data, counts that
// do not fit the flag: -1 and -1 untrained, 1 to MaxFeaturesCount trained.
#pragma once
#include "vexml/Problem.h"
#include "brioobj/Archive.h"
#include "brioobj/Ptr.h"
#include <source_location>

namespace Image {

// The most features a transformer takes or gives.
constexpr int MaxFeaturesCount = 1 << 26;

// The internal errors of the transformers and of the features transforming
// model name this source, under which their callers know them.
constexpr const char* FeaturesTransformerSource = "FeaturesTransfromer";
inline void FeaturesTransformerAssert(bool condition, std::source_location where = std::source_location::current())
{
    if(!condition) {
        BObj::GenerateInternalError(FeaturesTransformerSource, static_cast<int>(where.line()));
    }
}

class IFeaturesTransformer : public virtual BObj::IObject {
public:
    // Learns from the problem; internal error when trained or for no problem.
    virtual void Train(const VexML::IProblem* problem) = 0;
    virtual bool IsTrained() const = 0;
    // Forgets the training.
    virtual void Reset() = 0;
    virtual VexML::CSparseFloatVector Transform(const VexML::CSparseFloatVector& vector) const = 0;
    // A new problem of the transformed vectors, each with weight 1 and its class.
    virtual BObj::CPtr<VexML::IProblem> TransformProblem(const VexML::IProblem* problem) const = 0;
    // The output feature count for a problem of the input count; -1 when untrained.
    virtual int GetOutputFeaturesCount(const VexML::IProblem* problem) const = 0;
};

class CBaseFeaturesTransformer : public IFeaturesTransformer {
public:
    bool IsTrained() const override { return isTrained; }
    // Every transformer has its own; this one is an internal error.
    VexML::CSparseFloatVector Transform(const VexML::CSparseFloatVector& vector) const override;
    BObj::CPtr<VexML::IProblem> TransformProblem(const VexML::IProblem* problem) const override;
    int GetOutputFeaturesCount(const VexML::IProblem* problem) const override;

    // -1 until trained.
    int InputFeaturesCount() const { return inputFeaturesCount; }
    int OutputFeaturesCount() const { return outputFeaturesCount; }

protected:
    // The base part of the stored form as read, before it is taken over.
    struct CBasePart {
        bool IsTrained = false;
        int InputFeaturesCount = -1;
        int OutputFeaturesCount = -1;
    };

    // Internal error unless untrained and given a problem of 1 to
    // MaxFeaturesCount features; returns the feature count.
    int BeginTraining(const VexML::IProblem* problem) const;
    // Internal error unless the output count is 1 to MaxFeaturesCount.
    void FinishTraining(int inputCount, int outputCount);
    void ResetBase();
    // Internal error when untrained.
    void CheckTrained() const;
    // Internal error unless every stored index of the vector is below the input count.
    void CheckInputIndexes(const VexML::CSparseFloatVector& vector) const;

    // Storing writes the base part; loading reads and checks it into `loaded`.
    void SerializeBase(BObj::CArchive& archive, CBasePart& loaded) const;
    void TakeBase(const CBasePart& loaded);

private:
    bool isTrained = false;
    int inputFeaturesCount = -1;
    int outputFeaturesCount = -1;
};

// The vector form of a VexML::CFloatVector: the element count as a compact
// integer (-1, the null vector, for one of no elements), then each element as
// a double. Loading refuses a count below -1 or beyond the stream.
void SerializeFloatVector(BObj::CArchive& archive, VexML::CFloatVector& vector);

} // namespace Image
