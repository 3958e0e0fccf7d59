#include "support/ErrorChecks.h"
#include "features/FeaturePointsMatcher.h"
#include "features/PointDescriptor.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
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

} // namespace
