// The network quality assessor over two small real networks: the defect
// network "DefectDetector.cnnmodel" measures a 16 x 16 patch by its mean
// darkness d (first vector (d, 2d, 3d), second vector (7, 8), constant
// scores), and the quality network reads one chosen value of one of its eight
// inputs through a fully connected layer (every other input goes to a sink of
// its own, so a run without it fails).
#include "ArchiveBytes.h"
#include "pageclass/LanguageGroupTestNetworks.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "pagequality/DefectDetectorMetaparams.h"
#include "pagequality/QualityAssessor.h"
#include "pagequality/QualityAssessorMetaparameters.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

using namespace Image::DefectDetector;
using TestSupport::TBytes;

namespace {

// The tests write two tiny networks into a model folder, run the assessor on synthetic pages and
// predict the quality from the geometry of the page. Since the quality network passes on one
// chosen input value, a wrong tile, scale or vector order changes the result directly. The fixture
// saves the defect network when it is made; a test saves the quality network afterwards and then
// creates an assessor, with the fixture still alive. The last two tests leave the networks aside
// and check how the metaparameters are stored and loaded.
constexpr int PatchSide = 16;

// Which value the quality network answers: value `index` of input "Source(source)".
struct CQualityReading {
    // Even inputs carry the first vectors of a scale and odd ones the second vectors, so scale s
    // owns inputs 2s and 2s + 1.
    int Source = 0;
    int Index = 0;
    // Added to the value read; where the input is 0 it becomes the quality itself.
    float FreeTerm = 0;
    int Outputs = 1;
};

// The grid side and vector length of every input.
int gridOf(int source)
{
    // The scales use tiles of 80, 160, 320 and 640 pixels on a 1280 square. The finest would give
    // 16 x 16 tiles, but every second one is taken, so it has 8 a side like the next.
    const int grids[] = {8, 8, 4, 2};
    return grids[source / 2];
}

int channelsOf(int source)
{
    // Matches the lengths of the defect network's outputs "first" and "second"; changing one side
    // alone would shift every index computed from it.
    return source % 2 == 0 ? 3 : 2;
}

class CQualityModels : public TestSupport::CModelFolder {
public:
    // Saved once per fixture, as the defect network is the same in all assessor tests while the
    // quality network changes from case to case.
    CQualityModels() : TestSupport::CModelFolder("quality-assessor-models") { saveDefectNetwork(); }

    // Saves under one fixed name, so a later call in the same test replaces the network of the
    // earlier one. The metaparameters are passed as a plain pointer, and a temporary holder in the
    // call keeps them alive until the call ends.
    void SaveQualityNetwork(const CQualityReading& reading, BObj::IObject* metaparams) const
    {
        Image::Cnn::CStorageBuilder builder;
        for(int source = 0; source < 8; ++source) {
            const std::string name = "Source(" + std::to_string(source) + ")";
            builder.AddSource(name.c_str());
            // The input that is read ends in the fully connected layer, so it needs no sink of its
            // own.
            if(source != reading.Source) {
                builder.AddSink((name + ".kept").c_str(), name.c_str());
            }
        }
        const int grid = gridOf(reading.Source);
        // The layer sees the whole grid as one flat vector: for input 2 that is 8 x 8 x 3 = 192
        // values.
        const int inputs = grid * grid * channelsOf(reading.Source);
        std::vector<float> weights(static_cast<std::size_t>(inputs * reading.Outputs), 0.0f);
        // A single weight of 1 among zeros turns the layer into a selector: the output is the
        // chosen value plus the free term.
        weights[static_cast<std::size_t>(reading.Index)] = 1;
        const std::string source = "Source(" + std::to_string(reading.Source) + ")";
        builder.AddFullyConnected("quality.fc", source.c_str(), reading.Outputs, weights,
                                  std::vector<float>(static_cast<std::size_t>(reading.Outputs), reading.FreeTerm));
        builder.AddSink("quality", "quality.fc");
        builder.SetMainSink("quality");
        builder.SetMetaparameters(metaparams);
        Save(builder, QualityAssessorModelName);
    }

private:
    void saveDefectNetwork() const
    {
        BObj::CPtr<CDefectDetectorMetaparams> metaparams(new CDefectDetectorMetaparams);
        metaparams->PatchSize = PatchSide;
        // Four different ranges, so that a constant score of 0.5 lands at a different midpoint in
        // each: 0.5, 50, 0 and 15. This shows which range belongs to which score of a patch
        // record.
        metaparams->RangeA = {0, 1};
        metaparams->RangeB = {0, 100};
        metaparams->RangeC = {-1, 1};
        metaparams->RangeD = {10, 20};
        metaparams->FirstOutputName = "first";
        metaparams->SecondOutputName = "second";
        metaparams->ScoresOutputName = "scores";
        Image::Cnn::CStorageBuilder builder;
        builder.AddSource("image");
        builder.SetFiller("image", LanguageGroupTest::DarknessFiller(BObj::CSize(0, 0)).Ptr());
        LanguageGroupTest::AddMeanDarkness(builder, "mean", "image", PatchSide);
        LanguageGroupTest::AddDarknessOutput(builder, "first", "mean", {1, 2, 3}, {0, 0, 0});
        // Zero weights make this output independent of the page, so the second vectors can be told
        // apart by position alone.
        LanguageGroupTest::AddDarknessOutput(builder, "second", "mean", {0, 0}, {7, 8});
        LanguageGroupTest::AddDarknessOutput(builder, "scores", "mean", std::vector<float>(6, 0.0f),
                                             std::vector<float>(6, 0.5f));
        builder.SetMetaparameters(metaparams.Ptr());
        Save(builder, DefectDetectorModelName);
    }
};

// The size multiple varies with the page size of a test, while the patch size has to agree with
// the side the defect network was built for.
BObj::CPtr<CQualityAssessorMetaparameters> Metaparams(int sizeMultiple)
{
    BObj::CPtr<CQualityAssessorMetaparameters> metaparams(new CQualityAssessorMetaparameters);
    metaparams->SizeMultiple = sizeMultiple;
    metaparams->PatchSize = PatchSide;
    return metaparams;
}

// A white 1000 x 1400 page, prepared as a 1280 x 1280 square, black over the
// part that becomes the square (800, 320)-(960, 480): tile (row 2, column 5)
// of the 8 x 8 grid.
BObj::CPtr<Image::IImage> PageWithOneDarkTile()
{
    return TestSupport::MakeGrayImage(1000, 1400, [](int x, int y) {
        // Width grows by 1.28 and height shrinks by 1280 / 1400, so 625 and 750 become 800 and
        // 960, and 350 and 525 become 320 and 480. The edges fall on tile borders at the 80 and
        // 160 pixel scales, which keeps the expected values there at plain 0 or 1 times the
        // factor.
        const bool dark = x >= 625 && x < 750 && y >= 350 && y < 525;
        return dark ? 255 : 0;
    });
}

} // namespace

TEST(QualityAssessorTest, EveryScaleReachesItsInputsInRowOrder)
{
    struct CCase {
        const char* What;
        int Source;
        int Row;
        int Column;
        int Channel;
        float Expected;
    };
    // The coarse values are shares of area: 160 x 160 of a 320 tile is 1/4 and of a 640 tile 1/16.
    // At scale 0 the tile (2, 5) is the 80-pixel tile (4, 10), which starts at (800, 320). The
    // third value of the first vector is 3d, hence 3 for a dark tile.
    const CCase cases[] = {
        {"scale 0 takes every second 80-pixel tile: (2, 5) is wholly dark", 0, 2, 5, 0, 1.0f},
        {"scale 0: its right neighbour is white", 0, 2, 6, 0, 0.0f},
        {"scale 1, the 160-pixel tile itself, third value", 2, 2, 5, 2, 3.0f},
        {"scale 1: the tile before it", 2, 2, 4, 0, 0.0f},
        {"scale 2: a quarter of the 320-pixel tile (1, 2)", 4, 1, 2, 0, 0.25f},
        {"scale 3: a sixteenth of the 640-pixel tile (0, 1)", 6, 0, 1, 0, 1.0f / 16},
        {"the second vectors of scale 1", 3, 7, 7, 1, 8.0f},
        {"the second vectors of scale 3", 7, 1, 0, 0, 7.0f},
    };
    const CQualityModels models;
    const BObj::CPtr<Image::IImage> page = PageWithOneDarkTile();
    for(const CCase& c : cases) {
        // Rows come first, then columns, and the values of one vector lie side by side. Row 2,
        // column 5, third value of input 2 is (2 x 8 + 5) x 3 + 2 = 65.
        const int index = (c.Row * gridOf(c.Source) + c.Column) * channelsOf(c.Source) + c.Channel;
        models.SaveQualityNetwork({c.Source, index}, Metaparams(256).Ptr());
        // The tolerance covers the resizing of the page, which may soften the border of the dark
        // tile.
        EXPECT_NEAR(c.Expected, CQualityAssessor().GetQuality(page.Ptr()), 0.03) << c.What;
    }
}

TEST(QualityAssessorTest, ResultHoldsTheEightByEightPatchesWithScaledMeasurements)
{
    const CQualityModels models;
    // Reads the first value of the dark tile at scale 1, so the quality is its mean darkness of
    // about 1, above the limit for low quality.
    models.SaveQualityNetwork({2, (2 * 8 + 5) * 3}, Metaparams(256).Ptr());
    CNetworkQualityResult result;
    CQualityAssessor().RunAssessment(PageWithOneDarkTile().Ptr(), result);
    EXPECT_NEAR(1.0f, result.Quality, 0.03);
    EXPECT_EQ(0, result.IsLowQuality);
    ASSERT_EQ(64, result.Patches.Size());
    // The diagonal of a 160-pixel tile over the patch side.
    const float factor = static_cast<float>(160 * std::sqrt(2.0) / PatchSide);
    // The patches are the 160-pixel tiles row by row, and their rectangles are in pixels of the
    // prepared 1280 square, not of the 1000 x 1400 page.
    for(int i = 0; i < 64; ++i) {
        const int x = i % 8 * 160;
        const int y = i / 8 * 160;
        const CPatchDefectRecord& patch = result.Patches[i];
        EXPECT_EQ(BObj::CRect(x, y, x + 160, y + 160), patch.Rect) << i;
        // The order in the record is RangeB, RangeC, RangeD, RangeA. The factor is 160 x 1.4142 /
        // 16 = 14.14, so the midpoint 50 becomes about 707.
        EXPECT_FLOAT_EQ(50 * factor, patch.Scores[0]) << i;
        EXPECT_FLOAT_EQ(0.0f, patch.Scores[1]) << i;
        EXPECT_FLOAT_EQ(15.0f, patch.Scores[2]) << i; // not scaled
        EXPECT_FLOAT_EQ(0.5f * factor, patch.Scores[3]) << i;
    }
}

TEST(QualityAssessorTest, QualityUpToTheLimitIsLow)
{
    const CQualityModels models;
    const BObj::CPtr<Image::IImage> page = TestSupport::MakeGrayImage(40, 48, [](int, int) { return 0; });
    // The limit itself counts as low, and the next larger float does not. Comparing in double
    // against 0.71 could move this border, as 0.71f is not exactly that number.
    for(const float quality : {0.71f, std::nextafter(0.71f, 1.0f), 0.0f, 1.0f}) {
        // Input 6 is dark nowhere: the quality is the free term.
        models.SaveQualityNetwork({6, 0, quality}, Metaparams(16).Ptr());
        CNetworkQualityResult result;
        CQualityAssessor().RunAssessment(page.Ptr(), result);
        // Exact equality is right here: a blank page gives input 0, and adding the free term to 0
        // does not round.
        EXPECT_EQ(quality, result.Quality);
        EXPECT_EQ(quality <= 0.71f ? 1 : 0, result.IsLowQuality) << quality;
        EXPECT_EQ(quality, CQualityAssessor().GetQuality(page.Ptr()));
    }
}

TEST(QualityAssessorTest, UnusableModelsPagesAndResultsAreInternalErrors)
{
    struct CCase {
        const char* What;
        int SizeMultiple;
        int PageHeight;
        int Outputs;
        bool OtherMetaparams;
        bool FilledResult;
    };
    // Each row spoils one condition and keeps the rest valid, with 64 x 64 pages and a multiple of
    // 16 as the usable setting. In the first row only the height is too small, 31 against 32.
    const CCase cases[] = {
        {"a page lower than the size multiple", 32, 31, 1, false, false},
        {"an unset size multiple", -1, 64, 1, false, false},
        {"a quality of two values", 16, 64, 2, false, false},
        {"metaparameters of another class", 16, 64, 1, true, false},
        {"a result that already holds patches", 16, 64, 1, false, true},
    };
    const CQualityModels models;
    for(const CCase& c : cases) {
        const BObj::CPtr<CDefectDetectorMetaparams> other(new CDefectDetectorMetaparams);
        // The two arms have different pointer types, so one is cast to the common base for the
        // conditional to compile.
        models.SaveQualityNetwork({6, 0, 0.5f, c.Outputs},
                                  c.OtherMetaparams ? static_cast<BObj::IObject*>(other.Ptr())
                                                    : Metaparams(c.SizeMultiple).Ptr());
        CNetworkQualityResult result;
        if(c.FilledResult) {
            // The result must come in empty; it is refused rather than cleared or appended to.
            result.Patches.SetSize(1);
        }
        const BObj::CPtr<Image::IImage> page =
            TestSupport::MakeGrayImage(64, c.PageHeight, [](int, int) { return 0; });
        EXPECT_EQ("QualityAssessor",
                  TestSupport::InternalErrorSource([&] { CQualityAssessor().RunAssessment(page.Ptr(), result); }))
            << c.What;
    }
}

TEST(QualityAssessorTest, MissingQualityNetworkFailsFromThePatternsManager)
{
    // The folder then holds the defect network alone, so the failure is due to the quality
    // network.
    const CQualityModels models;
    const BObj::CPtr<Image::IImage> page = TestSupport::MakeGrayImage(32, 32, [](int, int) { return 0; });
    EXPECT_ANY_THROW(CQualityAssessor().GetQuality(page.Ptr()));
}

TEST(QualityAssessorMetaparametersTest, StoredFormIsVersionOneAndFourInts)
{
    const BObj::CPtr<CQualityAssessorMetaparameters> metaparams =
        BObj::CreateObject<CQualityAssessorMetaparameters>(u"Image.Analysis.QualityAssessor.Metaparams");
    ASSERT_NE(nullptr, metaparams);
    // Unset values are stored as -1 like any others; saving does not check them, unlike loading.
    EXPECT_EQ(TestSupport::Joined({{1}, TestSupport::IntBytes({-1, -1, -1, -1})}),
              AssessmentTest::OwnFormOf(*metaparams));

    const TBytes stored = TestSupport::Joined({{1}, TestSupport::IntBytes({256, 224, 5, -7})});
    CQualityAssessorMetaparameters loaded;
    AssessmentTest::LoadOwnForm(loaded, stored);
    EXPECT_EQ(256, loaded.SizeMultiple);
    EXPECT_EQ(224, loaded.PatchSize);
    // The two trailing ints are not interpreted, but they are kept, negative values included, so
    // that saving again gives the same bytes.
    EXPECT_EQ(5, loaded.Reserved[0]);
    EXPECT_EQ(-7, loaded.Reserved[1]);
    EXPECT_EQ(stored, AssessmentTest::OwnFormOf(loaded));
}

TEST(QualityAssessorMetaparametersTest, UnusableSidesAndNewerVersionsAreRefusedAndLeaveTheObject)
{
    const TBytes refused[] = {
        TestSupport::Joined({{2}, TestSupport::IntBytes({256, 224, 0, 0})}),   // newer version
        TestSupport::Joined({{1}, TestSupport::IntBytes({250, 224, 0, 0})}),   // not a multiple of 16
        TestSupport::Joined({{1}, TestSupport::IntBytes({0, 224, 0, 0})}),     // no side
        TestSupport::Joined({{1}, TestSupport::IntBytes({256, 0, 0, 0})}),     // no patch
        TestSupport::Joined({{1}, TestSupport::IntBytes({256, 9000, 0, 0})}),  // beyond the stored side limit
        TestSupport::Joined({{1}, TestSupport::IntBytes({256, 224, 0})}),      // cut short
    };
    for(const TBytes& bytes : refused) {
        CQualityAssessorMetaparameters loaded;
        // 32 differs from the default and from all stored values, so any assignment made before
        // the refusal would show.
        loaded.SizeMultiple = 32;
        EXPECT_NE("", TestSupport::CheckErrorId([&] { AssessmentTest::LoadOwnForm(loaded, bytes); }));
        // In the rows with a bad patch or a cut end the side 256 is itself valid. It may still not
        // reach the object, so the fields can be set only after everything has been read and
        // checked.
        EXPECT_EQ(32, loaded.SizeMultiple);
        EXPECT_EQ(-1, loaded.PatchSize);
    }
}
