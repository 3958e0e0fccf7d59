// The binary encoder: encoding categories, the ".encoder" form and its
// refusal of damaged files.
#include "CnnTestSupport.h"
#include "LearningTestSupport.h"
#include "cnn/BinaryEncoder.h"
#include "modelstore/PatternsManager.h"
#include "support/StoredBytes.h"
#include <fstream>
#include <functional>

using namespace LearningTest;
using BObj::CPtr;
using TestSupport::CheckErrorId;
using TestSupport::UnicodeBytes;
using TestSupport::IntBytes;
using TestSupport::InternalErrorSource;
using VexML::CBinaryEncoder;

namespace {

BObj::CDynamicBitSet Code(std::initializer_list<int> positions)
{
    BObj::CDynamicBitSet code;
    for(const int position : positions) {
        code.Include(position);
    }
    return code;
}

// Collects the positions holding 1 and checks on the way that the vector holds nothing but 0 and
// 1. It uses EXPECT because the ASSERT macros return without a value and so do not fit a function
// that returns one.
std::vector<int> Ones(const VexML::CFloatVector& vector)
{
    std::vector<int> positions;
    for(int i = 0; i < vector.Size(); ++i) {
        EXPECT_TRUE(vector[i] == 0.0f || vector[i] == 1.0f);
        if(vector[i] == 1.0f) {
            positions.push_back(i);
        }
    }
    return positions;
}

// An encoder of 40 positions: "Canon" {0, 33}, "Scene" {5}, "Nothing" {}.
CPtr<CBinaryEncoder> CameraEncoder()
{
    CPtr<CBinaryEncoder> encoder(new CBinaryEncoder);
    // The size has to come before the codes, since a code with a position beyond the current size
    // is refused as an internal error.
    encoder->SetVectorSize(40);
    encoder->SetCode(u"Canon", Code({0, 33}));
    encoder->SetCode(u"Scene", Code({5}));
    encoder->SetCode(u"Nothing", Code({}));
    return encoder;
}

// The form written out by hand: a version byte 0, the vector size 40, the entry count, then for
// each entry its text, its word count and its 32-bit words. Position p is bit p % 32 of word p /
// 32, so 33 is bit 1 of the second word, and "Nothing" has a word count of 0 and no words. Entries
// stand in the order in which CameraEncoder sets them.
TBytes CameraEncoderBytes()
{
    return Concat({{0x00, 40}, IntBytes({3}), UnicodeBytes("Canon"), IntBytes({2, 1, 2}), UnicodeBytes("Scene"),
        IntBytes({1, 1 << 5}), UnicodeBytes("Nothing"), IntBytes({0})});
}

// Reads a whole form when the length is left at -1; the truncation test passes the length of a
// prefix instead. Errors thrown by Serialize reach the caller.
CPtr<CBinaryEncoder> Read(const TBytes& bytes, int length = -1)
{
    CPtr<CBinaryEncoder> encoder(new CBinaryEncoder);
    ReadBytes(bytes, [&](BObj::CArchive& archive) { encoder->Serialize(archive); }, length);
    return encoder;
}

// Takes a non-const encoder because the same Serialize both loads and stores, depending on the
// direction of the archive.
TBytes Stored(CBinaryEncoder& encoder)
{
    return Written([&](BObj::CArchive& archive) { encoder.Serialize(archive); });
}

} // namespace

TEST(BinaryEncoderTest, EncodesKnownUnknownAndEmptyCategories)
{
    const CPtr<CBinaryEncoder> encoder = CameraEncoder();
    EXPECT_EQ(40, encoder->GetVectorSize());
    EXPECT_EQ(40, encoder->Encode(u"Canon").Size());
    EXPECT_EQ((std::vector<int>{0, 33}), Ones(encoder->Encode(u"Canon")));
    EXPECT_EQ((std::vector<int>{5}), Ones(encoder->Encode(u"Scene")));
    // A known category with an empty code gives all zeros, unlike an unknown one, which gets
    // position 0.
    EXPECT_EQ((std::vector<int>{}), Ones(encoder->Encode(u"Nothing")));
    // Unknown texts (case counts) have the default code; the empty text none.
    EXPECT_EQ((std::vector<int>{0}), Ones(encoder->Encode(u"Nikon")));
    EXPECT_EQ((std::vector<int>{0}), Ones(encoder->Encode(u"canon")));
    EXPECT_EQ((std::vector<int>{}), Ones(encoder->Encode(u"")));
    EXPECT_EQ(40, encoder->Encode(u"").Size());
}

TEST(BinaryEncoderTest, StoredFormHoldsTheSizeAndEveryCodeWithoutTrailingZeroWords)
{
    // Positions 0 and 33 are the words 1 and 2.
    EXPECT_EQ(CameraEncoderBytes(), Stored(*CameraEncoder()));
    const CPtr<CBinaryEncoder> read = Read(CameraEncoderBytes());
    EXPECT_EQ(40, read->GetVectorSize());
    EXPECT_EQ((std::vector<int>{0, 33}), Ones(read->Encode(u"Canon")));
    EXPECT_EQ((std::vector<int>{5}), Ones(read->Encode(u"Scene")));
    // Storing what was read gives the same bytes, so the entry order and the word counts survive
    // the round trip as well as the codes.
    EXPECT_EQ(CameraEncoderBytes(), Stored(*read));
    // A code stored with trailing zero words reads to the same positions and
    // is stored again without them.
    const TBytes padded = Concat({{0x00, 40}, IntBytes({1}), UnicodeBytes("A"), IntBytes({2, 1 << 3, 0})});
    // Two words are the most that 40 positions can need, so this padding is still within the
    // limit; a third word is refused, as the test of damaged files shows.
    const CPtr<CBinaryEncoder> fromPadded = Read(padded);
    EXPECT_EQ((std::vector<int>{3}), Ones(fromPadded->Encode(u"A")));
    EXPECT_EQ(Concat({{0x00, 40}, IntBytes({1}), UnicodeBytes("A"), IntBytes({1, 1 << 3})}), Stored(*fromPadded));
}

TEST(BinaryEncoderTest, PatternsManagerReadsEncoderFiles)
{
    const CnnTest::CModelFolder folder;
    // Released before and after the test, so that the manager used here is made while this folder
    // exists and none made here is left for later tests.
    Image::ReleaseAnalysisPatternsManager();
    const TBytes bytes = CameraEncoderBytes();
    {
        const BObj::CUnicodeString path = folder.PathOf("Image.PhotoScanExifEncoderMakeModel.encoder");
        // The inner block closes the stream, which flushes the bytes before the manager reads the
        // file. Binary mode keeps line-end bytes from being translated on Windows.
        std::ofstream file(std::string(BObj::Utf16ToUtf8(path.View())), std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const CPtr<CBinaryEncoder> encoder = Image::GetAnalysisPatternsManager()->GetExifEncoder<CBinaryEncoder>(2);
    ASSERT_NE(nullptr, encoder);
    EXPECT_EQ((std::vector<int>{0, 33}), Ones(encoder->Encode(u"Canon")));
    Image::ReleaseAnalysisPatternsManager();
}

TEST(BinaryEncoderTest, TruncatedOrDamagedEncoderFilesAreBadData)
{
    const TBytes good = CameraEncoderBytes();
    // Shows that the undamaged form is accepted, so the refusals below come from the cut and not
    // from the form itself.
    ASSERT_EQ(40, Read(good)->GetVectorSize());
    for(int cut = 0; cut < static_cast<int>(good.size()); ++cut) {
        EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] { Read(good, cut); })) << cut;
    }
    struct CCase {
        const char* Name;
        TBytes Bytes;
    };
    // A valid entry with position 0 set, reused so that a case has its fault in the part it names
    // and not in the entry.
    const TBytes entry = Concat({UnicodeBytes("A"), IntBytes({1, 1})});
    // The second byte is the vector size: 0xFF reads as -1, and 0xFE announces a full int, needed
    // here for a size one above the limit of 1 << 20. For a size of 40 the highest position is bit
    // 7 of the second word, so 1 << 8 stands for position 40 and is the first one refused.
    const CCase cases[] = {
        {"newer version", Concat({{0x01, 40}, IntBytes({1}), entry})},
        {"vector size 0", Concat({{0x00, 0x00}, IntBytes({0})})},
        {"vector size -1", Concat({{0x00, 0xFF}, IntBytes({0})})},
        {"vector size beyond the limit", Concat({{0x00, 0xFE}, IntBytes({(1 << 20) + 1, 0})})},
        {"negative entry count", Concat({{0x00, 40}, IntBytes({-1})})},
        {"more entries than the file holds", Concat({{0x00, 40}, IntBytes({1000}), entry})},
        {"negative word count", Concat({{0x00, 40}, IntBytes({1}), UnicodeBytes("A"), IntBytes({-1})})},
        {"more words than the vector size needs", Concat({{0x00, 40}, IntBytes({1}), UnicodeBytes("A"),
                                                      IntBytes({3, 1, 0, 0})})},
        {"a position at the vector size", Concat({{0x00, 40}, IntBytes({1}), UnicodeBytes("A"),
                                              IntBytes({2, 0, 1 << 8})})},
        {"a category stored twice", Concat({{0x00, 40}, IntBytes({2}), entry, entry})},
    };
    for(const CCase& test : cases) {
        EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] { Read(test.Bytes); })) << test.Name;
    }
    // Position 39 of 40 is the last one allowed.
    EXPECT_EQ((std::vector<int>{39}),
        Ones(Read(Concat({{0x00, 40}, IntBytes({1}), UnicodeBytes("A"), IntBytes({2, 0, 1 << 7})}))->Encode(u"A")));
    // Every damaged byte: refused as bad data, or an encoder whose codes fit.
    for(std::size_t at = 0; at < good.size(); ++at) {
        // The masks flip the lowest bit, the highest bit and all bits; none is 0, so the byte
        // really changes.
        for(const BObj::BYTE change : {0x01, 0x80, 0xFF}) {
            TBytes damaged = good;
            damaged[at] ^= change;
            const std::string error = CheckErrorId([&] {
                const CPtr<CBinaryEncoder> encoder = Read(damaged);
                for(const char16_t* category : {u"Canon", u"Scene", u"Nothing", u"A", u""}) {
                    // Compared with the encoder's own size and not with 40, because a changed byte
                    // can still leave a readable form: 40 ^ 0x01 gives a size of 41, which holds
                    // all the codes.
                    EXPECT_EQ(encoder->GetVectorSize(), encoder->Encode(category).Size());
                }
            });
            // An empty identifier means that nothing was thrown.
            EXPECT_TRUE(error.empty() || error == "ERR_BAD_ARCHIVE") << at << " " << error;
        }
    }
}

TEST(BinaryEncoderTest, BrokenPreconditionsAreInternalErrors)
{
    struct CCase {
        const char* Name;
        std::function<void()> Action;
    };
    // Misuse by the calling code is reported as an internal error, apart from the ERR_BAD_ARCHIVE
    // of damaged data. The sizes sit right at the limit: position 40 is the first outside a size
    // of 40, and a size of 33 ends at position 32, one short of the 33 in "Canon".
    const CCase cases[] = {
        {"encoding before reading", [] { CBinaryEncoder().Encode(u"A"); }},
        {"storing before reading", [] { Stored(*CPtr<CBinaryEncoder>(new CBinaryEncoder)); }},
        {"a size of 0", [] { CBinaryEncoder().SetVectorSize(0); }},
        {"a code beyond the size", [] { CameraEncoder()->SetCode(u"B", Code({40})); }},
        {"a size below a code", [] { CameraEncoder()->SetVectorSize(33); }},
    };
    for(const CCase& test : cases) {
        EXPECT_FALSE(InternalErrorSource(test.Action).empty()) << test.Name;
    }
}
