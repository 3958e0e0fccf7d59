// The glare detectors over the small real networks of GlareTestNetworks.h.
#include "GlareTestNetworks.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "pagequality/GlareDetector.h"
#include "pagequality/GlareDetectorFeaturesConverter.h"
#include "pagequality/GlareDetectorMetaparams.h"
#include "pagequality/QualityAssessmentContextCollector.h"
#include "ArchiveBytes.h"
#include "features/ImageToGray.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace Image;
using namespace GlareTest;


TEST(GlareDetectorTest, ImageNetworkMapsColumnsOfCells)
{
    const CGlareModels models;
    models.SaveImageNetwork(0, Metaparams(0.5f).Ptr());
    // 4 x 2 cells; only the cell of column 2, row 1 is black.
    const BObj::CPtr<IImage> image = TestSupport::MakeGrayImage(32, 16, [](int x, int y) {
        return x / Cell == 2 && y / Cell == 1 ? 255 : 0;
    });
    CGlareMap map;
    const CCanGlareDetector detector;
    detector.Detect(image.Ptr(), map);
    EXPECT_EQ((std::vector<std::vector<float>>{{0, 0}, {0, 0}, {0, 1}, {0, 0}}), Plain(map));
    EXPECT_EQ(0.5f, detector.GetThreshold());
    CGlareMask mask;
    detector.MakeMask(map, mask);
    ASSERT_EQ(4, mask.Size());
    EXPECT_EQ(1, mask[2][1]);
    EXPECT_EQ(0, mask[2][0]);
    EXPECT_EQ(0, mask[1][1]);
}

TEST(GlareDetectorTest, ProbabilityAtTheThresholdIsNoGlare)
{
    const CGlareModels models;
    models.SaveImageNetwork(0, Metaparams(0.5f).Ptr());
    CGlareMap map;
    map.SetSize(3);
    map[0] = {0.25f, 0.5f};
    map[1] = {std::nextafter(0.5f, 1.0f)};
    CGlareMask mask;
    CCanGlareDetector().MakeMask(map, mask);
    ASSERT_EQ(3, mask.Size());
    EXPECT_EQ((std::vector<BYTE>{0, 0}), std::vector<BYTE>(mask[0].begin(), mask[0].end()));
    EXPECT_EQ((std::vector<BYTE>{1}), std::vector<BYTE>(mask[1].begin(), mask[1].end()));
    EXPECT_TRUE(mask[2].IsEmpty());
    // A mask that holds something already is refused.
    EXPECT_EQ("GlareDetector", TestSupport::InternalErrorSource([&] { CCanGlareDetector().MakeMask(map, mask); }));
}

TEST(GlareDetectorTest, FeaturesNetworkReadsStandardisedBlockMeasurements)
{
    const CGlareModels models;
    models.SaveFeaturesNetwork(0, Metaparams(0.5f).Ptr());
    const CGlareDetectorOnFeatures detector;
    CGlareMap map;
    detector.Detect(HalvesPage(50, 200).Ptr(), map);
    // Two means, four blocks each: -1 and +1 standard deviations (less the 0.001 added).
    ASSERT_EQ(4, map.Size());
    for(int x = 0; x < 4; ++x) {
        ASSERT_EQ(2, map[x].Size()) << x;
        for(int y = 0; y < 2; ++y) {
            EXPECT_NEAR(x < 2 ? -1.0f : 1.0f, map[x][y], 1e-4) << x << ", " << y;
        }
    }
    CGlareMask mask;
    detector.MakeMask(map, mask);
    EXPECT_EQ(0, mask[1][0]);
    EXPECT_EQ(1, mask[2][0]);

    // One mean for all blocks standardises to 0.
    CGlareMap flat;
    detector.Detect(HalvesPage(120, 120).Ptr(), flat);
    EXPECT_EQ((std::vector<std::vector<float>>(4, std::vector<float>{0, 0})), Plain(flat));
}

TEST(GlareDetectorTest, FeaturesDetectorMeasuresAColourPageInGray)
{
    const CGlareModels models;
    models.SaveFeaturesNetwork(0, Metaparams(0.5f).Ptr());
    BObj::CPtr<IImage> colour;
    BObj::CreateObject<IImageServices>(u"Image.ImageServices")->CreateColorImage(colour, 66, 34, 0, 0);
    const auto writer = BObj::CheckedCast<IRGBImageWriter>(colour->GetWriter());
    for(int y = 0; y < 34; ++y) {
        BYTE* line = writer->GetLine(y);
        for(int x = 0; x < 66; ++x) {
            const BYTE value = x < 33 ? 60 : 220;
            line[3 * x] = value;
            line[3 * x + 1] = static_cast<BYTE>(value / 2);
            line[3 * x + 2] = value;
        }
        writer->ReleaseLine(y);
    }
    CGlareMap fromColour;
    CGlareDetectorOnFeatures().Detect(colour.Ptr(), fromColour);
    CGlareMap fromGray;
    CGlareDetectorOnFeatures().Detect(ConvertImageToGray(colour.Ptr()).Ptr(), fromGray);
    EXPECT_EQ(Plain(fromGray), Plain(fromColour));
    ASSERT_EQ(4, fromColour.Size());
    EXPECT_NEAR(1.0f, std::abs(fromColour[0][0]), 1e-4);
}

TEST(GlareDetectorTest, FeaturesDetectorRefusesWhatItCannotMeasure)
{
    struct CCase {
        const char* What;
        bool BlackWhite;
        int Width;
        int Setting;
        bool AnySwitch;
        bool OtherMetaparams;
        bool FilledMap;
    };
    const CCase cases[] = {
        {"a black-and-white image", true, 66, 16, true, false, false},
        {"an image narrower than one block", false, 17, 16, true, false, false},
        {"an unset block size", false, 66, -1, true, false, false},
        {"no feature switch", false, 66, 16, false, false, false},
        {"metaparameters of another class", false, 66, 16, true, true, false},
        {"a map that holds something", false, 66, 16, true, false, true},
    };
    const CGlareModels models;
    for(const CCase& c : cases) {
        BObj::CPtr<CGlareDetectorMetaparams> metaparams = Metaparams(0.5f);
        metaparams->CollectorSettings[0] = c.Setting;
        metaparams->FeatureSwitches[1] = c.AnySwitch;
        const BObj::CPtr<CGlareDetectorFeaturesConverterParams> other(new CGlareDetectorFeaturesConverterParams);
        models.SaveFeaturesNetwork(0, c.OtherMetaparams ? static_cast<BObj::IObject*>(other.Ptr()) : metaparams.Ptr());
        const BObj::CPtr<IImage> image =
            c.BlackWhite ? TestSupport::MakeBlackWhiteImage({"....", "...."})
                         : TestSupport::MakeGrayImage(c.Width, 34, [](int, int) { return 0; });
        CGlareMap map;
        if(c.FilledMap) {
            map.SetSize(1);
        }
        EXPECT_EQ("GlareDetector",
                  TestSupport::InternalErrorSource([&] { CGlareDetectorOnFeatures().Detect(image.Ptr(), map); }))
            << c.What;
    }
    CGlareMap map;
    EXPECT_EQ("GlareDetector", TestSupport::InternalErrorSource([&] { CGlareDetectorOnFeatures().Detect(nullptr, map); }));
    EXPECT_EQ("GlareDetector", TestSupport::InternalErrorSource([&] { CCanGlareDetector().Detect(nullptr, map); }));
    CQualityAssessmentPageSums sums;
    EXPECT_EQ("GlareDetector",
              TestSupport::InternalErrorSource([&] { CGlareDetectorOnFeatures().DetectOnBlocks({}, sums, map); }));
}

TEST(GlareDetectorFeaturesConverterTest, ParamsStoreTheirIntAloneAndTheConverterHasNoForm)
{
    const auto params =
        BObj::CreateObject<CGlareDetectorFeaturesConverterParams>(u"Image.GlareDetectorFeaturesConverterParams");
    ASSERT_NE(nullptr, params);
    EXPECT_EQ(TestSupport::IntBytes({0}), AssessmentTest::OwnFormOf(*params));
    CGlareDetectorFeaturesConverterParams loaded;
    AssessmentTest::LoadOwnForm(loaded, TestSupport::IntBytes({-42}));
    EXPECT_EQ(-42, loaded.Value);

    const auto converter = BObj::CreateObject<BObj::IObject>(u"Image.GlareDetectorFeaturesConverter");
    ASSERT_NE(nullptr, converter);
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { AssessmentTest::OwnFormOf(*converter); }));
}
