#include "frame/TextTools.h"
#include "brioobj/Errors.h"
#include "brioobj/MemoryFile.h"
#include "brioobj/String.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Zentrope;

namespace {

std::string Utf8(const BObj::CUnicodeString& text)
{
    return text.CreateString().Str();
}

// A stream that does not know its length and counts its reads.
class CCountingStream : public BObj::CBaseFile {
public:
    explicit CCountingStream(std::vector<BObj::BYTE> content) : bytes(std::move(content)) {}
    int Reads = 0;
    std::vector<int> Requested;
    int Read(void* buffer, int count) override
    {
        Reads++;
        Requested.push_back(count);
        const int n = std::min(count, static_cast<int>(bytes.size() - position));
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), n, static_cast<BObj::BYTE*>(buffer));
        position += static_cast<std::size_t>(n);
        return n;
    }
    void Write(const void*, int) override {}
    BObj::INT64 Seek(BObj::INT64, TSeekOrigin) override { return 0; }
    BObj::INT64 GetPosition() const override { return static_cast<BObj::INT64>(position); }
    BObj::INT64 GetLength() const override { return -1; }
    void Flush() override {}
    void Close() override {}

private:
    std::vector<BObj::BYTE> bytes;
    std::size_t position = 0;
};

} // namespace

TEST(TextTools, DoubleToString)
{
    struct CCase {
        double Value;
        int Decimals;
        bool Trim;
        const char* Expected;
    };
    const CCase cases[] = {
        // the exact path and its short forms
        {0.0, 0, false, "0"},
        {-0.4, 0, false, "-0"},
        {0.9999, 2, true, "1"},
        {-1.004, 2, true, "-1"},
        {1999.5, 0, false, "2000"},
        {2.5, 3, false, "2.500"},
        {2.5, 3, true, "2.5"},
        {-0.001, 2, false, "-0.00"},
        {-0.001, 2, true, "-0"},
        {2.05, 2, true, "2.05"},
        {-12.3456, 6, false, "-12.345600"},
        {0.125, 2, false, "0.13"},
        {-0.125, 2, false, "-0.13"},
        {2000.0, 6, true, "2000"},
        {1.0, 3, false, "1.000"},
        // five decimals: 1.5 · 10⁵ = 150000
        {1.5, 5, false, "1.50000"},
        {-1.23456, 5, true, "-1.23456"},
        // one decimal without trim keeps its zero
        {2.0, 1, false, "2.0"},
        {0.04, 1, false, "0.0"},
        // six decimals are still exact: 5e-7 · 10⁶ is 0.5 in double precision
        // and rounds away from zero, where printf rounds the binary value
        // 4.99999999999999977e-7 down to "0.000000"
        {5e-7, 6, false, "0.000001"},
        {-5e-7, 6, true, "-0.000001"},
        // the general path
        {12345.678, 2, false, "12345.68"},
        {12345.5, 3, true, "12345.5"},
        {3.0, 8, true, "3"},
        {3.0, 8, false, "3.00000000"},
        {2000.5, 0, false, "2000"},
        {-40000.0, 1, true, "-40000"},
        {1e20, 0, true, "100000000000000000000"},
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(Utf8(DoubleToString(c.Value, c.Decimals, c.Trim)), c.Expected)
            << c.Value << " " << c.Decimals << " " << c.Trim;
    }
    EXPECT_THROW(DoubleToString(1.0, -1, false), BObj::CInternalError);
}

TEST(TextTools, DecodeText)
{
    struct CCase {
        std::vector<BObj::BYTE> Bytes;
        std::u16string Expected;
        bool IsValid;
    };
    const CCase cases[] = {
        {{0xFF, 0xFE, 0x41, 0x00, 0x00, 0x00, 0x42, 0x00}, u"A B", true},
        {{0xFE, 0xFF, 0x00, 0x41}, u"A", true},
        {{0xEF, 0xBB, 0xBF, 0x41}, u"A", true},
        {{0x41}, u"A", true},
        {{}, u"", true},
        // byte-order marks alone
        {{0xFF, 0xFE}, u"", true},
        {{0xFE, 0xFF}, u"", true},
        // an odd last byte of UTF-16 is dropped; a unit above the ASCII range stays as it is
        {{0xFF, 0xFE, 0x3A, 0x04, 0x41}, u"\u043A", true},
        {{0xFE, 0xFF, 0x04, 0x3A, 0x00, 0x00}, u"\u043A ", true},
        // UTF-8 with zero bytes (spaces) and a two-byte letter
        {{0x61, 0x00, 0xC3, 0xA9}, u"a \u00E9", true},
        {{0xEF, 0xBB, 0xBF}, u"", true},
        // bytes that are no UTF-8
        {{0x41, 0xFF, 0x42}, u"A\uFFFDB", false},
        {{0xEF, 0xBB, 0xBF, 0xC3}, u"\uFFFD", false},
    };
    for(const CCase& c : cases) {
        BObj::CUnicodeString text(u"old");
        EXPECT_EQ(DecodeText(c.Bytes.data(), static_cast<int>(c.Bytes.size()), text), c.IsValid);
        EXPECT_EQ(text.Str(), c.Expected) << Utf8(text);
    }
    BObj::CUnicodeString text;
    EXPECT_TRUE(DecodeText(nullptr, 0, text));
    EXPECT_THROW(DecodeText(nullptr, 1, text), BObj::CInternalError);
    const BObj::BYTE byte = 0x41;
    EXPECT_THROW(DecodeText(&byte, -1, text), BObj::CInternalError);
}

TEST(TextTools, ReadTextStreamReadsBlocksToTheEnd)
{
    std::vector<BObj::BYTE> bytes(20000);
    for(std::size_t i = 0; i < bytes.size(); i++) {
        bytes[i] = static_cast<BObj::BYTE>('a' + i % 26);
    }
    CCountingStream stream(bytes);
    const BObj::CUnicodeString text = ReadTextStream(&stream);
    EXPECT_EQ(stream.Reads, 4); // three blocks and the empty read
    EXPECT_EQ(stream.Requested, std::vector<int>(4, 8192));
    ASSERT_EQ(text.Length(), 20000);
    EXPECT_EQ(text[19999], u'a' + 19999 % 26);
    EXPECT_THROW(ReadTextStream(nullptr), BObj::CInternalError);
}

TEST(TextTools, ReadTextFileDecodesTheWholeFile)
{
    const BObj::BYTE bytes[] = {0xFF, 0xFE, 0x48, 0x00, 0x69, 0x00};
    BObj::CMemoryFile file(bytes, static_cast<int>(sizeof(bytes)));
    EXPECT_EQ(ReadTextFile(&file).Str(), u"Hi");
    BObj::CMemoryFile empty;
    EXPECT_TRUE(ReadTextFile(&empty).IsEmpty());
    // A stream that cannot tell its length is read to its end.
    CCountingStream stream({'o', 'k'});
    EXPECT_EQ(ReadTextFile(&stream).Str(), u"ok");
    EXPECT_THROW(ReadTextFile(nullptr), BObj::CInternalError);
}
