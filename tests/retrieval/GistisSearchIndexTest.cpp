// The Gistis search index on small float descriptors with known distances:
// plain and hashed searches and their limits, the pair search, hashing and
// refiling, the refused calls, and the stored form with the data it refuses.
#include "TARFVocabulary.h"
#include "Vocabulary.h"
#include "features/ArchiveBytes.h"
#include "retrieval/GistisSearchIndex.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using BObj::CPtr;
using Image::CGistisMatch;
using Image::CGistisSearchIndex;
using Image::IPointDescriptor;
using RetrievalTests::Axis;
using RetrievalTests::Clusters;
using RetrievalTests::Floats;
using RetrievalTests::Pattern;
using TestSupport::IntBytes;
using TestSupport::TBytes;

// Drives the index with hand-made descriptors whose distances can be worked out on paper. The
// fixture writes a vocabulary file, Filled creates an index from it and adds the images, and Find
// runs a query and returns plain vectors to compare. The vocabulary has to be installed before
// Initialize, and Initialize has to come before adding, building or searching. SignatureDistance
// recomputes the hashed distances outside the index. Stored and LoadInto take an index through its
// byte form, which the later tests patch at chosen offsets.
constexpr int Size = 8;
constexpr const char* VocabularyFile = "clusters.gistis.2000.1.icp";

// Pads the leading values with zeros up to Size, so Vector({3, 1}) has the squared length 9 + 1 =
// 10.
CPtr<IPointDescriptor> Vector(std::vector<float> head)
{
    head.resize(Size, 0.0f);
    return Floats(head);
}

// Word 0 at the origin, words 1 and 2 far out on the first two axes.
CPtr<Image::CDescriptorsClustersPattern> ThreeWords()
{
    // The border between words 0 and 1 lies at 50 on the first axis, so a point near one of them
    // can't be filed under the other by rounding.
    return Pattern(Clusters({{0.0, Vector({})}, {1.0, Axis(Size, 0, 100.0f)}, {2.0, Axis(Size, 1, 100.0f)}}));
}

// One progress call. The defaulted comparison lets a test check a whole sequence of calls with one
// vector equality.
struct CReport {
    double Percent;
    std::string Message;
    bool operator==(const CReport&) const = default;
};

class CRecordingCallback : public Image::IGistisSearchIndexCallback {
public:
    void OnProgress(double percent, const BObj::CUnicodeString& message) override
    {
        // Kept as UTF-8 so that the reports can be compared with plain literals once the index has
        // finished.
        Reports.push_back({percent, BObj::Utf16ToUtf8(message.Ptr())});
    }
    std::vector<CReport> Reports;
};

// A patterns folder whose Gistis vocabulary is the given pattern.
class GistisSearchIndex : public ::testing::Test {
protected:
    // The body runs after the patterns member is constructed, although that member stands last in
    // the class, so the folder can already take the file.
    GistisSearchIndex() { Install(*ThreeWords()); }

    // Sets the vocabulary that indexes initialised from now on start with; a test that needs other
    // words calls this before Filled.
    void Install(Image::IDescriptorsClustersPattern& pattern)
    {
        patterns.Forget();
        patterns.Write(VocabularyFile, pattern);
    }

    // Deterministic points around the origin, ids 100, 101, ...
    static std::vector<CPtr<IPointDescriptor>> Scatter(int count)
    {
        std::vector<CPtr<IPointDescriptor>> points;
        for(int i = 0; i < count; ++i) {
            std::vector<float> values;
            for(int k = 0; k < Size; ++k) {
                // The sine keeps each value within -3 and 3. With the words of ThreeWords, each
                // point is therefore nearer the origin than the words 100 away, and falls under
                // word 0.
                values.push_back(static_cast<float>(std::sin(1.7 * i + 0.9 * k + 0.3 * i * k)) * 3.0f);
            }
            points.push_back(Floats(values));
        }
        return points;
    }

    // Point i gets the id 100 + i, so a test can turn an id back into its point. With hashOnAdd
    // the index is hashed from the start and refuses BuildIndex; otherwise it stays plain until
    // BuildIndex is called.
    static CPtr<CGistisSearchIndex> Filled(const std::vector<CPtr<IPointDescriptor>>& points, bool hashOnAdd = false)
    {
        CPtr<CGistisSearchIndex> index(new CGistisSearchIndex);
        index->Initialize(hashOnAdd);
        for(std::size_t i = 0; i < points.size(); ++i) {
            index->AddImage(points[i], 100 + static_cast<int>(i));
        }
        return index;
    }

    // The meaning of maxDistance depends on the index: a plain one bounds the squared L2 distance,
    // a hashed one the number of differing signature bits.
    static std::vector<CGistisMatch> Find(CGistisSearchIndex& index, const IPointDescriptor& query, int maxResults,
                                          double maxDistance)
    {
        BObj::CArray<CGistisMatch> matches;
        index.FindSimilarImages(query, maxResults, maxDistance, matches);
        return std::vector<CGistisMatch>(matches.begin(), matches.end());
    }

    RetrievalTests::CPatternsFolder patterns;
};

// The Hamming distance of two residual signatures as the hash keys define
// them: the keys of (d - centre) under keys made like the index's.
int SignatureDistance(const IPointDescriptor& a, const IPointDescriptor& b, int tables)
{
    Image::CDescriptorsHashKeys keys;
    // Each table yields a key of 64 bits, so 32 tables make a signature of 2048 bits.
    keys.Initialize(Size, 64, tables);
    Image::CLshHashKeys ka;
    Image::CLshHashKeys kb;
    // The descriptors are hashed as they are, without subtracting a centre. That equals hashing
    // the residuals only while the word concerned lies at the origin.
    keys.CalculateHashKeys(a, ka);
    keys.CalculateHashKeys(b, kb);
    int distance = 0;
    for(int t = 0; t < tables; ++t) {
        // The exclusive or leaves a 1 for each differing bit, and the sum over the tables runs
        // from 0 to 64 * tables.
        distance += std::popcount(ka.Keys[t] ^ kb.Keys[t]);
    }
    return distance;
}

TEST_F(GistisSearchIndex, PlainSearchKeepsSquaredDistancesUpToTheLimitAndOneMoreThanMaxResults)
{
    // Squared distances 10, 40 and 41 from the origin, and one by word 1.
    const auto index = Filled({Vector({3, 1}), Vector({6, 2}), Vector({5, 4}), Vector({99})});
    // The similarity is 1 - d / maxDistance for a squared distance d: 10 of 40 gives 0.75, and 40
    // of 40 gives 0 but is still returned, so the limit is inclusive. At most maxResults + 1
    // images come back: with 1 asked and a limit of 80, the distances 10 and 40 give 0.875 and
    // 0.5, and 41 is dropped although it is within the limit.
    struct {
        int maxResults;
        double maxDistance;
        std::vector<std::pair<int, double>> expected;
    } const cases[] = {
        {5, 40.0, {{100, 0.75}, {101, 0.0}}},
        {0, 40.0, {{100, 0.75}}},
        {1, 80.0, {{100, 0.875}, {101, 0.5}}},
        {5, 9.0, {}},
    };
    for(const auto& item : cases) {
        const std::vector<CGistisMatch> matches = Find(*index, *Vector({}), item.maxResults, item.maxDistance);
        ASSERT_EQ(item.expected.size(), matches.size()) << item.maxResults << " " << item.maxDistance;
        for(std::size_t k = 0; k < matches.size(); ++k) {
            EXPECT_EQ(item.expected[k].first, matches[k].ImageId);
            // Ranks count from 0, starting at the nearest image.
            EXPECT_EQ(static_cast<int>(k), matches[k].Rank);
            EXPECT_DOUBLE_EQ(item.expected[k].second, matches[k].Similarity);
        }
    }
}

TEST_F(GistisSearchIndex, EmptyIndexAndQueriesFarFromEveryImageFindNothing)
{
    const auto empty = Filled({});
    EXPECT_TRUE(Find(*empty, *Vector({3, 1}), 10, 40.0).empty());
    const auto index = Filled({Vector({99})});
    // The squared distance is 99 * 99 = 9801, far above the limit of 40.
    EXPECT_TRUE(Find(*index, *Vector({}), 10, 40.0).empty());
    // Images filed under another word than the query's are still searched.
    ASSERT_EQ(1u, Find(*index, *Vector({90}), 10, 200.0).size());
}

TEST_F(GistisSearchIndex, HashedSearchBoundsTheHammingDistanceAndScoresByTheEstimate)
{
    // Every point is filed under word 0, the origin: its residual is itself.
    const std::vector<CPtr<IPointDescriptor>> points = Scatter(12);
    // There are two ways to a hashed index: hashing the images already filed, or hashing each one
    // as it is added. Both are held to the same expectations below, so hashing on adding has to
    // give signatures of 32 tables too.
    const auto built = Filled(points);
    built->BuildIndex(32, nullptr);
    const auto hashedOnAdd = Filled(points, true);
    ASSERT_TRUE(built->IsHashed() && hashedOnAdd->IsHashed());

    const IPointDescriptor& query = *points[3];
    std::vector<int> hamming;
    for(const auto& point : points) {
        hamming.push_back(SignatureDistance(query, *point, 32));
    }
    // Sorted in a copy, because hamming is still looked up by point number below.
    std::vector<int> sorted = hamming;
    std::sort(sorted.begin(), sorted.end());
    // The seventh smallest of the twelve distances, so at least seven points are within the limit,
    // the query itself at distance 0 among them.
    const int limit = sorted[6];
    // A limit of 0 would be refused by the search and would also be the divisor of the expected
    // similarity.
    ASSERT_GT(limit, 0);
    for(CGistisSearchIndex* index : {built.Ptr(), hashedOnAdd.Ptr()}) {
        // With 100 results allowed and twelve images filed, the Hamming limit alone decides what
        // is returned.
        const std::vector<CGistisMatch> matches = Find(*index, query, 100, limit);
        ASSERT_FALSE(matches.empty());
        EXPECT_EQ(103, matches[0].ImageId);
        // For the query itself h is 0 and f equals g, so the root is taken of f * f + f * f - 2 *
        // f * f = 0 and the similarity is exactly 1.
        EXPECT_EQ(1.0, matches[0].Similarity);
        std::vector<int> expectedIds;
        for(std::size_t i = 0; i < points.size(); ++i) {
            if(hamming[i] <= limit) {
                expectedIds.push_back(100 + static_cast<int>(i));
            }
        }
        std::vector<int> ids;
        for(std::size_t k = 0; k < matches.size(); ++k) {
            const int e = matches[k].ImageId - 100;
            ids.push_back(matches[k].ImageId);
            if(k > 0) {
                // The order follows the Hamming distance, not the similarity; equal distances may
                // come in either order.
                EXPECT_LE(hamming[static_cast<std::size_t>(matches[k - 1].ImageId - 100)], hamming[e]);
            }
            // Squared lengths of the two residuals and the angle h / bits.
            const float f = Image::CalcSquaredL2Distance(query, *Vector({}));
            // The word is the origin, so the squared distance from it is the squared length of the
            // residual.
            const float g = Image::CalcSquaredL2Distance(*points[static_cast<std::size_t>(e)], *Vector({}));
            const double estimate = std::sqrt(static_cast<double>(f * f + g * g) -
                                              std::cos(hamming[static_cast<std::size_t>(e)] / 2048.0) * (2 * f * g));
            EXPECT_NEAR(1.0 - estimate / limit, matches[k].Similarity, 1e-9) << matches[k].ImageId;
        }
        // The matches come by distance while expectedIds was filled in id order, so the ids are
        // sorted before the two are compared.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(expectedIds, ids);
    }
}

TEST_F(GistisSearchIndex, PairSearchOfAPlainIndexAgainstItselfPairsEveryImageWithItself)
{
    const auto index = Filled(Scatter(5));
    CRecordingCallback progress;
    CPtr<Image::IMatchedImagesPairs> pairs;
    // A maxResults of 0 still lets one match through for each image, and the nearest image to a
    // filed one is itself at distance 0.
    index->FindSimilarPairs(pairs, index.Ptr(), 0, 40.0, &progress);
    int count = 0;
    // The iteration has no separate end test: a pair whose ThisImageId is 0xFFFFFFFF marks the end
    // and is not a match.
    for(Image::CMatchedImagesPair pair = pairs->GetNextImagesPair(); pair.ThisImageId != 0xFFFFFFFFu;
        pair = pairs->GetNextImagesPair()) {
        EXPECT_EQ(pair.OtherImageId, pair.ThisImageId);
        EXPECT_EQ(0, pair.InliersCount);
        EXPECT_EQ(1.0, pair.Score);
        ++count;
    }
    EXPECT_EQ(5, count);
    // The messages are compared in full, the final line break included, so a change of wording in
    // the index shows up here.
    const std::vector<CReport> expected{
        {0.0, ""},
        {100.0, "Search in inverse index done. Collecting data for all image pairs, 5 matched paris found\n"}};
    EXPECT_EQ(expected, progress.Reports);
}

TEST_F(GistisSearchIndex, BuildingReportsTheKeysAndKeepsTheSearchOfTheSameImages)
{
    const std::vector<CPtr<IPointDescriptor>> points = Scatter(6);
    const auto index = Filled(points);
    CRecordingCallback progress;
    index->BuildIndex(3, &progress);
    const std::vector<CReport> expected{{0.0, "Total keys=3, total planes=64\n"}, {0.0, ""}};
    EXPECT_EQ(expected, progress.Reports);
    for(std::size_t i = 0; i < points.size(); ++i) {
        // Three tables of 64 bits can differ in at most 192 bits, so a limit of 2048 excludes
        // nothing. The single result comes from maxResults being 0.
        const std::vector<CGistisMatch> matches = Find(*index, *points[i], 0, 2048.0);
        ASSERT_EQ(1u, matches.size());
        EXPECT_EQ(100 + static_cast<int>(i), matches[0].ImageId);
        EXPECT_EQ(1.0, matches[0].Similarity);
    }
}

TEST_F(GistisSearchIndex, NewVisualWordsRefileTheImagesOrReplaceTheVocabularyOfAnEmptyIndex)
{
    // One image for each of the three words: (3, 1) is nearest the origin, 99 lies 1 away from
    // word 1, and (2, 97) has the squared distance 4 + 9 = 13 from word 2.
    const auto index = Filled({Vector({3, 1}), Vector({99}), Vector({2, 97})});
    // Two words on the third axis: every image is now nearer word 0.
    const auto moved = Pattern(Clusters({{0.0, Axis(Size, 2, -50.0f)}, {0.0, Axis(Size, 2, 50.0f)}}));
    CRecordingCallback progress;
    index->SetVisualWords(moved, &progress);
    EXPECT_EQ(2, index->GetWordsCount());
    EXPECT_EQ((std::vector<CReport>{{0.0, ""}}), progress.Reports);
    // From (99, 0) the squared distances are 96 * 96 + 1 = 9217 to image 100, 0 to image 101 and
    // 97 * 97 * 2 = 18818 to image 102. All are below 20000, so an image lost while refiling would
    // show in the count.
    const std::vector<CGistisMatch> matches = Find(*index, *Vector({99}), 5, 20000.0);
    ASSERT_EQ(3u, matches.size());
    EXPECT_EQ(101, matches[0].ImageId);

    // With no images filed, the new words may even have another descriptor size. From then on the
    // index takes 12 values and refuses the 8 it was initialised with.
    const auto empty = Filled({});
    const auto wider = Pattern(Clusters({{0.0, Axis(12, 0, 1.0f)}}));
    empty->SetVisualWords(wider, nullptr);
    EXPECT_EQ(1, empty->GetWordsCount());
    empty->AddImage(Axis(12, 3, 1.0f), 7);
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { empty->AddImage(Vector({}), 8); }));
}

TEST_F(GistisSearchIndex, BrokenPreconditionsAreInternalErrors)
{
    // Serves two cases: added as an image, and wrapped in a cluster as a vocabulary.
    const auto binary = RetrievalTests::Ones(Size * 32, 3);
    const auto binaryWords = Pattern(Clusters({{0.0, binary}}));
    // Each action builds its own index, so no case depends on the state another one left behind.
    const std::vector<std::pair<std::string, std::function<void()>>> cases{
        {"add before initialising", [] { CGistisSearchIndex().AddImage(Vector({}), 1); }},
        {"search before initialising",
         [] {
             BObj::CArray<CGistisMatch> m;
             CGistisSearchIndex().FindSimilarImages(*Vector({}), 1, 1.0, m);
         }},
        {"build before initialising", [] { CGistisSearchIndex().BuildIndex(4, nullptr); }},
        {"initialise twice", [] { Filled({})->Initialize(false); }},
        {"no tables", [] { Filled({})->BuildIndex(0, nullptr); }},
        {"build twice",
         [] {
             // The first call leaves the index hashed; the next case reaches that state by hashing
             // on adding.
             const auto index = Filled({});
             index->BuildIndex(2, nullptr);
             index->BuildIndex(2, nullptr);
         }},
        {"build what was hashed on adding", [] { Filled({}, true)->BuildIndex(2, nullptr); }},
        {"a descriptor of another size", [] { Filled({})->AddImage(Axis(Size + 1, 0, 1.0f), 1); }},
        {"a binary descriptor", [&] { Filled({})->AddImage(binary, 1); }},
        {"an id added twice", [] { Filled({Vector({1})})->AddImage(Vector({2}), 100); }},
        {"a negative result count",
         [] {
             BObj::CArray<CGistisMatch> m;
             Filled({})->FindSimilarImages(*Vector({}), -1, 1.0, m);
         }},
        {"no distance",
         [] {
             BObj::CArray<CGistisMatch> m;
             Filled({})->FindSimilarImages(*Vector({}), 1, 0.0, m);
         }},
        {"pairs of a hashed query index",
         [] {
             CPtr<Image::IMatchedImagesPairs> pairs;
             // The temporary query index lives until the end of the full expression, so its raw
             // pointer stays valid during the call.
             Filled({})->FindSimilarPairs(pairs, Filled({}, true).Ptr(), 1, 40.0, nullptr);
         }},
        {"new words of a hashed index", [] { Filled({}, true)->SetVisualWords(ThreeWords(), nullptr); }},
        {"binary new words", [&] { Filled({})->SetVisualWords(binaryWords, nullptr); }},
    };
    for(const auto& [what, action] : cases) {
        EXPECT_NE("", TestSupport::InternalErrorSource(action)) << what;
    }
}

// Serialize works in both directions and the archive decides which: a storing one here, a loading
// one in LoadInto.
TBytes Stored(CGistisSearchIndex& index)
{
    return FeaturesTests::StoredBytes([&](BObj::CArchive& a) { index.Serialize(a); });
}

// Returns the error text instead of throwing, so a test can compare it with an identifier such as
// ERR_BAD_ARCHIVE.
std::string LoadInto(CGistisSearchIndex& index, const TBytes& bytes)
{
    return FeaturesTests::LoadError(bytes, [&](BObj::CArchive& a) { index.Serialize(a); });
}

TEST_F(GistisSearchIndex, PlainAndHashedIndexesLoadAgainWithoutTheirVocabularyFile)
{
    const std::vector<CPtr<IPointDescriptor>> points = Scatter(7);
    const auto plain = Filled(points);
    const auto hashed = Filled(points);
    hashed->BuildIndex(5, nullptr);
    for(CGistisSearchIndex* index : {plain.Ptr(), hashed.Ptr()}) {
        const TBytes bytes = Stored(*index);
        // The vocabulary comes from the stored form, not the patterns manager.
        Install(*Pattern(Clusters({{0.0, Axis(3, 0, 1.0f)}})));
        // Loaded while the folder offers one word of 3 values, which could not serve images of 8
        // values.
        CGistisSearchIndex loaded;
        ASSERT_EQ("", LoadInto(loaded, bytes));
        Install(*ThreeWords());
        // Storing the loaded index has to give the same bytes again, which also covers state that
        // no search below would reveal.
        EXPECT_EQ(bytes, Stored(loaded));
        EXPECT_EQ(index->IsHashed(), loaded.IsHashed());
        EXPECT_TRUE(loaded.IsInitialized());
        for(const auto& point : points) {
            // Five tables give at most 320 differing bits, so 2048 admits every image of the
            // hashed index; the plain one is searched up to the squared distance 40.
            const std::vector<CGistisMatch> expected = Find(*index, *point, 3, index->IsHashed() ? 2048.0 : 40.0);
            const std::vector<CGistisMatch> actual = Find(loaded, *point, 3, index->IsHashed() ? 2048.0 : 40.0);
            ASSERT_EQ(expected.size(), actual.size());
            for(std::size_t k = 0; k < expected.size(); ++k) {
                EXPECT_EQ(expected[k].ImageId, actual[k].ImageId);
                EXPECT_EQ(expected[k].Similarity, actual[k].Similarity);
            }
        }
        // A loaded index must still take new images, whether it is plain or hashed.
        loaded.AddImage(Vector({1, 1, 1}), 1);
    }
}

TEST_F(GistisSearchIndex, StoredDataThatDoNotFitAreRefusedAndTheIndexStaysAsItWas)
{
    const auto index = Filled({Vector({3, 1})});
    const TBytes good = Stored(*index);
    // The entries' count stands before the words, which end the stored form.
    BObj::CArray<Image::CDescriptorsCluster> words = ThreeWords()->GetClusters();
    const TBytes wordBytes = FeaturesTests::StoredBytes([&](BObj::CArchive& a) { Image::StoreClusterList(a, words); });
    // Counted back from the end: the words, then one entry of 4 + 4 + 1 + 1 + 4 + 32 = 46 bytes,
    // then the 4 bytes of the count. The offset therefore holds for one stored entry of Size
    // floats and has to change with the entry's layout.
    const std::size_t entriesAt = good.size() - wordBytes.size() - 4 - (4 + 4 + 1 + 1 + 4 + Size * 4);
    // The id map's one pair, image 100 at entry 0, comes before the entries,
    // which start alike (one entry: image 100 at distance 0).
    const std::vector<std::size_t> idPair = TestSupport::OffsetsOf(good, IntBytes({1, 100, 0}));
    ASSERT_EQ((std::vector<std::size_t>{idPair[0], entriesAt}), idPair);
    // Overwrites bytes in place and keeps the length, so the fields after the patch stay where
    // they were.
    const auto patched = [&](std::size_t at, const TBytes& bytes) {
        TBytes damaged = good;
        std::copy(bytes.begin(), bytes.end(), damaged.begin() + static_cast<std::ptrdiff_t>(at));
        return damaged;
    };
    // Bytes 1 to 3 are flags: initialised, word search by LSH, and hashed. The id map is a count,
    // an id and an entry number of 4 bytes each, so the entry number stands 8 bytes after its
    // start; 3 is out of range because only entry 0 exists.
    const std::vector<std::pair<std::string, TBytes>> cases{
        {"a flag byte of 2", patched(1, {2})},
        {"a hashed flag without the initialised one", patched(1, {0, 0, 1})},
        {"a negative entries count", patched(entriesAt, IntBytes({-1}))},
        {"more entries than the stream holds", patched(entriesAt, IntBytes({1000000}))},
        {"an id filed at a missing entry", patched(idPair[0] + 8, IntBytes({3}))},
        {"cut short", TBytes(good.begin(), good.end() - 3)},
    };
    // Confirms that the computed offset really holds the count 1, without which the patched cases
    // would damage some other field.
    ASSERT_EQ(IntBytes({1}), TBytes(good.begin() + static_cast<std::ptrdiff_t>(entriesAt),
                                    good.begin() + static_cast<std::ptrdiff_t>(entriesAt) + 4));
    for(const auto& [what, bytes] : cases) {
        CGistisSearchIndex loaded;
        // The good form is loaded first so that there is a state to lose. After the refused load
        // the index must store the same bytes, so a load may not leave part of the damaged data
        // behind.
        ASSERT_EQ("", LoadInto(loaded, good));
        EXPECT_NE("", LoadInto(loaded, bytes)) << what;
        EXPECT_EQ(good, Stored(loaded)) << what;
    }
    // Repeated on indexes that were filled rather than loaded, and with the exact error
    // identifier.
    EXPECT_EQ("ERR_BAD_ARCHIVE", LoadInto(*Filled({}), patched(1, {2})));
    EXPECT_EQ("ERR_BAD_ARCHIVE", LoadInto(*Filled({}), patched(entriesAt, IntBytes({-1}))));
}

// Word search by LSH comes only from a stored index; it needs words of the
// assigner's float level size.
TEST_F(GistisSearchIndex, AStoredIndexWithWordSearchByLshFindsItsImagesThroughTheLevels)
{
    constexpr int LevelSize = Image::CVisualWordsAssigner::LevelsFloatValues;
    Install(*Pattern(Clusters(
        {{0.0, Axis(LevelSize, 0, 0.0f)}, {1.0, Axis(LevelSize, 0, 100.0f)}, {2.0, Axis(LevelSize, 1, 100.0f)}})));
    // Each point lies near a different word, at the squared distances 1, 4 and 9, so the three
    // searches go through three words.
    const std::vector<CPtr<IPointDescriptor>> points{Axis(LevelSize, 2, 1.0f), Axis(LevelSize, 0, 98.0f),
                                                     Axis(LevelSize, 1, 97.0f)};
    const auto index = Filled(points);
    TBytes bytes = Stored(*index);
    // Byte 2 is the flag for word search by LSH; setting it in the stored form is how this test
    // turns that search on.
    bytes[2] = 1;
    CGistisSearchIndex loaded;
    ASSERT_EQ("", LoadInto(loaded, bytes));
    for(std::size_t i = 0; i < points.size(); ++i) {
        const std::vector<CGistisMatch> matches = Find(loaded, *points[i], 0, 40.0);
        ASSERT_EQ(1u, matches.size()) << i;
        EXPECT_EQ(100 + static_cast<int>(i), matches[0].ImageId);
        EXPECT_EQ(1.0, matches[0].Similarity);
    }
    // Adding also has to find a word through the levels. Image 102 lies at the squared distance 4
    // from this query, so the new image at distance 0 must come first.
    loaded.AddImage(Axis(LevelSize, 1, 99.0f), 7);
    EXPECT_EQ(7, Find(loaded, *Axis(LevelSize, 1, 99.0f), 0, 40.0)[0].ImageId);

    Install(*ThreeWords());
    // The same flag over words of 8 values, which the level search can't use, so the load is
    // refused.
    TBytes small = Stored(*Filled({Vector({1})}));
    small[2] = 1;
    EXPECT_EQ("ERR_BAD_ARCHIVE", LoadInto(loaded, small));
}

} // namespace
