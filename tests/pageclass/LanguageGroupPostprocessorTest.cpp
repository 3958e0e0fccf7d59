// The feature maps and the thresholds of the language-group postprocessing.
#include "LanguageGroupTestNetworks.h"
#include "support/TestImages.h"
#include "pageclass/LanguageGroupPostprocessor.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

using namespace Image::LanguageGroup;
using BObj::CSize;

// The two vectors differ in sign as well as length: 15 rising values from value to value + 14, and
// 4 falling ones from -value to -value - 3. With value 2 they are 2 to 16 and -2 to -5, so a cell
// read back from a map tells which patch, which channel and which kind of feature it came from.
CPatch patchAt(int scaleIndex, int column, int row, float value)
{
    CPatch patch;
    patch.ScaleIndex = scaleIndex;
    patch.GridPosition = BObj::CPoint(column, row);
    for(int i = 0; i < 15; ++i) {
        patch.Classification.LanguageGroupFeatures.Add(value + i);
    }
    for(int i = 0; i < 4; ++i) {
        patch.Classification.TextSizeFeatures.Add(-value - i);
    }
    return patch;
}

// An entry for each scale, in order of ScaleIndex and without patches. The tests add patches only
// where they need them, since the postprocessor wants the full list even when most scales found
// nothing.
BObj::CArray<CScalePatches> fiveScales()
{
    BObj::CArray<CScalePatches> scales;
    scales.SetSize(ScalesCount);
    for(int k = 0; k < ScalesCount; ++k) {
        scales[k].ScaleIndex = k;
    }
    return scales;
}

// Follows the patches through the three steps in the order they depend on each other: the size
// comes from the grid positions, the blobs are created from the size, and the filling writes the
// features into those blobs.
TEST(LanguageGroupPostprocessor, MapsMeetOnTheGridOfTheSmallestPatches)
{
    BObj::CArray<CScalePatches> scales = fiveScales();
    scales[0].Patches.Add(patchAt(0, 10, 7, 1));
    scales[1].Patches.Add(patchAt(1, 5, 3, 2));
    scales[2].Patches.Add(patchAt(2, 2, 1, 3));
    const CPostprocessor postprocessor;
    const CSize size = postprocessor.GetFeatureMapSize(scales);
    // The patch at (10, 7) of scale index 0 needs 11 columns and 8 rows. The others fit in: (5, 3)
    // doubled is (10, 6), and (2, 1) times four is (8, 4).
    EXPECT_EQ(size, CSize(11, 8));

    const LanguageGroupTest::CModelFolder folder;
    Image::Cnn::CStorageBuilder builder;
    CFeatureMaps maps;
    postprocessor.CreateInputBlobs(size, maps, builder.MathEngine());
    for(int k = 0; k < ScalesCount; ++k) {
        // The 11 x 8 size is widened to a 16 x 16 square, which can be halved for each further
        // scale without a remainder: 16, 8, 4, 2 and 1.
        const int side = 16 >> k;
        const VexML::CDnnBlob& groups = *maps.Get(BObj::CString(LanguageGroupFeatureMapNames[k]));
        const VexML::CDnnBlob& sizes = *maps.Get(BObj::CString(TextSizeFeatureMapNames[k]));
        EXPECT_EQ(CSize(groups.GetWidth(), groups.GetHeight()), CSize(side, side)) << k;
        EXPECT_EQ(groups.GetChannelsCount(), 15);
        EXPECT_EQ(CSize(sizes.GetWidth(), sizes.GetHeight()), CSize(side, side)) << k;
        EXPECT_EQ(sizes.GetChannelsCount(), 4);
    }

    postprocessor.FillInputBlobs(maps, scales);
    const VexML::CDnnBlob& groups = *maps.Get(BObj::CString(LanguageGroupFeatureMapNames[1]));
    std::vector<float> values(static_cast<std::size_t>(groups.GetDataSize()));
    groups.CopyTo(values.data());
    // The channels of a cell lie next to each other and the cells run row by row. The scale 1 map
    // is 8 wide, so its patch at column 5, row 3 is cell 29 and starts at value 435; its last
    // channel is value 449, which holds 2 + 14.
    const std::size_t cell = (3 * 8 + 5) * 15;
    EXPECT_EQ(values[cell], 2.0f);
    EXPECT_EQ(values[cell + 14], 16.0f);
    // Cells without a patch must stay zero, and nothing of the other scales may land in this map.
    // Absolute values are added so that a positive and a negative stray cannot cancel out.
    float others = 0;
    for(std::size_t i = 0; i < values.size(); ++i) {
        others += i >= cell && i < cell + 15 ? 0 : std::abs(values[i]);
    }
    EXPECT_EQ(others, 0.0f);

    // A feature vector of another length than the map's channels.
    scales[3].Patches.Add(patchAt(3, 0, 0, 1));
    // Leaves 3 text size features for a map of 4 channels, while the 15 language group features
    // still fit.
    scales[3].Patches[0].Classification.TextSizeFeatures.DeleteLast();
    EXPECT_THROW(postprocessor.FillInputBlobs(maps, scales), BObj::CInternalError);
    // Four entries instead of ScalesCount: the size is refused for an incomplete list.
    scales.DeleteLast();
    EXPECT_THROW(postprocessor.GetFeatureMapSize(scales), BObj::CInternalError);
}

TEST(LanguageGroupPostprocessor, ThresholdsAndAllowedGroups)
{
    const LanguageGroupTest::CModelFolder folder;
    folder.SavePostprocessorNetwork();
    const BObj::CPtr<Image::IImage> page = TestSupport::MakeGrayImage(256, 256, [](int, int) { return 0; });
    BObj::CArray<CScalePatches> scales = fiveScales();
    // A single patch in the coarsest grid is enough input here, because the stored network gives
    // fixed answers whatever the features are.
    scales[4].Patches.Add(patchAt(4, 0, 0, 0.5f));
    const CPostprocessor postprocessor;

    const CPostprocessingResult all = postprocessor.Process(page.Ptr(), scales, CLanguageGroupSet::All());
    // Latin 0.9 and Greek 0.5 pass; Cyrillic lies exactly on its threshold.
    EXPECT_EQ(all.Groups.Mask(), (1u << 0) | (1u << 2) | (1u << 6));
    EXPECT_FLOAT_EQ(all.Probabilities[1], 0.243112f);

    // Clears bit 6 only. The network still answers for Kanji, but a disallowed group loses both
    // its place in the set and its probability, while the other groups keep theirs.
    CLanguageGroupSet noKanji = CLanguageGroupSet::FromMask(CLanguageGroupSet::AllMask & ~(1u << 6));
    const CPostprocessingResult withoutKanji = postprocessor.Process(page.Ptr(), scales, noKanji);
    EXPECT_EQ(withoutKanji.Groups.Mask(), (1u << 0) | (1u << 2));
    EXPECT_EQ(withoutKanji.Probabilities[6], 0.0f);
    EXPECT_FLOAT_EQ(withoutKanji.Probabilities[0], 0.9f);

    // The network gives no probability for these two groups, and all the groups it does answer for
    // are disallowed here, so every probability comes out as zero.
    CLanguageGroupSet beyond;
    beyond.Add(TLanguageGroup::Symbols);
    beyond.Add(TLanguageGroup::Unknown);
    const CPostprocessingResult none = postprocessor.Process(page.Ptr(), scales, beyond);
    EXPECT_TRUE(none.Groups.IsEmpty());
    for(const float probability : none.Probabilities) {
        EXPECT_EQ(probability, 0.0f);
    }
    EXPECT_THROW(postprocessor.Process(nullptr, scales, beyond), BObj::CInternalError);
}

// Pins each threshold from both sides: a probability equal to it fails, and the next larger float
// passes. A changed threshold or a comparison that lets equality through breaks one of the two
// halves.
TEST(LanguageGroupPostprocessor, EveryGroupPassesJustAboveItsThreshold)
{
    // The thresholds of the groups 0 to 12, Latin first.
    const std::vector<float> thresholds{0.429457f, 0.243112f, 0.433709f, 0.405668f, 0.302132f, 0.65129f,  0.431825f,
                                        0.5439f,   0.588797f, 0.450709f, 0.55842f,  0.358642f, 0.420868f};
    std::vector<float> above;
    for(const float threshold : thresholds) {
        // The smallest step upwards that a float can make, so no other float value lies between
        // the failing and the passing answer.
        above.push_back(std::nextafter(threshold, 1.0f));
    }
    const BObj::CPtr<Image::IImage> page = TestSupport::MakeGrayImage(256, 256, [](int, int) { return 0; });
    BObj::CArray<CScalePatches> scales = fiveScales();
    scales[4].Patches.Add(patchAt(4, 0, 0, 0.5f));
    {
        // The block ends the life of this folder before the one with the higher answers is made,
        // so the two never exist together.
        const LanguageGroupTest::CModelFolder folder;
        folder.SavePostprocessorNetwork(thresholds, false);
        const CPostprocessingResult on = CPostprocessor().Process(page.Ptr(), scales, CLanguageGroupSet::All());
        EXPECT_TRUE(on.Groups.IsEmpty()) << on.Groups.Mask();
    }
    const LanguageGroupTest::CModelFolder folder;
    folder.SavePostprocessorNetwork(above, false);
    const CPostprocessingResult over = CPostprocessor().Process(page.Ptr(), scales, CLanguageGroupSet::All());
    // Bits 0 to 12 set, 8191: all the groups that have a threshold.
    EXPECT_EQ(over.Groups.Mask(), (1u << 13) - 1);
}

TEST(LanguageGroupPostprocessor, ImageInputIsSetWhenTheNetworkHasOne)
{
    const BObj::CPtr<Image::IImage> page = TestSupport::MakeGrayImage(256, 256, [](int, int) { return 0; });
    BObj::CArray<CScalePatches> scales = fiveScales();
    scales[4].Patches.Add(patchAt(4, 0, 0, 0.5f));
    // The same answer is expected from both forms of the network, so Process has to supply the
    // image input where there is one and manage without it where there is none.
    for(const bool withImage : {false, true}) {
        const LanguageGroupTest::CModelFolder folder;
        folder.SavePostprocessorNetwork(LanguageGroupTest::DefaultProbabilities(), withImage);
        const CPostprocessingResult result = CPostprocessor().Process(page.Ptr(), scales, CLanguageGroupSet::All());
        EXPECT_FLOAT_EQ(result.Probabilities[0], 0.9f) << withImage;
    }
}

TEST(LanguageGroupPostprocessor, OutputOfAnotherSizeIsAnInternalError)
{
    const LanguageGroupTest::CModelFolder folder;
    // Twelve answers where thirteen groups have thresholds; the result must be refused and not
    // matched to the groups that happen to have a value.
    folder.SavePostprocessorNetwork(std::vector<float>(12, 0.5f));
    const BObj::CPtr<Image::IImage> page = TestSupport::MakeGrayImage(256, 256, [](int, int) { return 0; });
    BObj::CArray<CScalePatches> scales = fiveScales();
    scales[4].Patches.Add(patchAt(4, 0, 0, 0.5f));
    EXPECT_THROW(CPostprocessor().Process(page.Ptr(), scales, CLanguageGroupSet::All()), BObj::CInternalError);
}

} // namespace
