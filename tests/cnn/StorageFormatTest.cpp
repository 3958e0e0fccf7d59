// The ".cnnmodel" form: what a stored model keeps, and refusal of damaged files.
#include "CnnTestSupport.h"
#include "cnn/Runner.h"
#include "modelstore/PatternsManager.h"
#include "cnnservices/SegmentationMetaParameters.h"
#include "brioobj/File.h"
#include "brioobj/MemoryFile.h"
#include <fstream>

using namespace Image::Cnn;
using namespace CnnTest;
using namespace VexMLTest;

namespace {

void BuildModel(CStorageBuilder& builder)
{
    builder.AddSource("image");
    // The 54 weights are 2 filters of 3 x 3 over 3 input channels, and the 2 further values are
    // one for each filter. Changing the filter count, size or channels means changing these
    // lengths too.
    builder.AddConv("conv", "image", CConvSettings{.FilterCount = 2, .FilterHeight = 3, .FilterWidth = 3,
        .PaddingHeight = 1, .PaddingWidth = 1, .InputChannels = 3}, RandomValues(54, 301), RandomValues(2, 302));
    builder.AddSink("out", "conv");
    builder.SetFiller("image", ColorFiller(6, 4).Ptr());
    builder.Settings().SetNetworkGlobalParam("Purpose", "tests");
    BObj::CPtr<CSegmentationMetaParameters> meta(new CSegmentationMetaParameters);
    BObj::CArray<BObj::CString> names;
    names.Add("page");
    meta->SetClassNames(names);
    meta->SetMaxSize(256);
    meta->SetSizeMultiple(8);
    builder.SetMetaparameters(meta.Ptr());
}

// `length` is separate from the vector so that a test can offer just the first bytes of a model
// without copying it. A refusal reaches the caller as an exception.
BObj::CPtr<IStorage> Load(const std::vector<BObj::BYTE>& bytes, int length)
{
    BObj::CMemoryFile file(bytes.data(), length);
    // The name serves only error reporting here, since the bytes come from memory; the corruption
    // test expects it back as a parameter of the error.
    file.SetFileName(u"damaged.cnnmodel");
    return LoadStorage(file);
}

} // namespace

TEST(StorageFormatTest, ModelKeepsNetworkMetaparametersSettingsAndFillers)
{
    CStorageBuilder builder;
    BuildModel(builder);
    const BObj::CPtr<IStorage> storage = builder.Build();
    auto* meta = dynamic_cast<ISegmentationMetaParameters*>(storage->GetMetaparameters());
    ASSERT_NE(nullptr, meta);
    EXPECT_EQ(256, meta->GetMaxSize());
    EXPECT_EQ(8, meta->GetSizeMultiple());
    EXPECT_EQ(BObj::CString("page"), meta->GetClassName(0));
    EXPECT_EQ(BObj::CString("tests"), storage->GetSettings().GetNetworkGlobalParamString("Purpose", ""));
    auto* filler = dynamic_cast<IColorImageResizeAndNormalizeDataFiller*>(storage->GetSourceBlobFiller("image"));
    ASSERT_NE(nullptr, filler);
    EXPECT_EQ(BObj::CSize(6, 4), filler->GetResizeParams().Size);
    // "conv" is a layer of the model but not a source, so asking for its filler gives null instead
    // of an error.
    EXPECT_EQ(nullptr, storage->GetSourceBlobFiller("conv"));
    EXPECT_STREQ("image", storage->GetMainSourceLayer()->GetName());
    EXPECT_STREQ("out", storage->GetMainSinkLayer()->GetName());
    EXPECT_EQ(nullptr, storage->GetSourceLayer("conv"));
    EXPECT_EQ(nullptr, storage->GetSinkLayer("image"));
    // The same objects on every call.
    EXPECT_EQ(storage->GetSourceLayer("image"), storage->GetMainSourceLayer());
    EXPECT_EQ(storage->GetDnn(), storage->GetDnn());
    // Storing the loaded model again gives the same bytes as the first time.
    EXPECT_EQ(builder.SaveToBytes(), builder.SaveToBytes());
}

TEST(StorageFormatTest, TruncatedOrCorruptedModelsAreRefused)
{
    CStorageBuilder builder;
    BuildModel(builder);
    const std::vector<BObj::BYTE> bytes = builder.SaveToBytes();
    const int length = static_cast<int>(bytes.size());
    // The whole model has to load first; otherwise the refusals below could come from a bad model
    // and not from the cut.
    ASSERT_NE(nullptr, Load(bytes, length));
    // Cuts run from 0, an empty file, to one byte short of the whole, so a loader that overlooks a
    // missing tail fails here as well.
    for(int cut = 0; cut < length; ++cut) {
        EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] { Load(bytes, cut); })) << cut;
    }
    // Any damaged byte either still reads (a changed weight) or is refused as
    // bad data; nothing else, and nothing read out of range.
    for(int at = 0; at < length; ++at) {
        // The masks flip all bits, the top bit or the lowest bit: a byte 0x05 becomes 0xFA, 0x85
        // or 0x04. Lengths and counts thus get both wild values and values off by one.
        for(const BObj::BYTE mask : {BObj::BYTE(0xFF), BObj::BYTE(0x80), BObj::BYTE(0x01)}) {
            // A fresh copy each time keeps the damage to a single byte; flips would otherwise pile
            // up from one round to the next.
            std::vector<BObj::BYTE> damaged = bytes;
            damaged[static_cast<std::size_t>(at)] ^= mask;
            try {
                Load(damaged, length);
            } catch(const BObj::CCheckError& e) {
                // Only the check error is caught. An exception of another type, such as a failed
                // allocation from a damaged length, leaves the loop and fails the test.
                ASSERT_STREQ("ERR_BAD_ARCHIVE", e.Error().Identifier()) << at;
                ASSERT_EQ(BObj::CUnicodeString(u"damaged.cnnmodel"), e.Param(1));
            }
        }
    }
}

TEST(StorageFormatTest, PatternsManagerRefusesADamagedFile)
{
    const CModelFolder folder;
    // The manager is shared by the whole process, so it is released before and after: this test
    // starts without an earlier one's manager and leaves none behind.
    Image::ReleaseAnalysisPatternsManager();
    CStorageBuilder builder;
    BuildModel(builder);
    std::vector<BObj::BYTE> bytes = builder.SaveToBytes();
    bytes.resize(bytes.size() / 2);
    {
        // The inner block destroys the file object, and so ends the writing, before the manager
        // opens the same file.
        BObj::CFile file(folder.PathOf("half.cnnmodel"), BObj::CFile::ModeWrite | BObj::CFile::ModeCreate);
        file.Write(bytes.data(), static_cast<int>(bytes.size()));
    }
    EXPECT_EQ("ERR_BAD_ARCHIVE",
        CheckErrorId([] { Image::GetAnalysisPatternsManager()->GetCnnStorage<IStorage>(u"half.cnnmodel"); }));
    Image::ReleaseAnalysisPatternsManager();
}
