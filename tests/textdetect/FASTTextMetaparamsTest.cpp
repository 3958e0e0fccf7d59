// The FAST text network's metaparameters: defaults, the stored form of
// version 0 and the stored values the detector cannot work with.
#include "TextDetectTestSupport.h"
#include "support/ErrorChecks.h"
#include "support/StoredBytes.h"
#include "textdetect/FASTTextMataparms.h"
#include <gtest/gtest.h>
#include <cstring>

using namespace Image;

namespace {

// Builds the expected archive bytes by hand and compares them with what Serialize writes and
// reads, so a change in field order or width shows up as a byte difference. One helper turns a
// double into bytes, another joins those with the version byte and the two integers, and a third
// loads such a buffer into an object the test owns. The tests cover storing, loading and refusal,
// and share no state.
TestSupport::TBytes DoubleBytes(double value)
{
    BObj::BYTE bytes[8];
    // Copies the double in the machine's own byte order, so the comparison holds only while the
    // archive stores doubles the same way.
    std::memcpy(bytes, &value, 8);
    return TestSupport::TBytes(bytes, bytes + 8);
}

// The object's own form: version 0, Stride, MinBoxSize, TextHeight, ShrinkRatio.
TestSupport::TBytes OwnForm(int stride, int minBoxSize, double textHeight, double shrinkRatio)
{
    // The braces give one element of value 0, the version, which the refusal test later overwrites
    // through index 0.
    TestSupport::TBytes bytes{0};
    for(const TestSupport::TBytes& part :
        {TestSupport::IntBytes({stride, minBoxSize}), DoubleBytes(textHeight), DoubleBytes(shrinkRatio)}) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

// An error from Serialize passes through to the caller, who still holds the object and can check
// which fields it kept.
void Load(CFASTTextMataparms& metaparams, const TestSupport::TBytes& bytes)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    file.SetFileName(u"metaparams.archive");
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    metaparams.Serialize(archive);
}

} // namespace

TEST(FASTTextMetaparamsTest, CreatedByNameWithDefaults)
{
    const BObj::CPtr<CFASTTextMataparms> metaparams =
        BObj::CreateObject<CFASTTextMataparms>(u"Image.Analysis.FASTText.Metaparams");
    ASSERT_NE(nullptr, metaparams);
    EXPECT_EQ(32, metaparams->Stride);
    EXPECT_EQ(4, metaparams->MinBoxSize);
    EXPECT_EQ(11.0, metaparams->TextHeight);
    EXPECT_EQ(0.3, metaparams->ShrinkRatio);
}

TEST(FASTTextMetaparamsTest, StoredFieldsInOrderAndLoadedBack)
{
    BObj::CPtr<CFASTTextMataparms> metaparams(new CFASTTextMataparms);
    metaparams->Stride = 16;
    metaparams->MinBoxSize = 5;
    metaparams->TextHeight = 12.5;
    metaparams->ShrinkRatio = 0.25;
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        metaparams->Serialize(archive);
        archive.Close();
    }
    const TestSupport::TBytes stored(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    EXPECT_EQ(OwnForm(16, 5, 12.5, 0.25), stored);

    CFASTTextMataparms loaded;
    // Each value differs from its default, so a field left unread would be noticed. A negative
    // MinBoxSize and a ShrinkRatio of exactly 0 are accepted.
    Load(loaded, OwnForm(64, -1, 9.0, 0.0));
    EXPECT_EQ(64, loaded.Stride);
    EXPECT_EQ(-1, loaded.MinBoxSize);
    EXPECT_EQ(9.0, loaded.TextHeight);
    EXPECT_EQ(0.0, loaded.ShrinkRatio);

    // Polymorphic round trip through the registered name.
    const BObj::CPtr<CFASTTextMataparms> again = BObj::CheckedCast<CFASTTextMataparms>(
        TextDetectTest::LoadedObject(TextDetectTest::StoredBytes(metaparams.Ptr())));
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(16, again->Stride);
    EXPECT_EQ(0.25, again->ShrinkRatio);
}

TEST(FASTTextMetaparamsTest, ValuesThatWouldDivideByZeroOrNeverEndAreRefused)
{
    const TestSupport::TBytes refused[] = {
        OwnForm(0, 4, 11.0, 0.3),                             // stride 0: the stride rounding divides by it
        OwnForm(-32, 4, 11.0, 0.3), OwnForm(32, 4, 0.4, 0.3), // text height rounds to 0: scale 0
        OwnForm(32, 4, 1e300, 0.3), OwnForm(32, 4, std::numeric_limits<double>::quiet_NaN(), 0.3),
        OwnForm(32, 4, 11.0, 1.0), // growth by 1 / (1 - r)
        OwnForm(32, 4, 11.0, -0.1), OwnForm(32, 4, 11.0, std::numeric_limits<double>::quiet_NaN()),
    };
    for(const TestSupport::TBytes& bytes : refused) {
        CFASTTextMataparms metaparams;
        EXPECT_EQ("ERR_BAD_ARCHIVE", TestSupport::CheckErrorId([&] { Load(metaparams, bytes); }));
        // The refused load leaves the default stride in place. Only the rows with stride 0 and -32
        // can show this, as the others carry 32 themselves.
        EXPECT_EQ(32, metaparams.Stride);
    }
    TestSupport::TBytes newer = OwnForm(32, 4, 11.0, 0.3);
    // All other bytes are valid, so the version alone causes the error.
    newer[0] = 1;
    CFASTTextMataparms metaparams;
    EXPECT_NE("", TestSupport::CheckErrorId([&] { Load(metaparams, newer); }));
}
