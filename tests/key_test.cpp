#include <gtest/gtest.h>

#include <fstream>

#include "buffers/buffer.h"
#include "keys/key.h"
#include "testfiles.h"

namespace
{
struct KeyPair
{
    key_type key0;
    key_type key1;
    bool isLess;
};

const KeyPair ORDER_CASES[] = {
    {-1, 0, true},         {0, -1, false},       {5, 5, false},         {-32768, 32767, true},
    {32767, -32768, false}, {-32768, -32768, false}, {-2, -1, true},    {100, 101, true},
};
}

TEST(Key, OrderingsAreSignedStrictLessThanAndAgree)
{
    for (const KeyPair& pair : ORDER_CASES)
    {
        EXPECT_EQ(CompareKeys(Key(pair.key0), Key(pair.key1)), pair.isLess) << pair.key0 << " < " << pair.key1;
        EXPECT_EQ(LessKey()(Key(pair.key0), Key(pair.key1)), pair.isLess) << pair.key0 << " < " << pair.key1;
    }
}

TEST(Key, IntegersConvertImplicitlyAndSetKeyReplaces)
{
    Key key = key_type(42);
    EXPECT_EQ(key.getKey(), 42);
    key.setKey(-7);
    EXPECT_EQ(key.getKey(), -7);
}

class KeyFileFormat : public WorkingDirectoryTest
{
};

// Keys travel through the sorters' buffer in the key-file format: least
// significant byte first, 2 bytes a key, a trailing odd byte not a key.
TEST_F(KeyFileFormat, KeysAreStoredLeastSignificantByteFirst)
{
    {
        std::fstream file("keys.bin", std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
        Buffer writer(&file, 4);
        Key key;
        key.setKey(-2);
        writer.write(key);
        writer.flush();
    }
    EXPECT_EQ(readBytes("keys.bin"), (std::vector<unsigned char>{0xFE, 0xFF}));

    writeBytes("known.bin", {0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F, 0x07});
    std::fstream file("known.bin", std::ios::in | std::ios::binary);
    Buffer reader(&file, 4);
    EXPECT_EQ(readAll(reader), (std::vector<int16_t>{4660, -1, -32768, 32767}));
}
