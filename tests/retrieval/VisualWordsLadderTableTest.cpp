// The visual-words assigner's ladder against a walk made from the ladder's
// table (key bits, tables and limit of each level): levels built from hash
// keys and in-memory indexes of those sizes, searched and accepted as the
// walk prescribes, on queries near words at distances just within each
// level's limit and with the maximum distances that put 0.7 of them on
// each limit and just past it.
#include "RandomDescriptors.h"
#include "Vocabulary.h"
#include "retrieval/VisualWordsAssigner.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {

using BObj::CArray;
using BObj::CPtr;
using Image::CVisualWordsAssigner;
using Image::IPointDescriptor;
using RetrievalTests::TRandom;

using TWords = CArray<CPtr<IPointDescriptor>>;

struct CRow {
    int KeyBits;
    double Limit;
};

// The ladders: five tables in every level.
const CRow BinaryRows[] = {{48, 31}, {32, 46}, {24, 61}, {16, 90}, {12, 116}, {9, 149}, {6, 207}, {4, 277}};
const CRow FloatRows[] = {{48, 0.198095}, {32, 0.291835}, {24, 0.381948}, {16, 0.551228},
                          {12, 0.70605},  {9, 0.890782},  {7, 1.07349},   {5, 1.33541}};

// One level as the table makes it: the words filed under their keys.
template<class THashKeys>
struct CReferenceLevel {
    THashKeys HashKeys;
    Image::CInvertedLshMatchIndexWithHashTables Index;
    double Limit = 0;

    CReferenceLevel(const TWords& words, int size, const CRow& row) : Limit(row.Limit)
    {
        HashKeys.Initialize(size, row.KeyBits, 5);
        Index.Create(HashKeys.GetIndexParams().Ptr(), BObj::CUnicodeString());
        CArray<Image::CInvertedLshIndexItem> items;
        Image::CLshHashKeys keys;
        for(int i = 0; i < words.Size(); ++i) {
            HashKeys.CalculateHashKeys(*words[i], keys);
            items.Add(Image::CInvertedLshIndexItem{i, -1, keys.Keys, nullptr});
        }
        Index.Add(items, nullptr);
    }

    std::vector<int> Candidates(const IPointDescriptor& query)
    {
        Image::CLshHashKeys keys;
        HashKeys.CalculateHashKeys(query, keys);
        CArray<int64_t> ids;
        Index.FindCandidates(keys.Keys, ids);
        return std::vector<int>(ids.begin(), ids.end());
    }
};

double DistanceOf(const IPointDescriptor& a, const IPointDescriptor& b)
{
    return a.IsBinary() ? static_cast<double>(Image::CalcHammingDistance(a, b))
                        : static_cast<double>(Image::CalcSquaredL2Distance(a, b));
}

double RoundedHalfAway(double value)
{
    return value > 0 ? std::trunc(value + 0.5) : std::trunc(value - 0.5);
}

// The walk over the table's levels.
template<class TLevel>
class CReferenceWalk {
public:
    CReferenceWalk(const TWords& allWords, std::vector<TLevel*> ladder, bool isBinary) :
        words(allWords), levels(std::move(ladder)), binary(isBinary)
    {
    }

    // Nearest word of the first level that has one within its limit, else of the full scan.
    int NearestByLsh(const IPointDescriptor& query) const
    {
        for(TLevel* level : levels) {
            const std::vector<std::pair<double, int>> ranked = rank(query, level->Candidates(query));
            // The nearest word's distance is taken in single precision here.
            if(!ranked.empty() &&
               (binary ? ranked[0].first <= level->Limit
                       : level->Limit >= std::sqrt(static_cast<float>(ranked[0].first)))) {
                return ranked[0].second;
            }
        }
        return rank(query, allIndexes())[0].second;
    }

    // The words within maxDistance (all of them: no count limit), as a sorted set.
    std::vector<int> Within(const IPointDescriptor& query, double maxDistance) const
    {
        const double share = binary ? RoundedHalfAway(0.7 * maxDistance) : 0.7 * maxDistance;
        std::vector<std::pair<double, int>> ranked;
        for(TLevel* level : levels) {
            if(level->Limit < share) {
                continue;
            }
            ranked = rank(query, level->Candidates(query));
            if(!ranked.empty() && accepts(ranked[0].first, level->Limit)) {
                break;
            }
        }
        if(ranked.empty()) {
            ranked = rank(query, allIndexes());
        }
        const double limit = binary ? RoundedHalfAway(maxDistance) : maxDistance * maxDistance;
        std::vector<int> result;
        for(const auto& [distance, index] : ranked) {
            if(distance <= limit) {
                result.push_back(index);
            }
        }
        std::sort(result.begin(), result.end());
        return result;
    }

private:
    const TWords& words;
    std::vector<TLevel*> levels;
    bool binary;

    bool accepts(double distance, double limit) const { return binary ? distance <= limit : std::sqrt(distance) <= limit; }

    std::vector<int> allIndexes() const
    {
        std::vector<int> all(static_cast<std::size_t>(words.Size()));
        for(int i = 0; i < words.Size(); ++i) {
            all[static_cast<std::size_t>(i)] = i;
        }
        return all;
    }

    std::vector<std::pair<double, int>> rank(const IPointDescriptor& query, const std::vector<int>& indexes) const
    {
        std::vector<std::pair<double, int>> ranked;
        for(const int i : indexes) {
            ranked.emplace_back(DistanceOf(query, *words[i]), i);
        }
        // Of equal distances the first listed stays first.
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return ranked;
    }
};

std::vector<int> Within(const CVisualWordsAssigner& assigner, const IPointDescriptor& query, double maxDistance)
{
    CArray<int> result;
    assigner.FindNearestWords(query, result, maxDistance, 100000);
    std::vector<int> sorted(result.begin(), result.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

template<class THashKeys>
void CheckAgainstTheTable(bool binary, const CRow (&rows)[8])
{
    SCOPED_TRACE(binary ? "binary" : "float");
    TRandom random(binary ? 31u : 32u);
    const int size = binary ? 512 : 128;
    // Float vectors of length about 0.65: the near words lie at angles that
    // the long keys of the narrow levels tell apart and the short ones do not.
    // Queries of length about 6.5 as well: there even the longest keys of
    // words near the narrowest limit agree.
    const auto randomWord = [&](float scale) {
        if(binary) {
            return RetrievalTests::RandomBinary(size, random);
        }
        std::vector<float> values = RetrievalTests::RandomValues(size, random);
        for(float& v : values) {
            v *= scale;
        }
        return RetrievalTests::FloatsOf(values);
    };
    std::vector<CPtr<IPointDescriptor>> queries;
    for(int q = 0; q < 36; ++q) {
        queries.push_back(randomWord(q < 12 ? 0.1f : q < 24 ? 1.0f : 0.3f));
    }
    TWords words;
    // Per query a word just within each level's limit and one just beyond
    // it, and 150 random words.
    // For the queries of length about 2 the first level's words lie just
    // beyond its limit and further: whether that level accepts decides the
    // words found.
    for(std::size_t q = 0; q < queries.size(); ++q) {
        const IPointDescriptor* query = queries[q].Ptr();
        for(const CRow& row : rows) {
            const bool beyond = !binary && q >= 24 && &row == &rows[0];
            for(const double share : {beyond ? 1.3 : 0.97, 1.03}) {
                words.Add(binary ? RetrievalTests::Flipped(*query, static_cast<int>(std::lround(row.Limit * share)), random)
                                 : RetrievalTests::Moved(*query, row.Limit * share, random));
            }
        }
    }
    for(int i = 0; i < 150; ++i) {
        words.Add(randomWord(i % 2 == 0 ? 0.1f : 1.0f));
    }
    std::vector<std::unique_ptr<CReferenceLevel<THashKeys>>> owned;
    std::vector<CReferenceLevel<THashKeys>*> ladder;
    for(const CRow& row : rows) {
        owned.push_back(std::make_unique<CReferenceLevel<THashKeys>>(words, size, row));
        ladder.push_back(owned.back().get());
    }
    const CReferenceWalk<CReferenceLevel<THashKeys>> walk(words, ladder, binary);
    CVisualWordsAssigner assigner;
    assigner.Initialize(words, true);
    for(std::size_t q = 0; q < queries.size(); ++q) {
        SCOPED_TRACE(testing::Message() << "query " << q);
        const IPointDescriptor& query = *queries[q];
        EXPECT_EQ(assigner.FindNearestWordByLsh(query), walk.NearestByLsh(query));
        for(const CRow& row : rows) {
            // 0.7 D on the limit, and just past it (binary: one more after
            // rounding; float: 5 percent more).
            for(const double distance : {row.Limit / 0.7, binary ? (row.Limit + 1) / 0.7 : row.Limit * 1.05 / 0.7,
                                         binary ? (row.Limit - 0.4) / 0.7 : row.Limit * 0.95 / 0.7}) {
                SCOPED_TRACE(testing::Message() << "D " << distance);
                EXPECT_EQ(Within(assigner, query, distance), walk.Within(query, distance));
            }
        }
        // Queries moved a little: the walk may stop at other levels.
        for(const CRow& row : rows) {
            const CPtr<IPointDescriptor> moved = binary ? RetrievalTests::Flipped(query, static_cast<int>(row.Limit / 2), random)
                                                        : RetrievalTests::Moved(query, row.Limit / 2, random);
            EXPECT_EQ(assigner.FindNearestWordByLsh(*moved), walk.NearestByLsh(*moved));
            EXPECT_EQ(Within(assigner, *moved, row.Limit), walk.Within(*moved, row.Limit));
        }
    }
}

TEST(VisualWordsLadderTable, TheBinaryWalkIsTheWalkOfTheLaddersTable)
{
    CheckAgainstTheTable<Image::CBinaryDescriptorsHashKeys>(true, BinaryRows);
}

TEST(VisualWordsLadderTable, TheFloatWalkIsTheWalkOfTheLaddersTable)
{
    CheckAgainstTheTable<Image::CDescriptorsHashKeys>(false, FloatRows);
}

TEST(VisualWordsLadderTable, OneWordOfEitherKindHasItsLadder)
{
    for(const CPtr<IPointDescriptor>& word : {RetrievalTests::Axis(128, 5, 1.0f), RetrievalTests::Ones(512, 40)}) {
        CVisualWordsAssigner assigner;
        assigner.Initialize(TWords{word}, true);
        EXPECT_EQ(assigner.GetBinaryLevelsCount() + assigner.GetFloatLevelsCount(), 8);
        EXPECT_EQ(assigner.FindNearestWordByLsh(*word), 0);
    }
}

// The first float level files every word under five 48-bit keys; a word is
// its candidate only when one of those five keys equals the query's. The
// planes of a hash-keys object are drawn in table order from a fixed seed,
// so an object with a sixth table has the same first five tables plus
// planes of its own. The case: query q = 0.05 on coordinate c, word 0 =
// -0.05 on c (distance 0.1), word 1 = q plus 0.15 on coordinate d (distance
// 0.15). Coordinate c is touched by planes of each of the five tables and by
// none of a sixth table; d by none of the first table. So word 0's keys
// differ from q's in all five tables (every plane touching c has the
// opposite sign for it) and word 1's first key is q's. Both lie within the
// level's radius 0.198095: the level sees word 1 only and accepts it,
// although word 0 is nearer. A sixth table would file word 0 under q's key
// and return it.
TEST(VisualWordsLadderTable, TheFirstFloatLevelProbesFiveTables)
{
    constexpr int Size = 128;
    Image::CDescriptorsHashKeys five;
    five.Initialize(Size, 48, 5);
    Image::CDescriptorsHashKeys six;
    six.Initialize(Size, 48, 6);
    const auto keysOf = [](const Image::CDescriptorsHashKeys& hashKeys, const IPointDescriptor& descriptor) {
        Image::CLshHashKeys keys;
        hashKeys.CalculateHashKeys(descriptor, keys);
        return std::vector<uint64_t>(keys.Keys.begin(), keys.Keys.end());
    };
    // Whether a table's planes touch a coordinate: its key of the unit axis
    // and of its opposite differ exactly then.
    const auto touches = [&](int at, int table) {
        return keysOf(six, *RetrievalTests::Axis(Size, at, 1.0f))[static_cast<std::size_t>(table)] !=
               keysOf(six, *RetrievalTests::Axis(Size, at, -1.0f))[static_cast<std::size_t>(table)];
    };
    int c = -1;
    int d = -1;
    for(int at = 0; at < Size; ++at) {
        const bool inFirstFive = touches(at, 0) && touches(at, 1) && touches(at, 2) && touches(at, 3) && touches(at, 4);
        if(c < 0 && inFirstFive && !touches(at, 5)) {
            c = at;
        } else if(d < 0 && !touches(at, 0)) {
            d = at;
        }
    }
    ASSERT_GE(c, 0);
    ASSERT_GE(d, 0);
    const CPtr<IPointDescriptor> query = RetrievalTests::Axis(Size, c, 0.05f);
    std::vector<float> shifted(Size, 0.0f);
    shifted[static_cast<std::size_t>(c)] = 0.05f;
    shifted[static_cast<std::size_t>(d)] = 0.15f;
    const TWords words{RetrievalTests::Axis(Size, c, -0.05f), RetrievalTests::FloatsOf(shifted)};

    const std::vector<uint64_t> queryKeys = keysOf(six, *query);
    const std::vector<uint64_t> nearKeys = keysOf(six, *words[0]);
    ASSERT_EQ(keysOf(five, *query), std::vector<uint64_t>(queryKeys.begin(), queryKeys.begin() + 5));
    for(std::size_t t = 0; t < 5; ++t) {
        EXPECT_NE(nearKeys[t], queryKeys[t]) << "table " << t;
    }
    ASSERT_EQ(nearKeys[5], queryKeys[5]);
    ASSERT_EQ(keysOf(five, *words[1])[0], queryKeys[0]);

    CVisualWordsAssigner assigner;
    assigner.Initialize(words, true);
    EXPECT_EQ(assigner.FindNearestWord(*query), 0);
    EXPECT_EQ(assigner.FindNearestWordByLsh(*query), 1);
    // 0.7 of 0.25 is within the first level's radius: it is searched, and
    // accepts word 1 alone.
    CArray<int> within;
    assigner.FindNearestWords(*query, within, 0.25, 10);
    EXPECT_EQ(std::vector<int>(within.begin(), within.end()), std::vector<int>{1});
}

} // namespace
