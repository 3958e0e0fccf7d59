// The feature points matcher's search by visual words, which this subsystem
// installs: mutual matches among descriptors and their perturbed copies.
#include "RandomDescriptors.h"
#include "features/FeaturePointsMatcher.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

using BObj::CArray;
using BObj::CPtr;
using Image::IFeaturePointsMatcher;
using Image::IPointDescriptor;
using RetrievalTests::TRandom;
using TPairs = std::vector<std::pair<int, int>>;

CFeaturePointWithDescriptor PointOf(const CPtr<IPointDescriptor>& descriptor)
{
    return CFeaturePointWithDescriptor{CFeaturePoint{}, descriptor};
}

TPairs SortedPairs(const CArray<CPointMatch>& matches, int from = 0)
{
    TPairs pairs;
    for(int i = from; i < matches.Size(); ++i) {
        pairs.emplace_back(matches[i].First, matches[i].Second);
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

CPtr<IFeaturePointsMatcher> Matcher()
{
    return BObj::CreateObject<IFeaturePointsMatcher>(u"Image.Analysis.FeaturePointsMatcher");
}

// 40 random descriptors; the second array holds perturbed copies of the
// first 30 in shuffled order and 10 unrelated ones.
TEST(FeaturePointsMatcherVisualWords, CopiesMatchTheirOriginalsMutually)
{
    for(const bool binary : {true, false}) {
        TRandom random(binary ? 31 : 32);
        CArray<CFeaturePointWithDescriptor> first;
        for(int i = 0; i < 40; ++i) {
            first.Add(PointOf(binary ? RetrievalTests::RandomBinary(512, random)
                                     : RetrievalTests::RandomFloats(128, random)));
        }
        std::vector<int> order(40);
        for(int i = 0; i < 40; ++i) {
            order[static_cast<std::size_t>(i)] = i;
        }
        std::shuffle(order.begin(), order.end(), random);
        CArray<CFeaturePointWithDescriptor> second;
        TPairs expected;
        for(int j = 0; j < 40; ++j) {
            const int i = order[static_cast<std::size_t>(j)];
            if(i < 30) {
                const IPointDescriptor& original = *first[i].Descriptor;
                second.Add(PointOf(binary ? RetrievalTests::Flipped(original, 10, random)
                                          : RetrievalTests::Moved(original, 0.1, random)));
                expected.emplace_back(i, j);
            } else {
                second.Add(PointOf(binary ? RetrievalTests::RandomBinary(512, random)
                                          : RetrievalTests::RandomFloats(128, random)));
            }
        }
        std::sort(expected.begin(), expected.end());
        CArray<CPointMatch> matches;
        matches.Add(CPointMatch{77, 78});
        Matcher()->Match(first, second, IFeaturePointsMatcher::SK_VisualWords, binary ? 40.0 : 0.3, matches);
        ASSERT_FALSE(matches.IsEmpty());
        EXPECT_EQ(77, matches[0].First); // appended after what the array held
        EXPECT_EQ(expected, SortedPairs(matches, 1)) << binary;
    }
}

TEST(FeaturePointsMatcherVisualWords, AtMostTwoWordsAndOnlyMutualPairs)
{
    // Three second points 1, 2 and 3 bits from the only first point: it
    // takes the two nearest, each of them takes it back, the third pair is
    // found backwards only.
    TRandom random(8);
    const CPtr<IPointDescriptor> q = RetrievalTests::RandomBinary(512, random);
    const CArray<CFeaturePointWithDescriptor> first{PointOf(q)};
    CArray<CFeaturePointWithDescriptor> second;
    for(const int flips : {3, 1, 2}) {
        second.Add(PointOf(RetrievalTests::Flipped(*q, flips, random)));
    }
    CArray<CPointMatch> matches;
    Matcher()->Match(first, second, IFeaturePointsMatcher::SK_VisualWords, 10.0, matches);
    EXPECT_EQ((TPairs{{0, 1}, {0, 2}}), SortedPairs(matches));
    // A distance that holds none of them: nothing, the array as it was.
    matches.DeleteAll();
    Matcher()->Match(first, second, IFeaturePointsMatcher::SK_VisualWords, 0.0, matches);
    EXPECT_TRUE(matches.IsEmpty());
}

TEST(FeaturePointsMatcherVisualWords, WordsOutsideTheLevelsSizesAreInternalErrors)
{
    // The search levels serve 512-bit and 128-value descriptors only.
    TRandom random(1);
    const CArray<CFeaturePointWithDescriptor> points{PointOf(RetrievalTests::RandomBinary(256, random))};
    CArray<CPointMatch> matches;
    EXPECT_THROW(Matcher()->Match(points, points, IFeaturePointsMatcher::SK_VisualWords, 10.0, matches),
                 BObj::CInternalError);
}

} // namespace
