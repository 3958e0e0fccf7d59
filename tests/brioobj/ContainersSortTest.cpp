/*
 * Checks QuickSort on raw pointers and on arrays, with the default order, ready-made comparators
 * and a lambda, and then the search for the smallest prime at or above a number.
 */
#include "brioobj/Array.h"
#include "brioobj/Sort.h"
#include <gtest/gtest.h>
#include <climits>
#include <vector>

using namespace BObj;

namespace {

struct CRequest {
    double Distance = 0;
    int Id = 0;
};

} // namespace

TEST(QuickSort, SortsByTheDefaultAndGivenComparators)
{
    CArray<int> heights{7, -2, 7, 0, 15, 3, 3, 1};
    QuickSort(heights.GetPtr(), heights.Size());
    EXPECT_EQ(std::vector<int>(heights.begin(), heights.end()), (std::vector<int>{-2, 0, 1, 3, 3, 7, 7, 15}));

    QuickSort(heights, Descending<int>());
    EXPECT_EQ(heights[0], 15);
    EXPECT_EQ(heights.Last(), -2);

    // Id records the starting position, so the sorted distances 0.5, 1.5, 2.5 read as ids 1, 2, 0.
    CRequest requests[] = {{2.5, 0}, {0.5, 1}, {1.5, 2}};
    CRequest* pointers[] = {&requests[0], &requests[1], &requests[2]};
    QuickSort(pointers, 3, AscendingPtrByMember<CRequest, double, &CRequest::Distance>());
    EXPECT_EQ(pointers[0]->Id, 1);
    EXPECT_EQ(pointers[1]->Id, 2);
    EXPECT_EQ(pointers[2]->Id, 0);

    // Indexes ordered by a value they refer to, largest first.
    const double elongation[] = {1.0, 9.0, 4.0};
    int order[] = {0, 1, 2};
    QuickSort(order, 3, [&](int a, int b) { return elongation[a] > elongation[b]; });
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[2], 0);

    // A null pointer is accepted when the count is zero; a negative count is an internal error.
    QuickSort(static_cast<int*>(nullptr), 0);
    EXPECT_THROW(QuickSort(order, -1), CInternalError);
}

TEST(UpperPrimeNumber, GivesTheSmallestPrimeNotBelow)
{
    struct CCase { int number; int expected; };
    // No prime lies between 2147483630 and INT_MAX, itself prime, so the search must reach the
    // last int without stepping past it.
    const CCase cases[] = {
        {-5, 2}, {0, 2}, {2, 2}, {4, 5}, {30, 31}, {31, 31}, {1000, 1009},
        {2147483630, INT_MAX}, {INT_MAX, INT_MAX},
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(UpperPrimeNumber(c.number), c.expected) << c.number;
    }
}
