// Packed arrays, sparse matrices, compact filter forms and the module's
// compressed and sparse layers: the forms against hand-made bytes, damaged
// bytes refused, and a saved network against a dense reference.
#include "CnnTestSupport.h"
#include "support/BlasThreads.h"
#include "cnn/CompressedBlobs.h"
#include "cnn/CompressedConvLayers.h"
#include "cnn/PackedArrays.h"
#include "cnn/Runner.h"
#include "cnn/SparseConvLayers.h"
#include "cnn/SparseFullyConnectedLayer.h"
#include "cnn/SparseMatrices.h"
#include "modelstore/PatternsManager.h"
#include "brioobj/ArrayArchive.h"
#include "brioobj/Memory.h"
#include "brioobj/MemoryFile.h"
#include "brioobj/System.h"
#include <cblas.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

using namespace Image;
using namespace CnnTest;
using namespace VexMLTest;
using TBytes = std::vector<BObj::BYTE>;

namespace {

// Runs `store` over a storing archive on a memory file and returns the bytes it wrote. The inner
// block closes and destroys the archive before the buffer is copied, so the length taken from the
// file is that of the complete form.
TBytes Stored(const std::function<void(BObj::CArchive&)>& store)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        store(archive);
        archive.Close();
    }
    return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// The counterpart of Stored: `load` reads from an archive over a copy-free list of bytes made by
// Stored or damaged by hand. An exception from `load` passes through to the caller, which is how
// the CheckErrorId wrappers below see a refusal. Bytes that `load` leaves unread are not compared
// with anything here.
void Loaded(const TBytes& bytes, const std::function<void(BObj::CArchive&)>& load)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    load(archive);
}

// Turns the items into ints so that byte, short, index and float arrays can be compared with one
// kind of expected list. Floats lose their fraction: 5.0 gives 5, but 0.5 would give 0, so float
// arrays with fractions are compared as vectors of float instead.
template<class T>
std::vector<int> Items(const BObj::CArray<T>& array)
{
    return std::vector<int>(array.begin(), array.end());
}

// Packs and unpacks `items`, passing their exact count as the reader's limit. That is the tightest
// limit that may still succeed, so each round trip also shows that the limit itself is allowed;
// for an empty array it is 0.
template<class T>
BObj::CArray<T> PackedRoundTrip(const BObj::CArray<T>& items)
{
    BObj::CArray<T> back;
    Loaded(Stored([&](BObj::CArchive& a) { StoreZippedArray(items, a); }),
        [&](BObj::CArchive& a) { LoadZippedArray(a, back, items.Size()); });
    return back;
}

// Two rows of three, row by row: (0, 5, 0) and (0, 0, 7). The hand-made offsets and index lists of
// the matrix tests below are derived from these two entries, so a change here means working them
// out again.
const float Example[] = {0, 5, 0, 0, 0, 7};

} // namespace

TEST(PackedArrayTest, ByteAndShortArraysRoundTripEmptyOnesToo)
{
    BObj::CArray<unsigned char> bytes;
    BObj::CArray<unsigned short> shorts;
    EXPECT_TRUE(PackedRoundTrip(bytes).IsEmpty());
    EXPECT_TRUE(PackedRoundTrip(shorts).IsEmpty());
    // The bytes run through 0 to 250 and the shorts through values far above 255, so both halves
    // of a 16-bit item carry data.
    for(int i = 0; i < 5000; ++i) {
        bytes.Add(static_cast<unsigned char>(i * 7 % 251));
        shorts.Add(static_cast<unsigned short>(i * 131 % 65535));
    }
    EXPECT_EQ(Items(bytes), Items(PackedRoundTrip(bytes)));
    EXPECT_EQ(Items(shorts), Items(PackedRoundTrip(shorts)));
    // Output far beyond four times the input (all zeros) is still collected whole.
    BObj::CArray<unsigned char> zeros;
    zeros.Add(static_cast<unsigned char>(0), 100000);
    EXPECT_EQ(Items(zeros), Items(PackedRoundTrip(zeros)));
}

TEST(PackedArrayTest, DamagedPackedFormsAreBadArchives)
{
    BObj::CArray<unsigned short> shorts;
    shorts.Add(static_cast<unsigned short>(300), 10);
    // Ten items of 300 make 20 bytes before packing. Each damaged form below is a changed copy of
    // these bytes, and the unchanged bytes are loaded first, so a refusal comes from the damage.
    const TBytes good = Stored([&](BObj::CArchive& a) { StoreZippedArray(shorts, a); });
    const auto loadShorts = [](const TBytes& bytes, int maxItems) {
        return CheckErrorId([&] {
            BObj::CArray<unsigned short> back;
            Loaded(bytes, [&](BObj::CArchive& a) { LoadZippedArray(a, back, maxItems); });
        });
    };
    TBytes negative = good;
    // Four bytes of 0xff read as the int32 value -1, in whatever byte order.
    negative[0] = negative[1] = negative[2] = negative[3] = 0xff;
    TBytes truncated(good.begin(), good.end() - 3);
    TBytes damaged = good;
    // Byte 6 lies past the leading int32, so this damage is in what follows it. The exclusive or
    // with a value other than zero is certain to change the byte.
    damaged[6] ^= 0x5a;
    EXPECT_EQ("", loadShorts(good, 10));
    EXPECT_EQ("ERR_BAD_ARCHIVE", loadShorts(negative, 10));
    EXPECT_EQ("ERR_BAD_ARCHIVE", loadShorts(truncated, 10));
    EXPECT_EQ("ERR_BAD_ARCHIVE", loadShorts(damaged, 10));
    EXPECT_EQ("ERR_BAD_ARCHIVE", loadShorts(good, 9)) << "more items than the reader expects";
    // Three bytes are no whole number of 16-bit items.
    BObj::CArray<unsigned char> odd{1, 2, 3};
    EXPECT_EQ("ERR_BAD_ARCHIVE", loadShorts(Stored([&](BObj::CArchive& a) { StoreZippedArray(odd, a); }), 10));
}

TEST(SparseMatrixTest, ExampleInBothFormsAndItsProduct)
{
    // In this form column indices and row starts count from one. Row 0 holds entry 1 in column 2,
    // row 1 holds entry 2 in column 3, and the closing row start is the entry count plus one: 3.
    const CSparseFloatMatrix matrix(Example, 2, 3);
    EXPECT_EQ((std::vector<int>{5, 7}), Items(matrix.GetValues()));
    EXPECT_EQ((std::vector<int>{2, 3}), Items(matrix.GetColumnIndices()));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Items(matrix.GetRowStarts()));
    const float x[] = {1, 2, 3};
    float y[2] = {};
    // Row 0 gives 5 * 2 = 10 and row 1 gives 7 * 3 = 21. Small whole numbers are exact in float,
    // so plain equality is enough.
    matrix.MultiplyByVector(x, y);
    EXPECT_EQ(10, y[0]);
    EXPECT_EQ(21, y[1]);

    VexML::IMathEngine& engine = VexML::GetDefaultCpuMathEngine();
    // The same matrix for the math engine, where both index lists count from zero: starts (0, 1,
    // 2) instead of (1, 2, 3) and columns (1, 2) instead of (2, 3). Mixing up the two forms shifts
    // every entry by one column.
    const CSparseBlobMatrix blobMatrix(2, 3, Example, engine);
    // One start for each row and a closing one, then one column for each entry: 2 + 1 and 2 for
    // the example.
    std::vector<int> starts(3);
    std::vector<int> columns(2);
    blobMatrix.RowStarts()->CopyTo(starts.data());
    blobMatrix.ColumnIndices()->CopyTo(columns.data());
    EXPECT_EQ((std::vector<int>{0, 1, 2}), starts);
    EXPECT_EQ((std::vector<int>{1, 2}), columns);
    const auto dense = VexML::CDnnBlob::CreateVector(engine, VexML::CT_Float, 3);
    dense->CopyFrom(x);
    const auto result = VexML::CDnnBlob::CreateVector(engine, VexML::CT_Float, 2);
    blobMatrix.MultiplyByDense(dense->GetData<float>(), 1, result->GetData<float>());
    EXPECT_EQ((std::vector<float>{10, 21}), ValuesOf(*result));
}

TEST(SparseMatrixTest, ThresholdEmptyRowsAndStoredOrder)
{
    // One value on each side of the limit below which an entry is dropped. 1e-7 is left out, while
    // -1.5e-6 stays although it is negative, so the limit applies to the magnitude. GetDense then
    // gives an exact 0 where the small value was.
    const float data[] = {1e-7f, -1.5e-6f, 0, 0, 0, 0};
    const CSparseFloatMatrix matrix(data, 2, 3);
    EXPECT_EQ(1, matrix.GetEntryCount());
    BObj::CArray<float> dense;
    matrix.GetDense(dense);
    EXPECT_EQ((std::vector<float>{0, -1.5e-6f, 0, 0, 0, 0}), std::vector<float>(dense.begin(), dense.end()));
    const float x[] = {1, 2, 3};
    // Starts at 9 so that the product has to write the result of the empty second row: a
    // multiplication that skipped rows without entries would leave the 9 in y[1].
    float y[2] = {9, 9};
    matrix.MultiplyByVector(x, y);
    EXPECT_EQ(0, y[1]);
    // Values, column indices, row starts, then columns (3) before rows (2).
    const CSparseFloatMatrix example(Example, 2, 3);
    // Serialize both stores and loads and is therefore not const, hence the cast for a const
    // matrix.
    const TBytes bytes = Stored([&](BObj::CArchive& a) { const_cast<CSparseFloatMatrix&>(example).Serialize(a); });
    // Two values with their count (12 bytes), two column indices (12), three row starts (16),
    // columns, rows and a flag of one byte: 49 in all. The columns therefore begin at byte 40 and
    // the rows at byte 44, and the checks below read the low byte of each int32.
    ASSERT_EQ(4u + 8 + 4 + 8 + 4 + 12 + 4 + 4 + 1, bytes.size());
    EXPECT_EQ(3, bytes[40]);
    EXPECT_EQ(2, bytes[44]);
}

namespace {

// Every form's damage: the bytes of a good matrix with one int32 replaced.
TBytes WithInt(TBytes bytes, std::size_t at, int value)
{
    // Copied byte by byte because `at` need not be aligned for an int. The caller has to keep `at`
    // + 4 within the bytes. `bytes` is taken by value, so the good form can be reused for the next
    // case.
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
}

// Gives the id of the error that loading raises, or an empty string when the load succeeds.
// TMatrix needs a default constructor; the blob form takes an engine, so its test has a helper of
// its own.
template<class TMatrix>
std::string LoadMatrixError(const TBytes& bytes)
{
    return CheckErrorId([&] {
        TMatrix matrix;
        Loaded(bytes, [&](BObj::CArchive& a) { matrix.Serialize(a); });
    });
}

} // namespace

TEST(SparseMatrixTest, DamagedStoredMatricesAreBadArchives)
{
    CSparseFloatMatrix example(Example, 2, 3);
    const TBytes good = Stored([&](BObj::CArchive& a) { example.Serialize(a); });
    // Offsets: values count 0, column indices count 12 (items 16, 20), row
    // starts count 24 (items 28, 32, 36), columns 40, rows 44, flag 48.
    struct CCase {
        const char* What;
        TBytes Bytes;
    } cases[] = {
        {"column past the matrix", WithInt(good, 20, 4)},
        {"column 0", WithInt(good, 16, 0)},
        {"row start past the entries", WithInt(good, 32, 5)},
        {"falling row starts", WithInt(good, 32, 0)},
        {"last row start", WithInt(good, 36, 2)},
        {"more rows than row starts", WithInt(good, 44, 3)},
        {"no columns", WithInt(good, 40, 0)},
        {"created flag 2", [&] { TBytes b = good; b[48] = 2; return b; }()},
        {"truncated", TBytes(good.begin(), good.end() - 2)},
    };
    // The unchanged bytes have to load, otherwise the refusals in the loop would prove nothing
    // about the damage.
    EXPECT_EQ("", LoadMatrixError<CSparseFloatMatrix>(good));
    for(const CCase& c : cases) {
        EXPECT_EQ("ERR_BAD_ARCHIVE", LoadMatrixError<CSparseFloatMatrix>(c.Bytes)) << c.What;
    }
}

TEST(SparseMatrixTest, CodeBookPositionPastTheBookIsBadArchive)
{
    // Column indices (2, 3), row starts (1, 2, 3), 3 columns, 2 rows, created,
    // code book (0.5, 7), packed code indices.
    const auto stored = [](const BObj::CArray<unsigned char>& codes) {
        return Stored([&](BObj::CArchive& a) {
            // The operators run from left to right, so this writes the int 3 and then the int 2,
            // not a shifted number. The flag needs its cast to take one byte. Unlike the float
            // matrix, this form keeps its values behind the indices and sizes, as a code book and
            // one code for each entry.
            a << BObj::CArray<int>{2, 3} << BObj::CArray<int>{1, 2, 3} << 3 << 2 << static_cast<unsigned char>(1)
              << BObj::CArray<float>{0.5f, 7.0f};
            StoreZippedArray(codes, a);
        });
    };
    CSparseMatrixWithCodeBook<unsigned char> matrix;
    // Codes (1, 0) give the first entry, row 0 and column 2, the value 7, and the second, row 1
    // and column 3, the value 0.5. Codes count from zero although the column indices count from
    // one.
    Loaded(stored({1, 0}), [&](BObj::CArchive& a) { matrix.Serialize(a); });
    BObj::CArray<float> dense;
    matrix.GetDense(dense);
    EXPECT_EQ((std::vector<float>{0, 7, 0, 0, 0, 0.5f}), std::vector<float>(dense.begin(), dense.end()));
    // A book of two values has the codes 0 and 1, so code 2 points past it. The next case has a
    // single code for two entries.
    EXPECT_EQ("ERR_BAD_ARCHIVE", LoadMatrixError<CSparseMatrixWithCodeBook<unsigned char>>(stored({1, 2})));
    EXPECT_EQ("ERR_BAD_ARCHIVE", LoadMatrixError<CSparseMatrixWithCodeBook<unsigned char>>(stored({1})));
}

TEST(SparseMatrixTest, BlobFormRefusesRowStartsThatDoNotFit)
{
    CSparseBlobMatrix matrix(2, 3, Example, VexML::GetDefaultCpuMathEngine());
    const TBytes good = Stored([&](BObj::CArchive& a) { matrix.Serialize(a); });
    // Does for the blob form what LoadMatrixError does for the others: this matrix is constructed
    // with an engine.
    const auto loadError = [](const TBytes& bytes) {
        return CheckErrorId([&] {
            CSparseBlobMatrix loaded(VexML::GetDefaultCpuMathEngine());
            Loaded(bytes, [&](BObj::CArchive& a) { loaded.Serialize(a); });
        });
    };
    EXPECT_EQ("", loadError(good));
    // The rows come last but one: 3 rows for 3 row starts.
    EXPECT_EQ("ERR_BAD_ARCHIVE", loadError(WithInt(good, good.size() - 8, 3)));
    // Columns count from zero here, so the entries sit in columns 1 and 2. With the column count
    // lowered from 3 to 2, column 2 is one past the end.
    EXPECT_EQ("ERR_BAD_ARCHIVE", loadError(WithInt(good, good.size() - 4, 2))) << "column 2 of 2 columns";
    EXPECT_EQ("ERR_BAD_ARCHIVE", loadError(TBytes(good.begin(), good.end() - 1)));
}

TEST(CompressedBlobTest, QuantisedCodeBookStartsWithZero)
{
    VexML::IMathEngine& engine = VexML::GetDefaultCpuMathEngine();
    const auto blob = VexML::CDnnBlob::CreateVector(engine, VexML::CT_Float, 4);
    // Zero gets code 0 although 0.5 comes first in the blob, and -0.0 shares that code, so its
    // sign is not kept. Other values get codes in the order in which they first appear.
    const float values[] = {0.5f, 0, -0.0f, 0.5f};
    blob->CopyFrom(values);
    BObj::CArray<unsigned char> indices;
    BObj::CArray<float> codeBook;
    QuantizeBlob(*blob, indices, codeBook);
    EXPECT_EQ((std::vector<float>{0, 0.5f}), std::vector<float>(codeBook.begin(), codeBook.end()));
    EXPECT_EQ((std::vector<int>{1, 0, 0, 1}), Items(indices));
}

// A NaN that stored data brought in is its own entry: quantising what was
// loaded never fails.
TEST(CompressedBlobTest, NaNValuesGetAnEntry)
{
    VexML::IMathEngine& engine = VexML::GetDefaultCpuMathEngine();
    const auto blob = VexML::CDnnBlob::CreateVector(engine, VexML::CT_Float, 3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares unequal to itself, so a plain search for an equal value would add a new entry
    // for the second NaN; both have to share code 0. The blob has no zero, and the book of two
    // entries shows that none is added for it.
    const float values[] = {nan, 1, nan};
    blob->CopyFrom(values);
    BObj::CArray<unsigned char> indices;
    BObj::CArray<float> codeBook;
    QuantizeBlob(*blob, indices, codeBook);
    ASSERT_EQ(2, codeBook.Size());
    // Checked with isnan because an equality check fails for NaN even when the entry is right.
    EXPECT_TRUE(std::isnan(codeBook[0]));
    EXPECT_EQ(1.0f, codeBook[1]);
    EXPECT_EQ((std::vector<int>{0, 1, 0}), Items(indices));
}

TEST(CompressedBlobTest, ByteIndicesHoldAtMost255Values)
{
    VexML::IMathEngine& engine = VexML::GetDefaultCpuMathEngine();
    // The two counts stand on either side of the limit for byte codes. 256 values would fit the
    // codes 0 to 255, yet the byte form holds one fewer, so 256 has to be refused.
    for(const int distinct : {255, 256}) {
        const auto blob = VexML::CDnnBlob::Create2DImageBlob(engine, VexML::CT_Float, 1, 2, 2, 2, 64);
        std::vector<float> values(512);
        for(std::size_t i = 0; i < values.size(); ++i) {
            // 512 values, that is 2 objects of 2 x 2 x 64, repeat after `distinct` steps, so each
            // distinct value occurs. Multiples of 0.25 in this range are exact in float and so
            // stay different from each other.
            values[i] = static_cast<float>(static_cast<int>(i) % distinct) * 0.25f;
        }
        blob->CopyFrom(values.data());
        const auto storeBytes = [&] { Stored([&](BObj::CArchive& a) { StoreQuantizedBlob<unsigned char>(blob, a); }); };
        if(distinct == 256) {
            // The blob comes from the program and not from an archive, so too many values is an
            // internal error here and not ERR_BAD_ARCHIVE.
            EXPECT_NE("", InternalErrorSource(storeBytes));
        } else {
            const TBytes bytes = Stored([&](BObj::CArchive& a) { StoreQuantizedBlob<unsigned char>(blob, a); });
            BObj::CPtr<VexML::CDnnBlob> back;
            Loaded(bytes, [&](BObj::CArchive& a) { LoadQuantizedBlob<unsigned char>(back, a); });
            EXPECT_EQ(values, ValuesOf(*back));
        }
        // The 16-bit form takes both.
        const TBytes bytes = Stored([&](BObj::CArchive& a) { StoreQuantizedBlob<unsigned short>(blob, a); });
        BObj::CPtr<VexML::CDnnBlob> back;
        Loaded(bytes, [&](BObj::CArchive& a) { LoadQuantizedBlob<unsigned short>(back, a); });
        EXPECT_EQ(values, ValuesOf(*back));
        // Equal values alone would not show that the shape was stored too, since ValuesOf gives a
        // flat list.
        EXPECT_EQ(2, back->GetObjectCount());
        EXPECT_EQ(64, back->GetChannelsCount());
    }
}

TEST(CompressedBlobTest, DamagedCompactFormsAreBadArchives)
{
    VexML::IMathEngine& engine = VexML::GetDefaultCpuMathEngine();
    const auto blob = VexML::CDnnBlob::Create2DImageBlob(engine, VexML::CT_Float, 1, 3, 1, 2, 2);
    // Three objects of 1 x 2 x 2, four values each. The last value is below the limit of the
    // sparse form and comes back as 0 from it, while the quantised form keeps it as its fifth code
    // book entry.
    const std::vector<float> values = {0, 1, 0, 2, 0, 0, 0, 0, 3, 0, 0, 1e-7f};
    blob->CopyFrom(values.data());
    const TBytes sparse = Stored([&](BObj::CArchive& a) { StoreSparseBlob(blob, a); });
    BObj::CPtr<VexML::CDnnBlob> back;
    Loaded(sparse, [&](BObj::CArchive& a) { LoadSparseBlob(back, a); });
    EXPECT_EQ((std::vector<float>{0, 1, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0}), ValuesOf(*back));

    // The length of the shape is measured rather than written down, and the offsets are counted
    // back from its end, where the objects stand four int32 before the end and the channels last.
    // The quantised form goes on with its code book count at `header`.
    const std::size_t header = Stored([&](BObj::CArchive& a) { StoreBlobShape(blob, a); }).size();
    const std::size_t objects = header - 16;
    const std::size_t channels = header - 4;
    const TBytes quantised = Stored([&](BObj::CArchive& a) { StoreQuantizedBlob<unsigned char>(blob, a); });
    const auto quantisedError = [](const TBytes& bytes) {
        return CheckErrorId([&] {
            BObj::CPtr<VexML::CDnnBlob> b;
            Loaded(bytes, [&](BObj::CArchive& a) { LoadQuantizedBlob<unsigned char>(b, a); });
        });
    };
    const auto sparseError = [](const TBytes& bytes) {
        return CheckErrorId([&] {
            BObj::CPtr<VexML::CDnnBlob> b;
            Loaded(bytes, [&](BObj::CArchive& a) { LoadSparseBlob(b, a); });
        });
    };
    EXPECT_EQ("", quantisedError(quantised));
    // The code book (0, 1, 2, 3, 1e-7) without its last entry.
    TBytes shortBook = WithInt(quantised, header, 4);
    shortBook.erase(shortBook.begin() + static_cast<std::ptrdiff_t>(header + 4 + 16),
        shortBook.begin() + static_cast<std::ptrdiff_t>(header + 4 + 20));
    EXPECT_EQ("ERR_BAD_ARCHIVE", quantisedError(shortBook)) << "index past the book";
    // Three channels make 3 * 2 * 3 = 18 values for 12 indices; two objects in the next case make
    // 8. The index count has to match the shape exactly, so both directions are refused.
    EXPECT_EQ("ERR_BAD_ARCHIVE", quantisedError(WithInt(quantised, channels, 3))) << "more values than indices";
    EXPECT_EQ("ERR_BAD_ARCHIVE", quantisedError(WithInt(quantised, objects, 2))) << "fewer values than indices";
    EXPECT_EQ("ERR_BAD_ARCHIVE", quantisedError(WithInt(quantised, channels, -1)));
    EXPECT_EQ("ERR_BAD_ARCHIVE", quantisedError(WithInt(quantised, header, -1))) << "negative code book count";
    EXPECT_EQ("ERR_BAD_ARCHIVE", quantisedError(TBytes(quantised.begin(), quantised.end() - 5)));
    // The matrix in the sparse form has one row for each object, so 2 objects do not fit its 3
    // rows. With 3 channels in the next case an object has 6 values, but the matrix is 4 wide.
    EXPECT_EQ("ERR_BAD_ARCHIVE", sparseError(WithInt(sparse, objects, 2))) << "rows other than objects";
    EXPECT_EQ("ERR_BAD_ARCHIVE", sparseError(WithInt(sparse, channels, 3))) << "size other than the matrix";
    EXPECT_EQ("ERR_BAD_ARCHIVE", sparseError(TBytes(sparse.begin(), sparse.end() - 2)));
    // An unknown header version has to fail, but the test leaves open with which error id.
    EXPECT_NE("", sparseError([&] { TBytes b = sparse; b[0] = 2; return b; }())) << "header version 2";
    // The stored values 1, 2, 3 all below the threshold: the blob would load
    // but could not be stored again.
    TBytes tiny = sparse;
    const float kept[] = {1, 2, 3};
    const float below[] = {1e-7f, -5e-7f, 0};
    // The kept values lie next to each other in the form, so they can be found as one run of 12
    // bytes. Replacing them in place leaves counts and indices valid; nothing but the size of the
    // values is left to refuse.
    const auto at = std::search(tiny.begin(), tiny.end(), reinterpret_cast<const BObj::BYTE*>(kept),
        reinterpret_cast<const BObj::BYTE*>(kept) + sizeof(kept));
    // Has to stop the test here: writing through the end iterator would run past the vector.
    ASSERT_NE(tiny.end(), at);
    std::memcpy(&*at, below, sizeof(below));
    EXPECT_EQ("ERR_BAD_ARCHIVE", sparseError(tiny)) << "no value the sparse form keeps";
}

namespace {

// Size of the input image of the saved network, Side x Side x Channels for each of Batch objects.
// Channels is also built into SparseFilter, so filters from it fit inputs of three channels.
constexpr int Side = 9;
constexpr int Channels = 3;
constexpr int Batch = 2;

// A filter of few distinct values with many zeros, so that every compact
// form holds it exactly.
std::vector<float> SparseFilter(int count, int side, unsigned seed)
{
    // Scrambles the index with an unsigned product, which wraps by definition, so equal arguments
    // give equal filters and the expected side can build the filter again instead of passing it
    // on. About a third of the positions get one of seven values from -0.75 to 0.75, zero among
    // them. Steps of 0.25 are exact in float, and the others are far above the limit of the sparse
    // forms.
    std::vector<float> filter(static_cast<std::size_t>(count) * side * side * Channels);
    for(std::size_t i = 0; i < filter.size(); ++i) {
        const unsigned v = (static_cast<unsigned>(i) * 2654435761u + seed) >> 7;
        filter[i] = v % 3 == 0 ? static_cast<float>(static_cast<int>(v % 7) - 3) * 0.25f : 0.0f;
    }
    return filter;
}

// One layer of the saved network. `Sparse` tells how AddLayers hands over the filter: as a matrix
// through SetMatrix, or as a blob through SetFilterData. It does not tell how the layer stores it;
// "convsparse" takes a blob.
struct CLayerCase {
    const char* Name;
    int Side;
    std::function<VexML::CBaseConvLayer*(VexML::IMathEngine&)> Create;
    bool Sparse;
};

// Wraps the construction of one layer class, so that classes without a common way of being made
// can stand in one table.
template<class TLayer>
std::function<VexML::CBaseConvLayer*(VexML::IMathEngine&)> Maker()
{
    return [](VexML::IMathEngine& engine) { return new TLayer(engine); };
}

// The position in this table is the seed of the layer's filter and, plus 40, of its free terms.
// AddLayers and the test that checks the outputs both derive them from it, so both have to walk
// the table in the same order. The name also forms the name of the sink, "byte" giving "byte_out".
const CLayerCase LayerCases[] = {
    {"byte", 5, Maker<CCnnConvQuantizedLayer<unsigned char>>(), false},
    {"short", 3, Maker<CCnnConvQuantizedLayer<unsigned short>>(), false},
    {"convsparse", 5, Maker<CCnnConvSparseLayer>(), false},
    {"sparse", 3, Maker<CCnnSparseConvLayer>(), true},
    {"sparsebyte", 5, Maker<CCnnSparseLayerWithQuantization<unsigned char>>(), true},
    {"sparseshort", 3, Maker<CCnnSparseLayerWithQuantization<unsigned short>>(), true},
};

constexpr int FilterCount = 4;
constexpr int FcOutputs = 5;

// The same padding and stride as AddLayers sets on the layers; the two have to be changed
// together. On the 9 x 9 input a filter of side 5 gives (9 + 2 - 5) / 2 + 1 = 4 outputs along each
// side, and one of side 3 gives 5.
CConvReference Settings(int side)
{
    CConvReference r;
    r.FilterHeight = r.FilterWidth = side;
    r.PaddingHeight = r.PaddingWidth = 1;
    r.StrideHeight = r.StrideWidth = 2;
    return r;
}

// Hangs one layer for each table entry on the single source "in", with a sink of its own, so one
// run of the network gives the outputs of all forms for the same input.
void AddLayers(Image::Cnn::CStorageBuilder& builder)
{
    builder.AddSource("in");
    for(std::size_t i = 0; i < std::size(LayerCases); ++i) {
        const CLayerCase& c = LayerCases[i];
        VexML::CBaseConvLayer* layer = c.Create(builder.MathEngine());
        layer->SetName(c.Name);
        layer->SetFilterCount(FilterCount);
        layer->SetFilterHeight(c.Side);
        layer->SetFilterWidth(c.Side);
        layer->SetPaddingHeight(1);
        layer->SetPaddingWidth(1);
        layer->SetStrideHeight(2);
        layer->SetStrideWidth(2);
        const std::vector<float> filter = SparseFilter(FilterCount, c.Side, static_cast<unsigned>(i));
        if(c.Sparse) {
            // One row for each filter, holding its whole window: 5 * 5 * 3 = 75 columns for side
            // 5. The same float matrix is handed to all three sparse classes, also to those that
            // keep a code book.
            const CSparseFloatMatrix matrix(filter.data(), FilterCount, c.Side * c.Side * Channels);
            // SetMatrix belongs to a base class that is a different type for each matrix class, so
            // the right one has to be found by casting. The last branch is reached by elimination;
            // a layer with yet another matrix class needs a branch of its own here.
            dynamic_cast<CCnnBaseSparseConvLayer<CSparseFloatMatrix>*>(layer) != nullptr
                ? dynamic_cast<CCnnBaseSparseConvLayer<CSparseFloatMatrix>*>(layer)->SetMatrix(&matrix)
                : dynamic_cast<CCnnBaseSparseConvLayer<CSparseMatrixWithCodeBook<unsigned char>>*>(layer) != nullptr
                ? dynamic_cast<CCnnBaseSparseConvLayer<CSparseMatrixWithCodeBook<unsigned char>>*>(layer)->SetMatrix(&matrix)
                : dynamic_cast<CCnnBaseSparseConvLayer<CSparseMatrixWithCodeBook<unsigned short>>*>(layer)->SetMatrix(&matrix);
        } else {
            const auto blob = VexML::CDnnBlob::Create2DImageBlob(builder.MathEngine(), VexML::CT_Float, 1,
                FilterCount, c.Side, c.Side, Channels);
            blob->CopyFrom(filter.data());
            layer->SetFilterData(blob);
        }
        const auto free = VexML::CDnnBlob::CreateVector(builder.MathEngine(), VexML::CT_Float, FilterCount);
        const std::vector<float> freeValues = RandomValues(FilterCount, 40 + static_cast<unsigned>(i));
        free->CopyFrom(freeValues.data());
        layer->SetFreeTermData(free);
        builder.AddLayer(*layer, "in");
        builder.AddSink((std::string(c.Name) + "_out").c_str(), c.Name);
    }
}

// FcOutputs rows over the input object, most of them zero.
std::vector<float> FcWeights()
{
    const std::vector<float> small = SparseFilter(FcOutputs, 3, 99);
    std::vector<float> weights(static_cast<std::size_t>(FcOutputs) * Side * Side * Channels, 0.0f);
    for(std::size_t i = 0; i < small.size(); ++i) {
        // Spreads the 5 * 27 = 135 small values over 5 * 243 = 1215 weights, nine apart. The last
        // lands at 134 * 9 = 1206, so no two meet and each output row gets 27 of them. The added
        // 0.5 at every eleventh makes for values that SparseFilter alone does not give.
        weights[i * 9 % weights.size()] = small[i] + (i % 11 == 0 ? 0.5f : 0.0f);
    }
    return weights;
}

const std::vector<float> FcFreeTerms = {1, 2, 3, 4, 5};

} // namespace

TEST(SparseLayersTest, SavedNetworkGivesTheDenseReferenceOutputs)
{
    const CModelFolder folder;
    // Released at both ends of the test: a manager kept from before would have been made before
    // `folder`, and the one used here should not outlive it.
    Image::ReleaseAnalysisPatternsManager();
    // The fully connected layer is known to the object factory only; it is
    // added in its stored form through a model built around it.
    {
        Image::Cnn::CStorageBuilder builder;
        AddLayers(builder);
        CCnnFullyConnectedSparseLayer* fc = nullptr;
        {
            const std::vector<float> weights = FcWeights();
            const TBytes bytes = Stored([&](BObj::CArchive& a) {
                // The stored form of the layer, in the order in which its Serialize reads it:
                // version, pointer to the matrix with its class, blob of free terms.
                a.SerializeVersion(0);
                a << BObj::CPtr<CSparseFloatMatrix>(new CSparseFloatMatrix(weights.data(), FcOutputs,
                    Side * Side * Channels));
                const auto free = VexML::CDnnBlob::CreateVector(builder.MathEngine(), VexML::CT_Float, FcOutputs);
                free->CopyFrom(FcFreeTerms.data());
                free->Serialize(a);
            });
            // Loading from the bytes is how this layer gets its weights here. The name is set
            // after the load, and it has to be the one that the sink below refers to.
            fc = new CCnnFullyConnectedSparseLayer;
            Loaded(bytes, [&](BObj::CArchive& a) { fc->Serialize(a); });
            fc->SetName("fc");
        }
        builder.AddLayer(*fc, "in");
        builder.AddSink("fc_out", "fc");
        builder.SaveToFile(folder.PathOf("sparse.cnnmodel"));
    }
    // The network comes back through the manager by its file name, so the test covers saving,
    // finding and loading as well as the computation.
    const auto storage = Image::GetAnalysisPatternsManager()->GetCnnStorage<Image::Cnn::IStorage>(u"sparse.cnnmodel");
    ASSERT_NE(nullptr, storage);
    const std::vector<float> input = RandomValues(Batch * Side * Side * Channels, 7);
    VexML::IMathEngine& engine = storage->GetMathEngine();
    const auto inputBlob = BlobOf(engine, ImageDesc(Batch, Side, Side, Channels), input);
    // The source needs its blob before the run, since the sizes of all layers behind it follow
    // from that blob.
    storage->GetSourceLayer(BObj::CString("in"))->SetBlob(inputBlob);
    storage->GetDnn()->RunOnce();
    for(std::size_t i = 0; i < std::size(LayerCases); ++i) {
        const CLayerCase& c = LayerCases[i];
        // Filter and free terms are made again from the same seeds as in AddLayers, and the
        // reference works on the dense filter. A value lost in a compact form would thus show up
        // as a difference in the output.
        const std::vector<float> expected = Settings(c.Side).Compute(input, Batch, Side, Side, Channels,
            SparseFilter(FilterCount, c.Side, static_cast<unsigned>(i)), FilterCount,
            RandomValues(FilterCount, 40 + static_cast<unsigned>(i)));
        const auto output = storage->GetSinkLayer(BObj::CString((std::string(c.Name) + "_out").c_str()))->GetBlob();
        ASSERT_NE(nullptr, output) << c.Name;
        EXPECT_EQ(Batch, output->GetObjectCount());
        ExpectNear(expected, ValuesOf(*output), 1e-4f);
    }
    const auto fcOutput = storage->GetSinkLayer(BObj::CString("fc_out"))->GetBlob();
    ASSERT_NE(nullptr, fcOutput);
    EXPECT_EQ(Batch, fcOutput->GetObjectCount());
    EXPECT_EQ(FcOutputs, fcOutput->GetObjectSize());
    const std::vector<float> weights = FcWeights();
    const std::size_t inputs = static_cast<std::size_t>(Side) * Side * Channels;
    std::vector<float> expected;
    for(std::size_t b = 0; b < Batch; ++b) {
        for(std::size_t r = 0; r < FcOutputs; ++r) {
            // Summed in double, starting from the free term, so that the rounding of the reference
            // is negligible against the tolerance. Row r of the weights meets the input object in
            // its stored order, 243 values for each output.
            double sum = FcFreeTerms[r];
            for(std::size_t k = 0; k < inputs; ++k) {
                sum += static_cast<double>(weights[r * inputs + k]) * input[b * inputs + k];
            }
            expected.push_back(static_cast<float>(sum));
        }
    }
    ExpectNear(expected, ValuesOf(*fcOutput), 1e-4f);
    // Done here while `folder` still exists, as it is destroyed after this line.
    Image::ReleaseAnalysisPatternsManager();
}

TEST(SparseLayersTest, FullyConnectedExampleAndInputSizeCheck)
{
    const float weights[] = {0, 5, 0, 0, 0, 7};
    const TBytes bytes = Stored([&](BObj::CArchive& a) {
        a.SerializeVersion(0);
        a << BObj::CPtr<CSparseFloatMatrix>(new CSparseFloatMatrix(weights, 2, 3));
        const auto free = VexML::CDnnBlob::CreateVector(VexML::GetDefaultCpuMathEngine(), VexML::CT_Float, 2);
        const float ones[] = {1, 1};
        free->CopyFrom(ones);
        free->Serialize(a);
    });
    // The matrix has three columns, so 3 values for each object fit and 4 do not. The network is
    // built anew for each size, and the layer is loaded again from the same bytes.
    for(const int size : {3, 4}) {
        VexML::CDnn dnn(VexML::GetDefaultCpuMathEngine());
        auto* source = new VexML::CSourceLayer(VexML::GetDefaultCpuMathEngine());
        source->SetName("in");
        dnn.AddLayer(*source);
        auto* fc = new CCnnFullyConnectedSparseLayer;
        Loaded(bytes, [&](BObj::CArchive& a) { fc->Serialize(a); });
        fc->SetName("fc");
        fc->Connect(*source);
        dnn.AddLayer(*fc);
        auto* sink = new VexML::CSinkLayer(VexML::GetDefaultCpuMathEngine());
        sink->SetName("out");
        sink->Connect(*fc);
        dnn.AddLayer(*sink);
        std::vector<float> values(static_cast<std::size_t>(4 * size));
        for(std::size_t k = 0; k < values.size(); ++k) {
            // Each of the four objects is (1, 2, 3), or (1, 2, 3, 4) for the size that is refused.
            values[k] = static_cast<float>(k % static_cast<std::size_t>(size) + 1);
        }
        source->SetBlob(BlobOf(VexML::GetDefaultCpuMathEngine(), ImageDesc(4, 1, 1, size), values));
        if(size == 4) {
            EXPECT_NE("", InternalErrorSource([&] { dnn.RunOnce(); })) << "input of another size than the weights";
            continue;
        }
        dnn.RunOnce();
        // With free terms of 1 each object gives 5 * 2 + 1 = 11 and 7 * 3 + 1 = 22.
        EXPECT_EQ((std::vector<float>{11, 22, 11, 22, 11, 22, 11, 22}), ValuesOf(*sink->GetBlob()));
    }
}

namespace {

// in (3 x 3 x 3) -> sparse fully connected (`outputs`) -> "fc_out", and ->
// byte-quantised 3 x 3 convolution (`filters`) -> "conv_out". Both layers
// keep blobs of the model's sizes on the default engine: the free terms and
// the output of the first, the filter read back by the second.
TBytes SizedModel(int outputs, int filters)
{
    // Each output of the fully connected layer sees the whole image: 27 inputs, which is the width
    // of its matrix.
    constexpr int inputs = 3 * 3 * Channels;
    Image::Cnn::CStorageBuilder builder;
    builder.AddSource("in");
    std::vector<float> weights(static_cast<std::size_t>(outputs) * inputs, 0.0f);
    for(std::size_t i = 0; i < weights.size(); i += 5) {
        // Every fifth weight is a whole number from -3 to 3. Even one output has entries this way:
        // -3 at 0, 2 at 5, -2 at 15, while the 0 at 10 is not an entry.
        weights[i] = static_cast<float>(i % 7) - 3;
    }
    const TBytes fcBytes = Stored([&](BObj::CArchive& a) {
        a.SerializeVersion(0);
        a << BObj::CPtr<CSparseFloatMatrix>(new CSparseFloatMatrix(weights.data(), outputs, inputs));
        VexML::CDnnBlob::CreateVector(builder.MathEngine(), VexML::CT_Float, outputs)->Serialize(a);
    });
    auto* fc = new CCnnFullyConnectedSparseLayer;
    Loaded(fcBytes, [&](BObj::CArchive& a) { fc->Serialize(a); });
    fc->SetName("fc");
    builder.AddLayer(*fc, "in");
    builder.AddSink("fc_out", "fc");

    auto* conv = new CCnnConvQuantizedLayer<unsigned char>(builder.MathEngine());
    conv->SetName("conv");
    conv->SetFilterCount(filters);
    conv->SetFilterHeight(3);
    conv->SetFilterWidth(3);
    conv->SetPaddingHeight(1);
    conv->SetPaddingWidth(1);
    // The blob grows with `filters`, 27 floats for each. With padding 1 and the stride left alone,
    // the 3 x 3 image keeps its size, which gives the 3 * 3 * `filters` outputs that LoadAndRun
    // checks.
    const auto filter = VexML::CDnnBlob::Create2DImageBlob(builder.MathEngine(), VexML::CT_Float, 1, filters, 3, 3,
        Channels);
    filter->CopyFrom(SparseFilter(filters, 3, 5).data());
    conv->SetFilterData(filter);
    conv->SetFreeTermData(VexML::CDnnBlob::CreateVector(builder.MathEngine(), VexML::CT_Float, filters));
    builder.AddLayer(*conv, "in");
    builder.AddSink("conv_out", "conv");
    return builder.SaveToBytes();
}

// Loads the model, runs it once on random input and checks both output sizes. Everything it makes
// is local, the runner going before the storage it works on, so on return the storage is gone and
// the caller can measure what stayed. A failed ASSERT leaves this function but not the calling
// test.
void LoadAndRun(const TBytes& bytes, int outputs, int filters)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    const BObj::CPtr<Image::Cnn::IStorage> storage = Image::Cnn::LoadStorage(file);
    ASSERT_NE(nullptr, storage);
    Image::Cnn::CRunner runner(storage.Ptr());
    const Image::Cnn::CInputDataShape shape{.ObjectCount = 1, .Height = 3, .Width = 3, .ChannelsCount = Channels};
    BObj::CArray<float> values;
    for(const float value : RandomValues(3 * 3 * Channels, 17)) {
        values.Add(value);
    }
    runner.SetInputData(values, shape, BObj::CString("in"));
    runner.Run(false);
    EXPECT_EQ(outputs, runner.GetOutputBlob(BObj::CString("fc_out"))->GetDataSize());
    EXPECT_EQ(3 * 3 * filters, runner.GetOutputBlob(BObj::CString("conv_out"))->GetDataSize());
}

} // namespace

// A process loads and runs models of ever other sizes (a host over many
// models, a fuzzer): once each storage is gone, nothing of it is left, on the
// networks' heap or in the default engine's keeping.
TEST(SparseLayersTest, ModelsOfChangingSizesLeaveNoMemoryBehind)
{
    // The cast is to a reference, so a memory manager of another class throws and fails the test
    // instead of letting it count nothing.
    const auto& heap = dynamic_cast<const BObj::CHeapManager&>(Image::Cnn::NetworkMemoryManager());
    const VexML::IMathEngine& shared = VexML::GetDefaultCpuMathEngine();
    // The first run makes what the process keeps for good.
    LoadAndRun(SizedModel(1, 1), 1, 1);
    // Read after the first run, so that whatever is made once for the process is already part of
    // the baseline and does not look like a leak.
    const long long blocks = heap.BlocksCount();
    const long long bytes = heap.BytesAllocated();
    const std::size_t pooled = shared.GetPoolMemoryUsage();
    for(int k = 1; k <= 12; ++k) {
        // Sizes 256 bytes apart at least, so that no two share a block size.
        const int outputs = 64 * k + 3;
        const int filters = 3 * k;
        LoadAndRun(SizedModel(outputs, filters), outputs, filters);
        // Compared exactly and after each model, so the first size that leaves something behind is
        // named in the message.
        EXPECT_EQ(blocks, heap.BlocksCount()) << outputs;
        EXPECT_EQ(bytes, heap.BytesAllocated()) << outputs;
        EXPECT_EQ(pooled, shared.GetPoolMemoryUsage()) << outputs;
    }
}

TEST(SparseLayersTest, VersionZeroSparseConvolutionIsWrittenBackAsVersionOne)
{
    VexML::IMathEngine& engine = VexML::GetDefaultCpuMathEngine();
    const std::vector<float> filter = SparseFilter(2, 3, 5);
    const auto free = VexML::CDnnBlob::CreateVector(engine, VexML::CT_Float, 2);
    const float freeValues[] = {0.5f, -1};
    free->CopyFrom(freeValues);
    // Version 0: the base convolution form, then the legacy matrix.
    VexML::CBaseConvLayer* settings = new CCnnSparseConvLayer(engine);
    BObj::CPtr<VexML::CBaseLayer> keep(settings);
    settings->SetFilterCount(2);
    settings->SetFilterHeight(3);
    settings->SetFilterWidth(3);
    settings->SetPaddingHeight(1);
    settings->SetPaddingWidth(1);
    settings->SetFreeTermData(free);
    const TBytes legacy = Stored([&](BObj::CArchive& a) {
        a.SerializeVersion(0);
        // The qualified name calls the base class version and not the override of
        // CCnnSparseConvLayer, so just the common convolution form is written, as version 0 needs
        // it.
        settings->VexML::CBaseConvLayer::Serialize(a);
        a << BObj::CPtr<CSparseFloatMatrix>(new CSparseFloatMatrix(filter.data(), 2, 27));
    });
    CCnnSparseConvLayer loaded(engine);
    Loaded(legacy, [&](BObj::CArchive& a) { loaded.Serialize(a); });
    // Loading the old form and storing it gives the new one. Storing once more after another load
    // must give the same bytes, so the new form loses nothing on the way through an archive, and
    // it has to differ from the old one.
    const TBytes current = Stored([&](BObj::CArchive& a) { loaded.Serialize(a); });
    CCnnSparseConvLayer again(engine);
    Loaded(current, [&](BObj::CArchive& a) { again.Serialize(a); });
    const TBytes currentAgain = Stored([&](BObj::CArchive& a) { again.Serialize(a); });
    EXPECT_EQ(current, currentAgain);
    EXPECT_NE(legacy, current);
    EXPECT_EQ(2, again.GetMatrix().GetHeight());
    // One row for each filter, and 3 * 3 * 3 = 27 weights in its window.
    EXPECT_EQ(27, again.GetMatrix().GetWidth());
    // A legacy object of another class is refused.
    const TBytes wrongClass = Stored([&](BObj::CArchive& a) {
        a.SerializeVersion(0);
        settings->VexML::CBaseConvLayer::Serialize(a);
        // The archive is readable as such and holds a matrix object; it is the class of that
        // object that does not suit this layer.
        a << BObj::CPtr<CSparseMatrixWithCodeBook<unsigned char>>(new CSparseMatrixWithCodeBook<unsigned char>);
    });
    EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] {
        CCnnSparseConvLayer l(engine);
        Loaded(wrongClass, [&](BObj::CArchive& a) { l.Serialize(a); });
    }));
}

// Stored settings the computation cannot run with, whatever the input, are
// refused when the layer loads: a padding of the filter size, a dilation,
// no free terms.
TEST(SparseLayersTest, StoredSparseConvolutionSettingsAreCheckedWhenLoaded)
{
    VexML::IMathEngine& engine = VexML::GetDefaultCpuMathEngine();
    const std::vector<float> filter = SparseFilter(2, 3, 5);
    const CSparseFloatMatrix matrix(filter.data(), 2, 27);
    // The first case is the base and each other case changes one setting of it. A padding as large
    // as the filter would put windows entirely into the padding.
    struct CCase {
        const char* What;
        int Padding;
        int Dilation;
        bool FreeTerms;
        bool Accepted;
    } cases[] = {
        {"as built", 1, 1, true, true},
        {"padding of the filter size", 3, 1, true, false},
        {"dilation 2", 1, 2, true, false},
        {"no free terms", 1, 1, false, false},
    };
    for(const CCase& c : cases) {
        CCnnSparseConvLayer layer(engine);
        layer.SetFilterCount(2);
        layer.SetFilterHeight(3);
        layer.SetFilterWidth(3);
        layer.SetPaddingHeight(c.Padding);
        layer.SetPaddingWidth(c.Padding);
        layer.SetDilationHeight(c.Dilation);
        layer.SetDilationWidth(c.Dilation);
        layer.SetMatrix(&matrix);
        if(c.FreeTerms) {
            const auto free = VexML::CDnnBlob::CreateVector(engine, VexML::CT_Float, 2);
            free->Fill(0.5f);
            layer.SetFreeTermData(free);
        }
        // Stored outside the error check: setters and storing accept all four cases, so a refusal
        // can come from loading alone.
        const TBytes stored = Stored([&](BObj::CArchive& a) { layer.Serialize(a); });
        const std::string error = CheckErrorId([&] {
            CCnnSparseConvLayer loaded(engine);
            Loaded(stored, [&](BObj::CArchive& a) { loaded.Serialize(a); });
        });
        EXPECT_EQ(c.Accepted ? "" : "ERR_BAD_ARCHIVE", error) << c.What;
    }
}

TEST(SparseLayersTest, UnitStrideSparseConvolutionMatchesTheDirectSum)
{
    // Sizes where outputs along the padded rows cross the engine's groups of
    // outputs and the ends of rows, the larger ones split over threads.
    struct CCase {
        const char* What;
        int Objects, Height, Width, Channels, Filters, FilterHeight, FilterWidth, PaddingHeight, PaddingWidth;
        // Weights kept out of ten.
        unsigned Kept;
    } cases[] = {
        {"3x3 same, 70% zeros, two objects", 2, 40, 45, 32, 16, 3, 3, 1, 1, 3},
        {"3x3 same, 90% zeros", 1, 31, 37, 24, 8, 3, 3, 1, 1, 1},
        {"5x3 uneven padding", 1, 12, 9, 5, 6, 5, 3, 2, 0, 5},
        {"1x1", 2, 7, 3, 9, 4, 1, 1, 0, 0, 4},
        {"no padding, image as large as the filter", 1, 3, 3, 7, 5, 3, 3, 0, 0, 6},
        {"a filter with an empty row", 1, 6, 33, 4, 3, 3, 3, 1, 1, 0},
    };
    VexML::IMathEngine& engine = VexML::GetDefaultCpuMathEngine();
    unsigned seed = 500;
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.What);
        const int window = c.FilterHeight * c.FilterWidth * c.Channels;
        std::vector<float> filter = RandomValues(c.Filters * window, seed++);
        for(std::size_t i = 0; i < filter.size(); ++i) {
            // A fixed scramble of the position decides what is kept, apart from the random value
            // itself; `seed` is part of it, so the pattern differs between cases.
            const unsigned v = (static_cast<unsigned>(i) * 2654435761u + seed) >> 9;
            // Row 0 of the last case keeps nothing; the other rows keep one weight.
            const bool keep = c.Kept == 0 ? i >= static_cast<std::size_t>(window) && i % window == 0 : v % 10 < c.Kept;
            // Moves each kept weight away from zero by 0.1: 0.02 becomes 0.12 and -0.02 becomes
            // -0.12. None can then fall below the limit of the sparse matrix, so matrix and dense
            // filter stay the same for the reference.
            filter[i] = keep ? filter[i] + (filter[i] >= 0 ? 0.1f : -0.1f) : 0.0f;
        }
        const std::vector<float> freeTerms = RandomValues(c.Filters, seed++);
        const std::vector<float> input = RandomValues(c.Objects * c.Height * c.Width * c.Channels, seed++);
        const CSparseFloatMatrix matrix(filter.data(), c.Filters, window);
        VexML::CDnn dnn(engine);
        auto* source = new VexML::CSourceLayer(engine);
        source->SetName("in");
        dnn.AddLayer(*source);
        auto* conv = new CCnnSparseConvLayer(engine);
        conv->SetName("conv");
        conv->SetFilterCount(c.Filters);
        conv->SetFilterHeight(c.FilterHeight);
        conv->SetFilterWidth(c.FilterWidth);
        conv->SetPaddingHeight(c.PaddingHeight);
        conv->SetPaddingWidth(c.PaddingWidth);
        conv->SetMatrix(&matrix);
        const auto free = VexML::CDnnBlob::CreateVector(engine, VexML::CT_Float, c.Filters);
        free->CopyFrom(freeTerms.data());
        conv->SetFreeTermData(free);
        conv->Connect(*source);
        dnn.AddLayer(*conv);
        source->SetBlob(BlobOf(engine, ImageDesc(c.Objects, c.Height, c.Width, c.Channels), input));
        dnn.RunOnce();
        // Strides are set neither here nor on the layer, so both keep their defaults.
        CConvReference r;
        r.FilterHeight = c.FilterHeight;
        r.FilterWidth = c.FilterWidth;
        r.PaddingHeight = c.PaddingHeight;
        r.PaddingWidth = c.PaddingWidth;
        ExpectNear(r.Compute(input, c.Objects, c.Height, c.Width, c.Channels, filter, c.Filters, freeTerms),
            ValuesOf(*conv->GetOutputBlob(0)), 1e-4f);
    }
}

TEST(SparseLayersTest, SparseConvolutionAddsEachFiltersWeightsInChannelOrderAtAnyThreadCount)
{
    // With fused multiply-adds the engine sums each output over the filter's
    // weights in the order of channel, window row and window column, from
    // zero, then adds the free term: whatever channels it reads together and
    // however it splits the image over threads, every bit is the same.
    if(!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) {
        GTEST_SKIP() << "no fused multiply-add";
    }
    // A smooth picture with noise, unevenly lit, in many channels: 71
    // channels are several groups of read channels and a part of one.
    constexpr int Height = 37;
    constexpr int Width = 70;
    // Hides the constant of the same name above for the rest of this test: SparseFilter would
    // still use 3 channels, which is why the filter is made from RandomValues here.
    constexpr int Channels = 71;
    constexpr int Filters = 12;
    constexpr int Window = 9 * Channels;
    std::vector<float> input(static_cast<std::size_t>(Height) * Width * Channels);
    const std::vector<float> noise = RandomValues(static_cast<int>(input.size()), 901);
    for(int y = 0; y < Height; ++y) {
        for(int x = 0; x < Width; ++x) {
            for(int c = 0; c < Channels; ++c) {
                const std::size_t i = (static_cast<std::size_t>(y) * Width + x) * Channels + c;
                input[i] = (0.3f + 0.01f * x) * std::sin(0.2f * y + 0.05f * c) + 0.05f * noise[i];
            }
        }
    }
    std::vector<float> filter = RandomValues(Filters * Window, 902);
    for(std::size_t i = 0; i < filter.size(); ++i) {
        // About 70% zeros; filter 3 keeps only its last channel.
        const bool keep = i / Window == 3 ? i % Window % Channels == Channels - 1
                                          : ((static_cast<unsigned>(i) * 2654435761u) >> 11) % 10 < 3;
        filter[i] = keep ? filter[i] : 0.0f;
    }
    const std::vector<float> freeTerms = RandomValues(Filters, 903);
    // The sums in that order, padding 1 on every side.
    std::vector<float> expected(static_cast<std::size_t>(Height) * Width * Filters);
    for(int y = 0; y < Height; ++y) {
        for(int x = 0; x < Width; ++x) {
            for(int f = 0; f < Filters; ++f) {
                float sum = 0.0f;
                for(int c = 0; c < Channels; ++c) {
                    for(int dy = 0; dy < 3; ++dy) {
                        for(int dx = 0; dx < 3; ++dx) {
                            // The weights lie by window position and then channel, while the loops
                            // go through the channels first. This order is what the test fixes:
                            // float sums depend on it, so swapping the loops changes the expected
                            // bits.
                            const float w = filter[static_cast<std::size_t>(f) * Window + (dy * 3 + dx) * Channels + c];
                            const int sy = y + dy - 1;
                            const int sx = x + dx - 1;
                            if(w == 0.0f) {
                                continue;
                            }
                            // Positions outside the image count as 0, which is the padding of 1 on
                            // every side.
                            const float value = sy < 0 || sy >= Height || sx < 0 || sx >= Width ? 0.0f
                                : input[(static_cast<std::size_t>(sy) * Width + sx) * Channels + c];
                            // std::fma rounds once for product and sum together. Written as w *
                            // value + sum it could round twice and differ in the last bit.
                            sum = std::fma(w, value, sum);
                        }
                    }
                }
                // The free term comes last and is rounded on its own; starting the sum from it
                // would give other bits.
                expected[(static_cast<std::size_t>(y) * Width + x) * Filters + f] = sum + freeTerms[f];
            }
        }
    }
    const CSparseFloatMatrix matrix(filter.data(), Filters, Window);
    // One thread, an odd split and the full machine. The expected values are computed once,
    // outside this loop, so the counts are compared with the same bits.
    for(const int threads : {1, 3, BObj::GetLogicalProcessorsCount()}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const TestSupport::CBlasThreads setting(threads);
        // Made inside the loop, after the thread setting and within its lifetime, so that no
        // engine is carried over from one count to the next.
        const BObj::CPtr<VexML::IMathEngine> engine = VexML::CreateCpuMathEngine();
        VexML::CDnn dnn(*engine);
        auto* source = new VexML::CSourceLayer(*engine);
        source->SetName("in");
        dnn.AddLayer(*source);
        auto* conv = new CCnnSparseConvLayer(*engine);
        conv->SetName("conv");
        conv->SetFilterCount(Filters);
        conv->SetFilterHeight(3);
        conv->SetFilterWidth(3);
        conv->SetPaddingHeight(1);
        conv->SetPaddingWidth(1);
        conv->SetMatrix(&matrix);
        const auto free = VexML::CDnnBlob::CreateVector(*engine, VexML::CT_Float, Filters);
        free->CopyFrom(freeTerms.data());
        conv->SetFreeTermData(free);
        conv->Connect(*source);
        dnn.AddLayer(*conv);
        source->SetBlob(BlobOf(*engine, ImageDesc(1, Height, Width, Channels), input));
        dnn.RunOnce();
        const std::vector<float> output = ValuesOf(*conv->GetOutputBlob(0));
        ASSERT_EQ(expected.size(), output.size());
        int different = 0;
        for(std::size_t i = 0; i < expected.size(); ++i) {
            // Compares bits and not values: 0.0 and -0.0 count as different here, though == calls
            // them equal. The differences are counted so that a failure gives one number instead
            // of thousands of messages.
            different += std::memcmp(&expected[i], &output[i], sizeof(float)) != 0 ? 1 : 0;
        }
        EXPECT_EQ(0, different);
    }
}

TEST(SparseLayersTest, SparseConvolutionRefusesInputsThatDoNotFit)
{
    VexML::IMathEngine& engine = VexML::GetDefaultCpuMathEngine();
    const std::vector<float> filter = SparseFilter(2, 3, 5);
    const CSparseFloatMatrix matrix(filter.data(), 2, 27);
    // The first case fits and each other case departs from it in one respect. Four channels would
    // make a window of 36 weights against the 27 of the matrix. An image of height 2 is refused
    // although padding would bring it to 4, so the bare image has to be as large as the filter.
    struct CCase {
        const char* What;
        int Padding;
        VexML::CBlobDesc Input;
        bool Accepted;
    } cases[] = {
        {"fits", 1, ImageDesc(2, 5, 5, 3), true},
        {"padding of the filter size", 3, ImageDesc(1, 5, 5, 3), false},
        {"channels other than the weights'", 1, ImageDesc(1, 5, 5, 4), false},
        {"smaller than the filter", 1, ImageDesc(1, 2, 5, 3), false},
        {"depth 2", 1, [] { auto d = ImageDesc(1, 5, 5, 3); d.SetDimSize(VexML::BD_Depth, 2); return d; }(), false},
        {"batch length 2", 1, [] { auto d = ImageDesc(1, 5, 5, 3); d.SetDimSize(VexML::BD_BatchLength, 2); return d; }(),
            false},
    };
    for(const CCase& c : cases) {
        VexML::CDnn dnn(engine);
        auto* source = new VexML::CSourceLayer(engine);
        source->SetName("in");
        dnn.AddLayer(*source);
        auto* conv = new CCnnSparseConvLayer(engine);
        conv->SetName("conv");
        conv->SetFilterCount(2);
        conv->SetFilterHeight(3);
        conv->SetFilterWidth(3);
        conv->SetPaddingHeight(c.Padding);
        conv->SetPaddingWidth(c.Padding);
        conv->SetMatrix(&matrix);
        const auto free = VexML::CDnnBlob::CreateVector(engine, VexML::CT_Float, 2);
        free->Fill(0.5f);
        conv->SetFreeTermData(free);
        conv->Connect(*source);
        dnn.AddLayer(*conv);
        const std::vector<float> values = RandomValues(c.Input.BlobSize(), 3);
        source->SetBlob(BlobOf(engine, c.Input, values));
        // The layers are built in code and not loaded, so a misfit shows when the network runs,
        // and as an internal error instead of ERR_BAD_ARCHIVE.
        const std::string error = InternalErrorSource([&] { dnn.RunOnce(); });
        EXPECT_EQ(c.Accepted, error.empty()) << c.What;
        if(c.Accepted) {
            CConvReference r;
            r.FilterHeight = r.FilterWidth = 3;
            r.PaddingHeight = r.PaddingWidth = 1;
            // The sizes are those of the single accepted case, written out, and the free terms
            // those of the Fill above. Another accepted case would have to take them from its own
            // input.
            ExpectNear(r.Compute(values, 2, 5, 5, 3, filter, 2, {0.5f, 0.5f}), ValuesOf(*conv->GetOutputBlob(0)), 1e-5f);
        }
    }
}
