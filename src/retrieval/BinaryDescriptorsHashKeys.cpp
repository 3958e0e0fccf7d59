/*
 * Shuffles the descriptor's bit positions once and cuts the front of the result into one run of
 * keyBits positions per table; a hash key collects the descriptor bits found at its run.
 * Initialize or a loading Serialize has to come before calculating keys, asking for the index
 * parameters or storing. The permutation itself is stored, so a loaded object gives the same keys
 * without drawing again.
 */
#include "retrieval/BinaryDescriptorsHashKeys.h"
#include "math/XorShiftRandom.h"
#include <utility>

namespace Image {

namespace {

constexpr BObj::UINT64 RandomSeed = 42;

// Keeps the runs inside the permutation: 512 descriptor bits allow 16 tables of 32 bits but not 17
// (544). The product is taken in long long so that it cannot overflow.
bool AreSizesValid(long long descriptorBits, int keyBits, int tablesCount)
{
    return keyBits >= 1 && keyBits <= 64 && tablesCount >= 1 &&
           static_cast<long long>(tablesCount) * keyBits <= descriptorBits;
}

} // namespace

void CBinaryDescriptorsHashKeys::Initialize(int newDescriptorBits, int newKeyBits, int newTablesCount)
{
    BObjAssert(AreSizesValid(newDescriptorBits, newKeyBits, newTablesCount));
    BObj::CArray<int> positions;
    positions.SetSize(newDescriptorBits);
    for(int i = 0; i < newDescriptorBits; ++i) {
        positions[i] = i;
    }
    CXorShiftRandom random(RandomSeed);
    // Fisher-Yates shuffle: entry i is drawn from those not yet placed, itself included. The order
    // of the draws determines the permutation, so changing it changes the keys.
    for(int i = 0; i + 1 < newDescriptorBits; ++i) {
        const int j = random.NextInt(i, newDescriptorBits - 1);
        if(j != i) {
            std::swap(positions[i], positions[j]);
        }
    }
    indexParams = new CInvertedLshMatchIndexParams(newTablesCount, newKeyBits, 0);
    permutation.Swap(positions);
    descriptorBits = newDescriptorBits;
    keyBits = newKeyBits;
    tablesCount = newTablesCount;
    initialized = true;
}

int CBinaryDescriptorsHashKeys::CalculateHashKeys(const IPointDescriptor& descriptor, CLshHashKeys& keys) const
{
    BObjAssert(initialized);
    BObjAssert(descriptor.IsBinary() && descriptor.GetBitsCount() == descriptorBits);
    const BObj::CArray<BYTE>& bytes = descriptor.GetBinaryData();
    BObjAssert(static_cast<long long>(bytes.Size()) * 8 >= descriptorBits);
    keys.Params = indexParams;
    keys.Keys.SetSize(tablesCount);
    const BYTE* data = bytes.GetPtr();
    const int* position = permutation.GetPtr();
    for(int t = 0; t < tablesCount; ++t) {
        uint64_t key = 0;
        for(int i = 0; i < keyBits; ++i, ++position) {
            const int p = *position;
            // Bits count from the top of each byte: p = 10 tests byte 1 with mask 0x20.
            if((data[p >> 3] & (0x80 >> (p & 7))) != 0) {
                key |= uint64_t{1} << i;
            }
        }
        keys.Keys[t] = key;
    }
    return tablesCount;
}

BObj::CPtr<IInvertedLshMatchIndexParams> CBinaryDescriptorsHashKeys::GetIndexParams() const
{
    BObjAssert(initialized);
    return indexParams;
}

void CBinaryDescriptorsHashKeys::Serialize(BObj::CArchive& archive)
{
    if(archive.IsLoading()) {
        load(archive);
        return;
    }
    BObjAssert(initialized);
    archive.SerializeVersion(0);
    archive << permutation << keyBits << tablesCount;
}

void CBinaryDescriptorsHashKeys::load(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    BObj::CArray<int> loadedPermutation;
    int loadedKeyBits = 0;
    int loadedTablesCount = 0;
    archive >> loadedPermutation >> loadedKeyBits >> loadedTablesCount;
    const int bits = loadedPermutation.Size();
    if(!AreSizesValid(bits, loadedKeyBits, loadedTablesCount)) {
        archive.GenerateBadArchive();
    }
    // CalculateHashKeys indexes the descriptor's bytes with these positions directly, so they are
    // checked here.
    for(const int position : loadedPermutation) {
        if(position < 0 || position >= bits) {
            archive.GenerateBadArchive();
        }
    }
    indexParams = new CInvertedLshMatchIndexParams(loadedTablesCount, loadedKeyBits, 0);
    permutation.Swap(loadedPermutation);
    descriptorBits = bits;
    keyBits = loadedKeyBits;
    tablesCount = loadedTablesCount;
    initialized = true;
}

} // namespace Image
