// Hash keys of float descriptors: bit i of table t's key is the sign of the
// dot product of the descriptor with the sparse random hyperplane
// t * keyBits + i (five coordinates, through the origin), so that vectors
// with a small angle between them tend to share keys.
#pragma once
#include "retrieval/DescriptorsHashKeysForLSH.h"
#include "brioobj/Archive.h"

namespace Image {

// A hyperplane through the origin: Weights[k] at coordinate Indices[k] (a
// coordinate may occur twice); the weights have unit Euclidean length, at
// least one negative and one non-negative.
struct CRandomHyperplane {
    BObj::CArray<int> Indices;
    BObj::CArray<float> Weights;
};

class CDescriptorsHashKeys : public IDescriptorsHashKeysForLSH {
public:
    // The coordinates every hyperplane touches.
    static constexpr int NonZeroCount = 5;

    // Dimension at least 5, key bits in [1, 64], table count at least 1
    // (internal errors otherwise). A second call starts over and replaces
    // everything.
    void Initialize(int dimension, int keyBits, int tablesCount);

    bool IsInitialized() const { return initialized; }
    int GetDimension() const { return dimension; }
    int GetKeyBits() const { return keyBits; }
    int GetTablesCount() const { return tablesCount; }
    int GetNonZeroCount() const { return nonZeroCount; }
    // Table count * key bits planes; plane t * keyBits + i gives bit i of
    // table t's key.
    const BObj::CArray<CRandomHyperplane>& GetHyperplanes() const { return hyperplanes; }

    // A sum of exactly 0 (or NaN) gives a clear bit.
    int CalculateHashKeys(const IPointDescriptor& descriptor, CLshHashKeys& keys) const override;
    BObj::CPtr<IInvertedLshMatchIndexParams> GetIndexParams() const override;

    // Version 1 (version 0 reads the same): dimension, non-zero count, key
    // bits, table count, plane count, then per plane version 0, the indices
    // and the weights (arrays). Loading refuses with ERR_BAD_ARCHIVE sizes
    // out of range, planes of another length or count and indices outside
    // the dimension, and then leaves the object as it was; the weights are
    // taken as stored. Storing an uninitialised object is an internal error.
    void Serialize(BObj::CArchive& archive) override;

private:
    bool initialized = false;
    int dimension = 0;
    int keyBits = 0;
    int tablesCount = 0;
    BObj::CPtr<CInvertedLshMatchIndexParams> indexParams;
    int nonZeroCount = 0;
    BObj::CArray<CRandomHyperplane> hyperplanes;

    void load(BObj::CArchive& archive);
};

} // namespace Image
