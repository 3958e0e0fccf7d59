/*
 * Drains an iterator over k-element index subsets of 0..n-1 until its Next returns false, then
 * checks the order, the number and the refusal of impossible sizes.
 */
#include "math/CombinationIterator.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

std::vector<std::vector<int>> allCombinations(int n, int k)
{
    Zentrope::CCombinationIterator iterator(n, k);
    std::vector<std::vector<int>> all;
    std::vector<int> combination;
    while(iterator.Next(combination)) {
        all.push_back(combination);
    }
    return all;
}

TEST(CombinationIterator, YieldsTheSubsetsInLexicographicOrder)
{
    const std::vector<std::vector<int>> expected{{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    EXPECT_EQ(allCombinations(4, 3), expected);
    // Pairs out of five: 5 * 4 / 2 = 10.
    EXPECT_EQ(allCombinations(5, 2).size(), 10u);
    EXPECT_EQ(allCombinations(3, 3), (std::vector<std::vector<int>>{{0, 1, 2}}));
    // Choosing nothing still yields one result, the empty subset, so Next succeeds once before it
    // returns false.
    EXPECT_EQ(allCombinations(2, 0), (std::vector<std::vector<int>>{{}}));
}

TEST(CombinationIterator, RefusesMoreElementsThanThereAre)
{
    EXPECT_NE(TestSupport::InternalErrorSource([] { Zentrope::CCombinationIterator(2, 3); }), "");
    // A negative size is refused at construction too, before any call of Next.
    EXPECT_NE(TestSupport::InternalErrorSource([] { Zentrope::CCombinationIterator(2, -1); }), "");
}

} // namespace
