// Hash keys of binary descriptors: the sampled bits of one permutation, the
// same keys from every object of the same sizes, and the stored form.
#include "RandomDescriptors.h"
#include "Vocabulary.h"
#include "features/ArchiveBytes.h"
#include "retrieval/BinaryDescriptorsHashKeys.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace {

using BObj::CPtr;
using TestSupport::Joined;
using FeaturesTests::LoadError;
using FeaturesTests::StoredBytes;
using Image::CBinaryDescriptorsHashKeys;
using Image::CLshHashKeys;
using Image::IPointDescriptor;
using RetrievalTests::BinaryOf;
using RetrievalTests::Ones;
using TestSupport::IntBytes;
using TestSupport::InternalErrorSource;
using TestSupport::TBytes;

// Calculates into a fresh record and returns its keys as a plain vector, one per table, so that
// tests can compare them whole. The returned count must agree with the number of keys stored.
std::vector<uint64_t> KeysOf(const CBinaryDescriptorsHashKeys& hashKeys, const IPointDescriptor& descriptor)
{
    CLshHashKeys keys;
    const int count = hashKeys.CalculateHashKeys(descriptor, keys);
    EXPECT_EQ(count, keys.Keys.Size());
    return std::vector<uint64_t>(keys.Keys.begin(), keys.Keys.end());
}

// The descriptor of `bits` bits with the listed bits set.
CPtr<IPointDescriptor> WithBits(int bits, const std::vector<int>& set)
{
    // Rounds up to whole bytes: 63 bits take 8 bytes, 64 bits take 8 as well.
    std::vector<BObj::BYTE> bytes(static_cast<std::size_t>((bits + 7) / 8), 0);
    for(const int p : set) {
        // Bit 0 is the highest bit of byte 0. Position 10 goes to byte 1 as 0x80 >> 2 = 0x20.
        bytes[static_cast<std::size_t>(p / 8)] |= static_cast<BObj::BYTE>(0x80 >> (p % 8));
    }
    return BinaryOf(bytes, bits);
}

// The same Serialize call stores here and loads in LoadInto; the archive decides the direction, so
// the object can't be const.
TBytes Stored(CBinaryDescriptorsHashKeys& hashKeys)
{
    return StoredBytes([&](BObj::CArchive& a) { hashKeys.Serialize(a); });
}

// Returns the error text of the load, empty when it succeeded.
std::string LoadInto(CBinaryDescriptorsHashKeys& hashKeys, const TBytes& bytes)
{
    return LoadError(bytes, [&](BObj::CArchive& a) { hashKeys.Serialize(a); });
}

TEST(BinaryDescriptorsHashKeys, ThePermutationIsDrawnInItsFixedOrder)
{
    // The xorshift generator from 42, j drawn in [i, n - 1] for i = 0 .. n - 2.
    CBinaryDescriptorsHashKeys hashKeys;
    hashKeys.Initialize(16, 4, 2);
    // All 16 positions are kept although 2 tables of 4 bits sample only the first 8. The literal
    // list fails on a change of the seed, of the generator or of the order of draws, any of which
    // would change the keys.
    const std::vector<int> expected{0, 10, 9, 5, 7, 11, 12, 6, 13, 3, 1, 15, 8, 14, 2, 4};
    EXPECT_EQ(expected, std::vector<int>(hashKeys.GetPermutation().begin(), hashKeys.GetPermutation().end()));
    EXPECT_EQ(2, hashKeys.GetIndexParams()->GetTablesCount());
    EXPECT_EQ(4, hashKeys.GetIndexParams()->GetKeyBits());
    EXPECT_EQ(0, hashKeys.GetIndexParams()->GetAuxDataBits());
}

TEST(BinaryDescriptorsHashKeys, EachKeyBitIsOneSampledDescriptorBit)
{
    // 4 tables of 16 bits use every one of 64 bits exactly once; 2 tables of
    // 16 bits leave half of the permutation unsampled.
    for(const int tables : {4, 2}) {
        CBinaryDescriptorsHashKeys hashKeys;
        hashKeys.Initialize(64, 16, tables);
        const BObj::CArray<int>& permutation = hashKeys.GetPermutation();
        // Sorted, the entries must be exactly 0 to 63, so no descriptor bit is repeated or left
        // out.
        std::vector<int> sorted(permutation.begin(), permutation.end());
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> all(64);
        std::iota(all.begin(), all.end(), 0);
        ASSERT_EQ(all, sorted);
        for(int entry = 0; entry < 64; ++entry) {
            std::vector<uint64_t> expected(static_cast<std::size_t>(tables), 0);
            // Table t samples entries 16t to 16t + 15, the lowest entry into the lowest key bit.
            // Entry 37 sets bit 5 of key 2 when there are 4 tables; with 2 tables only entries 0
            // to 31 are sampled, so the same descriptor gives zero keys.
            if(entry < tables * 16) {
                expected[static_cast<std::size_t>(entry / 16)] = uint64_t{1} << (entry % 16);
            }
            EXPECT_EQ(expected, KeysOf(hashKeys, *WithBits(64, {permutation[entry]}))) << tables << " " << entry;
        }
        EXPECT_EQ(std::vector<uint64_t>(static_cast<std::size_t>(tables), 0), KeysOf(hashKeys, *Ones(64, 0)));
    }
}

TEST(BinaryDescriptorsHashKeys, SixtyFourKeyBitsUseTheTopBit)
{
    CBinaryDescriptorsHashKeys hashKeys;
    hashKeys.Initialize(128, 64, 2);
    EXPECT_EQ(std::vector<uint64_t>(2, ~uint64_t{0}), KeysOf(hashKeys, *Ones(128, 128)));
    // Entry 63 is the last one sampled by the first table and belongs in bit 63 of its key. The
    // second table starts at entry 64, so its key stays 0.
    const int last = hashKeys.GetPermutation()[63];
    EXPECT_EQ((std::vector<uint64_t>{uint64_t{1} << 63, 0}), KeysOf(hashKeys, *WithBits(128, {last})));
}

TEST(BinaryDescriptorsHashKeys, EqualSizesGiveEqualKeysAndTheRecordIsReplaced)
{
    CBinaryDescriptorsHashKeys first;
    CBinaryDescriptorsHashKeys second;
    first.Initialize(512, 24, 5);
    second.Initialize(256, 8, 3);
    // The second Initialize must leave nothing of the first, neither the positions nor the state
    // of the generator, or the keys below would differ.
    second.Initialize(512, 24, 5); // starts over
    RetrievalTests::TRandom random(7);
    for(int i = 0; i < 20; ++i) {
        const CPtr<IPointDescriptor> d = RetrievalTests::RandomBinary(512, random);
        EXPECT_EQ(KeysOf(first, *d), KeysOf(second, *d));
    }
    // The record gets the table count of keys and the object's parameters.
    CLshHashKeys keys;
    // The record starts with nine stale keys and another object's parameters, so a call that only
    // appended or overwrote the first five would be noticed.
    keys.Keys.Add(uint64_t{99}, 9);
    CBinaryDescriptorsHashKeys other;
    other.Initialize(512, 4, 2);
    keys.Params = other.GetIndexParams();
    EXPECT_EQ(5, first.CalculateHashKeys(*Ones(512, 512), keys));
    EXPECT_EQ(5, keys.Keys.Size());
    EXPECT_EQ(first.GetIndexParams(), keys.Params);
    for(const uint64_t key : keys.Keys) {
        // With every descriptor bit set, the 24 key bits are all 1 and the 40 bits above them must
        // stay 0.
        EXPECT_EQ((uint64_t{1} << 24) - 1, key);
    }
}

TEST(BinaryDescriptorsHashKeys, BrokenPreconditionsAreInternalErrors)
{
    CBinaryDescriptorsHashKeys hashKeys;
    CLshHashKeys keys;
    // Before Initialize there is no permutation, so calculating keys, asking for the parameters
    // and storing are all refused.
    EXPECT_NE("", InternalErrorSource([&] { hashKeys.CalculateHashKeys(*Ones(64, 1), keys); }));
    EXPECT_NE("", InternalErrorSource([&] { hashKeys.GetIndexParams(); }));
    EXPECT_NE("", InternalErrorSource([&] { Stored(hashKeys); }));
    struct CCase {
        int Bits;
        int KeyBits;
        int Tables;
    };
    // The cases break the limits on key bits (1 to 64), on the table count (at least 1) and on the
    // sampled bits, which must fit in the descriptor: 16 * 5 = 80 and 64 * 2 = 128 both exceed 64.
    // The 65-bit key gets a 128-bit descriptor so that only its width is wrong.
    for(const CCase& c :
        {CCase{64, 0, 1}, CCase{128, 65, 1}, CCase{64, 8, 0}, CCase{64, 16, 5}, CCase{0, 1, 1}, CCase{64, 64, 2}}) {
        EXPECT_NE("", InternalErrorSource([&] { hashKeys.Initialize(c.Bits, c.KeyBits, c.Tables); }))
            << c.Bits << " " << c.KeyBits << " " << c.Tables;
    }
    // A refused Initialize doesn't leave the object half set up.
    EXPECT_FALSE(hashKeys.IsInitialized());
    hashKeys.Initialize(64, 16, 4);
    // Another size or kind of descriptor: no empty result.
    EXPECT_NE("", InternalErrorSource([&] { hashKeys.CalculateHashKeys(*Ones(63, 1), keys); }));
    EXPECT_NE("", InternalErrorSource([&] { hashKeys.CalculateHashKeys(*Ones(128, 1), keys); }));
    // 64 floats match the expected size in number, so only the kind of descriptor is wrong here.
    EXPECT_NE("", InternalErrorSource(
                      [&] { hashKeys.CalculateHashKeys(*RetrievalTests::Floats(std::vector<float>(64, 1)), keys); }));
}

TEST(BinaryDescriptorsHashKeys, StoredFormReloadsWithTheSameKeys)
{
    CBinaryDescriptorsHashKeys hashKeys;
    hashKeys.Initialize(16, 4, 3);
    const TBytes stored = Stored(hashKeys);
    std::vector<int> permutation(hashKeys.GetPermutation().begin(), hashKeys.GetPermutation().end());
    // After a zero version byte come the number of positions, the positions themselves, the key
    // bits and the table count: here 16, sixteen positions, 4 and 3, which makes 19 integers.
    permutation.insert(permutation.begin(), 16);
    permutation.push_back(4);
    permutation.push_back(3);
    EXPECT_EQ(Joined({{0x00}, IntBytes(permutation)}), stored);

    hashKeys.Initialize(512, 48, 5);
    CBinaryDescriptorsHashKeys reloaded;
    // The new object is never initialized; the load alone has to make it ready for use.
    ASSERT_EQ("", LoadInto(reloaded, Stored(hashKeys)));
    EXPECT_EQ(512, reloaded.GetDescriptorBits());
    EXPECT_EQ(48, reloaded.GetIndexParams()->GetKeyBits());
    EXPECT_EQ(5, reloaded.GetIndexParams()->GetTablesCount());
    RetrievalTests::TRandom random(11);
    for(int i = 0; i < 10; ++i) {
        const CPtr<IPointDescriptor> d = RetrievalTests::RandomBinary(512, random);
        EXPECT_EQ(KeysOf(hashKeys, *d), KeysOf(reloaded, *d));
    }
}

TEST(BinaryDescriptorsHashKeys, BadStoredDataIsRefusedAndLeavesTheObject)
{
    // 8 positions, key bits, table count.
    const auto form = [](std::vector<int> positions, int keyBits, int tables) {
        // The count is prepended from the list itself, so it always agrees with the positions. The
        // case with a negative count therefore builds its bytes by hand.
        positions.insert(positions.begin(), static_cast<int>(positions.size()));
        positions.push_back(keyBits);
        positions.push_back(tables);
        return Joined({{0x00}, IntBytes(positions)});
    };
    const std::vector<int> identity{0, 1, 2, 3, 4, 5, 6, 7};
    const TBytes good = form(identity, 4, 2);
    struct CCase {
        const char* What;
        TBytes Bytes;
    };
    // Each entry spoils one thing. The 65-bit key comes with 72 positions so that it isn't refused
    // for sampling too many, while 3 tables of 4 bits need 12 positions and only 8 are there.
    // Valid positions for 8 bits are 0 to 7, which makes 8 the first one refused.
    const CCase cases[] = {
        {"version 1", Joined({{0x01}, IntBytes({8, 0, 1, 2, 3, 4, 5, 6, 7, 4, 2})})},
        {"negative count", Joined({{0x00}, IntBytes({-1, 4, 2})})},
        {"key bits 0", form(identity, 0, 2)},
        {"key bits 65", form(std::vector<int>(72, 0), 65, 1)},
        {"no table", form(identity, 4, 0)},
        {"more sampled bits than positions", form(identity, 4, 3)},
        {"a position past the bits", form({0, 1, 2, 3, 4, 5, 6, 8}, 4, 2)},
        {"a negative position", form({0, 1, 2, 3, 4, 5, -1, 7}, 4, 2)},
        {"truncated", TBytes(good.begin(), good.end() - 1)},
    };
    CBinaryDescriptorsHashKeys hashKeys;
    hashKeys.Initialize(64, 16, 4);
    // These keys are the reference for the unchanged object. One object goes through all the
    // cases, so a load must not alter it before the whole record is accepted, not even when the
    // data ends early.
    const std::vector<uint64_t> keys = KeysOf(hashKeys, *Ones(64, 20));
    for(const CCase& c : cases) {
        EXPECT_EQ("ERR_BAD_ARCHIVE", LoadInto(hashKeys, c.Bytes)) << c.What;
        EXPECT_EQ(keys, KeysOf(hashKeys, *Ones(64, 20))) << c.What;
    }
    ASSERT_EQ("", LoadInto(hashKeys, good));
    EXPECT_EQ(8, hashKeys.GetDescriptorBits());
    // Repeated positions and a key of all 64 bits are accepted.
    ASSERT_EQ("", LoadInto(hashKeys, form(std::vector<int>(64, 5), 64, 1)));
    // Every position is 5, so that single descriptor bit fills the whole key. Loading checks the
    // range of the positions but doesn't require a permutation.
    EXPECT_EQ(std::vector<uint64_t>{~uint64_t{0}}, KeysOf(hashKeys, *WithBits(64, {5})));
}

} // namespace
