// The patch defect detector over a small real network saved as
// "DefectDetector.cnnmodel": the mean darkness d of the patch gives the first
// output (d, 2d, 3d), the second output (7, 8) and the six scores
// o = slopes x d + terms.
#include "pageclass/LanguageGroupTestNetworks.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "pagequality/DefectDetectorMetaparams.h"
#include "pagequality/GlareDetectorMetaparams.h"
#include "pagequality/PatchDetectDetector.h"
#include <gtest/gtest.h>
#include <vector>

using namespace Image::DefectDetector;

namespace {

constexpr int Side = 64;

// Sure of a defect when the patch is dark: o4 = 0.5, o5 = d.
const std::vector<float> DarkSlopes{0, 0, 0, 0, 0, 1};
const std::vector<float> HalfTerms{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0};

BObj::CPtr<CDefectDetectorMetaparams> Metaparams()
{
    BObj::CPtr<CDefectDetectorMetaparams> metaparams(new CDefectDetectorMetaparams);
    metaparams->PatchSize = Side;
    metaparams->RangeA = {0, 1};
    metaparams->RangeB = {0, 100};
    metaparams->RangeC = {-1, 1};
    metaparams->RangeD = {10, 20};
    metaparams->FirstOutputName = "first";
    metaparams->SecondOutputName = "second";
    metaparams->ScoresOutputName = "scores";
    return metaparams;
}

class CDefectModel : public TestSupport::CModelFolder {
public:
    CDefectModel() : TestSupport::CModelFolder("defect-models") {}

    void SaveNetwork(const std::vector<float>& scoreSlopes, const std::vector<float>& scoreTerms,
                     BObj::IObject* metaparams) const
    {
        Image::Cnn::CStorageBuilder builder;
        builder.AddSource("image");
        builder.SetFiller("image", LanguageGroupTest::DarknessFiller(BObj::CSize(0, 0)).Ptr());
        LanguageGroupTest::AddMeanDarkness(builder, "mean", "image", Side);
        LanguageGroupTest::AddDarknessOutput(builder, "first", "mean", {1, 2, 3}, {0, 0, 0});
        LanguageGroupTest::AddDarknessOutput(builder, "second", "mean", {0, 0}, {7, 8});
        LanguageGroupTest::AddDarknessOutput(builder, "scores", "mean", scoreSlopes, scoreTerms);
        builder.SetMetaparameters(metaparams);
        Save(builder, DefectDetectorModelName);
    }
};

BObj::CPtr<Image::IImage> Patch(int width, int height, int gray)
{
    return TestSupport::MakeGrayImage(width, height, [gray](int, int) { return gray; });
}

} // namespace

TEST(PatchDetectDetectorTest, ScoresAreMappedIntoTheirRangesAndTheVerdictComparesTheLastTwo)
{
    const CDefectModel model;
    model.SaveNetwork(DarkSlopes, HalfTerms, Metaparams().Ptr());
    const BObj::CArray<BObj::CPtr<Image::IImage>> patches{Patch(Side, Side, 0), Patch(Side, Side, 255)};
    BObj::CArray<BObj::CArray<float>> first;
    BObj::CArray<BObj::CArray<float>> second;
    BObj::CArray<CPatchDefectRecord> records;
    records.SetSize(1);
    records[0].Rect = BObj::CRect(10, 20, 74, 84);
    CPatchDetectDetector().DetectPatches(patches, first, second, records);

    ASSERT_EQ(2, records.Size());
    ASSERT_EQ(2, first.Size());
    ASSERT_EQ(2, second.Size());
    // The caller's place stays; the new record's is zero.
    EXPECT_EQ(BObj::CRect(10, 20, 74, 84), records[0].Rect);
    EXPECT_EQ(BObj::CRect(), records[1].Rect);
    for(const CPatchDefectRecord& record : records) {
        EXPECT_FLOAT_EQ(50.0f, record.Scores[0]);
        EXPECT_FLOAT_EQ(0.0f, record.Scores[1]);
        EXPECT_FLOAT_EQ(15.0f, record.Scores[2]);
        EXPECT_FLOAT_EQ(0.5f, record.Scores[3]);
    }
    // White: o5 = 0 < o4; black: o5 = 1 > o4.
    EXPECT_FALSE(records[0].IsDefect);
    EXPECT_TRUE(records[1].IsDefect);
    EXPECT_EQ((std::vector<float>{0, 0, 0}), std::vector<float>(first[0].begin(), first[0].end()));
    ASSERT_EQ(3, first[1].Size());
    EXPECT_FLOAT_EQ(3.0f, first[1][2]);
    EXPECT_EQ((std::vector<float>{7, 8}), std::vector<float>(second[1].begin(), second[1].end()));

    // An empty list empties the three arrays.
    CPatchDetectDetector().DetectPatches({}, first, second, records);
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_TRUE(second.IsEmpty());
    EXPECT_TRUE(records.IsEmpty());
}

TEST(PatchDetectDetectorTest, EqualLastScoresAreNoDefect)
{
    const CDefectModel model;
    model.SaveNetwork(std::vector<float>(6, 0.0f), std::vector<float>(6, 0.25f), Metaparams().Ptr());
    BObj::CArray<float> first;
    BObj::CArray<float> second;
    CPatchDefectRecord record;
    record.IsDefect = true;
    CPatchDetectDetector().DetectPatch(Patch(Side, Side, 255).Ptr(), first, second, record);
    EXPECT_FALSE(record.IsDefect);
    EXPECT_FLOAT_EQ(25.0f, record.Scores[0]);
    EXPECT_FLOAT_EQ(-0.5f, record.Scores[1]);
}

TEST(PatchDetectDetectorTest, WrongPatchesModelsAndOutputsAreInternalErrors)
{
    struct CCase {
        const char* What;
        int Width;
        int Height;
        int PatchSize;
        int ScoreCount;
        const char* FirstOutput;
        bool GlareMetaparams;
    };
    const CCase cases[] = {
        {"a patch one pixel too narrow", Side - 1, Side, Side, 6, "first", false},
        {"a patch one pixel too low", Side, Side - 1, Side, 6, "first", false},
        {"the default patch size matches nothing", Side, Side, -1, 6, "first", false},
        {"five scores", Side, Side, Side, 5, "first", false},
        {"seven scores", Side, Side, Side, 7, "first", false},
        {"an output the network lacks", Side, Side, Side, 6, "missing", false},
        {"metaparameters of another class", Side, Side, Side, 6, "first", true},
    };
    for(const CCase& c : cases) {
        const CDefectModel model;
        BObj::CPtr<CDefectDetectorMetaparams> metaparams = Metaparams();
        metaparams->PatchSize = c.PatchSize;
        metaparams->FirstOutputName = c.FirstOutput;
        const BObj::CPtr<Image::CGlareDetectorMetaparams> glare(new Image::CGlareDetectorMetaparams);
        model.SaveNetwork(std::vector<float>(static_cast<std::size_t>(c.ScoreCount), 0.0f),
                          std::vector<float>(static_cast<std::size_t>(c.ScoreCount), 0.5f),
                          c.GlareMetaparams ? static_cast<BObj::IObject*>(glare.Ptr()) : metaparams.Ptr());
        BObj::CArray<float> first;
        BObj::CArray<float> second;
        CPatchDefectRecord record;
        EXPECT_EQ("PatchDetectDetector", TestSupport::InternalErrorSource([&] {
                      CPatchDetectDetector().DetectPatch(Patch(c.Width, c.Height, 0).Ptr(), first, second, record);
                  }))
            << c.What;
    }
    const CDefectModel empty;
    BObj::CArray<float> first;
    BObj::CArray<float> second;
    CPatchDefectRecord record;
    // No model: the patterns manager's error.
    EXPECT_ANY_THROW(CPatchDetectDetector().DetectPatch(Patch(Side, Side, 0).Ptr(), first, second, record));
}
