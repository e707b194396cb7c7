/*
 * Checks the two orderings of marked keys against each other and through std::sort. The mark is
 * compared before the signed key, and the heap ordering must give the same answer as the plain one
 * with its arguments swapped. The standard heap functions keep the greatest element on top, so a
 * reversed ordering brings the first key there.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

#include "keys/keycontainer.h"

TEST(KeyContainer, TheOrderPutsUnmarkedKeysFirstThenSignedKeys)
{
    const LessContainerKey isBefore;
    EXPECT_TRUE(isBefore(KeyContainer(-32768, false), KeyContainer(32767, false)));
    // The extremes show that the mark outweighs the key: even the greatest unmarked key precedes
    // the least marked one.
    EXPECT_TRUE(isBefore(KeyContainer(32767, false), KeyContainer(-32768, true)));
    EXPECT_FALSE(isBefore(KeyContainer(-32768, true), KeyContainer(32767, false)));
    EXPECT_TRUE(isBefore(KeyContainer(-1, true), KeyContainer(0, true)));
    // The file index takes no part.
    EXPECT_FALSE(isBefore(KeyContainer(4, false, 0), KeyContainer(4, false, 2)));
    EXPECT_FALSE(isBefore(KeyContainer(4, false, 2), KeyContainer(4, false, 0)));
}

TEST(KeyContainer, TheHeapOrderIsTheExactReverse)
{
    const LessContainerKey isBefore;
    const LessHeapContainerKey isAfter;
    const key_type KEYS[] = {-32768, -1, 0, 1, 32767};
    // Five keys with two marks give 100 ordered pairs, ties included, where a non-strict
    // comparison on one side alone would disagree.
    for (key_type key0 : KEYS)
        for (key_type key1 : KEYS)
            for (bool isMarked0 : {false, true})
                for (bool isMarked1 : {false, true})
                {
                    const KeyContainer a(key0, isMarked0, 1);
                    const KeyContainer b(key1, isMarked1, 2);
                    EXPECT_EQ(isAfter(a, b), isBefore(b, a));
                }
}

TEST(KeyContainer, SortingPutsUnmarkedKeysBeforeMarkedOnes)
{
    std::vector<KeyContainer> aKey = {KeyContainer(5, true), KeyContainer(-2, false), KeyContainer(-7, true),
                                      KeyContainer(9, false)};
    std::sort(aKey.begin(), aKey.end(), LessContainerKey());
    std::vector<int> aValue;
    for (const KeyContainer& container : aKey)
        aValue.push_back(container.key.getKey());
    // -7 is the least value but is marked, so it follows the unmarked 9.
    EXPECT_EQ(aValue, (std::vector<int>{-2, 9, -7, 5}));
}
