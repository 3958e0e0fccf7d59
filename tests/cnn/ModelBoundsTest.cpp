// Network models whose stored settings ask for unbounded memory are refused
// when loaded, and a run is refused before its input blob outgrows the
// network's run memory limit.
#include "CnnTestSupport.h"
#include "cnn/Runner.h"
#include "cnnservices/SegmentationMetaParameters.h"
#include "vexml/Errors.h"
#include "vexml/StoredLimits.h"
#include "brioobj/MemoryFile.h"
#include "support/StoredBytes.h"
#include <algorithm>
#include <cstring>

using namespace Image::Cnn;
using namespace CnnTest;
using namespace VexMLTest;

namespace {

using TestSupport::OffsetsOf;
using TestSupport::TBytes;

// image (colour filler of that size) -> 1 x 1 convolution (3 -> 1) -> out
void BuildModel(CStorageBuilder& builder, int fillerWidth, int fillerHeight)
{
    builder.AddSource("image");
    // The 1 x 1 filter has one weight for each of the 3 input channels and no free terms. It keeps
    // the image size and leaves one channel, which the memory figures in the run limit test depend
    // on.
    builder.AddConv("conv", "image", CConvSettings{.FilterCount = 1, .InputChannels = 3}, {0.25f, 0.5f, 0.25f}, {});
    builder.AddSink("out", "conv");
    builder.SetFiller("image", ColorFiller(fillerWidth, fillerHeight).Ptr());
    builder.SetMainSource("image");
    // The stored-bytes test finds these two values by searching for 256, 8 and the class-name
    // count 0 in a row. Changing them, or adding class names, means changing that pattern too.
    BObj::CPtr<CSegmentationMetaParameters> meta(new CSegmentationMetaParameters);
    meta->SetMaxSize(256);
    meta->SetSizeMultiple(8);
    builder.SetMetaparameters(meta.Ptr());
}

// Goes through the same LoadStorage call as a model file, but from memory, so a test can change
// single bytes before loading.
BObj::CPtr<IStorage> Load(const TBytes& bytes)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    file.SetFileName(u"bounds.cnnmodel");
    return LoadStorage(file);
}

// Copies the value's bytes as they lie in memory, so the order is little-endian on a little-endian
// machine.
TBytes LittleEndian(const void* value, std::size_t size)
{
    TBytes bytes(size);
    std::memcpy(bytes.data(), value, size);
    return bytes;
}

// The bytes with the single occurrence of `pattern` replaced.
TBytes Replaced(const TBytes& bytes, const TBytes& pattern, const TBytes& replacement, std::size_t occurrence = 0)
{
    // `occurrence` counts from 0. If the pattern is found too few times, EXPECT_LT records the
    // failure and goes on, and at() below then throws, so no wrongly patched bytes are returned.
    const std::vector<std::size_t> offsets = OffsetsOf(bytes, pattern);
    EXPECT_LT(occurrence, offsets.size());
    TBytes changed(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(offsets.at(occurrence)));
    changed.insert(changed.end(), replacement.begin(), replacement.end());
    // The tail resumes after the pattern's own length, not the replacement's, so the two may
    // differ: a 6-byte name replaced by a 7-byte one makes the result one byte longer.
    changed.insert(changed.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offsets.at(occurrence) + pattern.size()),
        bytes.end());
    return changed;
}

// Gives the identifier of the error raised by loading, or an empty string when the bytes load. The
// loaded storage is dropped at once.
std::string LoadError(const TBytes& bytes)
{
    return CheckErrorId([&] { Load(bytes); });
}

} // namespace

// The filler stores its target width and height, then the first mean (128).
TEST(ModelBoundsTest, FillerAndMetaparameterSizesOutsideTheBoundsAreRefused)
{
    CStorageBuilder builder;
    BuildModel(builder, 6, 4);
    const TBytes stored = builder.SaveToBytes();
    const float mean = 128;
    const TBytes fillerSize = TestSupport::IntBytes({6, 4});
    // The mean is part of the pattern so that a chance 6, 4 elsewhere in the model is not taken
    // for the filler's size.
    const TBytes filler = [&] {
        TBytes bytes = fillerSize;
        const TBytes meanBytes = LittleEndian(&mean, 4);
        bytes.insert(bytes.end(), meanBytes.begin(), meanBytes.end());
        return bytes;
    }();
    // The first 8 bytes of the pattern are the two 4-byte sizes; what follows them, the mean, is
    // carried over. Both sides are 12 bytes long, so nothing after the filler moves.
    auto withFillerSize = [&](int width, int height) {
        TBytes replacement = TestSupport::IntBytes({width, height});
        replacement.insert(replacement.end(), filler.begin() + 8, filler.end());
        return Replaced(stored, filler, replacement);
    };
    // Max size and size multiple, then the class-name count (0).
    const TBytes meta = TestSupport::IntBytes({256, 8, 0});
    struct CCase {
        const char* What;
        TBytes Bytes;
        bool Accepted;
    };
    // Each case patches one place in the same stored bytes, so an error can come from that value
    // alone. The limit is tested on both sides: MaxStoredSide loads, one more does not, and 0 x 0
    // is a valid size.
    const CCase cases[] = {
        {"filler of 20000 x 20000", withFillerSize(20000, 20000), false},
        {"filler one beyond the largest side", withFillerSize(VexML::MaxStoredSide + 1, 4), false},
        {"filler of the largest side", withFillerSize(VexML::MaxStoredSide, VexML::MaxStoredSide), true},
        {"filler keeping the image size", withFillerSize(0, 0), true},
        {"max size of 20000", Replaced(stored, meta, TestSupport::IntBytes({20000, 8, 0})), false},
        {"size multiple of 20000", Replaced(stored, meta, TestSupport::IntBytes({256, 20000, 0})), false},
        {"largest max size and multiple", Replaced(stored, meta, TestSupport::IntBytes({VexML::MaxStoredSide, VexML::MaxStoredSide, 0})), true},
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(c.Accepted ? "" : "ERR_BAD_ARCHIVE", LoadError(c.Bytes)) << c.What;
    }
}

// Here the sizes arrive as text in the layer's settings instead of as numbers in the filler's
// stored form, and the expected error is a different one.
TEST(ModelBoundsTest, FillerSizeSettingsOutsideTheBoundsAreRefused)
{
    struct CCase {
        const char* Width;
        const char* Height;
        std::string Error;
    };
    // In the third case the width is valid, so the height must be checked by itself. 8192 is the
    // largest accepted side and 8193 the first refused one.
    const CCase cases[] = {
        {"20000", "20000", "ERR_INVALID_STRING_VALUE"},
        {"-1", "4", "ERR_INVALID_STRING_VALUE"},
        {"6", "8193", "ERR_INVALID_STRING_VALUE"},
        {"8192", "1", ""},
    };
    for(const CCase& c : cases) {
        CStorageBuilder builder;
        BuildModel(builder, 6, 4);
        builder.Settings().SetNetworkLayerParam("image", "BlobFillerParams", "Width", c.Width);
        builder.Settings().SetNetworkLayerParam("image", "BlobFillerParams", "Height", c.Height);
        // The filler itself still asks for 6 x 4, so a refused size can come from the settings
        // alone.
        builder.SetFiller("image", ColorFiller(6, 4).Ptr(), true);
        // SaveToBytes runs as an argument, before LoadError begins to watch for errors, so the
        // expected error has to come from loading and not from saving.
        EXPECT_EQ(c.Error, LoadError(builder.SaveToBytes())) << c.Width << " x " << c.Height;
    }
}

// The name "image" is stored four times: the source layer, the convolution's
// input, the main source and the filler's source.
TEST(ModelBoundsTest, SourceNamesWithNulBytesAreRefused)
{
    CStorageBuilder builder;
    BuildModel(builder, 6, 4);
    const TBytes stored = builder.SaveToBytes();
    // A stored name is a length byte followed by its characters, here 5 and "image". The variant
    // below raises the length to 6 along with the added zero byte, so the record stays well formed
    // and the zero byte is the one thing to object to.
    const TBytes image = {0x05, 'i', 'm', 'a', 'g', 'e'};
    ASSERT_EQ(4u, OffsetsOf(stored, image).size());
    const TBytes withNul = {0x06, 'i', 'm', 'a', 'g', 'e', 0x00};
    // Occurrences count from 0, so 2 is the third place the name is stored and 3 the fourth.
    EXPECT_EQ("ERR_BAD_ARCHIVE", LoadError(Replaced(stored, image, withNul, 2))) << "main source";
    EXPECT_EQ("ERR_BAD_ARCHIVE", LoadError(Replaced(stored, image, withNul, 3))) << "filler source";
    // The unchanged bytes load, which shows that the refusals above come from the added byte.
    EXPECT_EQ("", LoadError(stored));
}

// 512 x 512 colour floats take 3 MiB; the convolution's output 1 MiB more.
TEST(ModelBoundsTest, ImageInputBeyondTheRunMemoryLimitIsRefusedBeforeItIsAllocated)
{
    CStorageBuilder builder;
    // The filler stretches each image to 512 x 512, so the 9 x 7 image below still needs 512 x 512
    // x 3 x 4 bytes = 3 MiB of input.
    BuildModel(builder, 512, 512);
    const BObj::CPtr<IStorage> storage = builder.Build();
    storage->GetDnn()->SetMaxRunMemory(std::size_t(2) << 20);
    CImageRunner runner(storage.Ptr());
    const BObj::CPtr<Image::IImage> image = ColorImage(9, 7, Gradient);
    // The error is caught by hand because its parameters are checked as well: the MiB needed, 3,
    // and the MiB allowed, 2.
    try {
        runner.SetDefaultInputImage(image.Ptr());
        FAIL() << "the input was not refused";
    } catch(const BObj::CCheckError& e) {
        EXPECT_EQ(VexML::ERR_RUN_MEMORY_LIMIT, e.Error());
        EXPECT_EQ(BObj::CUnicodeString(u"3"), e.Param(1));
        EXPECT_EQ(BObj::CUnicodeString(u"2"), e.Param(2));
    }
    // The source layer has no blob after the refusal, so the check came before the input was put
    // in place.
    EXPECT_EQ(nullptr, storage->GetMainSourceLayer()->GetBlob());

    // The input fits, the run with the convolution's output does not.
    storage->GetDnn()->SetMaxRunMemory(std::size_t(3) << 20);
    // A need equal to the limit passes: 3 MiB of input under a limit of 3 MiB. The run then needs
    // 3 + 1 = 4 MiB and is refused.
    runner.SetDefaultInputImage(image.Ptr());
    EXPECT_EQ("ERR_RUN_MEMORY_LIMIT", CheckErrorId([&] { runner.Run(false); }));

    storage->GetDnn()->SetMaxRunMemory(VexML::CDnn::DefaultMaxRunMemory);
    runner.SetDefaultInputImage(image.Ptr());
    runner.Run(false);
    const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob();
    ASSERT_NE(nullptr, output);
    EXPECT_EQ(512, output->GetWidth());
    EXPECT_EQ(1, output->GetChannelsCount());
}
