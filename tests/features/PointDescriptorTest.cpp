// Point descriptors: filling, distances and the stored form.
#include "ArchiveBytes.h"
#include "features/PointDescriptor.h"
#include "math/HammingDistance.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

using BObj::CPtr;
using TestSupport::Joined;
using FeaturesTests::LoadError;
using FeaturesTests::StoredBytes;
using Image::CPointDescriptor;
using TestSupport::IntBytes;
using TestSupport::InternalErrorSource;
using TestSupport::TBytes;

// Bytes with every bit set, so that any bit the descriptor should have cut off shows up in a
// comparison.
std::vector<BObj::BYTE> AllOnes(int count)
{
    return std::vector<BObj::BYTE>(static_cast<std::size_t>(count), 0xFF);
}

// The byte count comes from the vector and the bit count is given apart, so a test can pass more
// bytes than the bits need.
CPtr<CPointDescriptor> Binary(const std::vector<BObj::BYTE>& bytes, int bits)
{
    CPtr<CPointDescriptor> d(new CPointDescriptor);
    d->SetBinary(bytes.data(), static_cast<int>(bytes.size()), bits);
    return d;
}

CPtr<CPointDescriptor> Floats(const std::vector<float>& values)
{
    CPtr<CPointDescriptor> d(new CPointDescriptor);
    d->SetFloat(values.data(), static_cast<int>(values.size()));
    return d;
}

// 486 bits are 60 full bytes and 6 more bits. Bits count from the high end, so byte 60 keeps 0xFC;
// the array is then filled with zeros up to 64 bytes, and the surplus input bytes, although 0xFF,
// are not copied.
TEST(PointDescriptor, BinaryOf486BitsKeepsSixHighBitsOfTheLastByteIn64)
{
    const CPtr<CPointDescriptor> d = Binary(AllOnes(70), 486);
    ASSERT_TRUE(d->IsBinary());
    EXPECT_EQ(486, d->GetBitsCount());
    const BObj::CArray<BObj::BYTE>& bytes = d->GetBinaryData();
    ASSERT_EQ(64, bytes.Size());
    for(int i = 0; i < 60; ++i) {
        EXPECT_EQ(0xFF, bytes[i]) << i;
    }
    EXPECT_EQ(0xFC, bytes[60]);
    for(int i = 61; i < 64; ++i) {
        EXPECT_EQ(0, bytes[i]) << i;
    }
}

TEST(PointDescriptor, BinaryOf256BitsCopiesEveryByte)
{
    std::vector<BObj::BYTE> bytes(32);
    // The values run from 200 to 231 without wrapping, so they all differ and a shifted or
    // repeated byte would be noticed.
    std::iota(bytes.begin(), bytes.end(), BObj::BYTE(200));
    const CPtr<CPointDescriptor> d = Binary(bytes, 256);
    const BObj::CArray<BObj::BYTE>& stored = d->GetBinaryData();
    ASSERT_EQ(32, stored.Size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), stored.GetPtr()));
}

// The checks have to run before anything is stored: after the failed calls the descriptor must
// still be the float one with two values.
TEST(PointDescriptor, BrokenPreconditionsAreInternalErrorsAndChangeNothing)
{
    const std::vector<BObj::BYTE> bytes = AllOnes(8);
    CPtr<CPointDescriptor> d = Floats({1, 2});
    EXPECT_NE("", InternalErrorSource([&] { d->SetBinary(bytes.data(), 8, 0); }));
    // 57 bits need 8 bytes and just 7 are offered.
    EXPECT_NE("", InternalErrorSource([&] { d->SetBinary(bytes.data(), 7, 57); }));
    // The casts choose between the float and the double overload, which a bare nullptr would leave
    // ambiguous.
    EXPECT_NE("", InternalErrorSource([&] { d->SetFloat(static_cast<const float*>(nullptr), 0); }));
    EXPECT_NE("", InternalErrorSource([&] { d->SetFloat(static_cast<const double*>(nullptr), 0); }));
    EXPECT_FALSE(d->IsBinary());
    EXPECT_EQ(2, d->GetFloatsCount());
    // The accessors of the other kind.
    EXPECT_NE("", InternalErrorSource([&] { d->GetBitsCount(); }));
    EXPECT_NE("", InternalErrorSource([&] { d->GetBinaryData(); }));
    const CPtr<CPointDescriptor> b = Binary(bytes, 64);
    EXPECT_NE("", InternalErrorSource([&] { b->GetFloatsCount(); }));
    EXPECT_NE("", InternalErrorSource([&] { b->GetFloatData(); }));
    BObj::CArray<float> values;
    values.Add(1.f);
    EXPECT_NE("", InternalErrorSource([&] { b->SetFloat(values); }));
    // A refused take-over must leave the caller's array as it was; a successful one empties it, as
    // the next test shows.
    EXPECT_EQ(1, values.Size());
}

// The overload that takes an array moves its contents into the descriptor, so the caller must not
// count on the values afterwards. The pointer overloads read from the memory they are given.
TEST(PointDescriptor, TakingOverFloatsLeavesTheSourceEmpty)
{
    CPtr<CPointDescriptor> d(new CPointDescriptor);
    BObj::CArray<float> values;
    values.Add(0.5f, 3);
    d->SetFloat(values);
    EXPECT_TRUE(values.IsEmpty());
    EXPECT_EQ(3, d->GetFloatsCount());
    // Doubles are narrowed to float: 0.25 stays exact, while 1e40 lies above the largest float,
    // about 3.4e38, and becomes infinity without an error.
    const double doubles[] = {0.25, 1e40};
    d->SetFloat(doubles, 2);
    EXPECT_EQ(0.25f, d->GetFloatData()[0]);
    EXPECT_TRUE(std::isinf(d->GetFloatData()[1]));
}

// The distance runs over whole stored bytes and does not look at the bit count. It is right
// because bits past the count are zeroed when the descriptor is filled.
TEST(PointDescriptor, HammingCountsDifferingBitsOverTheWholeArrays)
{
    std::vector<BObj::BYTE> bytes(61, 0x0F);
    const CPtr<CPointDescriptor> a = Binary(bytes, 486);
    EXPECT_EQ(0, Image::CalcHammingDistance(*a, *a));
    // 0x0F and 0xF0 differ in all 8 bits, which makes up the whole expected distance. In byte 60
    // both 0x0F and 0x0E are cut to 0x0C and add nothing.
    bytes[0] = 0xF0;
    bytes[60] = 0x0E; // differs from 0x0F only in a bit past the 486th, cut away
    const CPtr<CPointDescriptor> b = Binary(bytes, 486);
    EXPECT_EQ(8, Image::CalcHammingDistance(*a, *b));
    const CPtr<CPointDescriptor> shorter = Binary(AllOnes(16), 128);
    // Descriptors of different lengths, or of different kinds as in the next line, have no
    // distance; the call fails and does not compare just the common part.
    EXPECT_NE("", InternalErrorSource([&] { Image::CalcHammingDistance(*a, *shorter); }));
    EXPECT_NE("", InternalErrorSource([&] { Image::CalcHammingDistance(*a, *Floats({1})); }));
}

// The differences are 0, 2, 0, -3 and 0, so the sum is 4 + 9 = 13. No square root is taken, which
// matters when the result is held against a threshold.
TEST(PointDescriptor, SquaredL2SumsSquaredDifferences)
{
    const CPtr<CPointDescriptor> a = Floats({1, 2, 3, 4, 5});
    const CPtr<CPointDescriptor> b = Floats({1, 0, 3, 7, 5});
    EXPECT_FLOAT_EQ(4 + 9, Image::CalcSquaredL2Distance(*a, *b));
    EXPECT_FLOAT_EQ(0, Image::CalcSquaredL2Distance(*a, *a));
    EXPECT_NE("", InternalErrorSource([&] { Image::CalcSquaredL2Distance(*a, *Floats({1, 2})); }));
    EXPECT_NE("", InternalErrorSource([&] { Image::CalcSquaredL2Distance(*a, *Binary(AllOnes(1), 8)); }));
}

// Serialize handles both directions, depending on the archive it is given, so writing and reading
// must keep the same field order.
TEST(PointDescriptor, StoredFormsRoundTrip)
{
    const CPtr<CPointDescriptor> binary = Binary(AllOnes(61), 486);
    const TBytes stored = StoredBytes([&](BObj::CArchive& a) { binary->Serialize(a); });
    // Version, flag, bits count, byte count, bytes.
    EXPECT_EQ(Joined({{0}, {1}, IntBytes({486, 64})}), TBytes(stored.begin(), stored.begin() + 10));
    // One byte for the version, one for the flag and two ints of 4 bytes make the 10 leading
    // bytes. The padded 64 bytes are stored after them, not the 61 that were passed in.
    EXPECT_EQ(10u + 64u, stored.size());
    CPtr<CPointDescriptor> loaded(new CPointDescriptor);
    FeaturesTests::LoadBytes(stored, [&](BObj::CArchive& a) { loaded->Serialize(a); });
    EXPECT_EQ(486, loaded->GetBitsCount());
    EXPECT_EQ(0, Image::CalcHammingDistance(*binary, *loaded));

    const CPtr<CPointDescriptor> floats = Floats({-1.5f, 3.25f});
    CPtr<CPointDescriptor> back(new CPointDescriptor);
    FeaturesTests::LoadBytes(StoredBytes([&](BObj::CArchive& a) { floats->Serialize(a); }),
                             [&](BObj::CArchive& a) { back->Serialize(a); });
    ASSERT_FALSE(back->IsBinary());
    EXPECT_EQ(0.f, Image::CalcSquaredL2Distance(*floats, *back));
}

// Counts from an archive must be checked before they are used and before the descriptor is
// touched. The byte count must be the padded length for the bit count: 13 bytes could hold 100
// bits, but 16 are required. 129 bits fail in 16 bytes, which hold 128.
TEST(PointDescriptor, BadStoredDataIsBadArchiveAndChangesNothing)
{
    const TBytes version = {0};
    const TBytes sixteen(16, 0xAA);
    const TBytes thirteen(13, 0xAA);
    const struct {
        const char* What;
        TBytes Bytes;
        bool Loads;
    } cases[] = {
        {"100 bits in 16 bytes", Joined({version, {1}, IntBytes({100, 16}), sixteen}), true},
        {"100 bits in 13 bytes", Joined({version, {1}, IntBytes({100, 13}), thirteen}), false},
        {"100 bits in no bytes", Joined({version, {1}, IntBytes({100, 0})}), false},
        {"0 bits", Joined({version, {1}, IntBytes({0, 16}), sixteen}), false},
        {"129 bits in 16 bytes", Joined({version, {1}, IntBytes({129, 16}), sixteen}), false},
        {"negative bits", Joined({version, {1}, IntBytes({-8, 16}), sixteen}), false},
        {"negative byte count", Joined({version, {1}, IntBytes({8, -16})}), false},
        {"flag byte 2", Joined({version, {2}, IntBytes({1}), {0, 0, 0, 0}}), false},
        {"no floats", Joined({version, {0}, IntBytes({0})}), false},
        {"negative float count", Joined({version, {0}, IntBytes({-1})}), false},
        {"one float", Joined({version, {0}, IntBytes({1}), {0, 0, 0x80, 0x3F}}), true},
        {"cut short", Joined({version, {0}, IntBytes({2}), {0, 0, 0x80, 0x3F}}), false},
        {"newer version", Joined({{1}, {0}, IntBytes({1}), {0, 0, 0x80, 0x3F}}), false},
    };
    for(const auto& c : cases) {
        // Starts with three floats, so a load that fails halfway, such as the one cut short after
        // its first value, would be seen if it had already replaced them.
        CPtr<CPointDescriptor> d = Floats({7, 8, 9});
        const std::string error = LoadError(c.Bytes, [&](BObj::CArchive& a) { d->Serialize(a); });
        EXPECT_EQ(c.Loads ? "" : "ERR_BAD_ARCHIVE", error) << c.What;
        if(!c.Loads) {
            ASSERT_FALSE(d->IsBinary()) << c.What;
            EXPECT_EQ(3, d->GetFloatsCount()) << c.What;
        }
    }
}

// The loader may not rely on the padding being zero in the archive. It has to apply the same cut
// as SetBinary: 12 full bytes, then the high 4 bits of byte 12.
TEST(PointDescriptor, LoadedBitsPastTheCountAreCleared)
{
    // 100 bits in 16 bytes of 0xFF: the distance to a descriptor made from
    // the same bytes must not count the 28 stored padding bits.
    const TBytes stored = Joined({{0}, {1}, IntBytes({100, 16}), TBytes(16, 0xFF)});
    CPtr<CPointDescriptor> loaded(new CPointDescriptor);
    FeaturesTests::LoadBytes(stored, [&](BObj::CArchive& a) { loaded->Serialize(a); });
    EXPECT_EQ(0, Image::CalcHammingDistance(*loaded, *Binary(AllOnes(16), 100)));
}

} // namespace
