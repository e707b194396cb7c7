/*
 * Checks a buffered reader of key runs against small files of 16-bit keys. The fixture writes one
 * file and opens one stream on it, and the buffers take a pointer to that stream, so its position
 * and error state are shared between them. Runs are half-open item ranges, while the stream
 * positions checked here are in bytes, two per key.
 */
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

#include "partreader/partitionbuffer.h"
#include "testfiles.h"

class PartitionBufferTest : public WorkingDirectoryTest
{
protected:
    void SetUp() override
    {
        WorkingDirectoryTest::SetUp();
        // Each key is 100 plus its index, so a value read back tells its place: 110 is item 10.
        std::vector<int16_t> aKey(20);
        for (size_t i = 0; i < aKey.size(); ++i)
            aKey[i] = int16_t(100 + i);
        writeFile("keys.bin", aKey);
        file.open("keys.bin", std::ios::in | std::ios::binary);
    }

    std::fstream file;
};

TEST_F(PartitionBufferTest, ReadsTheRunAndStops)
{
    // Three keys with room for two, so the run takes more than one fill.
    PartitionBuffer buffer(&file, PartitionLength(10, 13), 2);
    EXPECT_EQ(readAll(buffer), (std::vector<int16_t>{110, 111, 112}));
    file.seekg(2);
    Key key(5);
    EXPECT_FALSE(buffer.read(key));
    EXPECT_EQ(key.getKey(), 5);
    EXPECT_EQ(file.tellg(), 2);  // a used-up run leaves the stream alone
}

TEST_F(PartitionBufferTest, AnEmptyOrReversedRunOrNoCapacityReadsNothing)
{
    for (PartitionLength run : {PartitionLength(4, 4), PartitionLength(9, 3)})
    {
        // Set before the buffer is built, so a seek by either the constructor or the read would
        // show.
        file.seekg(6);
        PartitionBuffer buffer(&file, run, 4);
        Key key;
        EXPECT_FALSE(buffer.read(key));
        EXPECT_EQ(file.tellg(), 6);
    }
    PartitionBuffer none(&file, PartitionLength(3, 8), 0);
    Key key;
    EXPECT_FALSE(none.read(key));
    EXPECT_EQ(file.tellg(), 6);  // seeked to the run's start, nothing read
}

TEST_F(PartitionBufferTest, BuffersSharingAStreamDoNotDisturbEachOther)
{
    PartitionBuffer first(&file, PartitionLength(0, 3), 2);
    PartitionBuffer second(&file, PartitionLength(3, 6), 2);
    std::vector<int16_t> aFirst;
    std::vector<int16_t> aSecond;
    Key key;
    // The third key of each run needs a refill after the other buffer has moved the stream, so
    // each must return to its own place. The fourth round finds both runs used up.
    for (int i = 0; i < 4; ++i)
    {
        if (first.read(key))
            aFirst.push_back(key.getKey());
        if (second.read(key))
            aSecond.push_back(key.getKey());
    }
    EXPECT_EQ(aFirst, (std::vector<int16_t>{100, 101, 102}));
    EXPECT_EQ(aSecond, (std::vector<int16_t>{103, 104, 105}));
}

TEST_F(PartitionBufferTest, ARunPastTheEndStopsThereAndLeavesTheStreamFailed)
{
    writeFile("ten.bin", std::vector<int16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    std::fstream ten("ten.bin", std::ios::in | std::ios::binary);
    PartitionBuffer buffer(&ten, PartitionLength(8, 20));
    EXPECT_EQ(readAll(buffer), (std::vector<int16_t>{8, 9}));
    // The stream stays failed for every buffer on it until its owner clears it.
    PartitionBuffer other(&ten, PartitionLength(0, 2));
    Key key;
    EXPECT_FALSE(other.read(key));
    ten.clear();
    // The failed read did not use up the run: the same buffer starts at item 0 once the stream is
    // cleared.
    EXPECT_TRUE(other.read(key));
    EXPECT_EQ(key.getKey(), 0);
}

TEST_F(PartitionBufferTest, ConnectHandsOutQueuedKeysFirst)
{
    PartitionBuffer buffer(&file, PartitionLength(0, 5), 4);
    Key key;
    ASSERT_TRUE(buffer.read(key));
    // The first read queued items 0 to 3 and handed out 100. Connecting keeps 101 to 103, but item
    // 4, not yet fetched, is dropped with the old run.
    buffer.connect(&file, PartitionLength(15, 17), 4);
    EXPECT_EQ(readAll(buffer), (std::vector<int16_t>{101, 102, 103, 115, 116}));
}

TEST(PartitionBufferDefault, ANeverConnectedBufferReadsNothing)
{
    PartitionBuffer buffer;
    Key key(1);
    EXPECT_FALSE(buffer.read(key));
    EXPECT_EQ(key.getKey(), 1);
}
