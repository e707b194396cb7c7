// The set of keys the quicksort holds in memory: the least and the
// greatest come out in the signed order.
#include <gtest/gtest.h>

#include "sorters/keyarea.h"

TEST(KeyAreaTest, HandsOutLeastAndGreatestInSignedOrder)
{
    KeyArea area;
    for (key_type key : {5, -32768, 3, 32767, 3, -1, 0})
        area.insert(Key(key));
    EXPECT_EQ(area.size(), 7u);
    EXPECT_EQ(area.extractLeast().getKey(), -32768);
    EXPECT_EQ(area.extractGreatest().getKey(), 32767);
    EXPECT_EQ(area.extractLeast().getKey(), -1);
    EXPECT_EQ(area.extractLeast().getKey(), 0);
    EXPECT_EQ(area.extractGreatest().getKey(), 5);
    EXPECT_EQ(area.extractGreatest().getKey(), 3);
    EXPECT_EQ(area.extractLeast().getKey(), 3);
    EXPECT_TRUE(area.empty());
}
