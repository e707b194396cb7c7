/*
 * Drives Buffer over real files and watches the stream positions, because a transfer shows there
 * as a jump of 2 bytes for each key moved. The reading tests start from the fixture's ten keys and
 * compare what comes back with the same vector. The writing tests check the position between
 * writes to see whether keys are still queued, then flush or destroy the buffer and close the
 * stream before they read the file back, so that no bytes are left in the stream.
 */
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

#include "buffers/buffer.h"
#include "testfiles.h"

class BufferTest : public WorkingDirectoryTest
{
protected:
    void SetUp() override
    {
        WorkingDirectoryTest::SetUp();
        // Signs alternate and no value repeats, so a lost, swapped or doubled key shows in a plain
        // comparison.
        aTen = {10, -20, 30, -40, 50, -60, 70, -80, 90, -100};
        writeFile("ten.bin", aTen);
    }

    // Without trunc this mode keeps the contents and creates nothing, so the file must have been
    // written before.
    std::fstream open(const std::string& sName)
    {
        return std::fstream(sName, std::ios::in | std::ios::out | std::ios::binary);
    }

    std::vector<int16_t> aTen;
};

TEST_F(BufferTest, RefillsInBlocksAndHandsOutFileOrder)
{
    std::fstream file = open("ten.bin");
    Buffer buffer(&file, 4);
    Key key;
    std::vector<std::streamoff> aPosition;
    std::vector<int16_t> aRead;
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_TRUE(buffer.read(key));
        aRead.push_back(key.getKey());
        // The first read fetches keys 1 to 4 and leaves the stream at byte 8; the fifth finds the
        // queue empty and fetches four more, to byte 16. The last refill isn't sampled: it comes
        // up short, and tellg gives -1 on a failed stream.
        if (i == 0 || i == 4)
            aPosition.push_back(file.tellg());
    }
    EXPECT_EQ(aRead, aTen);
    EXPECT_EQ(aPosition, (std::vector<std::streamoff>{8, 16}));  // refills of 4, 4, then 2
    // The marker value shows that a read at the end leaves the caller's key alone, the second time
    // as well as the first.
    key.setKey(1234);
    EXPECT_FALSE(buffer.read(key));
    EXPECT_EQ(key.getKey(), 1234);
    EXPECT_FALSE(buffer.read(key));
    EXPECT_EQ(key.getKey(), 1234);
}

TEST_F(BufferTest, TrailingOddByteIsDropped)
{
    std::vector<unsigned char> aByte = readBytes("ten.bin");
    aByte.push_back(0x7F);
    writeBytes("odd.bin", aByte);
    std::fstream file = open("odd.bin");
    // With 21 bytes and blocks of 3 keys, three refills take 18 bytes, and the last finds 3: the
    // key -100 and half a key.
    Buffer buffer(&file, 3);
    Key key;
    std::vector<int16_t> aRead;
    while (buffer.read(key))
        aRead.push_back(key.getKey());
    EXPECT_EQ(aRead, aTen);
}

TEST_F(BufferTest, CapacityZeroReadsNothingAndWritesOnlyOnFlush)
{
    std::fstream file = open("ten.bin");
    {
        // The cast makes the 0 a count; a bare 0 could also stand for a null pointer.
        Buffer buffer(&file, uint32_t(0));
        Key key(99);
        EXPECT_FALSE(buffer.read(key));
        EXPECT_EQ(key.getKey(), 99);
        // Position 0 also shows that no read was tried and failed, which would give -1.
        EXPECT_EQ(file.tellg(), 0);
        buffer.write(Key(1));
        buffer.write(Key(2));
        // The queue holds 1, then 2 keys, and so never equals a capacity of 0; only the flush
        // moves them, as 4 bytes.
        EXPECT_EQ(file.tellp(), 0);
        buffer.flush();
        EXPECT_EQ(file.tellp(), 4);
    }
    file.close();
    // The file was opened without truncation, so the two keys replace 10 and -20 at its start.
    EXPECT_EQ(readFile("ten.bin")[1], 2);
}

TEST_F(BufferTest, WritesOutExactlyWhenTheQueueIsFull)
{
    std::fstream file("out.bin", std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    {
        Buffer single(&file, 1);
        single.write(Key(5));
        EXPECT_EQ(file.tellp(), 2);
    }
    Buffer buffer(&file, 3);
    buffer.write(Key(1));
    buffer.write(Key(2));
    EXPECT_EQ(file.tellp(), 2);
    buffer.write(Key(3));
    // The first buffer left the stream at byte 2, and three keys of 2 bytes bring it to 8.
    EXPECT_EQ(file.tellp(), 8);
    buffer.write(Key(4));
    EXPECT_EQ(file.tellp(), 8);  // waits in the queue
    buffer.flush();
    file.close();
    EXPECT_EQ(readFile("out.bin"), (std::vector<int16_t>{5, 1, 2, 3, 4}));
}

// A transfer size moves more keys per transfer, never fewer than the
// capacity, and hands out and places the same keys in the same order; a
// connect goes back to the capacity.
TEST_F(BufferTest, ATransferSizeMovesMoreKeysAtOnceAndTheSameKeys)
{
    const struct
    {
        uint32_t uCapacity;
        uint32_t uTransfer;
        // The larger of the two sizes decides. Capacity 4 with transfers of 1 still refills by 4
        // keys, to bytes 8 and 16, while transfers of 6 keys reach byte 12 at once and cover the
        // fifth key too.
        std::vector<std::streamoff> aPosition;  // after the 1st and the 5th key read
    } CASES[] = {{2, 4, {8, 16}}, {4, 1, {8, 16}}, {1, 10, {20, 20}}, {3, 6, {12, 12}}};
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(std::to_string(testCase.uCapacity) + " keys, transfers of " + std::to_string(testCase.uTransfer));
        std::fstream file = open("ten.bin");
        Buffer buffer(&file, testCase.uCapacity);
        buffer.setTransferSize(testCase.uTransfer);
        Key key;
        std::vector<std::streamoff> aPosition;
        std::vector<int16_t> aRead;
        while (buffer.read(key))
        {
            aRead.push_back(key.getKey());
            if (aRead.size() == 1 || aRead.size() == 5)
                aPosition.push_back(file.tellg());
        }
        EXPECT_EQ(aRead, aTen);
        EXPECT_EQ(aPosition, testCase.aPosition);
    }

    std::fstream file("out.bin", std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    Buffer buffer(&file, 2);
    buffer.setTransferSize(3);
    buffer.write(Key(1));
    buffer.write(Key(2));
    EXPECT_EQ(file.tellp(), 0);  // waits for a whole transfer
    EXPECT_EQ(buffer.queuedCount(), 2u);
    buffer.write(Key(3));
    EXPECT_EQ(file.tellp(), 6);
    buffer.connect(&file, &file, 2);
    buffer.write(Key(4));
    buffer.write(Key(5));
    // Two keys take the stream from 6 to 10; had the transfer size of 3 outlived the connect, they
    // would still be queued.
    EXPECT_EQ(file.tellp(), 10);  // the capacity again
    buffer.flush();
    file.close();
    EXPECT_EQ(readFile("out.bin"), (std::vector<int16_t>{1, 2, 3, 4, 5}));
}

// writeIf stores the key either way: a key it is told not to write must
// neither reach the file, nor count towards a full queue, nor be handed back.
TEST_F(BufferTest, WriteIfQueuesOnlyTheKeysItIsToldTo)
{
    std::fstream file("out.bin", std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    {
        Buffer single(&file, 1);
        single.writeIf(Key(99), false);
        // At capacity 1 a counted key goes out at once, so an unmoved position proves that 99
        // wasn't counted.
        EXPECT_EQ(file.tellp(), 0);
        single.writeIf(Key(5), true);
        EXPECT_EQ(file.tellp(), 2);
    }
    Buffer buffer(&file, 3);
    buffer.writeIf(Key(1), true);
    buffer.writeIf(Key(98), false);
    buffer.writeIf(Key(2), true);
    buffer.writeIf(Key(97), false);
    EXPECT_EQ(file.tellp(), 2);
    buffer.writeIf(Key(3), true);
    EXPECT_EQ(file.tellp(), 8);
    buffer.writeIf(Key(96), false);
    buffer.writeIf(Key(4), true);
    buffer.writeIf(Key(95), false);
    // Keys 1 to 3 have gone out, 96 was overwritten by 4, and 95 lies beyond the count.
    EXPECT_EQ(std::vector<key_type>(buffer.queuedKeys(), buffer.queuedKeys() + buffer.queuedCount()),
              (std::vector<key_type>{4}));
    // Dropping the queued 4 leaves the flush nothing to write, so the file ends with 3.
    buffer.forgetQueuedKeys();
    buffer.flush();
    file.close();
    EXPECT_EQ(readFile("out.bin"), (std::vector<int16_t>{5, 1, 2, 3}));
}

TEST_F(BufferTest, ConnectKeepsQueuedKeys)
{
    writeFile("other.bin", {7, 8});
    // The streams outlive the buffers that use them.
    std::fstream first = open("ten.bin");
    std::fstream second = open("other.bin");
    std::fstream out("out.bin", std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    Buffer buffer(&first, 4);
    Key key;
    ASSERT_TRUE(buffer.read(key));
    // Three keys still queued from the first stream come out first.
    buffer.connect(&second, &out, 2);
    std::vector<int16_t> aRead;
    while (buffer.read(key))
        aRead.push_back(key.getKey());
    // The keys from 50 on stay unread in the first file: once the queue is empty, refills come
    // from the second.
    EXPECT_EQ(aRead, (std::vector<int16_t>{-20, 30, -40, 7, 8}));

    // A smaller capacity than the queue already holds is never met again.
    Buffer writer(&out, 4);
    writer.write(Key(1));
    writer.write(Key(2));
    writer.write(Key(3));
    writer.connect(&out, &out, 2);
    writer.write(Key(4));
    // The fourth key makes a queue of 4, past the new capacity of 2, so nothing goes out before
    // the flush writes all 8 bytes. Reading through the other buffer has not moved this stream
    // either.
    EXPECT_EQ(out.tellp(), 0);
    writer.flush();
    EXPECT_EQ(out.tellp(), 8);
}

TEST_F(BufferTest, DestructorFlushesAndResetsTheInputState)
{
    std::fstream file = open("ten.bin");
    {
        // A block of 16 is more than the file holds, so the first refill already runs into the end
        // and sets failbit, which the destructor then has to clear.
        Buffer buffer(&file, 16);
        Key key;
        while (buffer.read(key))
        {
        }
        EXPECT_TRUE(file.fail());
    }
    EXPECT_TRUE(file.good());

    std::fstream out("out.bin", std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    {
        Buffer buffer(&out, 100);
        // One key in a queue of 100 can reach the file only through the destructor.
        buffer.write(Key(-3));
    }
    out.close();
    EXPECT_EQ(readFile("out.bin"), (std::vector<int16_t>{-3}));
}

// Keys travel through the sorters' buffer in the key-file format: least
// significant byte first, 2 bytes a key, a trailing odd byte not a key.
TEST_F(BufferTest, KeysTravelLeastSignificantByteFirst)
{
    {
        std::fstream file("keys.bin", std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
        Buffer writer(&file, 4);
        Key key;
        key.setKey(-2);
        writer.write(key);
        writer.flush();
    }
    // -2 is 0xFFFE, so the low byte FE comes first.
    EXPECT_EQ(readBytes("keys.bin"), (std::vector<unsigned char>{0xFE, 0xFF}));

    writeBytes("known.bin", {0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F, 0x07});
    std::fstream file("known.bin", std::ios::in | std::ios::binary);
    Buffer reader(&file, 4);
    // 34 12 reads as 0x1234, which is 4660, and 00 80 as 0x8000, the smallest key. The first block
    // takes 8 bytes, so the ninth is met alone by the next refill and gives no key.
    EXPECT_EQ(readAll(reader), (std::vector<int16_t>{4660, -1, -32768, 32767}));
}

TEST(BufferDefault, ANeverConnectedBufferReadsNothing)
{
    Buffer buffer;
    Key key(3);
    // There is no stream to refill from, so the read has to report the end without using one.
    EXPECT_FALSE(buffer.read(key));
}
