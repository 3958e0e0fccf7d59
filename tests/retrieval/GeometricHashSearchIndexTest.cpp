/*
 * Exercises an inverted index that files image descriptors by the hash of their byte keys and
 * finds images sharing keys with a query. Small helpers turn nested byte lists into descriptors
 * and flatten results into tuples, so each test can compare whole result lists, order included.
 * One group of tests covers hashing, scoring, image pairs and the calls refused before or after
 * initialisation. The other builds the archive form by hand, int by int, to pin its layout and to
 * feed in damaged variants. An index has to be initialised, or loaded from a form flagged as
 * initialised, before images are added or searched.
 */
#include "retrieval/GeometricHashSearchIndex.h"
#include "features/ArchiveBytes.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using BObj::CArray;
using FeaturesTests::LoadError;
using FeaturesTests::StoredBytes;
using Image::CGeometricHashDescriptor;
using Image::CGeometricHashMatch;
using Image::CGeometricHashSearchIndex;
using TestSupport::IntBytes;
using TestSupport::Joined;
using TestSupport::TBytes;
using TKey = std::vector<BObj::BYTE>;

// The modulus of the key hash: results lie in 0 to P - 1, which fits a 32-bit int.
constexpr int P = 1000000007;

CArray<BObj::BYTE> bytes(const TKey& key)
{
    CArray<BObj::BYTE> array;
    for(const BObj::BYTE b : key) {
        array.Add(b);
    }
    return array;
}

// One descriptor per list of keys.
CArray<CGeometricHashDescriptor> descriptors(const std::vector<std::vector<TKey>>& points)
{
    // Only the keys are filled in; Centre stays as constructed, since the expected results here
    // follow from keys alone. An empty outer list gives an image without points, and the position
    // in the list is the descriptor's index within its image.
    CArray<CGeometricHashDescriptor> result;
    for(const std::vector<TKey>& keys : points) {
        CGeometricHashDescriptor d;
        for(const TKey& key : keys) {
            d.Keys.Add(bytes(key));
        }
        result.Add(std::move(d));
    }
    return result;
}

using TMatches = std::vector<std::tuple<int, int, double>>;

// Returns (image id, matched query points, score) in the order the index reports them. The scores
// are compared exactly, so expected values are written as the same division, such as 2.0 / 3.
TMatches find(const CGeometricHashSearchIndex& index, const std::vector<std::vector<TKey>>& query)
{
    CArray<CGeometricHashMatch> matches;
    index.FindSimilarImages(descriptors(query), matches);
    TMatches result;
    for(const CGeometricHashMatch& m : matches) {
        result.emplace_back(m.ImageId, m.MatchedPoints, m.Score);
    }
    return result;
}

using TPairs = std::vector<std::tuple<unsigned, unsigned, int, double>>;

// Keeps each report in order of arrival. The message is copied into a standard string so that it
// can be compared after the callback has returned.
struct CProgress : Image::IGeometricHashSearchIndexCallback {
    std::vector<std::pair<double, std::u16string>> Reports;
    void OnProgress(double percent, const BObj::CUnicodeString& message) override
    {
        Reports.emplace_back(percent, std::u16string(message.Ptr()));
    }
};

// Each tuple starts with OtherImageId, the image from the query index, followed by ThisImageId,
// the image from the searched index. The score is relative to the query image's points, so
// swapping the two ids can change it.
TPairs pairsOf(const CGeometricHashSearchIndex& index, CGeometricHashSearchIndex& query, CProgress* progress = nullptr)
{
    BObj::CPtr<Image::IMatchedImagesPairs> pairs;
    index.FindSimilarPairs(pairs, &query, progress);
    TPairs result;
    // The iterator has no separate end test: a pair whose ThisImageId is 0xFFFFFFFF marks the end
    // and is not itself a result.
    for(auto pair = pairs->GetNextImagesPair(); pair.ThisImageId != 0xFFFFFFFFu; pair = pairs->GetNextImagesPair()) {
        result.emplace_back(pair.OtherImageId, pair.ThisImageId, pair.InliersCount, pair.Score);
    }
    return result;
}

// Three images: id 10 with two points, id 20 with one, id 30 with none.
void addThreeImages(CGeometricHashSearchIndex& index)
{
    // This makes five entries, one per key of each point: three for image 10 and two for image 20.
    // {5, 6} is the only key the two images share. The progress and archive tests depend on these
    // counts.
    index.AddImage(descriptors({{{1, 2}, {3, 4}}, {{5, 6}}}), 10);
    index.AddImage(descriptors({{{5, 6}, {7, 8}}}), 20);
    index.AddImage(descriptors({}), 30);
}

} // namespace

TEST(GeometricHashSearchIndex, KeyHash)
{
    // Byte i is weighted by 23 to the power i and taken as signed, so 0xFF counts as -1 and wraps
    // to P - 1. For {0x01, 0x00, 0xFF} the sum is 1 - 529 = -528, which becomes 999999479.
    const struct {
        TKey Key;
        int Hash;
    } cases[] = {
        {{}, 0},
        {{0x01}, 1},
        {{0x01, 0x01}, 24},
        {{0xFF}, P - 1},
        {{0x02, 0x03, 0x04}, 2 + 3 * 23 + 4 * 529},
        {{0x01, 0x00, 0xFF}, (1 - 529 + P) % P},
    };
    for(const auto& c : cases) {
        // For the empty key data() may be null; the size of 0 says that there is nothing to read.
        EXPECT_EQ(c.Hash, Image::GeometricHashKeyHash(c.Key.data(), static_cast<int>(c.Key.size())));
    }
    // Long keys stay in range however the 32-bit products wrap.
    const TKey longKey(400, 0x7F);
    const int hash = Image::GeometricHashKeyHash(longKey.data(), static_cast<int>(longKey.size()));
    EXPECT_TRUE(0 <= hash && hash < P);
}

TEST(GeometricHashSearchIndex, ImagesScoredByTheShareOfQueryPointsMatched)
{
    CGeometricHashSearchIndex index;
    index.Initialize(17);
    addThreeImages(index);
    // In the first case three points are asked for: the first hits image 10, the second hits 10
    // and 20 through {5, 6}, the third hits nothing. That gives 2 of 3 for image 10 and 1 of 3 for
    // image 20.
    struct CCase {
        const char* Name;
        std::vector<std::vector<TKey>> Query;
        TMatches Expected;
    } cases[] = {
        // The first point matches image 10 through two keys and counts once.
        {"point matched twice, shared key, miss",
         {{{1, 2}, {3, 4}}, {{5, 6}}, {{9, 9}}},
         {{10, 2, 2.0 / 3}, {20, 1, 1.0 / 3}}},
        {"all miss", {{{9, 9}}, {{1, 2, 0}}}, {}},
        // {23, 0} and {0, 1} have the same hash (23) but are different keys.
        {"same hash, other bytes", {{{23, 0}}}, {}},
        {"empty query", {}, {}},
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(c.Expected, find(index, c.Query)) << c.Name;
    }
    // From here on the index holds a key with hash 23, so the query {23, 0} has to be told apart
    // from {0, 1} by its bytes. It also shows that images can be added after a search.
    index.AddImage(descriptors({{{0, 1}}}), 40);
    EXPECT_EQ((TMatches{{40, 1, 1.0}}), find(index, {{{0, 1}}}));
    EXPECT_EQ((TMatches{}), find(index, {{{23, 0}}}));

    // The matches are appended.
    CArray<CGeometricHashMatch> matches;
    matches.SetSize(1);
    index.FindSimilarImages(descriptors({{{7, 8}}}), matches);
    ASSERT_EQ(2, matches.Size());
    EXPECT_EQ(20, matches[1].ImageId);

    CGeometricHashSearchIndex empty;
    empty.Initialize(17);
    EXPECT_EQ((TMatches{}), find(empty, {{{1, 2}}}));
}

TEST(GeometricHashSearchIndex, PairsOfAnIndexWithItselfAndAnother)
{
    CGeometricHashSearchIndex index;
    index.Initialize(17);
    addThreeImages(index);
    // Every image with itself (all points have keys: score 1), 10 and 20
    // through {5, 6}; image 30 has no points and no pairs.
    const TPairs self{{10, 10, 2, 1.0}, {10, 20, 1, 0.5}, {20, 10, 1, 1.0}, {20, 20, 1, 1.0}};
    CProgress progress;
    EXPECT_EQ(self, pairsOf(index, index, &progress));
    // One report per query entry (5), then the end with the number of pairs.
    ASSERT_EQ(6u, progress.Reports.size());
    // With five entries each one is worth 20 percent and is reported before it is counted: 0, 20,
    // 40, 60, 80.
    for(int e = 0; e < 5; ++e) {
        EXPECT_DOUBLE_EQ(e * 20.0, progress.Reports[static_cast<std::size_t>(e)].first);
        EXPECT_EQ(u"", progress.Reports[static_cast<std::size_t>(e)].second);
    }
    EXPECT_EQ(100.0, progress.Reports[5].first);
    EXPECT_EQ(u"Search in inverse index done. Collecting data for all image pairs, 4 matched paris found\n",
              progress.Reports[5].second);

    CGeometricHashSearchIndex query;
    // The two indexes are initialised with different values, 3 and 17, and can still be compared.
    query.Initialize(3);
    // Of the three points, {7, 8} hits image 20, {0, 0} hits nothing, and the last hits image 10
    // through both its keys and image 20 through {5, 6}. Image 10 thus has 1 of 3 points and image
    // 20 has 2 of 3.
    query.AddImage(descriptors({{{7, 8}}, {{0, 0}}, {{1, 2}, {5, 6}}}), 7);
    EXPECT_EQ((TPairs{{7, 10, 1, 1.0 / 3}, {7, 20, 2, 2.0 / 3}}), pairsOf(index, query));
    CGeometricHashSearchIndex emptyQuery;
    emptyQuery.Initialize(17);
    EXPECT_EQ(TPairs{}, pairsOf(index, emptyQuery));
}

TEST(GeometricHashSearchIndex, CallingOrderErrors)
{
    // Another implementation of the interface that claims to be initialised, so that its type is
    // what remains for FindSimilarPairs to refuse.
    struct COtherIndex : Image::IGeometricHashSearchIndex {
        void Initialize(int) override {}
        void AddImage(const CArray<CGeometricHashDescriptor>&, int) override {}
        bool IsInitialized() const override { return true; }
        void FindSimilarPairs(BObj::CPtr<Image::IMatchedImagesPairs>&, IGeometricHashSearchIndex*,
                              Image::IGeometricHashSearchIndexCallback*) const override
        {
        }
        void FindSimilarImages(const CArray<CGeometricHashDescriptor>&, CArray<CGeometricHashMatch>&) const override {}
    };
    CGeometricHashSearchIndex fresh;
    EXPECT_FALSE(fresh.IsInitialized());
    CArray<CGeometricHashMatch> matches;
    BObj::CPtr<Image::IMatchedImagesPairs> pairs;
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { fresh.AddImage(descriptors({}), 1); }));
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { fresh.FindSimilarImages(descriptors({}), matches); }));
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { fresh.FindSimilarPairs(pairs, &fresh, nullptr); }));
    fresh.Initialize(17);
    EXPECT_TRUE(fresh.IsInitialized());
    // Initialising twice is an error too, even with the same value and no images added.
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { fresh.Initialize(17); }));
    BObj::CPtr<COtherIndex> other(new COtherIndex);
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { fresh.FindSimilarPairs(pairs, other.Ptr(), nullptr); }));
}

namespace {

// KeySize is kept apart from Key so that a case can store a length that disagrees with the bytes
// that follow, such as -1 or 100. ImageIndex is the image's position in the index, not its id.
struct CStoredEntry {
    int ImageIndex;
    int DescriptorIndex;
    int KeySize;
    TKey Key;
};

// The archive form from its parts.
TBytes form(int flag, int imagesCount, const std::vector<int>& counts, const std::vector<std::pair<int, int>>& filed,
            const std::vector<std::pair<int, int>>& ids, const std::vector<CStoredEntry>& entries, int version = 0)
{
    TBytes bytes{static_cast<BObj::BYTE>(version), static_cast<BObj::BYTE>(flag)};
    // After the version and flag bytes come the Initialize value, the number of images and the
    // descriptor count per image. The number of images is passed separately from the counts so
    // that the two can contradict each other.
    bytes = Joined({bytes, IntBytes({17, imagesCount, static_cast<int>(counts.size())}), IntBytes(counts)});
    bytes = Joined({bytes, IntBytes({static_cast<int>(filed.size())})});
    // Each pair files one entry, by its position in the entry list, under a key hash.
    for(const auto& [hash, index] : filed) {
        bytes = Joined({bytes, IntBytes({hash, index})});
    }
    bytes = Joined({bytes, IntBytes({static_cast<int>(ids.size())})});
    for(const auto& [image, id] : ids) {
        bytes = Joined({bytes, IntBytes({image, id})});
    }
    bytes = Joined({bytes, IntBytes({static_cast<int>(entries.size())})});
    for(const CStoredEntry& e : entries) {
        bytes = Joined({bytes, IntBytes({e.ImageIndex, e.DescriptorIndex, e.KeySize}), e.Key});
    }
    return bytes;
}

std::string loadInto(CGeometricHashSearchIndex& index, const TBytes& bytes)
{
    // Gives an empty string when the load succeeds and the error's name when it fails.
    return LoadError(bytes, [&](BObj::CArchive& a) { index.Serialize(a); });
}

TBytes stored(CGeometricHashSearchIndex& index)
{
    return StoredBytes([&](BObj::CArchive& a) { index.Serialize(a); });
}

} // namespace

TEST(GeometricHashSearchIndex, ArchiveFormRoundTrip)
{
    CGeometricHashSearchIndex index;
    index.Initialize(17);
    addThreeImages(index);
    const TBytes bytes = stored(index);
    // Keys {1, 2} (hash 47), {3, 4} (95), {5, 6} twice (143), {7, 8} (191).
    EXPECT_EQ(form(1, 3, {2, 1, 0}, {{47, 0}, {95, 1}, {143, 2}, {143, 3}, {191, 4}}, {{0, 10}, {1, 20}, {2, 30}},
                   {{0, 0, 2, {1, 2}}, {0, 0, 2, {3, 4}}, {0, 1, 2, {5, 6}}, {1, 0, 2, {5, 6}}, {1, 0, 2, {7, 8}}}),
              bytes);
    CGeometricHashSearchIndex loaded;
    ASSERT_EQ("", loadInto(loaded, bytes));
    EXPECT_TRUE(loaded.IsInitialized());
    EXPECT_EQ(bytes, stored(loaded));
    EXPECT_EQ(pairsOf(index, index), pairsOf(loaded, loaded));

    // The key map may come in any order; an uninitialised empty index loads too.
    const TBytes reordered = form(1, 1, {2}, {{143, 1}, {47, 0}}, {{0, 4}}, {{0, 0, 2, {1, 2}}, {0, 1, 2, {5, 6}}});
    // Loading into an index that already holds images replaces them: afterwards {5, 6} finds only
    // image 4.
    ASSERT_EQ("", loadInto(loaded, reordered));
    EXPECT_EQ((TMatches{{4, 1, 1.0}}), find(loaded, {{{5, 6}}}));
    ASSERT_EQ("", loadInto(loaded, form(0, 0, {}, {}, {}, {})));
    EXPECT_FALSE(loaded.IsInitialized());
    // Loading the form with flag 0 cleared the initialised state, so this second Initialize is
    // accepted instead of raising an internal error.
    loaded.Initialize(17);
}

TEST(GeometricHashSearchIndex, BadStoredDataIsRefusedAndLeavesTheIndex)
{
    // The key {1, 1} hashes to 1 + 23 = 24, the value it is filed under in the valid form.
    const std::vector<CStoredEntry> one{{0, 0, 2, {1, 1}}};
    TBytes truncated = form(1, 1, {1}, {{24, 0}}, {{0, 5}}, one);
    truncated.pop_back();
    // The cases depart from the valid one-image form. Some keep the totals consistent: "entry
    // filed twice" has two entries and two map records, but both records name entry 0, so
    // comparing sizes would not reveal it.
    const struct {
        const char* Name;
        TBytes Bytes;
    } cases[] = {
        {"newer version", form(1, 1, {1}, {{24, 0}}, {{0, 5}}, one, 1)},
        {"flag byte 2", form(2, 1, {1}, {{24, 0}}, {{0, 5}}, one)},
        {"negative images count", form(1, -1, {}, {}, {}, {})},
        {"descriptor counts not one per image", form(1, 1, {1, 1}, {{24, 0}}, {{0, 5}}, one)},
        {"negative descriptor count", form(1, 1, {-1}, {}, {{0, 5}}, {})},
        {"key filed under another hash", form(1, 1, {1}, {{25, 0}}, {{0, 5}}, one)},
        {"key map names no entry", form(1, 1, {1}, {{24, 1}}, {{0, 5}}, one)},
        {"entry filed twice", form(1, 1, {1}, {{24, 0}, {24, 0}}, {{0, 5}}, {one[0], one[0]})},
        {"entry not filed", form(1, 1, {1}, {}, {{0, 5}}, one)},
        {"image map index outside", form(1, 1, {1}, {{24, 0}}, {{1, 5}}, one)},
        {"image map not one per image", form(1, 2, {1, 1}, {{24, 0}}, {{0, 5}, {0, 6}}, one)},
        {"entry of no image", form(1, 1, {1}, {{24, 0}}, {{0, 5}}, {{1, 0, 2, {1, 1}}})},
        {"entry of no descriptor", form(1, 1, {1}, {{24, 0}}, {{0, 5}}, {{0, 1, 2, {1, 1}}})},
        {"negative key size", form(1, 1, {1}, {{24, 0}}, {{0, 5}}, {{0, 0, -1, {}}})},
        {"key longer than the stream", form(1, 1, {1}, {{24, 0}}, {{0, 5}}, {{0, 0, 100, {1, 1}}})},
        {"truncated", truncated},
    };
    CGeometricHashSearchIndex index;
    ASSERT_EQ("", loadInto(index, form(1, 1, {1}, {{24, 0}}, {{0, 5}}, one)));
    for(const auto& c : cases) {
        EXPECT_EQ("ERR_BAD_ARCHIVE", loadInto(index, c.Bytes)) << c.Name;
        // The same index goes through every case, so finding image 5 again shows that the failed
        // load left the earlier contents in place.
        EXPECT_EQ((TMatches{{5, 1, 1.0}}), find(index, {{{1, 1}}})) << c.Name;
    }
}
