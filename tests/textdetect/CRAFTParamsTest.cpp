// The CRAFT metaparameters, presets, working scale and working size, and the
// post-processor's parameters.
#include "CraftTestNetwork.h"
#include "TextDetectTestSupport.h"
#include "support/ErrorChecks.h"
#include "textdetect/CRAFTDetector.h"
#include "textdetect/CRAFTPostProcessingParams.h"
#include <gtest/gtest.h>
#include <cmath>

using namespace Image;
using TestSupport::CheckErrorId;
using TestSupport::InternalErrorSource;

namespace {

CCRAFTMetaparams Metaparams(int target, int multiple, int stride)
{
    CCRAFTMetaparams metaparams;
    metaparams.TargetMinSide = target;
    metaparams.SideMultiple = multiple;
    metaparams.ScoreMapStride = stride;
    return metaparams;
}

// Writes the stored form by hand instead of calling Serialize, so the tests pin the format itself.
// A change made to both the saving and the loading code would otherwise go unnoticed.
TextDetectTest::TBytes StoredMetaparams(int version, int target, int multiple, int stride)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteSmallValue(version);
        archive << target << multiple << stride;
        // The archive is closed and leaves its scope before the buffer is read, so that everything
        // written has reached the memory file.
        archive.Close();
    }
    return TextDetectTest::TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

CCRAFTMetaparams Loaded(const TextDetectTest::TBytes& bytes)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    file.SetFileName(u"craft.metaparams");
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    CCRAFTMetaparams metaparams;
    // Serialize works in both directions; the Loading mode of the archive makes it fill the fields
    // here.
    metaparams.Serialize(archive);
    return metaparams;
}

} // namespace

TEST(CRAFTMetaparamsTest, CreatedByNameWithDefaults)
{
    const auto created = BObj::CreateObject<CCRAFTMetaparams>(CRAFTMetaparamsClassName);
    ASSERT_NE(nullptr, created);
    // Other tests rely on these defaults: the working-size cases round to 16 because they pass
    // default metaparameters.
    EXPECT_EQ(1024, created->TargetMinSide);
    EXPECT_EQ(16, created->SideMultiple);
    EXPECT_EQ(2, created->ScoreMapStride);
}

TEST(CRAFTMetaparamsTest, StoredFormIsVersionThenThreeIntegersInOrder)
{
    BObj::CPtr<CCRAFTMetaparams> original(new CCRAFTMetaparams);
    // All three values differ from the defaults and from each other, so a field that is skipped or
    // swapped shows up in the bytes.
    original->TargetMinSide = 900;
    original->SideMultiple = 32;
    original->ScoreMapStride = 4;
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        original->Serialize(archive);
        archive.Close();
    }
    const TextDetectTest::TBytes bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    EXPECT_EQ(StoredMetaparams(0, 900, 32, 4), bytes);
    // Loading is checked against hand-written bytes too, not only against what Serialize itself
    // wrote; otherwise matching mistakes in both directions would cancel out.
    const CCRAFTMetaparams loaded = Loaded(StoredMetaparams(0, 7, 8, 9));
    EXPECT_EQ(7, loaded.TargetMinSide);
    EXPECT_EQ(8, loaded.SideMultiple);
    EXPECT_EQ(9, loaded.ScoreMapStride);
    // A further round trip stores the whole object and restores it without naming its class in
    // advance; the checked cast confirms the type that comes back.
    const auto copy = BObj::CheckedCast<CCRAFTMetaparams>(
        TextDetectTest::LoadedObject(TextDetectTest::StoredBytes(original.Ptr())));
    EXPECT_EQ(32, copy->SideMultiple);
}

TEST(CRAFTMetaparamsTest, RefusesNewerVersionsAndValuesThatWouldDivideByZero)
{
    // The current version is 0, so 1 stands for a newer format. Each following row spoils a single
    // value and leaves the rest valid.
    EXPECT_THROW(Loaded(StoredMetaparams(1, 1024, 16, 2)), BObj::CException);
    EXPECT_THROW(Loaded(StoredMetaparams(0, 1024, 0, 2)), BObj::CException);
    EXPECT_THROW(Loaded(StoredMetaparams(0, 1024, 16, 0)), BObj::CException);
    EXPECT_THROW(Loaded(StoredMetaparams(0, 0, 16, 2)), BObj::CException);
    EXPECT_THROW(Loaded(StoredMetaparams(0, 1024, -16, 2)), BObj::CException);
}

TEST(CRAFTMetaparamsTest, LoadedFromTheStorageOnly)
{
    Cnn::CStorageBuilder builder;
    // Target 512 and multiple 32 differ from the defaults 1024 and 16, so metaparameters that were
    // never read from the storage would be noticed.
    CraftTest::AddCraftNetwork(builder, Metaparams(512, 32, 2));
    const CCRAFTMetaparams loaded = LoadCRAFTMetaparams(builder.Build());
    EXPECT_EQ(512, loaded.TargetMinSide);
    EXPECT_EQ(32, loaded.SideMultiple);
    EXPECT_NE("", InternalErrorSource([] { LoadCRAFTMetaparams(nullptr); }));

    // A network that is otherwise complete but was saved without metaparameters: this must be an
    // error and not a silent fall back to the defaults.
    Cnn::CStorageBuilder other;
    other.AddSource("image");
    other.AddSink("out", "image");
    other.SetFiller("image", CraftTest::DarknessFiller().Ptr());
    const BObj::CPtr<Cnn::IStorage> withoutMetaparams = other.Build();
    EXPECT_NE("", InternalErrorSource([&] { LoadCRAFTMetaparams(withoutMetaparams); }));
}

struct CScaleCase {
    BObj::CSize Size;
    int TextHeight;
    int GlyphHeight;
    BObj::rational Expected;
};

TEST(CRAFTWorkingScaleTest, ScaleCases)
{
    // With a known text height the scale is glyph height over text height: 14 / 20 = 7/10 for
    // preset A, 21 / 20 for preset B. Heights of 0 and -1 mean unknown, and the target side is
    // divided by the shorter image side instead: 1024 / 1000 = 128/125.
    const CScaleCase cases[] = {
        {{1000, 700}, 20, CRAFTPresetAGlyphHeight, BObj::rational(7, 10)},
        {{1000, 700}, 20, CRAFTPresetBGlyphHeight, BObj::rational(21, 20)},
        // Text heights below 3 count as 3.
        {{100, 70}, 2, CRAFTPresetAGlyphHeight, BObj::rational(14, 3)},
        {{2000, 1000}, 0, CRAFTPresetAGlyphHeight, BObj::rational(128, 125)},
        {{2000, 1000}, -1, CRAFTPresetAGlyphHeight, BObj::rational(128, 125)},
        {{4000, 3000}, -1, CRAFTPresetAGlyphHeight, BObj::rational(1024, 3000)},
    };
    for(const CScaleCase& c : cases) {
        EXPECT_EQ(c.Expected, ComputeCRAFTWorkingScale(c.Size, c.TextHeight, c.GlyphHeight, 1024))
            << c.Size.cx << " x " << c.Size.cy << " text " << c.TextHeight;
    }
    // Above 2048 x 2048 working pixels (14,000 x 14,000): brought back to that area.
    EXPECT_EQ(BObj::rational(14, 3) * BObj::rational(2048 / 14000.0, 1e-6),
        ComputeCRAFTWorkingScale({3000, 3000}, 1, CRAFTPresetAGlyphHeight, 1024));
    // A source side above 32,512: limited by 2048 / sqrt(13,653 x 1024).
    const BObj::rational limited = ComputeCRAFTWorkingScale({40000, 3000}, -1, CRAFTPresetAGlyphHeight, 1024);
    // The unlimited scale gives 40,000 x 1024 / 3000 = 13,653 by 1024 working pixels. The second
    // factor, about 0.5477, brings that area down to 2048 x 2048. The expected value uses the same
    // 1e-6 precision because rationals are compared exactly.
    EXPECT_EQ(BObj::rational(1024, 3000) * BObj::rational(2048 / std::sqrt(13653.0 * 1024), 1e-6), limited);
    EXPECT_NEAR(0.5477 * 1024 / 3000, limited.ToDouble(), 1e-4);
}

TEST(CRAFTWorkingScaleTest, RefusesEmptyImagesAndEmptyWorkingSides)
{
    // An empty side is refused whether it is the width or the height; without this check the
    // shorter side of 0 would become a divisor.
    EXPECT_EQ("ERR_CRAFT_IMAGE_SIDE_TOO_SMALL",
        CheckErrorId([] { ComputeCRAFTWorkingScale({0, 100}, 0, CRAFTPresetAGlyphHeight, 1024); }));
    EXPECT_EQ("ERR_CRAFT_IMAGE_SIDE_TOO_SMALL",
        CheckErrorId([] { ComputeCRAFTWorkingScale({100, 0}, -1, CRAFTPresetAGlyphHeight, 1024); }));
    // A huge text height on a source above the side limit: the height rounds to 0.
    EXPECT_EQ("ERR_CRAFT_WORKING_SIDE_ZERO",
        CheckErrorId([] { ComputeCRAFTWorkingScale({40000, 10}, 100000, CRAFTPresetAGlyphHeight, 1024); }));
}

TEST(CRAFTWorkingScaleTest, PresetsReadTheModelsTargetSide)
{
    // A target of 500 instead of the default 1024 proves that the preset reads the model: 500 /
    // 700 = 5/7.
    const CraftTest::CCraftModelFolder folder(Metaparams(500, 16, 2));
    const CCRAFTPostProcessingPreset a = CreateCRAFTPresetA({1000, 700}, -1);
    EXPECT_EQ(BObj::rational(5, 7), a.Scale);
    EXPECT_DOUBLE_EQ(0.6, a.RegionThreshold);
    EXPECT_DOUBLE_EQ(0.5, a.AffinityThreshold);
    EXPECT_DOUBLE_EQ(0.55, a.PeakThreshold);
    EXPECT_EQ(75, a.MinArea);
    EXPECT_DOUBLE_EQ(0.35, a.MaskThreshold);
    // With a text height of 20 the model's target side plays no part, and the scale is 21/20 as in
    // the cases above.
    const CCRAFTPostProcessingPreset b = CreateCRAFTPresetB({1000, 700}, 20);
    EXPECT_EQ(BObj::rational(21, 20), b.Scale);
    EXPECT_DOUBLE_EQ(0.65, b.RegionThreshold);
    EXPECT_DOUBLE_EQ(0.25, b.AffinityThreshold);
    EXPECT_DOUBLE_EQ(0.8, b.PeakThreshold);
    EXPECT_EQ(100, b.MinArea);
    EXPECT_DOUBLE_EQ(0.4, b.MaskThreshold);
}

struct CSizeCase {
    BObj::CSize Source;
    BObj::rational Scale;
    BObj::CSize Expected;
};

TEST(CRAFTWorkingSizeTest, SidesRoundToTheMultiple)
{
    // Each side is scaled and then rounded to the nearest multiple of 16: 1000 / 16 = 62.5 goes up
    // to 63 x 16 = 1008, and 700 x 7/10 = 490 goes to 31 x 16 = 496.
    const CSizeCase cases[] = {
        {{1000, 700}, 1, {1008, 704}},
        {{1000, 700}, BObj::rational(7, 10), {704, 496}},
        {{1008, 704}, 1, {1008, 704}},
        // 24 halves up to 32, 23 down to 16.
        {{24, 23}, 1, {32, 16}},
        // Capped at 32,512 before rounding.
        {{40000, 100}, 1, {32512, 96}},
    };
    for(const CSizeCase& c : cases) {
        EXPECT_EQ(c.Expected, ComputeWorkingSize(c.Source, CCRAFTMetaparams(), c.Scale)) << c.Source.cx;
    }
    // 20 pixels at a scale below 3/8 become 0.
    EXPECT_EQ("ERR_CRAFT_WORKING_SIZE_OUT_OF_RANGE",
        CheckErrorId([] { ComputeWorkingSize({20, 200}, CCRAFTMetaparams(), BObj::rational(1, 3)); }));
    // The side is rounded to whole pixels before the multiple is applied: 20 x 3/8 = 7.5 becomes
    // 8, and 8 is half of 16 and goes up. Rounding 7.5 straight to a multiple would give 0. The
    // height goes from 75 to 80.
    EXPECT_EQ(BObj::CSize(16, 80), ComputeWorkingSize({20, 200}, CCRAFTMetaparams(), BObj::rational(3, 8)));
}

TEST(CRAFTPostProcessorParamsTest, MinimumAreaFollowsTheAreaRatio)
{
    CCRAFTPostProcessingPreset preset;
    preset.MinArea = 75;
    preset.RegionThreshold = 0.6;
    preset.MaskThreshold = 0.35;
    // The first size is the source and the second the working size. The working area is twice the
    // source area, so the minimum of 75 doubles to 150; thresholds and stride pass through
    // unchanged.
    const CCRAFTPostProcessorParams doubled = CreateCRAFTPostProcessorParams(preset, {100, 100}, {200, 100}, 2);
    EXPECT_EQ(150, doubled.MinArea);
    EXPECT_EQ(2, doubled.ScoreMapStride);
    EXPECT_DOUBLE_EQ(0.6, doubled.RegionThreshold);
    EXPECT_DOUBLE_EQ(0.35, doubled.MaskThreshold);
    // The area ratio is 1/100, which makes 0.75 of a pixel. The result is at least 1, and the next
    // case shows the same for a preset minimum of 0.
    EXPECT_EQ(1, CreateCRAFTPostProcessorParams(preset, {100, 100}, {10, 10}, 2).MinArea);
    preset.MinArea = 0;
    EXPECT_EQ(1, CreateCRAFTPostProcessorParams(preset, {100, 100}, {100, 100}, 2).MinArea);
}
