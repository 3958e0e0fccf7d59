// The patch defect network's metaparameters: defaults, the stored form of
// version 1, version 0 read alike, and stored values refused.
#include "ArchiveBytes.h"
#include "support/ErrorChecks.h"
#include "pagequality/DefectDetectorMetaparams.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <limits>

using namespace Image::DefectDetector;
using TestSupport::TBytes;

namespace {

// The own form of the version: patch size, eight floats, three names.
TBytes OwnForm(int version, int patchSize, const std::vector<float>& ends, const std::vector<std::string>& names)
{
    TBytes bytes{static_cast<BObj::BYTE>(version)};
    const TBytes size = TestSupport::IntBytes({patchSize});
    bytes.insert(bytes.end(), size.begin(), size.end());
    for(const float end : ends) {
        const TBytes value = TestSupport::FloatBytes(end);
        bytes.insert(bytes.end(), value.begin(), value.end());
    }
    for(const std::string& name : names) {
        bytes.push_back(static_cast<BObj::BYTE>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
    }
    return bytes;
}

const std::vector<float> SomeEnds{0, 1, 0, 100, -1, 1, 10, 20};
const std::vector<std::string> SomeNames{"features", "map", "scores"};

} // namespace

TEST(DefectDetectorMetaparamsTest, DefaultObjectIsStoredAsMinusOneZerosAndEmptyNames)
{
    const BObj::CPtr<CDefectDetectorMetaparams> metaparams =
        BObj::CreateObject<CDefectDetectorMetaparams>(u"Image.Analysis.DefectDetector.Metaparams");
    ASSERT_NE(nullptr, metaparams);
    EXPECT_EQ(OwnForm(1, -1, std::vector<float>(8, 0.0f), {"", "", ""}), AssessmentTest::OwnFormOf(*metaparams));
}

TEST(DefectDetectorMetaparamsTest, VersionsZeroAndOneLoadAlikeAndRoundTrip)
{
    for(const int version : {0, 1}) {
        CDefectDetectorMetaparams loaded;
        AssessmentTest::LoadOwnForm(loaded, OwnForm(version, 64, SomeEnds, SomeNames));
        EXPECT_EQ(64, loaded.PatchSize);
        EXPECT_EQ(0.0f, loaded.RangeA.Low);
        EXPECT_EQ(1.0f, loaded.RangeA.High);
        EXPECT_EQ(100.0f, loaded.RangeB.High);
        EXPECT_EQ(-1.0f, loaded.RangeC.Low);
        EXPECT_EQ(10.0f, loaded.RangeD.Low);
        EXPECT_EQ(20.0f, loaded.RangeD.High);
        EXPECT_EQ(BObj::CString("features"), loaded.FirstOutputName);
        EXPECT_EQ(BObj::CString("map"), loaded.SecondOutputName);
        EXPECT_EQ(BObj::CString("scores"), loaded.ScoresOutputName);
        EXPECT_EQ(OwnForm(1, 64, SomeEnds, SomeNames), AssessmentTest::OwnFormOf(loaded));
    }
}

TEST(DefectDetectorMetaparamsTest, NewerVersionsAndUnusableValuesAreRefusedAndLeaveTheObject)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    std::vector<float> withNan = SomeEnds;
    withNan[3] = nan;
    std::vector<float> withInfinity = SomeEnds;
    withInfinity[6] = -infinity;
    const TBytes whole = OwnForm(1, 64, SomeEnds, SomeNames);
    const TBytes refused[] = {
        OwnForm(2, 64, SomeEnds, SomeNames),     // newer version
        OwnForm(1, 0, SomeEnds, SomeNames),      // no patch has side 0
        OwnForm(1, -2, SomeEnds, SomeNames),     // nor a negative one
        OwnForm(1, 8193, SomeEnds, SomeNames),   // beyond the stored side limit
        OwnForm(1, 64, withNan, SomeNames),      // a range end that is no number
        OwnForm(1, 64, withInfinity, SomeNames), // or is infinite
        TBytes(whole.begin(), whole.end() - 3),  // a name cut short
    };
    for(const TBytes& bytes : refused) {
        CDefectDetectorMetaparams metaparams;
        EXPECT_NE("", TestSupport::CheckErrorId([&] { AssessmentTest::LoadOwnForm(metaparams, bytes); }));
        EXPECT_EQ(-1, metaparams.PatchSize);
        EXPECT_TRUE(metaparams.ScoresOutputName.IsEmpty());
    }
    CDefectDetectorMetaparams largest;
    AssessmentTest::LoadOwnForm(largest, OwnForm(1, 8192, SomeEnds, SomeNames));
    EXPECT_EQ(8192, largest.PatchSize);
}
