/*
 * Decodes short Base64 texts with CBase64Coder and checks the returned flag and the bytes written
 * to a memory file. The coder has to be used in order: it is constructed with an alphabet and a
 * padding character, InitDecodingTable checks these and prepares decoding, and then Decode can
 * run. Faulty text makes Decode return false, while a faulty alphabet, padding or call order
 * throws an internal error.
 */
#include "modelstore/Base64Coder.h"
#include "brioobj/Errors.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <string>

namespace {

struct CDecoded {
    bool ok;
    std::string bytes;
};

CDecoded Decode(const char* text)
{
    CBase64Coder coder;
    coder.InitDecodingTable();
    BObj::CMemoryFile output;
    const bool ok = coder.Decode(text, output);
    // The bytes are returned on failure too, so a caller can check what was written. The explicit
    // length keeps zero bytes in the string.
    return {ok, std::string(reinterpret_cast<const char*>(output.GetBuffer()), static_cast<std::size_t>(output.GetLength()))};
}

} // namespace

TEST(Base64Coder, DecodesPaddedTextAndRefusesWhatIsNotBase64)
{
    // TWE= holds the values 19, 22 and 4, whose 18 bits give the two bytes of Ma and two spare
    // bits. T=== carries just 6 bits, too few for a byte.
    const struct {
        const char* text;
        bool ok;
        const char* bytes; // for the texts that decode
    } cases[] = {
        {"TWFu", true, "Man"},
        {"TWE=", true, "Ma"},
        {"TQ==", true, "M"},
        {"", true, ""},
        {"TWFuTWE=", true, "ManMa"},
        {"+/+/", true, "\xfb\xff\xbf"},
        {"TQ=A", false, nullptr},
        {"TWFuTQ", false, nullptr},   // length 6
        {"TW#u", false, nullptr},
        {"TQ==TWFu", false, nullptr}, // padding before the last group
        {"T===", false, nullptr},
        {"TWF u", false, nullptr},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const CDecoded decoded = Decode(c.text);
        EXPECT_EQ(decoded.ok, c.ok);
        if(c.ok) {
            EXPECT_EQ(decoded.bytes, c.bytes);
        }
    }
    EXPECT_TRUE(Decode("TWFuTQ").bytes.empty()); // a bad length writes nothing
}

// The test vectors of the Base64 standard (RFC 4648, section 10).
TEST(Base64Coder, StandardTestVectors)
{
    const struct {
        const char* text;
        const char* bytes;
    } vectors[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"},
        {"Zm9vYmE=", "fooba"},
        {"Zm9vYmFy", "foobar"},
    };
    for(const auto& vector : vectors) {
        SCOPED_TRACE(vector.text);
        const CDecoded decoded = Decode(vector.text);
        EXPECT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.bytes, vector.bytes);
    }
}

// Any byte may be the padding character, also a control byte such as 0x01:
// it ends the last group as "=" does and must not belong to the alphabet.
TEST(Base64Coder, PaddingByteOne)
{
    CBase64Coder coder(Base64StandardAlphabet, '\x01');
    coder.InitDecodingTable();
    BObj::CMemoryFile output;
    EXPECT_TRUE(coder.Decode("TQ\x01\x01", output));
    const auto* bytes = reinterpret_cast<const char*>(output.GetBuffer());
    EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(output.GetLength())), "M");
    std::string withPadding = Base64StandardAlphabet;
    // The last alphabet character becomes the padding byte. The constructor accepts this, and the
    // clash is reported by InitDecodingTable.
    withPadding[63] = '\x01';
    CBase64Coder broken(withPadding.c_str(), '\x01');
    EXPECT_THROW(broken.InitDecodingTable(), BObj::CInternalError);
}

TEST(Base64Coder, BrokenAlphabetOrPaddingIsInternalError)
{
    std::string repeated = Base64StandardAlphabet;
    repeated[63] = 'A';
    // The faults in order: 63 characters instead of 64, A at both index 0 and 63, a padding
    // character that is in the alphabet, and a byte outside ASCII.
    const struct {
        std::string alphabet;
        char padding;
    } cases[] = {
        {std::string(Base64StandardAlphabet).substr(0, 63), '='},
        {repeated, '='},
        {Base64StandardAlphabet, 'Q'},
        {std::string(Base64StandardAlphabet).substr(0, 63) + "\xC3", '='},
    };
    for(const auto& c : cases) {
        CBase64Coder coder(c.alphabet.c_str(), c.padding);
        EXPECT_THROW(coder.InitDecodingTable(), BObj::CInternalError);
    }
    CBase64Coder unprepared;
    BObj::CMemoryFile output;
    // Without InitDecodingTable even valid text throws instead of returning false.
    EXPECT_THROW(unprepared.Decode("TWFu", output), BObj::CInternalError);
}
