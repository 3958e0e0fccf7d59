// Hash keys of binary descriptors: the key of table t samples the descriptor
// bits at positions t * keyBits ... (t + 1) * keyBits - 1 of one random
// permutation of the bit positions (bit i of the key from the i-th sampled
// position), so that bit strings at a small Hamming distance tend to share
// the key of some table.
#pragma once
#include "retrieval/DescriptorsHashKeysForLSH.h"
#include "brioobj/Archive.h"

namespace Image {

class CBinaryDescriptorsHashKeys : public IDescriptorsHashKeysForLSH {
public:
    // Key bits in [1, 64], table count at least 1 and table count * key bits
    // at most descriptor bits (internal errors otherwise). A second call
    // starts over and replaces everything.
    void Initialize(int descriptorBits, int keyBits, int tablesCount);

    bool IsInitialized() const { return initialized; }
    int GetDescriptorBits() const { return descriptorBits; }
    int GetKeyBits() const { return keyBits; }
    int GetTablesCount() const { return tablesCount; }
    // One entry per descriptor bit; the entries past table count * key bits
    // are kept and stored but never sampled.
    const BObj::CArray<int>& GetPermutation() const { return permutation; }

    int CalculateHashKeys(const IPointDescriptor& descriptor, CLshHashKeys& keys) const override;
    BObj::CPtr<IInvertedLshMatchIndexParams> GetIndexParams() const override;

    // Version 0: the permutation (int count n = descriptor bits, then n
    // positions), key bits, table count. Loading refuses with ERR_BAD_ARCHIVE
    // sizes out of range and positions outside [0, n), and then leaves the
    // object as it was. Storing an uninitialised object is an internal error.
    void Serialize(BObj::CArchive& archive) override;

private:
    bool initialized = false;
    int descriptorBits = 0;
    int keyBits = 0;
    int tablesCount = 0;
    BObj::CPtr<CInvertedLshMatchIndexParams> indexParams;
    BObj::CArray<int> permutation;

    void load(BObj::CArchive& archive);
};

} // namespace Image
