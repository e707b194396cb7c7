#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "buffers/reversebuffer.h"
#include "testfiles.h"

class ReverseBufferTest : public WorkingDirectoryTest
{
protected:
    void SetUp() override
    {
        WorkingDirectoryTest::SetUp();
        writeFile("keys.bin", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        file.open("keys.bin", std::ios::in | std::ios::out | std::ios::binary);
    }

    std::fstream file;
};

TEST_F(ReverseBufferTest, ReaderHandsOutStartPositionDownToZero)
{
    const struct
    {
        uint_fast32_t uStart;
        uint_fast32_t uCapacity;
        std::vector<int16_t> aExpected;
    } CASES[] = {
        {0, 4, {0}},
        {4, 2, {4, 3, 2, 1, 0}},
        {1, 2, {1, 0}},
        {11, 5, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {5, 1, {5, 4, 3, 2, 1, 0}},
    };
    for (const auto& testCase : CASES)
    {
        ReverseBuffer buffer(&file, testCase.uStart, testCase.uCapacity);
        EXPECT_EQ(readAll(buffer), testCase.aExpected) << "start " << testCase.uStart;
        Key key(77);
        EXPECT_FALSE(buffer.read(key));
        EXPECT_EQ(key.getKey(), 77);
    }
}

TEST_F(ReverseBufferTest, CapacityZeroReadsNothingAndWritesOnlyOnFlush)
{
    {
        ReverseBuffer buffer(&file, 4, 0);
        Key key(1);
        EXPECT_FALSE(buffer.read(key));
        buffer.write(Key(-1));
        file.flush();
        EXPECT_EQ(readFile("keys.bin")[4], 4);
    }
    file.close();
    EXPECT_EQ(readFile("keys.bin")[4], -1);
}

TEST_F(ReverseBufferTest, WriterPlacesKeysDownwardsWhenTheQueueFills)
{
    {
        ReverseBuffer buffer(&file, 9, 2);
        buffer.write(Key(-9));
        file.flush();
        EXPECT_EQ(readFile("keys.bin")[9], 9);  // still queued
        buffer.write(Key(-8));
        file.flush();
        EXPECT_EQ(readFile("keys.bin")[8], -8);
        EXPECT_EQ(readFile("keys.bin")[9], -9);
        buffer.write(Key(-7));
        buffer.write(Key(-6));
        file.flush();
        EXPECT_EQ(readFile("keys.bin"), (std::vector<int16_t>{0, 1, 2, 3, 4, 5, -6, -7, -8, -9, 10, 11}));
        buffer.write(Key(-5));  // placed by the destructor
    }
    file.close();
    EXPECT_EQ(readFile("keys.bin"), (std::vector<int16_t>{0, 1, 2, 3, 4, -5, -6, -7, -8, -9, 10, 11}));
}

TEST_F(ReverseBufferTest, WriteIfPlacesOnlyTheKeysItIsToldTo)
{
    {
        ReverseBuffer buffer(&file, 9, 2);
        buffer.writeIf(Key(-9), true);
        buffer.writeIf(Key(99), false);
        file.flush();
        EXPECT_EQ(readFile("keys.bin")[9], 9);  // one key queued: not full
        buffer.writeIf(Key(-8), true);
        buffer.writeIf(Key(98), false);
        buffer.writeIf(Key(-7), true);
        buffer.writeIf(Key(97), false);
        EXPECT_EQ(buffer.takeQueuedKeys(), (std::vector<key_type>{-7}));
    }
    file.close();
    EXPECT_EQ(readFile("keys.bin"), (std::vector<int16_t>{0, 1, 2, 3, 4, 5, 6, 7, -8, -9, 10, 11}));
}

TEST_F(ReverseBufferTest, FlushPlacesThreeKeysAndLeavesTheRest)
{
    ReverseBuffer buffer(&file, 9, 4);
    buffer.write(Key(100));
    buffer.write(Key(200));
    buffer.write(Key(300));
    buffer.flush();
    EXPECT_EQ(readFile("keys.bin"), (std::vector<int16_t>{0, 1, 2, 3, 4, 5, 6, 300, 200, 100, 10, 11}));
}

TEST_F(ReverseBufferTest, ReaderAndWriterShareOneStream)
{
    ReverseBuffer reader(&file, 11, 3);
    ReverseBuffer writer(&file, 11, 3);
    Key key;
    std::vector<int16_t> aRead;
    for (int i = 0; i < 12; ++i)
    {
        ASSERT_TRUE(reader.read(key));
        aRead.push_back(key.getKey());
        writer.write(Key(key_type(-key.getKey())));
    }
    writer.flush();
    EXPECT_EQ(aRead, (std::vector<int16_t>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(readFile("keys.bin"), (std::vector<int16_t>{0, -1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11}));
}

TEST_F(ReverseBufferTest, OutOfRangeNeverCorruptsTheFile)
{
    {
        // Positions past the end of the file hand out nothing.
        ReverseBuffer reader(&file, 40, 4);
        Key key(5);
        EXPECT_FALSE(reader.read(key));
        EXPECT_EQ(key.getKey(), 5);
        // A writer started at 1 places two keys; a third is dropped.
        ReverseBuffer writer(&file, 1, 8);
        writer.write(Key(-1));
        writer.write(Key(-2));
        writer.write(Key(-3));
    }
    file.close();
    EXPECT_EQ(readFile("keys.bin"), (std::vector<int16_t>{-2, -1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(ReverseBufferDefault, ANeverConnectedBufferIsDestroyedWithoutAStream)
{
    EXPECT_NO_THROW({ ReverseBuffer buffer; });
}
