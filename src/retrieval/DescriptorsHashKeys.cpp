/*
 * Turns a float descriptor into one integer key per hash table by testing on which side of many
 * sparse hyperplanes it lies. The planes come either from Initialize, which draws them from a
 * fixed seed, or from load, which reads them from an archive; one of the two must run before keys
 * are calculated or the object is stored. Both build everything in locals and swap it in at the
 * end, so the planes, the sizes and the index parameters change together.
 */
#include "retrieval/DescriptorsHashKeys.h"
#include "math/XorShiftRandom.h"
#include <cmath>
#include <limits>
#include <utility>

namespace Image {

namespace {

// Another seed gives other planes, and keys made with them cannot be compared with keys made
// before.
constexpr BObj::UINT64 RandomSeed = 42;

bool AreKeySizesValid(int keyBits, int tablesCount)
{
    // A key is a uint64_t and bit i is set by a shift of i, which is defined up to 63 only.
    return keyBits >= 1 && keyBits <= 64 && tablesCount >= 1;
}

// Five coordinates, then weights drawn again until their length is above
// the double epsilon and they hold a negative and a non-negative one.
CRandomHyperplane DrawRandomHyperplane(CXorShiftRandom& random, int dimension, int nonZeroCount)
{
    CRandomHyperplane plane;
    // The order of draws, indices first and then weights, is part of the result: changing it
    // changes the planes that a given seed produces.
    for(int k = 0; k < nonZeroCount; ++k) {
        plane.Indices.Add(random.NextInt(0, dimension - 1));
    }
    plane.Weights.SetSize(nonZeroCount);
    double norm = 0;
    // One weight cannot have both signs, so the loop ends only for a count of at least 2.
    for(;;) {
        bool negative = false;
        bool nonNegative = false;
        double sum = 0;
        for(float& w : plane.Weights) {
            // Maps a draw from 0..1 to -1..1: 0.75 becomes 0.5 and 0.25 becomes -0.5. A weight of
            // exactly 0 counts as non-negative.
            w = 2.0f * (static_cast<float>(random.NextDouble(0.0, 1.0)) - 0.5f);
            (w < 0 ? negative : nonNegative) = true;
            sum += static_cast<double>(w * w);
        }
        norm = std::sqrt(sum);
        if(norm >= std::numeric_limits<double>::epsilon() && negative && nonNegative) {
            break;
        }
    }
    // The norm is positive, so scaling keeps the signs checked above.
    for(float& w : plane.Weights) {
        w /= static_cast<float>(norm);
    }
    return plane;
}

} // namespace

void CDescriptorsHashKeys::Initialize(int newDimension, int newKeyBits, int newTablesCount)
{
    BObjAssert(newDimension >= NonZeroCount);
    BObjAssert(AreKeySizesValid(newKeyBits, newTablesCount));
    // Multiplied in 64 bits, as 64 key bits times 33554432 tables is already 2^31, one more than
    // an int holds.
    const long long planesCount = static_cast<long long>(newKeyBits) * newTablesCount;
    BObjAssert(planesCount <= std::numeric_limits<int>::max());
    CXorShiftRandom random(RandomSeed);
    BObj::CArray<CRandomHyperplane> planes;
    planes.SetBufferSize(static_cast<int>(planesCount));
    for(long long h = 0; h < planesCount; ++h) {
        planes.Add(DrawRandomHyperplane(random, newDimension, NonZeroCount));
    }
    // A new object is made rather than the old one altered, because keys calculated earlier may
    // still point to the old one.
    indexParams = new CInvertedLshMatchIndexParams(newTablesCount, newKeyBits, 0);
    hyperplanes.Swap(planes);
    dimension = newDimension;
    keyBits = newKeyBits;
    tablesCount = newTablesCount;
    nonZeroCount = NonZeroCount;
    initialized = true;
}

int CDescriptorsHashKeys::CalculateHashKeys(const IPointDescriptor& descriptor, CLshHashKeys& keys) const
{
    BObjAssert(initialized);
    BObjAssert(!descriptor.IsBinary() && descriptor.GetFloatsCount() == dimension);
    const BObj::CArray<float>& values = descriptor.GetFloatData();
    BObjAssert(values.Size() == dimension);
    // The plane pointer below runs on without a bounds test of its own, so the total is checked up
    // front.
    BObjAssert(static_cast<long long>(tablesCount) * keyBits <= hyperplanes.Size());
    keys.Params = indexParams;
    keys.Keys.SetSize(tablesCount);
    const CRandomHyperplane* plane = hyperplanes.GetPtr();
    for(int t = 0; t < tablesCount; ++t) {
        uint64_t key = 0;
        // The pointer is not reset between tables: with 3 key bits, table 0 uses planes 0 to 2 and
        // table 1 planes 3 to 5.
        for(int i = 0; i < keyBits; ++i, ++plane) {
            const int count = plane->Indices.Size();
            BObjAssert(plane->Weights.Size() == count);
            float sum = 0;
            for(int k = 0; k < count; ++k) {
                const int at = plane->Indices[k];
                BObjAssert(at >= 0 && at < dimension);
                sum += values[at] * plane->Weights[k];
            }
            // With 3 key bits, sums of 0.5, -0.2 and 0.1 set bits 0 and 2, giving the key 5.
            if(sum > 0) {
                key |= uint64_t{1} << i;
            }
        }
        keys.Keys[t] = key;
    }
    return tablesCount;
}

BObj::CPtr<IInvertedLshMatchIndexParams> CDescriptorsHashKeys::GetIndexParams() const
{
    BObjAssert(initialized);
    return indexParams;
}

void CDescriptorsHashKeys::Serialize(BObj::CArchive& archive)
{
    if(archive.IsLoading()) {
        load(archive);
        return;
    }
    BObjAssert(initialized);
    archive.SerializeVersion(1);
    archive << dimension << nonZeroCount << keyBits << tablesCount << hyperplanes.Size();
    for(const CRandomHyperplane& plane : hyperplanes) {
        archive.SerializeVersion(0);
        archive << plane.Indices << plane.Weights;
    }
}

void CDescriptorsHashKeys::load(BObj::CArchive& archive)
{
    archive.SerializeVersion(1);
    int loadedDimension = 0;
    int loadedNonZeroCount = 0;
    int loadedKeyBits = 0;
    int loadedTablesCount = 0;
    int planesCount = 0;
    archive >> loadedDimension >> loadedNonZeroCount >> loadedKeyBits >> loadedTablesCount >> planesCount;
    // The non-zero count may differ from NonZeroCount, since key calculation takes the length from
    // each plane. The product test also rejects a zero or negative plane count, as both factors
    // are at least 1.
    if(loadedNonZeroCount < 1 || loadedNonZeroCount > loadedDimension ||
       !AreKeySizesValid(loadedKeyBits, loadedTablesCount) ||
       static_cast<long long>(loadedKeyBits) * loadedTablesCount != planesCount) {
        archive.GenerateBadArchive();
    }
    // A plane takes its version and two counts at least.
    archive.CheckStoredCount(planesCount, 1 + 4 + 4);
    BObj::CArray<CRandomHyperplane> planes;
    for(int h = 0; h < planesCount; ++h) {
        archive.SerializeVersion(0);
        CRandomHyperplane plane;
        archive >> plane.Indices >> plane.Weights;
        if(plane.Indices.Size() != loadedNonZeroCount || plane.Weights.Size() != loadedNonZeroCount) {
            archive.GenerateBadArchive();
        }
        for(const int at : plane.Indices) {
            // CalculateHashKeys uses these indices directly on the descriptor's values and asserts
            // their range, so bad ones are turned away here as archive errors.
            if(at < 0 || at >= loadedDimension) {
                archive.GenerateBadArchive();
            }
        }
        planes.Add(std::move(plane));
    }
    indexParams = new CInvertedLshMatchIndexParams(loadedTablesCount, loadedKeyBits, 0);
    hyperplanes.Swap(planes);
    dimension = loadedDimension;
    nonZeroCount = loadedNonZeroCount;
    keyBits = loadedKeyBits;
    tablesCount = loadedTablesCount;
    initialized = true;
}

} // namespace Image
