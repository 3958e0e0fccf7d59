// Hash keys of float descriptors: signs against sparse random hyperplanes
// drawn in a fixed order, and the stored form.
#include "RandomDescriptors.h"
#include "Vocabulary.h"
#include "features/ArchiveBytes.h"
#include "retrieval/DescriptorsHashKeys.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using BObj::CPtr;
using TestSupport::Joined;
using FeaturesTests::LoadError;
using FeaturesTests::StoredBytes;
using Image::CDescriptorsHashKeys;
using Image::CLshHashKeys;
using Image::IPointDescriptor;
using RetrievalTests::FloatsOf;
using TestSupport::IntBytes;
using TestSupport::InternalErrorSource;
using TestSupport::TBytes;

// Copies the keys, one for each table, into a plain vector so that tests can compare whole sets
// with ==. The returned count must equal the number of tables.
std::vector<uint64_t> KeysOf(const CDescriptorsHashKeys& hashKeys, const IPointDescriptor& descriptor)
{
    CLshHashKeys keys;
    EXPECT_EQ(hashKeys.GetTablesCount(), hashKeys.CalculateHashKeys(descriptor, keys));
    return std::vector<uint64_t>(keys.Keys.begin(), keys.Keys.end());
}

TBytes Stored(CDescriptorsHashKeys& hashKeys)
{
    return StoredBytes([&](BObj::CArchive& a) { hashKeys.Serialize(a); });
}

std::string LoadInto(CDescriptorsHashKeys& hashKeys, const TBytes& bytes)
{
    return LoadError(bytes, [&](BObj::CArchive& a) { hashKeys.Serialize(a); });
}

TBytes FloatBytes(const std::vector<float>& values)
{
    TBytes bytes(values.size() * 4);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes. The case with no weights comes through here.
    if(!values.empty()) {
        std::memcpy(bytes.data(), values.data(), bytes.size());
    }
    return bytes;
}

// Builds a float from its exact bits, so expected weights need no decimal rounding. Copying with
// memcpy avoids reading an integer through a float pointer, which the language does not define.
float FloatOfBits(uint32_t bits)
{
    float value = 0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

TEST(DescriptorsHashKeys, HyperplanesAreDrawnInTheirFixedOrder)
{
    // Five coordinates, then five weights, plane after plane, from 42.
    CDescriptorsHashKeys hashKeys;
    // The arguments are the dimension, the bits per key and the number of tables, so 2 bits in 1
    // table make 2 planes.
    hashKeys.Initialize(128, 2, 1);
    ASSERT_EQ(2, hashKeys.GetHyperplanes().Size());
    const Image::CRandomHyperplane& first = hashKeys.GetHyperplanes()[0];
    const Image::CRandomHyperplane& second = hashKeys.GetHyperplanes()[1];
    EXPECT_EQ((std::vector<int>{0, 80, 69, 20, 39}), std::vector<int>(first.Indices.begin(), first.Indices.end()));
    EXPECT_EQ((std::vector<int>{14, 103, 41, 44, 97}), std::vector<int>(second.Indices.begin(), second.Indices.end()));
    // The five weights are about 0.180, 0.458, 0.289, 0.558 and -0.602, and their squares add up
    // to 1. They are compared bit for bit, so a change in the order of drawing or in the rounding
    // fails here. Such a change could also alter the keys of equal descriptors.
    const std::vector<float> firstWeights{FloatOfBits(0x3e383fd6), FloatOfBits(0x3eea5516), FloatOfBits(0x3e9418d0),
                                          FloatOfBits(0x3f0ee1e4), FloatOfBits(0xbf1a3b9f)};
    EXPECT_EQ(firstWeights, std::vector<float>(first.Weights.begin(), first.Weights.end()));
    EXPECT_EQ(FloatOfBits(0xbf4d4d73), second.Weights[0]);
}

TEST(DescriptorsHashKeys, PlanesAreSparseUnitAndOfBothSigns)
{
    CDescriptorsHashKeys hashKeys;
    // Dimension 5 is the smallest that Initialize accepts, as a plane samples five coordinates. 64
    // bits in 8 tables make the 512 planes expected below.
    hashKeys.Initialize(5, 64, 8);
    ASSERT_EQ(512, hashKeys.GetHyperplanes().Size());
    EXPECT_EQ(5, hashKeys.GetNonZeroCount());
    for(const Image::CRandomHyperplane& plane : hashKeys.GetHyperplanes()) {
        ASSERT_EQ(5, plane.Indices.Size());
        ASSERT_EQ(5, plane.Weights.Size());
        double length = 0;
        bool negative = false;
        bool nonNegative = false;
        for(int k = 0; k < 5; ++k) {
            EXPECT_TRUE(plane.Indices[k] >= 0 && plane.Indices[k] < 5);
            // The sum is kept in double so that its own rounding stays far below the tolerance of
            // 1e-5 on the unit length.
            length += static_cast<double>(plane.Weights[k]) * plane.Weights[k];
            (plane.Weights[k] < 0 ? negative : nonNegative) = true;
        }
        EXPECT_NEAR(1.0, length, 1e-5);
        // A plane needs weights of both signs. Otherwise a descriptor with no negative values
        // would fall on the same side of it whatever those values are.
        EXPECT_TRUE(negative && nonNegative);
    }
}

TEST(DescriptorsHashKeys, KeyBitsAreSignsOfTheDotProducts)
{
    // A vector and its opposite fall on opposite sides of every plane they
    // are not on; 64-bit keys then use bit 63.
    CDescriptorsHashKeys hashKeys;
    hashKeys.Initialize(128, 64, 3);
    RetrievalTests::TRandom random(5);
    for(int i = 0; i < 10; ++i) {
        std::vector<float> values = RetrievalTests::RandomValues(128, random);
        const std::vector<uint64_t> keys = KeysOf(hashKeys, *FloatsOf(values));
        for(float& v : values) {
            v = -v;
        }
        const std::vector<uint64_t> opposite = KeysOf(hashKeys, *FloatsOf(values));
        for(int t = 0; t < 3; ++t) {
            // Negating the vector negates each dot product, so each bit flips and the XOR has all
            // 64 bits set. Keys of 4 bits would give just 15 here, as their upper bits stay clear.
            EXPECT_EQ(~uint64_t{0}, keys[static_cast<std::size_t>(t)] ^ opposite[static_cast<std::size_t>(t)]);
        }
    }
    // Zero on every sampled coordinate (here: every coordinate no plane of
    // 16 touches is 1, the sampled ones 0) gives key 0 everywhere.
    CDescriptorsHashKeys few;
    // 4 tables of 4 bits make 16 planes with 5 coordinates each. They touch at most 80 of the 128
    // coordinates, so at least 48 ones remain in the vector and must have no effect on the keys.
    few.Initialize(128, 4, 4);
    std::vector<float> unsampled(128, 1.0f);
    for(const Image::CRandomHyperplane& plane : few.GetHyperplanes()) {
        for(const int at : plane.Indices) {
            unsampled[static_cast<std::size_t>(at)] = 0;
        }
    }
    EXPECT_EQ(std::vector<uint64_t>(4, 0), KeysOf(few, *FloatsOf(unsampled)));
    // A dot product of exactly 0 leaves its bit clear, because a bit is set just for a sum above
    // 0. If 0 counted as positive, each 4-bit key would be 15.
    EXPECT_EQ(std::vector<uint64_t>(4, 0), KeysOf(few, *FloatsOf(std::vector<float>(128, 0.0f))));
}

TEST(DescriptorsHashKeys, EqualSizesGiveEqualKeysAndStoredCopiesToo)
{
    CDescriptorsHashKeys first;
    CDescriptorsHashKeys second;
    first.Initialize(128, 24, 5);
    // The second object is first set up with other sizes. Initializing it again must drop the old
    // planes and restart the random sequence, or its keys would differ from those of the first.
    second.Initialize(64, 8, 2);
    second.Initialize(128, 24, 5);
    CDescriptorsHashKeys reloaded;
    ASSERT_EQ("", LoadInto(reloaded, Stored(first)));
    // Version 0 reads the same way.
    TBytes older = Stored(first);
    // The version is the first stored byte. The check makes sure that the next line changes a 1
    // into a 0 and not some other item.
    ASSERT_EQ(0x01, older[0]);
    older[0] = 0x00;
    CDescriptorsHashKeys fromOlder;
    ASSERT_EQ("", LoadInto(fromOlder, older));
    // An object read from version 0 is stored as version 1 again, so its bytes match those of the
    // first object, version byte included.
    EXPECT_EQ(Stored(first), Stored(fromOlder));
    RetrievalTests::TRandom random(3);
    for(int i = 0; i < 20; ++i) {
        const CPtr<IPointDescriptor> d = RetrievalTests::RandomFloats(128, random);
        const std::vector<uint64_t> keys = KeysOf(first, *d);
        EXPECT_EQ(keys, KeysOf(second, *d));
        EXPECT_EQ(keys, KeysOf(reloaded, *d));
    }
    EXPECT_EQ(24, reloaded.GetIndexParams()->GetKeyBits());
    EXPECT_EQ(5, reloaded.GetIndexParams()->GetTablesCount());
}

TEST(DescriptorsHashKeys, BrokenPreconditionsAreInternalErrors)
{
    CDescriptorsHashKeys hashKeys;
    CLshHashKeys keys;
    const CPtr<IPointDescriptor> d = FloatsOf(std::vector<float>(8, 1.0f));
    // Before Initialize there are no planes, so hashing, reading the index parameters and storing
    // are all refused.
    EXPECT_NE("", InternalErrorSource([&] { hashKeys.CalculateHashKeys(*d, keys); }));
    EXPECT_NE("", InternalErrorSource([&] { hashKeys.GetIndexParams(); }));
    EXPECT_NE("", InternalErrorSource([&] { Stored(hashKeys); }));
    struct CCase {
        int Dimension;
        int KeyBits;
        int Tables;
    };
    // Each case breaks one limit: dimension 4 is below the five sampled coordinates, 0 and 65 lie
    // outside the 1 to 64 bits that a key can hold, and the last has no table.
    for(const CCase& c : {CCase{4, 8, 1}, CCase{8, 0, 1}, CCase{8, 65, 1}, CCase{8, 8, 0}}) {
        EXPECT_NE("", InternalErrorSource([&] { hashKeys.Initialize(c.Dimension, c.KeyBits, c.Tables); }))
            << c.Dimension << " " << c.KeyBits << " " << c.Tables;
    }
    // A refused Initialize leaves the object uninitialized, and the valid call after it still
    // works.
    EXPECT_FALSE(hashKeys.IsInitialized());
    hashKeys.Initialize(8, 8, 1);
    // The descriptor must match the object's dimension and kind: 7 values against 8 are refused,
    // and so is a binary descriptor of 8 bits.
    EXPECT_NE("", InternalErrorSource([&] { hashKeys.CalculateHashKeys(*FloatsOf({1, 2, 3, 4, 5, 6, 7}), keys); }));
    EXPECT_NE("", InternalErrorSource([&] { hashKeys.CalculateHashKeys(*RetrievalTests::Ones(8, 8), keys); }));
}

// The stored form of one object with the given items, every plane holding
// `indices` and `weights`.
TBytes Form(int dimension, int nonZero, int keyBits, int tables, int planes, const std::vector<int>& indices,
            const std::vector<float>& weights)
{
    // The header is a version byte and five ints, 21 bytes. A plane of three indices and three
    // weights adds 1 + 4 + 12 + 4 + 12 = 33, so two such planes make 87 bytes in all.
    TBytes bytes = Joined({{0x01}, IntBytes({dimension, nonZero, keyBits, tables, planes})});
    for(int h = 0; h < planes; ++h) {
        // Both lengths come from the vectors and not from nonZero, so a case can store a plane
        // that disagrees with the header.
        const TBytes plane = Joined({{0x00},
                                   IntBytes({static_cast<int>(indices.size())}),
                                   IntBytes(indices),
                                   IntBytes({static_cast<int>(weights.size())}),
                                   FloatBytes(weights)});
        bytes.insert(bytes.end(), plane.begin(), plane.end());
    }
    return bytes;
}

TEST(DescriptorsHashKeys, BadStoredDataIsRefusedAndLeavesTheObject)
{
    const std::vector<int> indices{0, 1, 2};
    const std::vector<float> weights{0.6f, -0.8f, 0.0f};
    TBytes newer = Form(8, 3, 2, 1, 2, indices, weights);
    newer[0] = 0x02;
    struct CCase {
        const char* What;
        TBytes Bytes;
    };
    // Where it can, a case keeps its other items consistent. 65 key bits come with 65 planes, and
    // 0 bits or no table with 0 planes, so the plane count is not what gets them refused. In
    // "fewer planes than bits", 2 bits in 2 tables need 4 planes and 2 are given.
    const CCase cases[] = {
        {"version 2", newer},
        {"non-zero count 0", Form(8, 0, 2, 1, 2, {}, {})},
        {"non-zero count above the dimension", Form(2, 3, 2, 1, 2, indices, weights)},
        {"key bits 0", Form(8, 3, 0, 1, 0, indices, weights)},
        {"key bits 65", Form(8, 3, 65, 1, 65, indices, weights)},
        {"no table", Form(8, 3, 2, 0, 0, indices, weights)},
        {"fewer planes than bits", Form(8, 3, 2, 2, 2, indices, weights)},
        {"a negative plane count", Form(8, 3, 2, 1, -1, indices, weights)},
        {"a plane of two indices", Form(8, 3, 2, 1, 2, {0, 1}, weights)},
        {"a plane of four weights", Form(8, 3, 2, 1, 2, indices, {1, 0, 0, 0})},
        {"an index past the dimension", Form(8, 3, 2, 1, 2, {0, 1, 8}, weights)},
        {"a negative index", Form(8, 3, 2, 1, 2, {0, -1, 2}, weights)},
        {"truncated", Joined({{0x01}, IntBytes({8, 3, 2, 1, 2})})},
    };
    CDescriptorsHashKeys hashKeys;
    hashKeys.Initialize(8, 8, 2);
    const CPtr<IPointDescriptor> d = FloatsOf({1, -2, 3, -4, 5, -6, 7, -8});
    const std::vector<uint64_t> keys = KeysOf(hashKeys, *d);
    // The same object goes through all the cases, and its keys are compared after each one. A load
    // that replaced the planes before finding the error would change them.
    for(const CCase& c : cases) {
        EXPECT_EQ("ERR_BAD_ARCHIVE", LoadInto(hashKeys, c.Bytes)) << c.What;
        EXPECT_EQ(keys, KeysOf(hashKeys, *d)) << c.What;
    }
    // Weights are taken as stored, NaN too (a NaN sum gives a clear bit).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The stored non-zero count of 3 is accepted, though Initialize makes planes of 5. This load
    // replaces the object, so the 2 tables of 8 bits become 1 table of 2 bits and one key is
    // expected.
    ASSERT_EQ("", LoadInto(hashKeys, Form(8, 3, 2, 1, 2, indices, {nan, 1, 1})));
    EXPECT_EQ(std::vector<uint64_t>{0}, KeysOf(hashKeys, *d));
    ASSERT_EQ("", LoadInto(hashKeys, Form(8, 3, 2, 1, 2, indices, weights)));
    // Both planes: 0.6 * 1 - 0.8 * -2 > 0.
    EXPECT_EQ(std::vector<uint64_t>{3}, KeysOf(hashKeys, *d));
}

} // namespace
