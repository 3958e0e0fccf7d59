/*
 * Checks that the hash index keeps the first value for a key through growth, reports missing keys
 * as -1 and can be reused after clearing.
 */
#include "lsh/FlatHashIndex.h"
#include <gtest/gtest.h>
#include <cstdint>

using namespace Image;

namespace {

TEST(FlatHashIndex, KeepsEveryKeyThroughGrowth)
{
    // Keys that agree in their low bits collide without the mix.
    CFlatHashIndex<uint64_t> index;
    const int count = 20000;
    for(int i = 0; i < count; i++) {
        EXPECT_EQ(index.Insert(static_cast<uint64_t>(i) << 40, i), i);
    }
    // Inserting a present key returns the stored 5, drops the 99 and leaves the size alone.
    EXPECT_EQ(index.Insert(uint64_t{5} << 40, 99), 5);
    EXPECT_EQ(index.Size(), count);
    for(int i = 0; i < count; i++) {
        ASSERT_EQ(index.Find(static_cast<uint64_t>(i) << 40), i);
    }
    EXPECT_EQ(index.Find(1), -1);
    index.Clear();
    EXPECT_FALSE(index.Has(0));
    EXPECT_EQ(index.Insert(0, 3), 3);
    EXPECT_TRUE(index.Has(0));
}

} // namespace
