// The visual-words assigner's ladder of LSH search levels on random 512-bit
// and 128-value words: where the walk stops, what it keeps when no level
// accepts, and its fall-back to the full scan.
#include "RandomDescriptors.h"
#include "Vocabulary.h"
#include "retrieval/VisualWordsAssigner.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

using BObj::CArray;
using BObj::CPtr;
using Image::CVisualWordsAssigner;
using Image::IPointDescriptor;
using RetrievalTests::BinaryOf;
using RetrievalTests::FloatsOf;
using RetrievalTests::TRandom;
using TestSupport::InternalErrorSource;

using TWords = CArray<CPtr<IPointDescriptor>>;

std::vector<int> Nearest(const CVisualWordsAssigner& assigner, const IPointDescriptor& query, double maxDistance,
                         int maxCount)
{
    CArray<int> result;
    assigner.FindNearestWords(query, result, maxDistance, maxCount);
    return std::vector<int>(result.begin(), result.end());
}

TWords RandomWords(bool binary, int count, TRandom& random)
{
    TWords words;
    for(int i = 0; i < count; ++i) {
        words.Add(binary ? RetrievalTests::RandomBinary(512, random) : RetrievalTests::RandomFloats(128, random));
    }
    return words;
}

// The candidates of the ladder's first level (48-bit keys in 5 tables)
// for the query, made the way the level files the words.
std::vector<int> FirstLevelCandidates(const TWords& words, const IPointDescriptor& query)
{
    Image::CBinaryDescriptorsHashKeys hashKeys;
    hashKeys.Initialize(512, 48, 5);
    Image::CInvertedLshMatchIndexWithHashTables index;
    index.Create(hashKeys.GetIndexParams().Ptr(), BObj::CUnicodeString());
    CArray<Image::CInvertedLshIndexItem> items;
    Image::CLshHashKeys keys;
    for(int i = 0; i < words.Size(); ++i) {
        hashKeys.CalculateHashKeys(*words[i], keys);
        items.Add(Image::CInvertedLshIndexItem{i, -1, keys.Keys, nullptr});
    }
    index.Add(items, nullptr);
    hashKeys.CalculateHashKeys(query, keys);
    CArray<int64_t> ids;
    index.FindCandidates(keys.Keys, ids);
    return std::vector<int>(ids.begin(), ids.end());
}

TEST(VisualWordsLadder, WordsAndNearQueriesAreFoundThroughTheLevels)
{
    TRandom random(21);
    for(const bool binary : {true, false}) {
        const TWords words = RandomWords(binary, 300, random);
        CVisualWordsAssigner assigner;
        assigner.Initialize(words, true);
        EXPECT_EQ(binary ? 8 : 0, assigner.GetBinaryLevelsCount());
        EXPECT_EQ(binary ? 0 : 8, assigner.GetFloatLevelsCount());
        for(int i = 0; i < words.Size(); i += 7) {
            // The word itself shares every key of every level.
            EXPECT_EQ(i, assigner.FindNearestWord(*words[i]));
            EXPECT_EQ(i, assigner.FindNearestWordByLsh(*words[i]));
            EXPECT_EQ(std::vector<int>{i}, Nearest(assigner, *words[i], 0.0, 2));
            // 12 bits or 0.15 away; the other words are about 256 bits or 6.5 away.
            const CPtr<IPointDescriptor> near = binary ? RetrievalTests::Flipped(*words[i], 12, random)
                                                       : RetrievalTests::Moved(*words[i], 0.15, random);
            EXPECT_EQ(i, assigner.FindNearestWordByLsh(*near)) << binary << " " << i;
            EXPECT_EQ(std::vector<int>{i}, Nearest(assigner, *near, binary ? 20.0 : 0.2, 2)) << binary << " " << i;
            EXPECT_EQ(std::vector<int>{}, Nearest(assigner, *near, binary ? 11.0 : 0.14, 2)) << binary << " " << i;
        }
    }
}

TEST(VisualWordsLadder, OfEquallyNearWordsTheFirstCandidateWins)
{
    // Two words 6 bits from the query on either side; the seed is picked so
    // that the first level lists the higher index first.
    for(unsigned seed = 1;; ++seed) {
        ASSERT_LT(seed, 200u) << "no seed lists the words in reverse";
        TRandom random(seed);
        const CPtr<IPointDescriptor> query = RetrievalTests::RandomBinary(512, random);
        TWords words;
        words.Add(RetrievalTests::Flipped(*query, 6, random));
        words.Add(RetrievalTests::Flipped(*query, 6, random));
        if(Image::CalcHammingDistance(*words[0], *words[1]) != 12 ||
           FirstLevelCandidates(words, *query) != std::vector<int>{1, 0}) {
            continue;
        }
        CVisualWordsAssigner assigner;
        assigner.Initialize(words, true);
        EXPECT_EQ(0, assigner.FindNearestWord(*query));
        EXPECT_EQ(1, assigner.FindNearestWordByLsh(*query));
        // The ranked search orders equal distances by index.
        EXPECT_EQ((std::vector<int>{0, 1}), Nearest(assigner, *query, 6.0, 2));
        EXPECT_EQ((std::vector<int>{0}), Nearest(assigner, *query, 6.0, 1));
        break;
    }
}

TEST(VisualWordsLadder, ExactMatchesOnlyAtDistanceZero)
{
    TRandom random(4);
    TWords words = RandomWords(true, 50, random);
    const CPtr<IPointDescriptor> query = words[17];
    words.Add(RetrievalTests::Flipped(*query, 1, random));
    words.Add(BinaryOf(std::vector<BObj::BYTE>(query->GetBinaryData().begin(), query->GetBinaryData().end()), 512));
    CVisualWordsAssigner assigner;
    assigner.Initialize(words, true);
    EXPECT_EQ((std::vector<int>{17, 51}), Nearest(assigner, *query, 0.0, 5));
    EXPECT_EQ((std::vector<int>{17, 51}), Nearest(assigner, *query, 0.4, 5));
    EXPECT_EQ((std::vector<int>{17, 51, 50}), Nearest(assigner, *query, 0.5, 5)); // rounds to 1
}

// A query of length 0.6 and two float words: the query stretched to 2.1
// (1.5 away, the same keys in every level, beyond every limit) and its
// opposite (1.2 away, the opposite keys: never a candidate).
TEST(VisualWordsLadder, FloatWalkKeepsTheLastSearchedLevel)
{
    TRandom random(9);
    std::vector<float> values = RetrievalTests::RandomValues(128, random);
    double length = 0;
    for(const float v : values) {
        length += static_cast<double>(v) * v;
    }
    const auto scaled = [&](double to) {
        std::vector<float> result(values.size());
        for(std::size_t i = 0; i < values.size(); ++i) {
            result[i] = static_cast<float>(values[i] * to / std::sqrt(length));
        }
        return FloatsOf(result);
    };
    const CPtr<IPointDescriptor> query = scaled(0.6);
    TWords words;
    words.Add(scaled(2.1));
    words.Add(scaled(-0.6));
    CVisualWordsAssigner assigner;
    assigner.Initialize(words, true);
    // No level accepts its only candidate: the full scan answers.
    EXPECT_EQ(1, assigner.FindNearestWordByLsh(*query));
    struct CCase {
        double MaxDistance;
        std::vector<int> Words;
    };
    const CCase cases[] = {
        {1.6, {0}},    // 0.7 D = 1.12: the widest level alone, its candidate kept though word 1 is nearer
        {1.4, {}},     // levels 6 and 7 searched, level 7's candidate kept, but beyond D
        {2.0, {1, 0}}, // 0.7 D = 1.4 beyond the widest limit: every word
        {1.0, {}},     {1.3, {}},
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(c.Words, Nearest(assigner, *query, c.MaxDistance, 2)) << c.MaxDistance;
    }
}

// Binary words 300 bits from the query on positions the widest level never
// samples (its keys equal the query's) and 290 bits away on all of those
// positions (its keys are the complements).
TEST(VisualWordsLadder, BinaryWalkRoundsSeventyPercentOfTheDistance)
{
    Image::CBinaryDescriptorsHashKeys widest;
    widest.Initialize(512, 4, 5);
    std::vector<bool> sampled(512, false);
    for(int e = 0; e < 20; ++e) {
        sampled[static_cast<std::size_t>(widest.GetPermutation()[e])] = true;
    }
    TRandom random(13);
    const std::vector<BObj::BYTE> bits = RetrievalTests::RandomBytes(512, random);
    // Flips `count` bits: the sampled ones first when `sampledFirst`, else
    // only unsampled ones.
    const auto flipped = [&](bool sampledFirst, int count) {
        std::vector<BObj::BYTE> bytes = bits;
        int done = 0;
        for(const bool pass : {true, false}) {
            for(int p = 0; p < 512 && done < count; ++p) {
                if(sampled[static_cast<std::size_t>(p)] == pass && (pass ? sampledFirst : true)) {
                    bytes[static_cast<std::size_t>(p / 8)] ^= static_cast<BObj::BYTE>(0x80 >> (p % 8));
                    ++done;
                }
            }
        }
        return BinaryOf(bytes, 512);
    };
    const CPtr<IPointDescriptor> query = BinaryOf(bits, 512);
    TWords words;
    words.Add(flipped(false, 300));
    words.Add(flipped(true, 290));
    ASSERT_EQ(300, Image::CalcHammingDistance(*query, *words[0]));
    ASSERT_EQ(290, Image::CalcHammingDistance(*query, *words[1]));
    CVisualWordsAssigner assigner;
    assigner.Initialize(words, true);
    EXPECT_EQ(1, assigner.FindNearestWordByLsh(*query));
    struct CCase {
        double MaxDistance;
        std::vector<int> Words;
    };
    const CCase cases[] = {
        {396.0, {0}},    // 0.7 D = 277.2 rounds to 277: the widest level alone, word 1 not among its candidates
        {396.4, {0}},    // 277.48 rounds to 277
        {396.5, {1, 0}}, // 277.55 rounds to 278: no level, every word
        {295.0, {}},     // levels 6 and 7: word 0 kept, beyond D
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(c.Words, Nearest(assigner, *query, c.MaxDistance, 2)) << c.MaxDistance;
    }
}

TEST(VisualWordsLadder, LevelsNeedTheirWordSizeAndKind)
{
    CVisualWordsAssigner assigner;
    assigner.Initialize(TWords{RetrievalTests::Ones(256, 3)}, false);
    EXPECT_NE("", InternalErrorSource([&] { assigner.BuildBinaryLevels(); }));
    EXPECT_NE("", InternalErrorSource([&] { assigner.BuildFloatLevels(); }));
    assigner.Initialize(TWords{RetrievalTests::Axis(64, 0, 1.0f)}, false);
    EXPECT_NE("", InternalErrorSource([&] { assigner.BuildFloatLevels(); }));
    assigner.Initialize(TWords{RetrievalTests::Ones(512, 3)}, false);
    EXPECT_NE("", InternalErrorSource([&] { assigner.BuildFloatLevels(); }));
    assigner.BuildBinaryLevels();
    EXPECT_EQ(0, assigner.FindNearestWordByLsh(*RetrievalTests::Ones(512, 3)));

    // Words given again without levels drop the levels of the earlier words.
    TRandom random(2);
    assigner.Initialize(RandomWords(true, 3, random), false);
    EXPECT_EQ(0, assigner.GetBinaryLevelsCount());
    CArray<int> result;
    EXPECT_NE("", InternalErrorSource([&] { assigner.FindNearestWordByLsh(*RetrievalTests::Ones(512, 3)); }));
    EXPECT_NE("", InternalErrorSource([&] { assigner.FindNearestWords(*RetrievalTests::Ones(512, 3), result, 9, 2); }));
}

} // namespace
