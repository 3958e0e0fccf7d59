// Key-value metaparameters of network models: kept by ".cnnmodel" files and
// read back by their users.
#include "CnnTestSupport.h"
#include "LearningTestSupport.h"
#include "modelstore/PatternsManager.h"
#include "support/StoredBytes.h"
#include "cnnservices/KeyValueMetaparams.h"
#include "brioobj/MemoryFile.h"
#include <string>

using namespace Image::Cnn;
using namespace LearningTest;
using BObj::CPtr;
using TestSupport::CheckErrorId;
using TestSupport::UnicodeBytes;
using TestSupport::IntBytes;

namespace {

// A one-layer network with the metaparameters of the identity-card classifier
// and of the passport post-classifier.
void BuildModel(CStorageBuilder& builder)
{
    builder.AddSource("image");
    // Three outputs with 12 weights and 3 free terms, so each output has 12 / 3 = 4 inputs. Layers
    // are linked by name: "scores" reads "image" and "out" reads "scores".
    builder.AddFullyConnected("scores", "image", 3, VexMLTest::RandomValues(12, 5), VexMLTest::RandomValues(3, 6));
    builder.AddSink("out", "scores");
    // Values are texts even when they hold numbers; whoever reads them does the conversion.
    builder.SetMetaparameters(new CKeyValueMetaparams({{u"IDCardsClassifierFeaturesSize", u"512"}, {u"Offset", u"0.1"}}));
}

std::string Utf8(const BObj::CUnicodeString& text)
{
    return std::string(BObj::Utf16ToUtf8(text.View()));
}

// The reference points into the storage's own metaparameters, so the storage must outlive its use.
const IKeyValueMetaparams& MetaparamsOf(const IStorage& storage)
{
    const auto* meta = dynamic_cast<const IKeyValueMetaparams*>(storage.GetMetaparameters());
    EXPECT_NE(nullptr, meta);
    return *meta;
}

CPtr<CKeyValueMetaparams> Read(const TBytes& bytes, int length = -1)
{
    CPtr<CKeyValueMetaparams> meta(new CKeyValueMetaparams);
    ReadBytes(bytes, [&](BObj::CArchive& archive) { meta->Serialize(archive); }, length);
    return meta;
}

} // namespace

TEST(KeyValueMetaparamsTest, ModelKeepsTheValuesUnderTheirKeys)
{
    CStorageBuilder builder;
    BuildModel(builder);
    const std::vector<BObj::BYTE> bytes = builder.SaveToBytes();
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    const CPtr<IStorage> storage = LoadStorage(file);
    ASSERT_NE(nullptr, storage);
    const IKeyValueMetaparams& meta = MetaparamsOf(*storage);
    // stoi and stod throw on an empty text, so a lost key fails the test here instead of passing
    // as zero.
    EXPECT_EQ(512, std::stoi(Utf8(meta.GetValue(u"IDCardsClassifierFeaturesSize"))));
    EXPECT_DOUBLE_EQ(0.1, std::stod(Utf8(meta.GetValue(u"Offset"))));
    // An absent key gives the empty text; keys are compared exactly.
    EXPECT_TRUE(meta.GetValue(u"offset").IsEmpty());
    // The loaded model stores the same bytes again.
    EXPECT_EQ(bytes, builder.SaveToBytes());
}

TEST(KeyValueMetaparamsTest, PatternsManagerGivesTheModelWithItsValues)
{
    const CnnTest::CModelFolder folder;
    Image::ReleaseAnalysisPatternsManager();
    CStorageBuilder builder;
    BuildModel(builder);
    // The file has to be in the folder before the manager is asked for it by name.
    builder.SaveToFile(folder.PathOf("ImageIDClassifier.cnnmodel"));
    const CPtr<IStorage> storage = Image::GetAnalysisPatternsManager()->GetCnnStorage<IStorage>(u"ImageIDClassifier.cnnmodel");
    ASSERT_NE(nullptr, storage);
    EXPECT_EQ("512", Utf8(MetaparamsOf(*storage).GetValue(u"IDCardsClassifierFeaturesSize")));
    Image::ReleaseAnalysisPatternsManager();
}

TEST(KeyValueMetaparamsTest, StoredFormIsTheEntriesInTheOrderTheyWereSet)
{
    CKeyValueMetaparams meta({{u"Offset", u"0.1"}, {u"A", u""}});
    // Setting a key that exists replaces its value and keeps its place: the count stays 2 and
    // "Offset" is still stored before "A".
    meta.SetValue(u"Offset", u"0.2");
    // Version byte 0, the entry count, then key and value in turn. The empty value of "A" takes a
    // single zero byte.
    const TBytes expected = Concat({{0x00}, IntBytes({2}), UnicodeBytes("Offset"), UnicodeBytes("0.2"),
        UnicodeBytes("A"), {0x00}});
    EXPECT_EQ(expected, Written([&](BObj::CArchive& archive) { meta.Serialize(archive); }));
    const CPtr<CKeyValueMetaparams> read = Read(expected);
    EXPECT_EQ(2, read->GetCount());
    EXPECT_EQ("0.2", Utf8(read->GetValue(u"Offset")));
    // No proper prefix may pass as a shorter list: the count is stored ahead of the entries, so a
    // missing entry is noticed. Even a cut that loses only the final zero byte must fail.
    for(int cut = 0; cut < static_cast<int>(expected.size()); ++cut) {
        EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] { Read(expected, cut); })) << cut;
    }
    struct CCase {
        const char* Name;
        TBytes Bytes;
    };
    // What the reader must refuse. The newer version comes with a count of 0, so nothing but the
    // version is wrong there. A repeated key is an error on reading, although SetValue accepts one
    // and replaces the value.
    const CCase cases[] = {
        {"newer version", Concat({{0x01}, IntBytes({0})})},
        {"negative count", Concat({{0x00}, IntBytes({-1})})},
        {"a key stored twice", Concat({{0x00}, IntBytes({2}), UnicodeBytes("A"), {0x00}, UnicodeBytes("A"), {0x00}})},
        {"an empty key", Concat({{0x00}, IntBytes({1}), {0x00}, UnicodeBytes("1")})},
    };
    for(const CCase& test : cases) {
        EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] { Read(test.Bytes); })) << test.Name;
    }
}
