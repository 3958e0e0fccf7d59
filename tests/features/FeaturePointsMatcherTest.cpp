#include "ViewpointScenes.h"
#include "support/ErrorChecks.h"
#include "features/FeaturePointsMatcher.h"
#include "features/OpenCvHelper.h"
#include "features/PointDescriptor.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <algorithm>
#include <vector>

namespace {

using BObj::CArray;
using BObj::CPtr;
using Image::CPointDescriptor;
using Image::IFeaturePointsMatcher;

CFeaturePointWithDescriptor floatPoint(std::vector<float> values)
{
    values.resize(4, 0.0f);
    CPtr<CPointDescriptor> d(new CPointDescriptor);
    d->SetFloat(values.data(), static_cast<int>(values.size()));
    return CFeaturePointWithDescriptor{CFeaturePoint{}, d};
}

// 64 bits: the first `ones` bits set.
CFeaturePointWithDescriptor binaryPoint(int ones)
{
    std::vector<BObj::BYTE> bytes(8, 0);
    for(int b = 0; b < ones; ++b) {
        bytes[b / 8] |= static_cast<BObj::BYTE>(0x80 >> (b % 8));
    }
    CPtr<CPointDescriptor> d(new CPointDescriptor);
    d->SetBinary(bytes.data(), 8, 64);
    return CFeaturePointWithDescriptor{CFeaturePoint{}, d};
}

CPtr<IFeaturePointsMatcher> createMatcher()
{
    return BObj::CreateObject<IFeaturePointsMatcher>(u"Image.Analysis.FeaturePointsMatcher");
}

std::vector<std::pair<int, int>> pairsOf(const CArray<CPointMatch>& matches)
{
    std::vector<std::pair<int, int>> pairs;
    for(const CPointMatch& m : matches) {
        pairs.emplace_back(m.First, m.Second);
    }
    return pairs;
}

// The query's neighbours at 1.0 and at the second distance; a far point in
// the first array gives the second-array points two neighbours each.
TEST(FeaturePointsMatcherTest, FloatRatioTestAndDistanceBound)
{
    struct CCase {
        float SecondDistance;
        double MaxDistance;
        bool Matched;
    };
    for(const CCase& c : {CCase{1.2f, 2.0, false}, CCase{1.3f, 2.0, true}, CCase{1.3f, 1.0, false}}) {
        const CArray<CFeaturePointWithDescriptor> first = {floatPoint({0, 0}), floatPoint({100, 0})};
        const CArray<CFeaturePointWithDescriptor> second = {floatPoint({1, 0}), floatPoint({0, c.SecondDistance})};
        CArray<CPointMatch> matches;
        createMatcher()->Match(first, second, IFeaturePointsMatcher::SK_SearchTrees, c.MaxDistance, matches);
        const std::vector<std::pair<int, int>> expected =
            c.Matched ? std::vector<std::pair<int, int>>{{0, 0}} : std::vector<std::pair<int, int>>{};
        EXPECT_EQ(pairsOf(matches), expected) << c.SecondDistance << " " << c.MaxDistance;
    }
}

TEST(FeaturePointsMatcherTest, FloatPairsFoundOneWayOnlyAreDropped)
{
    // Forward: 0 -> 0 and 1 -> 0; backward: 0 fails the ratio test, 1 -> 1.
    const CArray<CFeaturePointWithDescriptor> first = {floatPoint({0}), floatPoint({10})};
    const CArray<CFeaturePointWithDescriptor> second = {floatPoint({4.9f}), floatPoint({20})};
    CArray<CPointMatch> matches;
    createMatcher()->Match(first, second, IFeaturePointsMatcher::SK_SearchTrees, 100.0, matches);
    EXPECT_TRUE(matches.IsEmpty());

    // A single first point leaves every second point with one neighbour.
    const CArray<CFeaturePointWithDescriptor> single = {floatPoint({0})};
    createMatcher()->Match(single, second, IFeaturePointsMatcher::SK_SearchTrees, 100.0, matches);
    EXPECT_TRUE(matches.IsEmpty());
}

TEST(FeaturePointsMatcherTest, BinaryNeighboursWithinTheDistanceAllCountAndOutputIsAppended)
{
    const CArray<CFeaturePointWithDescriptor> first = {binaryPoint(0)};
    const CArray<CFeaturePointWithDescriptor> second = {binaryPoint(50), binaryPoint(64), binaryPoint(20)};
    CArray<CPointMatch> matches = {CPointMatch{7, 8}};
    createMatcher()->Match(first, second, IFeaturePointsMatcher::SK_SearchTrees, 50.0, matches);
    auto pairs = pairsOf(matches);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0], std::make_pair(7, 8));
    std::sort(pairs.begin() + 1, pairs.end());
    EXPECT_EQ(pairs[1], std::make_pair(0, 0));
    EXPECT_EQ(pairs[2], std::make_pair(0, 2));
}

TEST(FeaturePointsMatcherTest, BadInputs)
{
    const CArray<CFeaturePointWithDescriptor> floats = {floatPoint({0}), floatPoint({1})};
    const CArray<CFeaturePointWithDescriptor> binary = {binaryPoint(3)};
    CArray<CFeaturePointWithDescriptor> missing = {floatPoint({0})};
    missing.Add(CFeaturePointWithDescriptor{});
    CArray<CFeaturePointWithDescriptor> otherSize = floats;
    {
        CPtr<CPointDescriptor> d(new CPointDescriptor);
        const float values[8] = {};
        d->SetFloat(values, 8);
        otherSize.Add(CFeaturePointWithDescriptor{CFeaturePoint{}, d});
    }
    const CArray<CFeaturePointWithDescriptor> empty;
    const CPtr<IFeaturePointsMatcher> matcher = createMatcher();
    CArray<CPointMatch> matches;
    const auto refused = TestSupport::InternalErrorSource;
    EXPECT_EQ(refused([&] { matcher->Match(floats, binary, 0, 10.0, matches); }), "FeatureMatcher");
    EXPECT_EQ(refused([&] { matcher->Match(floats, missing, 0, 10.0, matches); }), "FeatureMatcher");
    EXPECT_EQ(refused([&] { matcher->Match(floats, otherSize, 0, 10.0, matches); }), "FeatureMatcher");
    EXPECT_EQ(refused([&] { matcher->Match(empty, floats, 0, 10.0, matches); }), "FeatureMatcher");
    EXPECT_EQ(refused([&] { matcher->Match(floats, empty, 0, 10.0, matches); }), "FeatureMatcher");
    EXPECT_EQ(refused([&] { matcher->Match(floats, floats, 2, 10.0, matches); }), "FeatureMatcher");
    try {
        matcher->Match(floats, floats, IFeaturePointsMatcher::SK_VisualWords, 10.0, matches);
        ADD_FAILURE() << "visual words searched";
    } catch(const BObj::CCheckError& e) {
        EXPECT_STREQ(e.Error().Identifier(), "ERR_FEATURE_MATCHER_VISUAL_WORDS_UNAVAILABLE");
    }
    EXPECT_TRUE(matches.IsEmpty());
}

// Binary points of 64 bits at Hamming distances |a - b| from each other: the
// nearest neighbour both ways, the ratio test (strict) on the first point's
// side, the bound inclusive.
TEST(FeaturePointsMatcherTest, NearestBinaryNeighboursByTheRatioTestBothWays)
{
    using TPairs = std::vector<std::pair<int, int>>;
    struct CCase {
        std::vector<int> First;
        std::vector<int> Second;
        double MaxDistance;
        TPairs Expected;
    };
    const CCase cases[] = {
        // 10 against 20: 10 < 0.8 * 20; the second point's only neighbour passes.
        {{0}, {10, 20}, 64, {{0, 0}}},
        // 10 against 12, and 8 against exactly 10: not below 0.8 times.
        {{0}, {10, 12}, 64, {}},
        {{0}, {8, 10}, 64, {}},
        // The bound holds the nearest distance itself.
        {{0}, {10, 30}, 10, {{0, 0}}},
        {{0}, {10, 30}, 9, {}},
        // Second point 0's nearest is first point 1 (1 against 10): only (1, 0) is mutual.
        {{0, 9}, {10, 30}, 64, {{1, 0}}},
        // Both first points 1 from the second one, which has no ratio test
        // of its own: the first of them is its nearest.
        {{0, 2}, {1}, 64, {{0, 0}}},
        // Second point 1's nearest is first point 1 (2 against 20): nothing
        // for first point 0, whose nearest it is (20 against 40).
        {{0, 18}, {40, 20}, 64, {{1, 1}}},
        // Two clear pairs, in the first array's order.
        {{40, 0}, {3, 44}, 64, {{0, 1}, {1, 0}}},
    };
    for(const CCase& c : cases) {
        CArray<CFeaturePointWithDescriptor> first;
        CArray<CFeaturePointWithDescriptor> second;
        for(const int ones : c.First) {
            first.Add(binaryPoint(ones));
        }
        for(const int ones : c.Second) {
            second.Add(binaryPoint(ones));
        }
        CArray<CPointMatch> matches;
        createMatcher()->MatchNearest(first, second, 0.8, c.MaxDistance, matches);
        EXPECT_EQ(pairsOf(matches), c.Expected) << ::testing::PrintToString(c.First) << " "
                                                << ::testing::PrintToString(c.Second) << " " << c.MaxDistance;
    }
}

// Euclidean distances, not their squares: 1 against 1.3 passes the ratio of
// 0.8, 1 against 1.2 does not (the squares, 1 against 1.44, would pass). The
// output is appended to.
TEST(FeaturePointsMatcherTest, NearestFloatNeighboursAndOutputIsAppended)
{
    for(const auto& [next, matched] : {std::pair{1.3f, true}, {1.2f, false}}) {
        const CArray<CFeaturePointWithDescriptor> first = {floatPoint({0, 0})};
        const CArray<CFeaturePointWithDescriptor> second = {floatPoint({1, 0}), floatPoint({0, next})};
        CArray<CPointMatch> matches = {CPointMatch{5, 6}};
        createMatcher()->MatchNearest(first, second, 0.8, 100, matches);
        const std::vector<std::pair<int, int>> expected =
            matched ? std::vector<std::pair<int, int>>{{5, 6}, {0, 0}} : std::vector<std::pair<int, int>>{{5, 6}};
        EXPECT_EQ(pairsOf(matches), expected) << next;
    }
    CArray<CPointMatch> matches;
    const CArray<CFeaturePointWithDescriptor> first = {floatPoint({0, 0})};
    createMatcher()->MatchNearest(first, {floatPoint({3, 4})}, 0.8, 4.9, matches);
    EXPECT_TRUE(matches.IsEmpty());
    createMatcher()->MatchNearest(first, {floatPoint({3, 4})}, 0.8, 5.0, matches);
    EXPECT_EQ(matches.Size(), 1);
}

TEST(FeaturePointsMatcherTest, NearestNeighboursRefuseWhatMatchRefuses)
{
    const CArray<CFeaturePointWithDescriptor> floats = {floatPoint({0}), floatPoint({1})};
    const CArray<CFeaturePointWithDescriptor> binary = {binaryPoint(3)};
    CArray<CFeaturePointWithDescriptor> missing = {binaryPoint(0)};
    missing.Add(CFeaturePointWithDescriptor{});
    const CArray<CFeaturePointWithDescriptor> empty;
    const CPtr<IFeaturePointsMatcher> matcher = createMatcher();
    CArray<CPointMatch> matches;
    EXPECT_THROW(matcher->MatchNearest(floats, binary, 0.8, 10.0, matches), BObj::CInternalError);
    EXPECT_THROW(matcher->MatchNearest(binary, missing, 0.8, 10.0, matches), BObj::CInternalError);
    EXPECT_THROW(matcher->MatchNearest(empty, floats, 0.8, 10.0, matches), BObj::CInternalError);
    EXPECT_THROW(matcher->MatchNearest(binary, empty, 0.8, 10.0, matches), BObj::CInternalError);
    EXPECT_TRUE(matches.IsEmpty());
}


// The mutual matches of the search trees are those of a search of every
// point both ways in the helper's k-d trees (built in the same order from
// the same random state): on SIFT points of photo-like views, turned and
// zoomed, under uneven light with gain and noise, and of one view in itself.
TEST(FeaturePointsMatcherTest, TreesGiveTheMutualMatchesOfFullSearchesBothWays)
{
    constexpr int Width = 360;
    constexpr int Height = 300;
    const TestSupport::CTexturedScene scene(41, Width, Height, Width * Height / 300);
    for(const double degrees : {0.0, 35.0}) {
        const TestSupport::CViewpointPair pair = TestSupport::MakeViewpointPair(
            scene, Width, Height, degrees, TestSupport::CPhotoLook{2, 0.8, 20, 0.4, 3, 5});
        const auto first = TestSupport::ExtractDescribedPoints(u"Image.Analysis.SIFTFeaturesExtractor", nullptr,
                                                               u"Image.Analysis.SIFTDetectorParams", pair.First.Ptr());
        const auto second = TestSupport::ExtractDescribedPoints(u"Image.Analysis.SIFTFeaturesExtractor", nullptr,
                                                                u"Image.Analysis.SIFTDetectorParams", pair.Second.Ptr());
        ASSERT_GT(first.Size(), 100);
        ASSERT_GT(second.Size(), 100);
        for(const auto* other : {&second, &first}) {
            const auto packed = [](const CArray<CFeaturePointWithDescriptor>& points) {
                std::vector<float> all;
                for(const CFeaturePointWithDescriptor& p : points) {
                    const CArray<float>& d = p.Descriptor->GetFloatData();
                    all.insert(all.end(), d.GetPtr(), d.GetPtr() + d.Size());
                }
                return all;
            };
            const std::vector<float> a = packed(first);
            const std::vector<float> b = packed(*other);
            // The helper's searches as the matcher makes them: both trees
            // built first, then every point of one set in the other's.
            std::vector<std::pair<int, int>> expected;
            const std::uint64_t randomState = cv::theRNG().state;
            {
                const Image::COpenCvObjectHolder<cvHelper::IFeaturesMatcher> firstTrees;
                const Image::COpenCvObjectHolder<cvHelper::IFeaturesMatcher> otherTrees;
                firstTrees.Call([&](cvHelper::IFeaturesMatcher& m) { m.BuildIndex(a.data(), 128, first.Size()); });
                otherTrees.Call([&](cvHelper::IFeaturesMatcher& m) { m.BuildIndex(b.data(), 128, other->Size()); });
                const auto nearest = [](const Image::COpenCvObjectHolder<cvHelper::IFeaturesMatcher>& trees,
                                        const float* query) {
                    int index = -1;
                    trees.Call([&](cvHelper::IFeaturesMatcher& m) {
                        m.FindNeighbours(query, 2);
                        cvHelper::CMatch n0{};
                        cvHelper::CMatch n1{};
                        m.GetNeighbour(&n0, 0);
                        m.GetNeighbour(&n1, 1);
                        if(300 > n0.distance && 0.8 * n1.distance > n0.distance) {
                            index = n0.index;
                        }
                    });
                    return index;
                };
                std::vector<int> forward;
                for(int i = 0; i < first.Size(); ++i) {
                    forward.push_back(nearest(otherTrees, a.data() + 128 * i));
                }
                std::vector<int> backward;
                for(int j = 0; j < other->Size(); ++j) {
                    backward.push_back(nearest(firstTrees, b.data() + 128 * j));
                }
                for(int i = 0; i < first.Size(); ++i) {
                    const int j = forward[static_cast<std::size_t>(i)];
                    if(j >= 0 && backward[static_cast<std::size_t>(j)] == i) {
                        expected.emplace_back(i, j);
                    }
                }
            }
            // The trees drawn from the same random state.
            cv::theRNG().state = randomState;
            CArray<CPointMatch> matches;
            createMatcher()->Match(first, *other, IFeaturePointsMatcher::SK_SearchTrees, 300, matches);
            EXPECT_EQ(pairsOf(matches), expected) << degrees << (other == &first ? ", itself" : "");
            EXPECT_GT(matches.Size(), 30) << degrees;
        }
    }
}

} // namespace
