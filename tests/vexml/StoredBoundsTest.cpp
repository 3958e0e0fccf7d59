// Stored networks: settings beyond the stored bounds, malformed names and
// connections are refused when loaded; a run stays within its memory limit.
#include "TestSupport.h"
#include "vexml/ActivationLayers.h"
#include "vexml/ConvLayer.h"
#include "vexml/Dnn.h"
#include "vexml/Errors.h"
#include "vexml/PoolingLayers.h"
#include "vexml/SourceLayer.h"
#include "vexml/StoredLimits.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include "support/StoredBytes.h"
#include <algorithm>
#include <cstring>

using namespace VexML;
using namespace VexMLTest;

namespace {

using TestSupport::IntBytes;
using TestSupport::OffsetsOf;
using TestSupport::TBytes;

// Serializes the network into a memory file and returns a copy of its bytes. The archive has its
// own scope so that its destructor has run before the buffer is read.
TBytes Store(CDnn& dnn)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        dnn.Serialize(archive);
    }
    return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// The counterpart of Store. An error raised by Serialize passes to the caller, and the tests turn
// it into an error id with CheckErrorId. The size is cast to int, so the bytes must number fewer
// than 2^31.
void Load(CDnn& dnn, const TBytes& bytes)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    dnn.Serialize(archive);
}

// The bytes with int `index` of the (single) run of ints `settings` set to `value`.
TBytes WithSetting(const TBytes& stored, const std::vector<int>& settings, int index, int value)
{
    // The settings are located by searching for the whole run of ints, so the values must form a
    // run that occurs once in the stored bytes. A layer with common values could match elsewhere,
    // and the wrong bytes would be changed.
    const std::vector<std::size_t> offsets = OffsetsOf(stored, IntBytes(settings));
    EXPECT_EQ(1u, offsets.size());
    TBytes changed = stored;
    const TBytes replacement = IntBytes({value});
    // An int takes 4 bytes, so index 3 of the run {3, 5, 2, 7} starts 12 bytes past the match. The
    // EXPECT above does not stop the function; at(0) throws if the run was not found.
    std::copy(replacement.begin(), replacement.end(), changed.begin() + static_cast<std::ptrdiff_t>(offsets.at(0) + 4 * index));
    return changed;
}

// Creates a layer, names it, optionally connects its input 0 and adds it. The returned reference
// outlives the local pointer because the network holds the layer, so it must not be used after the
// network is gone. The input is given by name and may name a layer that is added later, as the
// cycle test does.
template<class T>
T& Add(CDnn& dnn, const char* name, const char* input = nullptr)
{
    BObj::CPtr<T> layer(new T(dnn.GetMathEngine()));
    layer->SetName(name);
    if(input != nullptr) {
        layer->Connect(0, input);
    }
    dnn.AddLayer(*layer);
    return *layer;
}

// in (2 channels) -> conv 3 x 3, stride 1, padding 1, dilation 1, 2 filters -> out
TBytes StoredConvNetwork(IMathEngine& engine)
{
    CDnn dnn(engine);
    Add<CSourceLayer>(dnn, "in");
    CConvLayer& conv = Add<CConvLayer>(dnn, "conv", "in");
    conv.SetFilterCount(2);
    conv.SetFilterHeight(3);
    conv.SetFilterWidth(3);
    conv.SetPaddingHeight(1);
    conv.SetPaddingWidth(1);
    // 2 filters x 3 x 3 x 2 channels make the 36 values.
    conv.SetFilterData(BlobOf(engine, ImageDesc(2, 3, 3, 2), RandomValues(36, 5)));
    Add<CSinkLayer>(dnn, "out", "conv");
    return Store(dnn);
}

// Loads into a fresh network and returns the id of the error. The tests compare it with an empty
// string when the load has to succeed.
std::string LoadError(IMathEngine& engine, const TBytes& bytes)
{
    CDnn loaded(engine);
    return CheckErrorId([&] { Load(loaded, bytes); });
}

} // namespace

TEST(StoredBoundsTest, ConvolutionSettingsOutsideTheBoundsAreRefused)
{
    const BObj::CPtr<IMathEngine> engine = CreateCpuMathEngine();
    const TBytes stored = StoredConvNetwork(*engine);
    // filter height, width, stride height, width, padding height, width, dilation height, width, filter count
    const std::initializer_list<int> settings = {3, 3, 1, 1, 1, 1, 1, 1, 2};
    struct CCase {
        const char* What;
        // A list, because some rows must move two settings together: a larger padding is
        // acceptable only once the dilation has widened the span.
        std::vector<std::pair<int, int>> Changes; // setting index, stored value
        bool Accepted;
    };
    // With a filter side of 3 the dilated span is 2 x dilation + 1, which is odd. Dilation
    // (MaxStoredSide - 1) / 2 therefore keeps the span within MaxStoredSide, while MaxStoredSide /
    // 2 gives MaxStoredSide + 1 for an even side. Dilation 0x7FFFFFFF would give 4294967295, which
    // does not fit in a 32-bit int and would wrap to -1, below any upper bound.
    const CCase cases[] = {
        {"padding of 12000", {{4, 12000}}, false},
        {"free padding", {{5, MaxStoredFreePadding}}, true},
        {"padding beyond the free padding and half the filter", {{5, MaxStoredFreePadding + 1}}, false},
        {"negative padding", {{4, -1}}, false},
        // A dilated span of 2 x 50 + 1 = 101 takes paddings up to 50.
        {"padding of half the dilated span", {{6, 50}, {4, 50}}, true},
        {"padding beyond half the dilated span", {{6, 50}, {4, 51}}, false},
        {"largest stride", {{2, MaxStoredSide}}, true},
        {"stride beyond the largest side", {{3, MaxStoredSide + 1}}, false},
        {"zero stride", {{2, 0}}, false},
        {"dilated span of the largest side", {{6, (MaxStoredSide - 1) / 2}}, true},
        {"dilated span beyond the largest side", {{7, MaxStoredSide / 2}}, false},
        {"dilation overflowing the span", {{6, 0x7FFFFFFF}}, false},
    };
    for(const CCase& c : cases) {
        // Each row starts again from the valid settings, so one row's changes do not reach the
        // next.
        std::vector<int> values = settings;
        for(const auto& [index, value] : c.Changes) {
            values[static_cast<std::size_t>(index)] = value;
        }
        TBytes changed = stored;
        const TBytes replacement = IntBytes(values);
        const std::vector<std::size_t> offsets = OffsetsOf(stored, IntBytes(settings));
        // The nine ints must be found exactly once. ASSERT leaves the test here, before offsets[0]
        // is read from a list that might be empty.
        ASSERT_EQ(1u, offsets.size());
        std::copy(replacement.begin(), replacement.end(), changed.begin() + static_cast<std::ptrdiff_t>(offsets[0]));
        EXPECT_EQ(c.Accepted ? "" : "ERR_BAD_ARCHIVE", LoadError(*engine, changed)) << c.What;
    }
}

TEST(StoredBoundsTest, PoolingAndUpsamplingSettingsOutsideTheBoundsAreRefused)
{
    const BObj::CPtr<IMathEngine> engine = CreateCpuMathEngine();
    CDnn pooling(*engine);
    Add<CSourceLayer>(pooling, "in");
    CMaxPoolingLayer& pool = Add<CMaxPoolingLayer>(pooling, "pool", "in");
    // The four values differ from one another, so a position in the run tells one setting from
    // another: filter height, filter width, stride height, stride width. The copy counts 9 and 11
    // below serve the same purpose.
    pool.SetFilterHeight(3);
    pool.SetFilterWidth(5);
    pool.SetStrideHeight(2);
    pool.SetStrideWidth(7);
    const TBytes storedPooling = Store(pooling);
    CDnn upsampling(*engine);
    Add<CSourceLayer>(upsampling, "in");
    CUpsampling2DLayer& up = Add<CUpsampling2DLayer>(upsampling, "up", "in");
    up.SetHeightCopyCount(9);
    up.SetWidthCopyCount(11);
    const TBytes storedUpsampling = Store(upsampling);
    struct CCase {
        const char* What;
        // Chooses which of the two stored networks the row changes.
        bool Pooling;
        // Counts within that network's own run: 0 to 3 for pooling, 0 and 1 for upsampling.
        int Index;
        int Value;
        bool Accepted;
    };
    // The accepted rows sit exactly on a bound and the refused rows one above it, so a comparison
    // that is off by one fails here.
    const CCase cases[] = {
        {"largest window", true, 0, MaxStoredSide, true},
        {"window beyond the largest side", true, 1, MaxStoredSide + 1, false},
        {"stride beyond the largest side", true, 3, MaxStoredSide + 1, false},
        {"largest copy count", false, 0, MaxStoredCopyCount, true},
        {"copy count beyond the bound", false, 1, MaxStoredCopyCount + 1, false},
    };
    for(const CCase& c : cases) {
        const TBytes changed = c.Pooling ? WithSetting(storedPooling, {3, 5, 2, 7}, c.Index, c.Value)
                                         : WithSetting(storedUpsampling, {9, 11}, c.Index, c.Value);
        EXPECT_EQ(c.Accepted ? "" : "ERR_BAD_ARCHIVE", LoadError(*engine, changed)) << c.What;
    }
}

// Names are stored as a length byte and their bytes; the network's names and
// the inputs that name them follow the order the layers were added in.
TEST(StoredBoundsTest, NamesWithNulBytesAndBrokenConnectionsAreRefused)
{
    const BObj::CPtr<IMathEngine> engine = CreateCpuMathEngine();
    CDnn dnn(*engine);
    Add<CSourceLayer>(dnn, "in");
    Add<CReLULayer>(dnn, "a", "in");
    Add<CReLULayer>(dnn, "aX", "a");
    Add<CSinkLayer>(dnn, "out", "aX");
    const TBytes stored = Store(dnn);
    const TBytes in = {0x02, 'i', 'n'};
    const TBytes aX = {0x02, 'a', 'X'};
    // Each pattern occurs twice: first as the layer's own name, then as the input of the layer
    // that reads from it. The indexes passed to the lambda below rely on this order.
    ASSERT_EQ(2u, OffsetsOf(stored, in).size());
    ASSERT_EQ(2u, OffsetsOf(stored, aX).size());
    // Sets byte `position` of the name (0 the first) at occurrences `which` of the pattern.
    auto changed = [&](const TBytes& pattern, std::initializer_list<int> which, int position, BObj::BYTE byte) {
        TBytes bytes = stored;
        for(const int i : which) {
            // The 1 skips the length byte, so position 1 of "aX" is the X. The search runs over
            // the unchanged bytes: once occurrence 0 was overwritten, a search in the copy would
            // no longer find it and occurrence 1 would move to index 0.
            bytes[OffsetsOf(stored, pattern)[static_cast<std::size_t>(i)] + 1 + static_cast<std::size_t>(position)] = byte;
        }
        return bytes;
    };
    struct CCase {
        const char* What;
        TBytes Bytes;
    };
    // The third row changes the layer name and the input that refers to it alike, so the
    // connection still matches by its full bytes. The length byte stays 2, yet the name read as a
    // C string would equal "a", a layer that already exists.
    const CCase cases[] = {
        {"layer name starting with NUL", changed(in, {0}, 0, 0)},
        {"input name starting with NUL", changed(in, {1}, 0, 0)},
        {"layer and input names \"a\\0\" beside the layer \"a\"", changed(aX, {0, 1}, 1, 0)},
        {"input naming no layer", changed(in, {1}, 0, 'x')},
    };
    for(const CCase& c : cases) {
        CDnn loaded(*engine);
        // The network is not empty before the load, so the checks after it can tell a refused load
        // from one that first cleared the network.
        Add<CSourceLayer>(loaded, "kept");
        EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] { Load(loaded, c.Bytes); })) << c.What;
        // The network keeps what it held.
        EXPECT_EQ(1, loaded.GetLayerCount()) << c.What;
        EXPECT_TRUE(loaded.HasLayer("kept")) << c.What;
    }
    // The unchanged bytes load with their four layers, which ties the refusals above to the
    // changed bytes.
    CDnn fine(*engine);
    Load(fine, stored);
    EXPECT_EQ(4, fine.GetLayerCount());
}

TEST(StoredBoundsTest, ACycleOfLayersIsRefused)
{
    const BObj::CPtr<IMathEngine> engine = CreateCpuMathEngine();
    CDnn dnn(*engine);
    Add<CSourceLayer>(dnn, "in");
    // "a" reads from "b" before "b" is added, so connecting and adding do not need the input to
    // exist. Every input names a layer of the network, which leaves the loop a -> b -> a as the
    // reason for the refusal.
    Add<CReLULayer>(dnn, "a", "b");
    Add<CReLULayer>(dnn, "b", "a");
    Add<CSinkLayer>(dnn, "out", "b");
    EXPECT_EQ("ERR_BAD_ARCHIVE", LoadError(*engine, Store(dnn)));
}

// in (1 x 64 x 64 x 1, 16 KiB) -> upsampling 32 x 32 (2048 x 2048, 16 MiB) -> out
TEST(RunMemoryLimitTest, RunBeyondTheLimitIsRefusedBeforeItsBlobsAreAllocated)
{
    const BObj::CPtr<IMathEngine> engine = CreateCpuMathEngine();
    CDnn dnn(*engine);
    EXPECT_EQ(CDnn::DefaultMaxRunMemory, dnn.GetMaxRunMemory());
    // The cast comes before the shift because 2 << 30 does not fit in a 32-bit int.
    EXPECT_EQ(std::size_t(2) << 30, CDnn::DefaultMaxRunMemory);
    CSourceLayer& in = Add<CSourceLayer>(dnn, "in");
    CUpsampling2DLayer& up = Add<CUpsampling2DLayer>(dnn, "up", "in");
    up.SetHeightCopyCount(32);
    up.SetWidthCopyCount(32);
    CSinkLayer& out = Add<CSinkLayer>(dnn, "out", "up");
    in.SetBlob(BlobOf(*engine, ImageDesc(1, 64, 64, 1), RandomValues(64 * 64, 3)));

    dnn.SetMaxRunMemory(std::size_t(8) << 20);
    try {
        dnn.RunOnce();
        FAIL() << "the run was not refused";
    } catch(const BObj::CCheckError& e) {
        EXPECT_EQ(ERR_RUN_MEMORY_LIMIT, e.Error());
        // The need is 16 MiB + 16 KiB, reported in whole MiB rounded up: 17.
        EXPECT_EQ(BObj::CUnicodeString(u"17"), e.Param(1));
        EXPECT_EQ(BObj::CUnicodeString(u"8"), e.Param(2));
        EXPECT_EQ(BObj::CUnicodeString(u"The network needs 17 MiB of memory for this input, more than its limit of 8 MiB."),
            e.MessageText());
    }
    // No layer output, no sink blob and no bytes in the engine's pool: the refusal left nothing
    // behind.
    EXPECT_EQ(nullptr, up.GetOutputBlob(0));
    EXPECT_EQ(nullptr, out.GetBlob());
    EXPECT_EQ(0u, engine->GetPoolMemoryUsage());

    // The whole need (input included) fits exactly.
    dnn.SetMaxRunMemory((std::size_t(16) << 20) + (std::size_t(16) << 10));
    dnn.RunOnce();
    ASSERT_NE(nullptr, out.GetBlob());
    EXPECT_EQ(2048, out.GetBlob()->GetHeight());
    // One byte less is refused, so the limit is compared in bytes and not in the rounded MiB of
    // the message.
    dnn.SetMaxRunMemory((std::size_t(16) << 20) + (std::size_t(16) << 10) - 1);
    EXPECT_EQ("ERR_RUN_MEMORY_LIMIT", CheckErrorId([&] { dnn.RunOnce(); }));
    // Zero does not mean "no limit"; setting it is an internal error.
    EXPECT_NE("", InternalErrorSource([&] { dnn.SetMaxRunMemory(0); }));
}

TEST(RunMemoryLimitTest, BlobBytesDoNotOverflow)
{
    CBlobDesc desc = ImageDesc(3, 5, 7, 2);
    // The dimensions that ImageDesc leaves unset count as 1, so the result is 840 bytes.
    EXPECT_EQ(std::size_t(3 * 5 * 7 * 2 * 4), BlobBytes(desc));
    for(int d = 0; d < BD_Count; ++d) {
        desc.SetDimSize(d, 0x7FFFFFFF);
    }
    // Three sides of 2^31 - 1 already give a product near 2^93. The result stays at SIZE_MAX
    // instead of wrapping to a small number that would pass a memory limit.
    EXPECT_EQ(SIZE_MAX, BlobBytes(desc));
}
