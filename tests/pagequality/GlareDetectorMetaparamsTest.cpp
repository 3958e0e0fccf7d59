// The glare detectors' metaparameters: defaults, the stored form of version 0
// and switch bytes refused.
#include "ArchiveBytes.h"
#include "support/ErrorChecks.h"
#include "pagequality/GlareDetectorMetaparams.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>

using namespace Image;
using TestSupport::TBytes;

namespace {

TBytes OwnForm(int version, float threshold, const std::vector<int>& settings, const TBytes& switches)
{
    return TestSupport::Joined({TBytes{static_cast<BObj::BYTE>(version)}, TestSupport::FloatBytes(threshold),
                                TestSupport::IntBytes(settings), switches});
}

} // namespace

TEST(GlareDetectorMetaparamsTest, DefaultsAreStoredAndLoadedBack)
{
    const BObj::CPtr<CGlareDetectorMetaparams> metaparams =
        BObj::CreateObject<CGlareDetectorMetaparams>(u"Image.Analysis.GlareDetector.Metaparams");
    ASSERT_NE(nullptr, metaparams);
    const TBytes stored = AssessmentTest::OwnFormOf(*metaparams);
    EXPECT_EQ(OwnForm(0, -1.0f, {-1, -1, -1, -1}, {0, 0, 0, 0}), stored);

    CGlareDetectorMetaparams loaded;
    loaded.Threshold = 0.5f;
    loaded.CollectorSettings[2] = 7;
    loaded.FeatureSwitches[1] = true;
    AssessmentTest::LoadOwnForm(loaded, stored);
    EXPECT_EQ(-1.0f, loaded.Threshold);
    for(int i = 0; i < 4; ++i) {
        EXPECT_EQ(-1, loaded.CollectorSettings[i]);
        EXPECT_FALSE(loaded.FeatureSwitches[i]);
    }
}

TEST(GlareDetectorMetaparamsTest, FieldsRoundTripInOrder)
{
    const TBytes bytes = OwnForm(0, 0.75f, {3, 0, -5, 1000}, {1, 0, 0, 1});
    CGlareDetectorMetaparams loaded;
    AssessmentTest::LoadOwnForm(loaded, bytes);
    EXPECT_EQ(0.75f, loaded.Threshold);
    EXPECT_EQ(-5, loaded.CollectorSettings[2]);
    EXPECT_EQ(1000, loaded.CollectorSettings[3]);
    EXPECT_TRUE(loaded.FeatureSwitches[0]);
    EXPECT_FALSE(loaded.FeatureSwitches[1]);
    EXPECT_TRUE(loaded.FeatureSwitches[3]);
    EXPECT_EQ(bytes, AssessmentTest::OwnFormOf(loaded));
}

TEST(GlareDetectorMetaparamsTest, SwitchBytesAboveOneAndNewerVersionsAreRefused)
{
    struct CCase {
        TBytes Bytes;
        const char* Error;
    };
    const CCase cases[] = {
        {OwnForm(0, 0.5f, {1, 2, 3, 4}, {0, 2, 0, 0}), "ERR_BAD_ARCHIVE"},
        {OwnForm(0, 0.5f, {1, 2, 3, 4}, {0, 0, 0, 255}), "ERR_BAD_ARCHIVE"},
        {OwnForm(1, 0.5f, {1, 2, 3, 4}, {0, 0, 0, 0}), "ERR_BAD_ARCHIVE"},
    };
    for(const CCase& c : cases) {
        CGlareDetectorMetaparams metaparams;
        EXPECT_EQ(c.Error, TestSupport::CheckErrorId([&] { AssessmentTest::LoadOwnForm(metaparams, c.Bytes); }));
        EXPECT_EQ(-1.0f, metaparams.Threshold);
        EXPECT_EQ(-1, metaparams.CollectorSettings[0]);
    }
}
