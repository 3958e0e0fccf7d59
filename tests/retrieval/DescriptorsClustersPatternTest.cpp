// The descriptor clusters pattern: its setters' checks, its stored form and
// the stored data it refuses, and loading by name through the patterns manager.
#include "Vocabulary.h"
#include "features/ArchiveBytes.h"
#include "modelstore/PatternsManager.h"
#include "retrieval/DescriptorsClustersPattern.h"
#include "support/SharedRoots.h"
#include "support/TempFolder.h"
#include "brioobj/File.h"
#include "brioobj/Registration.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

using BObj::CPtr;
using TestSupport::Joined;
using FeaturesTests::LoadError;
using FeaturesTests::StoredBytes;
using Image::CDescriptorsClustersPattern;
using RetrievalTests::Axis;
using RetrievalTests::Clusters;
using RetrievalTests::Ones;
using RetrievalTests::Pattern;
using TestSupport::IntBytes;
using TestSupport::TBytes;

// The pattern comes by non-const reference because one Serialize call both stores and loads. The
// direction of the archive decides which, and LoadInto hands the same call to a loading archive.
TBytes Stored(CDescriptorsClustersPattern& pattern)
{
    return StoredBytes([&](BObj::CArchive& a) { pattern.Serialize(a); });
}

// Gives an empty string when the load succeeds and the error id, such as ERR_BAD_ARCHIVE, when it
// is refused, so a test can compare the outcome and then look at what a refused load left in the
// pattern.
std::string LoadInto(CDescriptorsClustersPattern& pattern, const TBytes& bytes)
{
    return LoadError(bytes, [&](BObj::CArchive& a) { pattern.Serialize(a); });
}

void ExpectSame(const CDescriptorsClustersPattern& expected, const CDescriptorsClustersPattern& actual)
{
    // A count mismatch ends this function here, since the loop below indexes actual by expected's
    // count.
    ASSERT_EQ(expected.GetClusters().Size(), actual.GetClusters().Size());
    EXPECT_EQ(expected.IsBinary(), actual.IsBinary());
    EXPECT_EQ(expected.GetVersion(), actual.GetVersion());
    EXPECT_EQ(expected.GetDescription(), actual.GetDescription());
    EXPECT_EQ(expected.GetStopListSize(), actual.GetStopListSize());
    for(int i = 0; i < expected.GetClusters().Size(); ++i) {
        const Image::CDescriptorsCluster& e = expected.GetClusters()[i];
        const Image::CDescriptorsCluster& a = actual.GetClusters()[i];
        // The comparison is exact, as a stored double must come back unchanged. A NaN IDF would
        // fail here even against itself, so the test with a NaN IDF uses isnan instead.
        EXPECT_EQ(e.Idf, a.Idf) << i;
        if(e.Centre->IsBinary()) {
            EXPECT_EQ(e.Centre->GetBinaryData(), a.Centre->GetBinaryData()) << i;
        } else {
            EXPECT_EQ(e.Centre->GetFloatData(), a.Centre->GetFloatData()) << i;
        }
    }
}

// The equal IDFs 0.5 and 0.5 put a tie into the round trip: IDFs must not decrease, but they may
// repeat.
CPtr<CDescriptorsClustersPattern> BinaryPattern()
{
    return Pattern(Clusters({{0.5, Ones(512, 0)}, {0.5, Ones(512, 7)}, {2.25, Ones(512, 300)}}), u"brisk.1", 1);
}

// The first IDF is negative, which is legal because the rule is about order, not sign. Kind,
// cluster count and version all differ from BinaryPattern, so a refused load of one over the other
// shows any field it had already changed.
CPtr<CDescriptorsClustersPattern> FloatPattern()
{
    return Pattern(Clusters({{-1.0, Axis(4, 0, 1.5f)}, {3.0, Axis(4, 3, -2.0f)}}), u"gist.1", 0);
}

TEST(DescriptorsClustersPattern, BinaryAndFloatPatternsStoreAndLoadAgain)
{
    for(const CPtr<CDescriptorsClustersPattern>& pattern : {BinaryPattern(), FloatPattern()}) {
        const TBytes bytes = Stored(*pattern);
        CDescriptorsClustersPattern loaded;
        ASSERT_EQ("", LoadInto(loaded, bytes));
        ExpectSame(*pattern, loaded);
        // Storing the loaded copy again also covers stored items that ExpectSame does not compare.
        EXPECT_EQ(bytes, Stored(loaded));
    }
}

TEST(DescriptorsClustersPattern, StoredFormStartsWithKindSizeAndCountAndEndsWithStopList)
{
    const CPtr<CDescriptorsClustersPattern> pattern = FloatPattern();
    const TBytes bytes = Stored(*pattern);
    // version 0, float, 4 values, 2 clusters, then cluster 0: version 0 and IDF -1.0.
    const TBytes head = Joined({{0, 0}, IntBytes({4, 2}), {0, 0, 0, 0, 0, 0, 0, 0xF0, 0xBF}});
    // The head takes 19 bytes: 1 for the version, 1 for the kind, 8 for the two ints, 1 for the
    // cluster's version and 8 for its IDF. With at least 20 bytes present, both the head's range
    // and end() - 4 below stay inside the array.
    ASSERT_GT(bytes.size(), head.size());
    EXPECT_EQ(head, TBytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head.size())));
    EXPECT_EQ(IntBytes({0}), TBytes(bytes.end() - 4, bytes.end()));
}

TEST(DescriptorsClustersPattern, OneClusterWithNoStopListStoresAndLoads)
{
    // A NaN IDF is accepted here because no earlier IDF exists to order it against. The same NaN
    // after 1.0 is refused in BadStoredDataIsRefused.
    const CPtr<CDescriptorsClustersPattern> pattern = Pattern(Clusters({{std::nan(""), Ones(8, 3)}}));
    CDescriptorsClustersPattern loaded;
    ASSERT_EQ("", LoadInto(loaded, Stored(*pattern)));
    EXPECT_TRUE(loaded.IsBinary());
    EXPECT_TRUE(std::isnan(loaded.GetClusters()[0].Idf));
}

TEST(DescriptorsClustersPattern, EveryTruncationIsBadArchiveAndLeavesThePatternAsItWas)
{
    const TBytes bytes = Stored(*BinaryPattern());
    for(std::size_t length = 0; length < bytes.size(); ++length) {
        // A new target for each length keeps one failed load from hiding the effect of the next.
        // The cut bytes are of a binary pattern and the target is a float one, so loading has to
        // read everything before it changes the pattern.
        const CPtr<CDescriptorsClustersPattern> target = FloatPattern();
        EXPECT_EQ("ERR_BAD_ARCHIVE",
                  LoadInto(*target, TBytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length))))
            << length;
        ExpectSame(*FloatPattern(), *target);
    }
}

// Bytes of a float pattern with the given header and clusters of four values.
TBytes FloatForm(BObj::BYTE binary, int size, int count, std::initializer_list<std::pair<double, int>> clusters,
                 int versionLength, int stopList)
{
    // The header takes 10 bytes: version 0, the kind byte, then the descriptor size and the
    // cluster count as ints. The count is written as given, even where it disagrees with the
    // clusters that follow, which is how the count cases are made.
    TBytes bytes = Joined({{0, binary}, IntBytes({size, count})});
    // Each pair is an IDF and the number of values in that cluster's centre. The values are zero
    // ints, whose four bytes are the same as those of 0.0f.
    for(const auto& [idf, values] : clusters) {
        const TBytes idfBytes = StoredBytes([&](BObj::CArchive& a) { a << idf; });
        bytes = Joined(
            {bytes, {0}, idfBytes, {0, 0}, IntBytes({values}), IntBytes(std::vector<int>(values > 0 ? values : 0, 0))});
    }
    // The version string is a length byte followed by two bytes per character. A length of 0
    // therefore adds no characters and gives the empty version case.
    bytes.push_back(static_cast<BObj::BYTE>(versionLength));
    bytes.insert(bytes.end(), static_cast<std::size_t>(2 * versionLength), BObj::BYTE('v'));
    bytes.push_back(0);
    return Joined({bytes, IntBytes({stopList})});
}

// FloatForm's bytes with the first value of the first centre replaced.
TBytes WithFirstValue(TBytes bytes, float value)
{
    const TBytes valueBytes = StoredBytes([&](BObj::CArchive& a) { a << value; });
    // The first value starts at byte 25: 10 header bytes, 1 for the cluster's version, 8 for the
    // IDF, 2 zero bytes and 4 for the value count. A change to the layout in FloatForm must move
    // this offset too.
    std::copy(valueBytes.begin(), valueBytes.end(), bytes.begin() + 25);
    return bytes;
}

TEST(DescriptorsClustersPattern, BadStoredDataIsRefused)
{
    struct CCase {
        const char* Name;
        TBytes Bytes;
    };
    const CCase cases[] = {
        {"binary byte 2", FloatForm(2, 4, 1, {{0.0, 4}}, 1, 0)},
        {"negative cluster count", FloatForm(0, 4, -1, {}, 1, 0)},
        {"count beyond the data", FloatForm(0, 4, 1000000, {{0.0, 4}}, 1, 0)},
        {"no clusters", FloatForm(0, 4, 0, {}, 1, 0)},
        {"descriptor size 0", FloatForm(0, 0, 1, {{0.0, 4}}, 1, 0)},
        {"centre of another size", FloatForm(0, 4, 2, {{0.0, 4}, {1.0, 5}}, 1, 0)},
        {"binary flag over float centres", FloatForm(1, 4, 1, {{0.0, 4}}, 1, 0)},
        {"empty centre", FloatForm(0, 4, 1, {{0.0, 0}}, 1, 0)},
        {"decreasing IDF", FloatForm(0, 4, 2, {{1.0, 4}, {0.5, 4}}, 1, 0)},
        {"NaN after an IDF", FloatForm(0, 4, 2, {{1.0, 4}, {std::nan(""), 4}}, 1, 0)},
        {"empty version", FloatForm(0, 4, 1, {{0.0, 4}}, 0, 0)},
        {"stop list of every cluster", FloatForm(0, 4, 2, {{0.0, 4}, {0.0, 4}}, 1, 2)},
        {"negative stop list", FloatForm(0, 4, 1, {{0.0, 4}}, 1, -1)},
        {"NaN centre value", WithFirstValue(FloatForm(0, 4, 1, {{0.0, 4}}, 1, 0), std::nanf(""))},
        {"infinite centre value",
         WithFirstValue(FloatForm(0, 4, 1, {{0.0, 4}}, 1, 0), -std::numeric_limits<float>::infinity())},
        {"newer version", Joined({{1}, FloatForm(0, 4, 1, {{0.0, 4}}, 1, 0)})},
    };
    // These two loads must succeed first, to show that the hand-made form is valid and that the
    // cases below fail for what they alter. Here a stop list of 1 out of 2 clusters is accepted,
    // while 2 out of 2 is refused in the table.
    ASSERT_EQ("", LoadInto(*FloatPattern(), FloatForm(0, 4, 2, {{0.0, 4}, {0.0, 4}}, 1, 1)));
    // 3e38 is close to the largest float, about 3.4e38, but still finite. Large values pass, and
    // just NaN and the infinities are refused.
    ASSERT_EQ("", LoadInto(*FloatPattern(), WithFirstValue(FloatForm(0, 4, 1, {{0.0, 4}}, 1, 0), 3e38f)));
    for(const CCase& c : cases) {
        const CPtr<CDescriptorsClustersPattern> target = BinaryPattern();
        EXPECT_EQ("ERR_BAD_ARCHIVE", LoadInto(*target, c.Bytes)) << c.Name;
        ExpectSame(*BinaryPattern(), *target);
    }
}

TEST(DescriptorsClustersPattern, BinaryCentresOfAnotherBitCountAreRefused)
{
    const CPtr<CDescriptorsClustersPattern> pattern = BinaryPattern();
    TBytes bytes = Stored(*pattern);
    // The stored descriptor size, 512, becomes 256.
    ASSERT_EQ(IntBytes({512}), TBytes(bytes.begin() + 2, bytes.begin() + 6));
    // Ints are stored low byte first, so 512 is 00 02 00 00 at bytes 2 to 5. Setting byte 3 to 1
    // gives 00 01 00 00, which is 256, while the centres still say 512 bits.
    bytes[3] = 1;
    CDescriptorsClustersPattern loaded;
    EXPECT_EQ("ERR_BAD_ARCHIVE", LoadInto(loaded, bytes));
    EXPECT_TRUE(loaded.GetClusters().IsEmpty());
}

TEST(DescriptorsClustersPattern, BinaryCentresPaddedDifferentlyAreRefused)
{
    const CPtr<CDescriptorsClustersPattern> pattern = BinaryPattern();
    TBytes bytes = Stored(*pattern);
    // The last centre's 512 bits in 64 bytes become the same bits in 80 bytes.
    const TBytes sizes = IntBytes({512, 64});
    // The bit count 512 and the byte count 64 stand next to each other before a centre's data.
    // Searching from the end finds the last centre, so the earlier ones keep 64 bytes and the
    // clusters disagree.
    const auto last = std::find_end(bytes.begin(), bytes.end(), sizes.begin(), sizes.end());
    ASSERT_NE(bytes.end(), last);
    const auto count = last + 4;
    const TBytes padded = IntBytes({80});
    std::copy(padded.begin(), padded.end(), count);
    // The 16 zero bytes go right after the 64 data bytes, making the 80 now announced, so the
    // items after the centre still line up. The insertion can invalidate count, so the size is
    // overwritten before it.
    bytes.insert(count + 4 + 64, 16, 0);
    CDescriptorsClustersPattern loaded;
    EXPECT_EQ("ERR_BAD_ARCHIVE", LoadInto(loaded, bytes));
    EXPECT_TRUE(loaded.GetClusters().IsEmpty());
}

TEST(DescriptorsClustersPattern, StoringWithoutVersionOrWithAFullStopListIsBadArchive)
{
    CDescriptorsClustersPattern never;
    EXPECT_EQ("ERR_BAD_ARCHIVE", TestSupport::CheckErrorId([&] { Stored(never); }));
    CDescriptorsClustersPattern unversioned;
    unversioned.SetClusters(Clusters({{0.0, Ones(8, 1)}}));
    EXPECT_EQ("ERR_BAD_ARCHIVE", TestSupport::CheckErrorId([&] { Stored(unversioned); }));
    const CPtr<CDescriptorsClustersPattern> full = FloatPattern();
    // The setter accepts a stop list as long as the cluster list, and the refusal comes when
    // storing. The stored form needs at least one cluster outside the stop list, as loading does.
    full->SetStopListSize(2);
    EXPECT_EQ(2, full->GetStopListSize());
    EXPECT_EQ("ERR_BAD_ARCHIVE", TestSupport::CheckErrorId([&] { Stored(*full); }));
    // A NaN centre would not load again: nothing is written.
    const CPtr<CDescriptorsClustersPattern> nan =
        Pattern(Clusters({{0.0, RetrievalTests::Floats({1.0f, std::nanf("")})}}));
    // The file is held here, outside the call that throws, so that its length can be read
    // afterwards. Length 0 means the pattern is checked before its first byte is written.
    BObj::CMemoryFile file;
    EXPECT_EQ("ERR_BAD_ARCHIVE", TestSupport::CheckErrorId([&] {
                  BObj::CArchive archive(file, BObj::CArchive::Storing);
                  nan->Serialize(archive);
              }));
    EXPECT_EQ(0, file.GetLength());
}

TEST(DescriptorsClustersPattern, SettersRefuseBrokenPreconditions)
{
    using TestSupport::InternalErrorSource;
    // One pattern takes all the refused calls. It is still empty at the end of them, so a refused
    // SetClusters must not keep part of its input.
    CDescriptorsClustersPattern pattern;
    const BObj::CArray<Image::CDescriptorsCluster> none;
    EXPECT_NE("", InternalErrorSource([&] { pattern.SetClusters(none); }));
    EXPECT_NE("", InternalErrorSource([&] { pattern.SetClusters(Clusters({{0.0, nullptr}})); }));
    EXPECT_NE("", InternalErrorSource([&] {
                  pattern.SetClusters(Clusters({{0.0, Ones(8, 1)}, {1.0, Axis(8, 0, 1)}}));
              }));
    EXPECT_NE("", InternalErrorSource([&] { pattern.SetClusters(Clusters({{0.0, Ones(8, 1)}, {1.0, Ones(16, 1)}})); }));
    EXPECT_NE("", InternalErrorSource([&] { pattern.SetClusters(Clusters({{1.0, Ones(8, 1)}, {0.0, Ones(8, 1)}})); }));
    EXPECT_NE("", InternalErrorSource([&] { pattern.SetVersion(u""); }));
    EXPECT_NE("", InternalErrorSource([&] { pattern.SetStopListSize(-1); }));
    EXPECT_TRUE(pattern.GetClusters().IsEmpty());

    EXPECT_TRUE(pattern.SetClusters(Clusters({{1.0, Ones(8, 1)}, {1.0, Ones(8, 0)}, {1.0, Ones(8, 5)}})));
    EXPECT_EQ(3, pattern.GetClusters().Size());
    // With a size of 1, cluster 0 is in the stop list and cluster 2 is not. As IDFs do not
    // decrease, the low indices hold the lowest IDFs. Index 3 is past the three clusters and is an
    // internal error, not a plain false.
    pattern.SetStopListSize(1);
    EXPECT_TRUE(pattern.IsInStopList(0));
    EXPECT_FALSE(pattern.IsInStopList(2));
    EXPECT_NE("", InternalErrorSource([&] { pattern.IsInStopList(3); }));
}

TEST(DescriptorsClustersPattern, PatternsManagerLoadsThePatternFileByName)
{
    TestSupport::CTempFolder shared("retrieval");
    const TestSupport::CSharedRoots roots(shared.Path());
    // Releasing the manager before and after the test keeps one made under other roots from
    // answering here, and one made here from serving later tests.
    Image::ReleaseAnalysisPatternsManager();
    const CPtr<CDescriptorsClustersPattern> pattern = BinaryPattern();
    {
        // The block ends the lives of the archive and then the file, in reverse order of
        // declaration, before the manager is asked for the pattern.
        shared.Write("Image.Patterns/clusters.brisk.512.1.icp", "");
        BObj::CFile file(shared.UPath("Image.Patterns/clusters.brisk.512.1.icp"),
                         BObj::CFile::ModeWrite | BObj::CFile::ModeCreate);
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        // The object goes through WriteObject, not through the bare Serialize call that the other
        // tests use.
        archive.WriteObject(pattern.Ptr());
    }
    const CPtr<const Image::IDescriptorsClustersPattern> loaded =
        Image::GetAnalysisPatternsManager()->GetDescriptorsClustersPattern<Image::IDescriptorsClustersPattern>(0);
    ASSERT_FALSE(loaded.IsNull());
    EXPECT_EQ(u"brisk.1", loaded->GetVersion());
    // The manager hands out an interface, while ExpectSame needs the concrete class. The cast to a
    // reference throws if another class was loaded.
    ExpectSame(*pattern, dynamic_cast<const CDescriptorsClustersPattern&>(*loaded));
    Image::ReleaseAnalysisPatternsManager();
}

} // namespace
