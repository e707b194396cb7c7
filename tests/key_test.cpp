#include <gtest/gtest.h>

#include "keys/key.h"

namespace
{
struct KeyPair
{
    key_type key0;
    key_type key1;
    bool isLess;
};

const KeyPair ORDER_CASES[] = {
    {-1, 0, true},          {0, -1, false},          {5, 5, false},  {-32768, 32767, true},
    {32767, -32768, false}, {-32768, -32768, false}, {-2, -1, true}, {100, 101, true},
};
}

// Keys made from integers (implicitly) and keys whose value was replaced
// (setKey) order the same way: signed, strict, both orderings agreeing.
TEST(Key, OrderingsAreSignedStrictLessThanAndAgree)
{
    for (const KeyPair& pair : ORDER_CASES)
    {
        const Key key0 = pair.key0;
        Key key1(key_type(pair.key1 ^ 1));
        key1.setKey(pair.key1);
        EXPECT_EQ(key0.getKey(), pair.key0);
        EXPECT_EQ(key1.getKey(), pair.key1);
        EXPECT_EQ(CompareKeys(key0, key1), pair.isLess) << pair.key0 << " < " << pair.key1;
        EXPECT_EQ(LessKey()(key0, key1), pair.isLess) << pair.key0 << " < " << pair.key1;
    }
}
