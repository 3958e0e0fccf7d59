// The stored byte forms of the archive, frozen by golden bytes, and its
// handling of bad stored data.
#include "brioobj/Archive.h"
#include "brioobj/FastArray.h"
#include "brioobj/Memory.h"
#include "brioobj/MemoryFile.h"
#include "brioobj/Registration.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace BObj;

namespace {

using TBytes = std::vector<BYTE>;

// Smallest payload used as a nested object: after its class name come one version byte and a
// four-byte int, so value 7 is stored as 01, then 07 00 00 00.
class CLeaf : public IObject {
public:
    int value = 0;

    void Serialize(CArchive& archive) override
    {
        // Both the current version and the minimum are 1, so a stored 0 is as bad as a stored 2;
        // the bad-data cases try each.
        archive.SerializeVersion(1, 1);
        archive.Serialize(value);
    }
};

// Holds one field for each kind of record under test. Serialize fixes the stored order, and
// GoldenSegments() lists its bytes in that same order, so a field added or moved here must be
// moved there too.
class CNode : public IObject {
public:
    int count = 0;
    INT64 big = 0;
    double ratio = 0;
    float scale = 0;
    bool flag = false;
    std::vector<int> smallValues;
    CString name;
    CUnicodeString title;
    CArray<CUnicodeString> tags;
    CPtr<IObject> member;
    CPtr<IObject> nullMember;

    void Serialize(CArchive& archive) override
    {
        // No minimum is passed here, unlike in CLeaf. The byte stored is 02; 03 and FF are refused
        // on loading.
        archive.SerializeVersion(2);
        archive.Serialize(count);
        archive.Serialize(big);
        archive.Serialize(ratio);
        archive.Serialize(scale);
        archive.Serialize(flag);
        // Small values have separate write and read calls, so the two directions branch here,
        // while the other fields use one Serialize call for both.
        if(archive.IsStoring()) {
            for(int value : smallValues) {
                archive.WriteSmallValue(value);
            }
        } else {
            // The number of small values is not stored. Loading expects exactly eight, so a node
            // stored with more or fewer would shift every field after them.
            smallValues.assign(8, 0);
            for(int& value : smallValues) {
                value = archive.ReadSmallValue();
            }
        }
        archive.Serialize(name);
        archive.Serialize(title);
        tags.Serialize(archive);
        // Stored as the class name followed by the object's own Serialize output, so the loader
        // can create a CLeaf knowing only IObject.
        archive.Serialize(member);
        // Stays null in the sample; a null pointer takes the single byte 00 in place of a class
        // name.
        archive.Serialize(nullMember);
    }
};

// A chain of polymorphic objects, each holding the next.
class CChain : public IObject {
public:
    CPtr<IObject> next;

    void Serialize(CArchive& archive) override
    {
        archive.SerializeVersion(0);
        // Each link serializes the next from inside its own Serialize, so a chain of n links nests
        // n calls deep.
        archive.Serialize(next);
    }
};

// Can serialize itself but has no BOBJ_REGISTER_CLASS line, so storing or duplicating it is an
// internal error.
class CUnregistered : public IObject {
public:
    void Serialize(CArchive&) override {}
};

// A registered class that has no stored form of its own.
class CFormless : public IObject {};

// These names are part of the stored form: "BObjTest.Archive.Leaf" has 21 characters and is stored
// as 15 hex and its text. Renaming one means changing the golden bytes and the bad-data cases.
BOBJ_REGISTER_CLASS(CLeaf, u"BObjTest.Archive.Leaf");
// Registered so that its name is found on loading and the failure comes from the lack of a stored
// form, not from an unknown name.
BOBJ_REGISTER_CLASS(CFormless, u"BObjTest.Archive.Formless");
BOBJ_REGISTER_CLASS(CNode, u"BObjTest.Archive.Node");
BOBJ_REGISTER_CLASS(CChain, u"BObjTest.Archive.Chain");

// Builds the object that GoldenSegments() spells out in bytes. The values are picked to show byte
// order, sign and the change from short to long forms, so changing one here means changing its
// segment.
CPtr<CNode> SampleNode()
{
    CPtr<CNode> node = new CNode;
    // 258 is 0x0102, stored as 02 01 00 00, which shows the low byte coming first; a value below
    // 256 would leave three bytes zero.
    node->count = 258;
    node->big = -2;
    node->ratio = 1.5;
    node->scale = -0.25f;
    node->flag = true;
    // -1 and 0 to 253 take one byte, with FF for -1. Other values take the mark FE and a four-byte
    // int: 254 becomes FE FE 00 00 00 and -2 becomes FE FE FF FF FF.
    node->smallValues = {-1, 0, 127, 128, 253, 254, INT_MAX, -2};
    // The length of an 8-bit string counts bytes: the last character takes two, C3 A9, so the
    // stored length is 4.
    node->name = CString("Ab\xC3\xA9");
    // The length of a Unicode string counts 16-bit units, not bytes: it is 2 here, followed by 5A
    // 00 and AC 20.
    node->title = CUnicodeString(u"Z\u20AC");
    node->tags.Add(CUnicodeString(u"a"));
    // An empty item still takes its length byte 00, so the array is a four-byte count of 2, then
    // 01 61 00, then 00.
    node->tags.Add(CUnicodeString());
    CPtr<CLeaf> leaf = new CLeaf;
    leaf->value = 7;
    node->member = leaf;
    return node;
}

// Compares field by field, and the members by value, not by pointer. The expected node must hold a
// CLeaf, as SampleNode() does. A failed ASSERT leaves just this function, and the calling test
// goes on.
void ExpectSameNode(const CNode& expected, const CNode& actual)
{
    EXPECT_EQ(actual.count, expected.count);
    EXPECT_EQ(actual.big, expected.big);
    EXPECT_EQ(actual.ratio, expected.ratio);
    EXPECT_EQ(actual.scale, expected.scale);
    EXPECT_EQ(actual.flag, expected.flag);
    EXPECT_EQ(actual.smallValues, expected.smallValues);
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.title, expected.title);
    // The sizes must agree before the loop indexes both arrays with the same i.
    ASSERT_EQ(actual.tags.Size(), expected.tags.Size());
    for(int i = 0; i < expected.tags.Size(); ++i) {
        EXPECT_EQ(actual.tags[i], expected.tags[i]);
    }
    const auto* expectedLeaf = dynamic_cast<const CLeaf*>(expected.member.Ptr());
    const auto* actualLeaf = dynamic_cast<const CLeaf*>(actual.member.Ptr());
    ASSERT_NE(actualLeaf, nullptr);
    EXPECT_EQ(actualLeaf->value, expectedLeaf->value);
    EXPECT_TRUE(actual.nullMember.IsNull());
}

// Gives the characters without the closing zero, since stored names carry a length in front
// instead.
TBytes Text(const char* text)
{
    return TBytes(text, text + std::strlen(text));
}

TBytes Concat(std::initializer_list<TBytes> parts)
{
    TBytes all;
    for(const TBytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The documented bytes of SampleNode() stored as a polymorphic object, in
// named segments so that the bad-data cases can replace one of them.
struct CSegment {
    // The key by which GoldenWith() finds a segment; it takes the first match, so labels have to
    // be unique.
    const char* label;
    TBytes bytes;
};

// Segments follow the order of CNode::Serialize, with the leaf's class name, version and int in
// the place of the member. Joined, they make 114 bytes.
std::vector<CSegment> GoldenSegments()
{
    return {
        {"class", Concat({{0x15}, Text("BObjTest.Archive.Node")})},
        {"version", {0x02}},
        {"int", {0x02, 0x01, 0x00, 0x00}},
        {"int64", {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"double", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F}},
        {"float", {0x00, 0x00, 0x80, 0xBE}},
        {"bool", {0x01}},
        {"small", {0xFF, 0x00, 0x7F, 0x80, 0xFD, 0xFE, 0xFE, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x7F,
            0xFE, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"string8", {0x04, 0x41, 0x62, 0xC3, 0xA9}},
        {"string16", {0x02, 0x5A, 0x00, 0xAC, 0x20}},
        {"array", {0x02, 0x00, 0x00, 0x00, 0x01, 0x61, 0x00, 0x00}},
        {"leafClass", Concat({{0x15}, Text("BObjTest.Archive.Leaf")})},
        {"leafVersion", {0x01}},
        {"leafInt", {0x07, 0x00, 0x00, 0x00}},
        {"null", {0x00}},
    };
}

TBytes Join(const std::vector<CSegment>& segments)
{
    TBytes all;
    for(const CSegment& segment : segments) {
        all.insert(all.end(), segment.bytes.begin(), segment.bytes.end());
    }
    return all;
}

// Swaps one whole segment and leaves the others intact. The replacement may have another length,
// in which case the bytes after it just move. The label must be one from GoldenSegments().
TBytes GoldenWith(const char* label, const TBytes& replacement)
{
    std::vector<CSegment> segments = GoldenSegments();
    const auto found = std::find_if(segments.begin(), segments.end(),
        [&](const CSegment& s) { return std::strcmp(s.label, label) == 0; });
    EXPECT_NE(found, segments.end()) << label;
    found->bytes = replacement;
    return Join(segments);
}

// Runs the writer on a fresh storing archive and returns a copy of the bytes, as the file ends
// with this function. The archive is closed before the copy, so the bytes are those of a finished
// archive. Exceptions from the writer pass through to the caller.
TBytes Store(const std::function<void(CArchive&)>& write)
{
    CMemoryFile file;
    CArchive archive(file, CArchive::Storing);
    write(archive);
    archive.Close();
    return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// A stream that cannot tell its length and hands out at most three bytes a
// read, like a stream that decodes its bytes on the fly.
class CTrickleFile : public CBaseFile {
public:
    explicit CTrickleFile(const TBytes& bytes) : data(bytes) {}
    CUnicodeString GetFileName() const override { return u"trickle"; }
    int Read(void* buffer, int count) override
    {
        // Eight bytes arrive as 3, 3 and 2, and the next read gives 0, the end of the stream. An
        // archive that took one short read for the end would fail on this file.
        const int n = std::min({count, 3, static_cast<int>(data.size()) - position});
        if(n > 0) {
            std::memcpy(buffer, data.data() + position, static_cast<std::size_t>(n));
            position += n;
        }
        return n;
    }
    // Loading must manage with Read alone: a write or a seek on this stream raises an internal
    // error, which ExpectBadArchive() does not catch.
    void Write(const void*, int) override { GenerateInternalErrorHere(); }
    INT64 Seek(INT64, TSeekOrigin) override { GenerateInternalErrorHere(); }
    INT64 GetPosition() const override { return position; }
    // The value -1 tells the archive that the length is unknown, so a stored count cannot be
    // compared with the bytes left.
    INT64 GetLength() const override { return -1; }
    void Flush() override {}
    void Close() override {}

private:
    TBytes data;
    int position = 0;
};

// Loads from a heap block of exactly the stored size (so that any read past
// the end shows under the address sanitizer), through a memory stream named
// "stored.dat" or through the trickling stream.
void Load(const TBytes& bytes, bool trickle, const std::function<void(CArchive&)>& read)
{
    // An empty input still gets a block of one byte, but the length passed on stays 0, so reading
    // that byte would count as reading past the end.
    std::unique_ptr<BYTE[]> exact(new BYTE[bytes.size() + (bytes.empty() ? 1 : 0)]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    if(trickle) {
        CTrickleFile file(bytes);
        CArchive archive(file, CArchive::Loading);
        read(archive);
    } else {
        CMemoryFile file(exact.get(), static_cast<int>(bytes.size()));
        // Set before the archive is opened; errors must carry this name, and NameOf() repeats it.
        file.SetFileName(u"stored.dat");
        CArchive archive(file, CArchive::Loading);
        read(archive);
    }
}

// Passes only if the action raises CCheckError with ERR_BAD_ARCHIVE and the archive's name as its
// first parameter. Another kind of exception, such as CInternalError, is not caught here and fails
// the test.
void ExpectBadArchive(const std::function<void()>& action, const CUnicodeString& archiveName)
{
    try {
        action();
        ADD_FAILURE() << "no error";
    } catch(const CCheckError& e) {
        EXPECT_TRUE(e.Error() == ERR_BAD_ARCHIVE) << e.Error().Identifier();
        EXPECT_EQ(e.Param(1), archiveName);
    }
}

// Must agree with CTrickleFile::GetFileName() and with the name set in Load().
CUnicodeString NameOf(bool trickle)
{
    return trickle ? u"trickle" : u"stored.dat";
}

} // namespace

TEST(ArchiveFormat, NestedObjectStoresToTheDocumentedBytesAndLoadsBackEqual)
{
    CPtr<CNode> node = SampleNode();
    const TBytes stored = Store([&](CArchive& archive) { archive << node; });
    EXPECT_EQ(stored, Join(GoldenSegments()));

    // The same bytes are loaded with a known length and in pieces of three, where even a four-byte
    // int is split over reads.
    for(bool trickle : {false, true}) {
        SCOPED_TRACE(trickle ? "trickling stream" : "memory stream");
        CPtr<IObject> loaded;
        // The target is a pointer to IObject, so the class of the result comes from the stored
        // name alone.
        Load(stored, trickle, [&](CArchive& archive) { archive >> loaded; });
        const auto* loadedNode = dynamic_cast<const CNode*>(loaded.Ptr());
        ASSERT_NE(loadedNode, nullptr);
        ExpectSameNode(*node, *loadedNode);
    }
}

TEST(ArchiveFormat, RecordsHaveTheirDocumentedBytes)
{
    struct CCase {
        const char* what;
        std::function<void(CArchive&)> write;
        TBytes bytes;
    };
    // Each record is written alone into an empty archive, so the whole output is compared and an
    // extra byte would show. The nested array reads as count 2, then count 1 with the byte 07,
    // then count 0.
    const std::vector<CCase> cases = {
        {"version 0", [](CArchive& a) { a.SerializeVersion(0); }, {0x00}},
        {"version 11", [](CArchive& a) { a.SerializeVersion(11); }, {0x0B}},
        {"bool false", [](CArchive& a) { a << false; }, {0x00}},
        {"byte", [](CArchive& a) { a << static_cast<BYTE>(0xA5); }, {0xA5}},
        {"short", [](CArchive& a) { a << static_cast<short>(-2); }, {0xFE, 0xFF}},
        {"int -1", [](CArchive& a) { a << -1; }, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"UINT64", [](CArchive& a) { a << static_cast<UINT64>(0x0102030405060708ULL); },
            {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {"empty 8-bit string", [](CArchive& a) { a << CString(); }, {0x00}},
        {"empty Unicode string", [](CArchive& a) { a << CUnicodeString(); }, {0x00}},
        {"external name", [](CArchive& a) { a.WriteExternalName(u"M1"); }, {0x02, 0x4D, 0x00, 0x31, 0x00}},
        {"null object", [](CArchive& a) { a.WriteObject(nullptr); }, {0x00}},
        {"int array", [](CArchive& a) { a << CArray<int>{1, -1}; },
            {0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"empty array", [](CArchive& a) { a << CArray<BYTE>(); }, {0x00, 0x00, 0x00, 0x00}},
        {"nested array", [](CArchive& a) { a << CArray<CArray<BYTE>>{{7}, {}}; },
            {0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00}},
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(Store(c.write), c.bytes) << c.what;
    }
}

TEST(ArchiveFormat, FastArrayHasTheFormOfAnArray)
{
    const CArray<CUnicodeString> plain{CUnicodeString(u"a"), CUnicodeString(u"bc"), CUnicodeString()};
    // Three items go into an array whose template argument is 2, so the stored form is checked
    // with more items than that number.
    CFastArray<CUnicodeString, 2> fast{CUnicodeString(u"a"), CUnicodeString(u"bc"), CUnicodeString()};
    const TBytes stored = Store([&](CArchive& a) { fast.Serialize(a); });
    EXPECT_EQ(stored, Store([&](CArchive& a) { a << plain; }));

    // Starts with an item in it: loading has to replace the content, giving size 3, not append to
    // it, giving 4.
    CFastArray<CUnicodeString, 2> loaded{CUnicodeString(u"old")};
    Load(stored, true, [&](CArchive& a) { a >> loaded; });
    ASSERT_EQ(loaded.Size(), 3);
    for(int i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded[i], plain[i]);
    }
}

TEST(ArchiveFormat, NumbersAndStringsRoundTripAtTheirLimits)
{
    // Covers both sides of each change of form: -2 and -1, 253 and 254. 255 needs the long form
    // because its byte FF already means -1.
    const std::vector<int> smallValues = {INT_MIN, -254, -2, -1, 0, 1, 253, 254, 255, 65536, INT_MAX};
    const double specials[] = {-0.0, 1e308, 4.9e-324, std::numeric_limits<double>::infinity()};
    CUnicodeString odd(u"x");
    odd += static_cast<char16_t>(0xD800); // an unpaired surrogate is kept as it is
    // The length 70000 fits neither the one-byte form nor 16 bits, so it takes the mark FE and a
    // four-byte int.
    const CString longText(std::string(70000, 'q'));

    const TBytes stored = Store([&](CArchive& a) {
        for(int v : smallValues) {
            a.WriteSmallValue(v);
        }
        for(double d : specials) {
            a << d;
        }
        a << odd << longText << static_cast<INT64>(LLONG_MIN);
    });
    for(bool trickle : {false, true}) {
        Load(stored, trickle, [&](CArchive& a) {
            for(int v : smallValues) {
                EXPECT_EQ(a.ReadSmallValue(), v);
            }
            for(double d : specials) {
                double loaded = 0;
                a >> loaded;
                // Compared by bytes because -0.0 == 0.0 holds, so a lost sign would go unseen in a
                // plain comparison.
                EXPECT_EQ(std::memcmp(&loaded, &d, sizeof(d)), 0);
            }
            CUnicodeString loadedOdd;
            CString loadedLong;
            INT64 loadedMin = 0;
            a >> loadedOdd >> loadedLong >> loadedMin;
            EXPECT_EQ(loadedOdd, odd);
            EXPECT_EQ(loadedLong, longText);
            EXPECT_EQ(loadedMin, LLONG_MIN);
        });
    }
}

// WriteSmallValue() would store 5 as the single byte 05; the reader also takes FE 05 00 00 00, so
// a value has more than one readable form.
TEST(ArchiveFormat, LongFormOfASmallValueIsAccepted)
{
    Load({0xFE, 0x05, 0x00, 0x00, 0x00}, false, [](CArchive& a) { EXPECT_EQ(a.ReadSmallValue(), 5); });
}

TEST(ArchiveFormat, BadStoredDataRaisesBadArchiveNamingTheArchive)
{
    struct CCase {
        const char* what;
        const char* segment;
        TBytes replacement;
    };
    // Each case spoils one segment of a good archive. "Leag" keeps the length 21, so just the name
    // is wrong. The Unicode length 0x40000000 makes 2^31 bytes when doubled, one more than a
    // signed 32-bit int can hold.
    const std::vector<CCase> cases = {
        {"version newer than current", "version", {0x03}},
        {"negative version", "version", {0xFF}},
        {"member version newer than current", "leafVersion", {0x02}},
        {"member version below minimum", "leafVersion", {0x00}},
        {"bool byte 2", "bool", {0x02}},
        {"bool byte 255", "bool", {0xFF}},
        {"unknown class name", "leafClass", Concat({{0x15}, Text("BObjTest.Archive.Leag")})},
        {"registered class without a stored form", "leafClass", Concat({{0x19}, Text("BObjTest.Archive.Formless")})},
        {"array count -1", "array", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"array count beyond the stream", "array", {0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x61, 0x00}},
        {"8-bit length -2", "string8", {0xFE, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"8-bit length beyond the stream", "string8", {0xFE, 0xFF, 0xFF, 0xFF, 0x7F, 0x41}},
        {"Unicode length -1", "string16", {0xFF}},
        {"Unicode length beyond the stream", "string16", {0xFE, 0x00, 0x00, 0x00, 0x40, 0x5A, 0x00}},
        {"class name length beyond the stream", "class", {0xFE, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    // With the memory stream a length can be checked against the bytes left; with the trickling
    // one the end shows only by reading. Both must end in the same error.
    for(bool trickle : {false, true}) {
        for(const CCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (trickle ? ", trickling stream" : ", memory stream"));
            const TBytes bad = GoldenWith(c.segment, c.replacement);
            ExpectBadArchive([&] {
                Load(bad, trickle, [](CArchive& a) { a.ReadObject(); });
            }, NameOf(trickle));
        }
    }
}

TEST(ArchiveFormat, EveryTruncationOfAnArchiveRaisesBadArchive)
{
    const TBytes golden = Join(GoldenSegments());
    for(bool trickle : {false, true}) {
        // Runs from the empty archive to one lacking just the final 00 of the null member. The
        // full length is left out because it loads.
        for(std::size_t length = 0; length < golden.size(); ++length) {
            SCOPED_TRACE(length);
            const TBytes cut(golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(length));
            ExpectBadArchive([&] {
                Load(cut, trickle, [](CArchive& a) { a.ReadObject(); });
            }, NameOf(trickle));
        }
    }
}

TEST(ArchiveFormat, StringArrayLoadingEmptiesTheArrayFirst)
{
    struct CCase {
        const char* what;
        TBytes stored;
        bool bad;
    };
    // In the last case the count is 2 and the first item "a" is whole, but the second promises
    // three units and has one byte. The item already read must not remain in the array.
    const std::vector<CCase> cases = {
        {"count 0", {0x00, 0x00, 0x00, 0x00}, false},
        {"count -1", {0xFF, 0xFF, 0xFF, 0xFF}, true},
        {"count INT_MIN", {0x00, 0x00, 0x00, 0x80}, true},
        {"item truncated", {0x02, 0x00, 0x00, 0x00, 0x01, 0x61, 0x00, 0x03, 0x62}, true},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared outside the load, so its state can be examined after an exception too.
        CArray<CUnicodeString> strings{CUnicodeString(u"old")};
        auto load = [&] { Load(c.stored, false, [&](CArchive& a) { strings.Serialize(a); }); };
        if(c.bad) {
            ExpectBadArchive(load, u"stored.dat");
        } else {
            load();
        }
        EXPECT_EQ(strings.Size(), 0);
    }
}

TEST(ArchiveFormat, HugeArrayCountOnAStreamOfUnknownLengthFailsWithoutHugeAllocation)
{
    // A stream that cannot tell its length cannot be checked up front: the
    // array must grow only as items arrive, and the stream's end is bad data.
    class CLargestBlockManager : public IMemoryManager {
    public:
        std::size_t largest = 0;
        void* Alloc(std::size_t size) override
        {
            largest = std::max(largest, size);
            // Passes requests on to the default manager and Free does the same, so a block may be
            // released after the switcher has gone.
            return DefaultMemoryManager().Alloc(size);
        }
        void Free(void* block) noexcept override { DefaultMemoryManager().Free(block); }
    };
    CLargestBlockManager manager;
    CArray<double> values;
    {
        // The switch covers just the load, so the largest block measured is not affected by the
        // rest of the test. The manager is declared before it and outlives it.
        CMemoryManagerSwitcher switcher(&manager);
        ExpectBadArchive([&] {
            // The count is 0x7FFFFFFF, but a single double, 1.0, follows. One item can be read
            // before the stream ends.
            Load({0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, true, [&](CArchive& a) { a >> values; });
        }, u"trickle");
    }
    EXPECT_EQ(values.Size(), 0);
    // Reserving room for the whole count would take about 16 GiB at eight bytes an item; the limit
    // of 1 MiB leaves ample room for growth by steps.
    EXPECT_LE(manager.largest, std::size_t{1} << 20);
}

TEST(ArchiveFormat, NestingDepthOfPolymorphicObjectsIsBounded)
{
    // Writes the bytes directly, without building objects: each link is its class name and version
    // 00, and the next link starts where its pointer is stored. The last 00 is the null pointer
    // that ends the chain.
    auto chainBytes = [](int depth) {
        TBytes bytes;
        const TBytes link = Concat({{0x16}, Text("BObjTest.Archive.Chain"), {0x00}});
        for(int i = 0; i < depth; ++i) {
            bytes.insert(bytes.end(), link.begin(), link.end());
        }
        bytes.push_back(0x00);
        return bytes;
    };
    CPtr<IObject> loaded;
    Load(chainBytes(CArchive::MaxObjectNesting), false, [&](CArchive& a) { a >> loaded; });
    int depth = 0;
    // The static cast holds because each object in these bytes is a CChain.
    for(const IObject* link = loaded.Ptr(); link != nullptr; link = static_cast<const CChain*>(link)->next.Ptr()) {
        ++depth;
    }
    EXPECT_EQ(depth, CArchive::MaxObjectNesting);

    // One link more than the limit must give the ordinary bad-archive error, so the pair of loads
    // fixes the limit from both sides.
    ExpectBadArchive([&] {
        Load(chainBytes(CArchive::MaxObjectNesting + 1), false, [](CArchive& a) { a.ReadObject(); });
    }, u"stored.dat");
}

TEST(ArchiveFormat, MisuseIsAnInternalError)
{
    // These are mistakes of the calling code, not of stored data, so the error is CInternalError
    // and not CCheckError. The byte 00 given to the closed archive is a valid small value, so the
    // throw comes from its being closed.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"storing an unregistered class", [] {
            CPtr<IObject> object = new CUnregistered;
            Store([&](CArchive& a) { a << object; });
        }},
        {"storing a class without a stored form", [] {
            CPtr<IObject> object = new CFormless;
            Store([&](CArchive& a) { a << object; });
        }},
        {"writing to a loading archive", [] {
            Load({0x00}, false, [](CArchive& a) { a << 1; });
        }},
        {"reading from a storing archive", [] {
            Store([](CArchive& a) { a.ReadSmallValue(); });
        }},
        {"minimum above current version", [] {
            Store([](CArchive& a) { a.SerializeVersion(1, 2); });
        }},
        {"reading after close", [] {
            Load({0x00}, false, [](CArchive& a) { a.Close(); a.ReadSmallValue(); });
        }},
    };
    for(const auto& [what, action] : cases) {
        EXPECT_THROW(action(), CInternalError) << what;
    }
}

TEST(ArchiveDuplicate, GivesAnEqualDistinctObjectOfTheSameClass)
{
    CPtr<CNode> node = SampleNode();
    CPtr<CNode> copy = DuplicateObject(node);
    ASSERT_FALSE(copy.IsNull());
    EXPECT_NE(copy.Ptr(), node.Ptr());
    // The member must be a new object too: a copy sharing the leaf would pass the comparison of
    // values below.
    EXPECT_NE(copy->member.Ptr(), node->member.Ptr());
    ExpectSameNode(*node, *copy);

    // Duplicating null gives null and no error, while an unregistered class fails just as it does
    // on storing.
    EXPECT_TRUE(DuplicateObject(CPtr<CNode>()).IsNull());
    CPtr<IObject> unregistered = new CUnregistered;
    EXPECT_THROW(DuplicateObject(unregistered), CInternalError);
}
