// The visual-words assigner on small vocabularies of known distances.
#include "Vocabulary.h"
#include "retrieval/VisualWordsAssigner.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using BObj::CPtr;
using Image::CVisualWordsAssigner;
using Image::IPointDescriptor;
using RetrievalTests::Axis;
using RetrievalTests::Clusters;
using RetrievalTests::Floats;
using RetrievalTests::Ones;
using TestSupport::InternalErrorSource;

BObj::CArray<CPtr<IPointDescriptor>> Words(std::initializer_list<CPtr<IPointDescriptor>> items)
{
    BObj::CArray<CPtr<IPointDescriptor>> words;
    for(const CPtr<IPointDescriptor>& item : items) {
        words.Add(item);
    }
    return words;
}

std::vector<int> Nearest(const CVisualWordsAssigner& assigner, const IPointDescriptor& query, double maxDistance,
                         int maxCount)
{
    BObj::CArray<int> result;
    result.Add(99);
    assigner.FindNearestWords(query, result, maxDistance, maxCount);
    return std::vector<int>(result.begin(), result.end());
}

// Binary words of 512 bits: the first 0, 10, 10 (again), 40 and 512 bits set.
// A query with q leading ones is |q - k| away from the word of k ones.
CVisualWordsAssigner BinaryAssigner()
{
    CVisualWordsAssigner assigner;
    assigner.Initialize(Words({Ones(512, 0), Ones(512, 10), Ones(512, 10), Ones(512, 40), Ones(512, 512)}), true);
    return assigner;
}

TEST(VisualWordsAssigner, BinaryNearestWordsByHammingDistance)
{
    const CVisualWordsAssigner assigner = BinaryAssigner();
    ASSERT_TRUE(assigner.IsBinary());
    struct CCase {
        int QueryOnes;
        double MaxDistance;
        int MaxCount;
        int Nearest;
        std::vector<int> Words;
    };
    const CCase cases[] = {
        {0, 0.0, 5, 0, {0}},       // an exact match, D = 0 keeps only it
        {10, 0.0, 5, 1, {1, 2}},   // two equal words: the lower index first
        {5, 5.0, 5, 0, {0, 1, 2}}, // a tie between 0 and 1: the lower index wins
        {6, 4.4, 5, 1, {1, 2}},    // 4.4 rounds to 4
        {6, 5.4, 5, 1, {1, 2}},    // word 0 is 6 away
        {6, 5.5, 5, 1, {1, 2, 0}}, // 5.5 rounds to 6, away from zero
        {6, 100.0, 2, 1, {1, 2}},  // at most 2
        {30, 25.0, 5, 3, {3, 1, 2}},
        {30, 1000.0, 0, 3, {}}, // M = 0
        {300, std::numeric_limits<double>::max(), 10, 4, {4, 3, 1, 2, 0}},
        {300, -1.0, 10, 4, {}},
    };
    for(const CCase& c : cases) {
        const CPtr<IPointDescriptor> query = Ones(512, c.QueryOnes);
        EXPECT_EQ(c.Nearest, assigner.FindNearestWord(*query)) << c.QueryOnes;
        EXPECT_EQ(c.Nearest, assigner.FindNearestWordByLsh(*query)) << c.QueryOnes;
        EXPECT_EQ(c.Words, Nearest(assigner, *query, c.MaxDistance, c.MaxCount)) << c.QueryOnes << " " << c.MaxDistance;
    }
}

TEST(VisualWordsAssigner, FloatNearestWordsByEuclideanDistance)
{
    // Words along the axes of 128 values; a word's distance to a query is
    // the Euclidean distance of their points.
    const BObj::CArray<CPtr<IPointDescriptor>> words =
        Words({Axis(128, 0, 1.0f), Axis(128, 1, 1.0f), Axis(128, 0, 3.0f), Axis(128, 0, 1.0f)});
    CVisualWordsAssigner assigner;
    assigner.Initialize(words, true);
    ASSERT_FALSE(assigner.IsBinary());
    struct CCase {
        float X;
        float Y;
        double MaxDistance;
        int MaxCount;
        int Nearest;
        std::vector<int> Words;
    };
    const CCase cases[] = {
        {1.0f, 0.0f, 0.0, 4, 0, {0, 3}},    // exact, twice: the lower index first
        {0.0f, 0.0f, 1.0, 4, 0, {0, 1, 3}}, // three at distance 1, D = 1 keeps them
        {0.0f, 0.0f, 0.99, 4, 0, {}},
        {2.0f, 0.0f, 1.0, 4, 0, {0, 2, 3}}, // words 0, 2 and 3 at 1
        {2.5f, 0.0f, 0.6, 4, 2, {2}},
        {0.0f, 2.0f, 10.0, 1, 1, {1}},
        {0.0f, 2.0f, std::numeric_limits<double>::max(), 4, 1, {1, 0, 3, 2}},
        {1.0f, 0.0f, -0.5, 4, 0, {}}, // a negative limit holds nothing, not its square
    };
    for(const CCase& c : cases) {
        std::vector<float> values(128, 0.0f);
        values[0] = c.X;
        values[1] = c.Y;
        const CPtr<IPointDescriptor> query = Floats(values);
        EXPECT_EQ(c.Nearest, assigner.FindNearestWord(*query)) << c.X << "," << c.Y;
        // Of equally near words the LSH search takes the first candidate of
        // its accepting level, not necessarily the lowest index.
        const int byLsh = assigner.FindNearestWordByLsh(*query);
        EXPECT_EQ(Image::CalcSquaredL2Distance(*query, *words[c.Nearest]),
                  Image::CalcSquaredL2Distance(*query, *words[byLsh]))
            << c.X << "," << c.Y;
        EXPECT_EQ(c.Words, Nearest(assigner, *query, c.MaxDistance, c.MaxCount))
            << c.X << "," << c.Y << " " << c.MaxDistance;
    }
}

TEST(VisualWordsAssigner, NaNDistancesAreNeverWithinTheLimit)
{
    CVisualWordsAssigner assigner;
    assigner.Initialize(Words({Axis(128, 0, std::numeric_limits<float>::quiet_NaN()), Axis(128, 1, 1.0f)}), true);
    const CPtr<IPointDescriptor> query = Axis(128, 1, 1.0f);
    EXPECT_EQ(1, assigner.FindNearestWord(*query));
    EXPECT_EQ(std::vector<int>{1}, Nearest(assigner, *query, std::numeric_limits<double>::max(), 2));
    EXPECT_NE("", InternalErrorSource(
                      [&] { assigner.FindNearestWord(*Axis(128, 1, std::numeric_limits<float>::quiet_NaN())); }));
}

TEST(VisualWordsAssigner, WordsAtAnOverflowingDistanceAreStillFound)
{
    // Squared distances beyond the float range are infinite.
    CVisualWordsAssigner assigner;
    assigner.Initialize(Words({Axis(128, 0, 3e30f), Axis(128, 1, 3e30f)}), true);
    const CPtr<IPointDescriptor> query = Axis(128, 2, 1.0f);
    EXPECT_EQ(0, assigner.FindNearestWord(*query));
    EXPECT_EQ(std::vector<int>{}, Nearest(assigner, *query, 1e30, 2));
}

TEST(VisualWordsAssigner, WordsOfAPatternAreItsCentresInClusterOrder)
{
    const CPtr<Image::CDescriptorsClustersPattern> pattern =
        RetrievalTests::Pattern(Clusters({{0.1, Ones(256, 100)}, {0.2, Ones(256, 0)}, {0.3, Ones(256, 50)}}));
    CVisualWordsAssigner assigner;
    assigner.InitializeFromPattern(*pattern, false);
    EXPECT_EQ(3, assigner.GetWordsCount());
    EXPECT_EQ(1, assigner.FindNearestWord(*Ones(256, 20)));
    EXPECT_EQ(2, assigner.FindNearestWord(*Ones(256, 60)));
    EXPECT_EQ(0, assigner.FindNearestWord(*Ones(256, 256)));
}

TEST(VisualWordsAssigner, BrokenPreconditionsAreInternalErrors)
{
    CVisualWordsAssigner assigner;
    const BObj::CArray<CPtr<IPointDescriptor>> none;
    EXPECT_NE("", InternalErrorSource([&] { assigner.Initialize(none, false); }));
    EXPECT_NE("", InternalErrorSource([&] { assigner.Initialize(Words({Ones(8, 1), nullptr}), false); }));
    EXPECT_NE("", InternalErrorSource([&] { assigner.Initialize(Words({Ones(8, 1), Axis(8, 0, 1)}), false); }));
    EXPECT_NE("", InternalErrorSource([&] { assigner.Initialize(Words({Axis(8, 0, 1), Axis(9, 0, 1)}), false); }));
    // 8 bits take 16 bytes, 129 bits 32.
    EXPECT_NE("", InternalErrorSource([&] { assigner.Initialize(Words({Ones(8, 1), Ones(129, 1)}), false); }));
    // The search levels serve 512-bit and 128-value words only.
    EXPECT_NE("", InternalErrorSource([&] { assigner.Initialize(Words({Ones(256, 1)}), true); }));
    EXPECT_NE("", InternalErrorSource([&] { assigner.Initialize(Words({Axis(64, 0, 1)}), true); }));

    assigner.Initialize(Words({Ones(256, 1), Ones(256, 2)}), false);
    BObj::CArray<int> result;
    EXPECT_NE("", InternalErrorSource([&] { assigner.FindNearestWordByLsh(*Ones(256, 1)); }));
    EXPECT_NE("", InternalErrorSource([&] { assigner.FindNearestWords(*Ones(256, 1), result, 10, 2); }));
    // A query of another kind or size.
    EXPECT_NE("", InternalErrorSource([&] { assigner.FindNearestWord(*Axis(256, 0, 1)); }));
    EXPECT_NE("", InternalErrorSource([&] { assigner.FindNearestWord(*Ones(512, 1)); }));
}

TEST(VisualWordsAssigner, InitializingAgainReplacesTheWords)
{
    CVisualWordsAssigner assigner = BinaryAssigner();
    assigner.Initialize(Words({Axis(5, 0, 1), Axis(5, 1, 1)}), false);
    EXPECT_FALSE(assigner.IsBinary());
    EXPECT_EQ(2, assigner.GetWordsCount());
    EXPECT_EQ(1, assigner.FindNearestWord(*Axis(5, 1, 2)));
}

} // namespace
