// The stored forms of the stamp cleaner's network metaparameters (version 0)
// and of its input filler (no version), and the stored values they refuse.
#include "ArchiveBytes.h"
#include "support/ErrorChecks.h"
#include "pagequality/StampCleaner.h"
#include "pagequality/StampCleanerCnnParams.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>

using namespace Image;
using TestSupport::IntBytes;
using TestSupport::Joined;
using TestSupport::TBytes;

namespace {

// One version byte, three ints, then each offsets list as its count followed by its values. The
// lists carry separate counts, so lists of different lengths can be written too. The version is
// narrowed to a byte, so it must lie in 0 to 255.
TBytes ParamsForm(int version, int shrink, int reserved, int channels, const std::vector<int>& offsetsX,
                  const std::vector<int>& offsetsY)
{
    return Joined({TBytes{static_cast<BObj::BYTE>(version)}, IntBytes({shrink, reserved, channels}),
                   IntBytes({static_cast<int>(offsetsX.size())}), IntBytes(offsetsX),
                   IntBytes({static_cast<int>(offsetsY.size())}), IntBytes(offsetsY)});
}

// The margins go in the order top, bottom, left, right with no count before them, so the caller
// must pass exactly four. The colour follows as one byte each for red, green and blue.
TBytes FillerForm(const std::vector<int>& margins, BObj::BYTE red, BObj::BYTE green, BObj::BYTE blue)
{
    return Joined({IntBytes(margins), TBytes{red, green, blue}});
}

} // namespace

TEST(StampCleanerCnnParamsTest, DefaultsAreZerosAndEveryFieldRoundTrips)
{
    const BObj::CPtr<CStampCleanerCnnParams> defaults =
        BObj::CreateObject<CStampCleanerCnnParams>(u"Image.Analysis.StampCleaner.StampCleanerCnnParams");
    ASSERT_NE(nullptr, defaults);
    EXPECT_EQ(ParamsForm(0, 0, 0, 0, {}, {}), AssessmentTest::OwnFormOf(*defaults));

    // The reserved value comes back as -7 and the offsets keep their signs: unlike the shrink and
    // the channel count, these may be negative.
    const TBytes stored = ParamsForm(0, 6, -7, 2, {-3, 3}, {1, -1});
    CStampCleanerCnnParams loaded;
    AssessmentTest::LoadOwnForm(loaded, stored);
    EXPECT_EQ(6, loaded.Shrink);
    EXPECT_EQ(-7, loaded.Reserved);
    EXPECT_EQ(2, loaded.OutputChannels);
    EXPECT_EQ((BObj::CArray<int>{-3, 3}), loaded.OffsetsX);
    EXPECT_EQ((BObj::CArray<int>{1, -1}), loaded.OffsetsY);
    EXPECT_EQ(stored, AssessmentTest::OwnFormOf(loaded));
}

TEST(StampCleanerCnnParamsTest, NewerVersionsAndUnusableValuesAreRefusedAndLeaveTheObject)
{
    // Differs from the first refused form in the version byte alone. It ends with the single Y
    // offset, so dropping two bytes cuts into that last int.
    const TBytes whole = ParamsForm(0, 2, 0, 1, {0}, {0});
    const TBytes refused[] = {
        ParamsForm(1, 2, 0, 1, {0}, {0}),       // newer version
        ParamsForm(0, -1, 0, 1, {0}, {0}),      // an output larger than the input
        ParamsForm(0, 8193, 0, 1, {0}, {0}),    // beyond the stored side limit
        ParamsForm(0, 2, 0, -1, {0}, {0}),      // a negative channel count
        ParamsForm(0, 2, 0, 1048577, {0}, {0}), // beyond the stored count limit
        Joined({TBytes{0}, IntBytes({2, 0, 1, 1, 0, -4})}), // a negative offsets count
        TBytes(whole.begin(), whole.end() - 2),                    // cut short
    };
    for(const TBytes& bytes : refused) {
        // The last two forms hold a readable X offset 0 before the place where they break. The 4
        // and the 9 must survive even so, which means that values may reach the object only once
        // the whole form has passed.
        CStampCleanerCnnParams params;
        params.Shrink = 4;
        params.OffsetsX.Add(9);
        EXPECT_EQ("ERR_BAD_ARCHIVE", TestSupport::CheckErrorId([&] { AssessmentTest::LoadOwnForm(params, bytes); }));
        EXPECT_EQ(4, params.Shrink);
        EXPECT_EQ(BObj::CArray<int>{9}, params.OffsetsX);
        EXPECT_TRUE(params.OffsetsY.IsEmpty());
    }
}

TEST(StampCleanerBlobFillerTest, StoredFormHasNoVersionAndRefusesImpossibleMargins)
{
    const BObj::CPtr<CStampCleanerBlobFiller> filler =
        BObj::CreateObject<CStampCleanerBlobFiller>(u"StampCleanerBlobFiller");
    ASSERT_NE(nullptr, filler);
    EXPECT_EQ(FillerForm({0, 0, 0, 0}, 0, 0, 0), AssessmentTest::OwnFormOf(*filler));

    // 8192 is the largest margin accepted; 8193 is refused below.
    const TBytes stored = FillerForm({1, 2, 3, 8192}, 255, 128, 7);
    CStampCleanerBlobFiller loaded;
    AssessmentTest::LoadOwnForm(loaded, stored);
    EXPECT_EQ(1, loaded.TopDelta);
    EXPECT_EQ(2, loaded.BottomDelta);
    EXPECT_EQ(3, loaded.LeftDelta);
    EXPECT_EQ(8192, loaded.RightDelta);
    EXPECT_EQ(255, loaded.PaddingRed);
    EXPECT_EQ(128, loaded.PaddingGreen);
    EXPECT_EQ(7, loaded.PaddingBlue);
    EXPECT_EQ(stored, AssessmentTest::OwnFormOf(loaded));

    const TBytes refused[] = {
        FillerForm({-1, 0, 0, 0}, 0, 0, 0),
        FillerForm({0, 0, 8193, 0}, 0, 0, 0),
        TBytes(stored.begin(), stored.end() - 1),
    };
    for(const TBytes& bytes : refused) {
        CStampCleanerBlobFiller target;
        // The shortened form breaks off at the last colour byte, after the readable margins 1, 2,
        // 3 and 8192. Left staying 5 and top staying 0 show that these were not stored on the way.
        target.LeftDelta = 5;
        EXPECT_EQ("ERR_BAD_ARCHIVE", TestSupport::CheckErrorId([&] { AssessmentTest::LoadOwnForm(target, bytes); }));
        EXPECT_EQ(5, target.LeftDelta);
        EXPECT_EQ(0, target.TopDelta);
    }
}
