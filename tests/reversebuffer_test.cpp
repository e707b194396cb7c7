#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "buffers/buffer.h"
#include "buffers/reversebuffer.h"
#include "runtime/sortcounters.h"
#include "testfiles.h"

// Each case runs on a descriptor (positioned transfers) and on a stream
// (a seek before each transfer): the same keys must come and go.
class ReverseBufferTest : public WorkingDirectoryTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        WorkingDirectoryTest::SetUp();
        writeFile("keys.bin", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        iFile = open("keys.bin", O_RDWR | O_CLOEXEC);
        ASSERT_GE(iFile, 0);
        // Unbuffered, so that a placed block is in the file, as on a descriptor.
        stream.rdbuf()->pubsetbuf(nullptr, 0);
        stream.open("keys.bin", std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(stream.is_open());
    }
    // Connects the buffer to the file in the case's way.
    void attach(ReverseBuffer& buffer, uint_fast32_t uStart, uint_fast32_t uCapacity)
    {
        if (GetParam())
            buffer.connect(&stream, uStart, uCapacity);
        else
            buffer.connect(iFile, uStart, uCapacity);
    }

    std::fstream stream;
    void TearDown() override
    {
        if (iFile >= 0)
            close(iFile);
        WorkingDirectoryTest::TearDown();
    }

    int iFile = -1;
};

TEST_P(ReverseBufferTest, ReaderHandsOutStartPositionDownToZero)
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
        ReverseBuffer buffer;
        attach(buffer, testCase.uStart, testCase.uCapacity);
        EXPECT_EQ(readAll(buffer), testCase.aExpected) << "start " << testCase.uStart;
        Key key(77);
        EXPECT_FALSE(buffer.read(key));
        EXPECT_EQ(key.getKey(), 77);
    }
}

TEST_P(ReverseBufferTest, CapacityZeroReadsNothingAndWritesOnlyOnFlush)
{
    {
        ReverseBuffer buffer;
        attach(buffer, 4, 0);
        Key key(1);
        EXPECT_FALSE(buffer.read(key));
        buffer.write(Key(-1));
        EXPECT_EQ(readFile("keys.bin")[4], 4);
    }
    EXPECT_EQ(readFile("keys.bin")[4], -1);
}

TEST_P(ReverseBufferTest, WriterPlacesKeysDownwardsWhenTheQueueFills)
{
    {
        ReverseBuffer buffer;
        attach(buffer, 9, 2);
        buffer.write(Key(-9));
        EXPECT_EQ(readFile("keys.bin")[9], 9);  // still queued
        buffer.write(Key(-8));
        EXPECT_EQ(readFile("keys.bin")[8], -8);
        EXPECT_EQ(readFile("keys.bin")[9], -9);
        buffer.write(Key(-7));
        buffer.write(Key(-6));
        EXPECT_EQ(readFile("keys.bin"), (std::vector<int16_t>{0, 1, 2, 3, 4, 5, -6, -7, -8, -9, 10, 11}));
        buffer.write(Key(-5));  // placed by the destructor
    }
    EXPECT_EQ(readFile("keys.bin"), (std::vector<int16_t>{0, 1, 2, 3, 4, -5, -6, -7, -8, -9, 10, 11}));
}

TEST_P(ReverseBufferTest, WriteIfPlacesOnlyTheKeysItIsToldTo)
{
    {
        ReverseBuffer buffer;
        attach(buffer, 9, 2);
        buffer.writeIf(Key(-9), true);
        buffer.writeIf(Key(99), false);
        EXPECT_EQ(readFile("keys.bin")[9], 9);  // one key queued: not full
        buffer.writeIf(Key(-8), true);
        buffer.writeIf(Key(98), false);
        buffer.writeIf(Key(-7), true);
        buffer.writeIf(Key(97), false);
        EXPECT_EQ(std::vector<key_type>(buffer.queuedKeys(), buffer.queuedKeys() + buffer.queuedCount()),
                  (std::vector<key_type>{-7}));
        buffer.forgetQueuedKeys();
    }
    EXPECT_EQ(readFile("keys.bin"), (std::vector<int16_t>{0, 1, 2, 3, 4, 5, 6, 7, -8, -9, 10, 11}));
}

TEST_P(ReverseBufferTest, FlushPlacesThreeKeysAndLeavesTheRest)
{
    ReverseBuffer buffer;
    attach(buffer, 9, 4);
    buffer.write(Key(100));
    buffer.write(Key(200));
    buffer.write(Key(300));
    buffer.flush();
    EXPECT_EQ(readFile("keys.bin"), (std::vector<int16_t>{0, 1, 2, 3, 4, 5, 6, 300, 200, 100, 10, 11}));
}

TEST_P(ReverseBufferTest, ReaderAndWriterShareOneFile)
{
    ReverseBuffer reader;
    attach(reader, 11, 3);
    ReverseBuffer writer;
    attach(writer, 11, 3);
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

TEST_P(ReverseBufferTest, OutOfRangeNeverCorruptsTheFile)
{
    {
        // Positions past the end of the file hand out nothing.
        ReverseBuffer reader;
        attach(reader, 40, 4);
        Key key(5);
        EXPECT_FALSE(reader.read(key));
        EXPECT_EQ(key.getKey(), 5);
        // A writer started at 1 places two keys; a third is dropped.
        ReverseBuffer writer;
        attach(writer, 1, 8);
        writer.write(Key(-1));
        writer.write(Key(-2));
        writer.write(Key(-3));
    }
    EXPECT_EQ(readFile("keys.bin"), (std::vector<int16_t>{-2, -1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

// A read that fails is an error, never the end of the keys; a write that
// fails keeps its keys queued, in the order queued.
TEST_F(ReverseBufferTest, AFailedTransferThrowsAndKeepsTheKeysQueued)
{
    const int iWriteOnly = open("keys.bin", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(iWriteOnly, 0);
    {
        ReverseBuffer reader(iWriteOnly, 11, 4);
        Key key;
        EXPECT_THROW(reader.read(key), std::system_error);
    }
    close(iWriteOnly);
    const int iReadOnly = open("keys.bin", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(iReadOnly, 0);
    {
        ReverseBuffer writer(iReadOnly, 11, 2);
        writer.write(Key(-11));
        EXPECT_THROW(writer.write(Key(-10)), std::system_error);
        ASSERT_EQ(writer.queuedCount(), 2u);
        EXPECT_EQ(writer.queuedKeys()[0], -11);
        EXPECT_EQ(writer.queuedKeys()[1], -10);
        writer.forgetQueuedKeys();
    }
    close(iReadOnly);
    EXPECT_EQ(readFile("keys.bin"), (std::vector<int16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

INSTANTIATE_TEST_SUITE_P(DescriptorAndStream, ReverseBufferTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& testInfo) {
                             return std::string(testInfo.param ? "stream" : "descriptor");
                         });

TEST(ReverseBufferDefault, ANeverConnectedBufferIsDestroyedWithoutAStream)
{
    EXPECT_NO_THROW({ ReverseBuffer buffer; });
}

// Whatever the read-ahead asks of the system, the reads alone decide the
// keys: a file read backwards in full, over several read-ahead stretches,
// hands out every key once, in order, and transfers each key once; a writer
// on the same descriptor rewrites each position once; the descriptor's
// offset is never moved.
class ReverseBufferReadAheadTest : public WorkingDirectoryTest
{
protected:
    // A key that tells its position apart from its neighbours'.
    static key_type keyAt(uint32_t uPosition) { return key_type(uint16_t(uPosition * 40503u + 17u)); }

    void makeFile(uint32_t uKeys)
    {
        std::vector<int16_t> aKey(uKeys);
        for (uint32_t i = 0; i < uKeys; ++i)
            aKey[i] = keyAt(i);
        writeFile("big.bin", aKey);
    }
};

TEST_F(ReverseBufferReadAheadTest, EveryKeyIsTransferredAndHandedOutOnce)
{
    const uint32_t STRETCH = uint32_t(ReverseBuffer::READ_AHEAD_KEYS);
    const struct
    {
        uint32_t uKeys;      // in the file
        uint32_t uStart;     // the reader's first position
        uint32_t uCapacity;  // keys per block
        uint32_t uFloor;     // the read-ahead floor
        uint32_t uTransfer;  // the transfer size (0: none set)
    } CASES[] = {
        {1, 0, 1024, 0, 0},
        {7, 6, 3, 0, 0},
        {1000, 999, 1, 0, 0},
        {STRETCH - 1, STRETCH - 2, 1024, 0, 0},
        {STRETCH + 1, STRETCH, 1024, 0, 0},
        {2 * STRETCH + 3, 2 * STRETCH + 2, 1000, 0, 0},
        {2 * STRETCH + 3, 2 * STRETCH + 2, 7, STRETCH + 11, 0},
        {2 * STRETCH + 3, 2 * STRETCH - 5, STRETCH + 5, 3, 0},
        {3 * STRETCH + 1, 3 * STRETCH, 2 * STRETCH + 1, 0, 0},
        {STRETCH / 2, STRETCH / 2 - 1, 4096, STRETCH, 0},  // the floor above the reader
        // Transfers larger than the blocks, stopping at the floor, then
        // blocks of the capacity below it.
        {100, 99, 3, 0, 10},
        {100, 99, 3, 41, 10},
        {100, 99, 7, 95, 200},
        {2 * STRETCH + 3, 2 * STRETCH + 2, 1024, STRETCH + 11, 32768},
        {STRETCH / 2, STRETCH / 2 - 1, 1024, STRETCH, 32768},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(std::to_string(testCase.uKeys) + " keys from " + std::to_string(testCase.uStart) + ", blocks of " +
                     std::to_string(testCase.uCapacity) + ", floor " + std::to_string(testCase.uFloor) +
                     ", transfers of " + std::to_string(testCase.uTransfer));
        makeFile(testCase.uKeys);
        const int iFile = open("big.bin", O_RDWR | O_CLOEXEC);
        ASSERT_GE(iFile, 0);
        IoCount::reset();
        std::vector<int16_t> aRead;
        {
            ReverseBuffer reader(iFile, testCase.uStart, testCase.uCapacity);
            reader.setReadAheadFloor(testCase.uFloor);
            if (testCase.uTransfer > 0)
                reader.setTransferSize(testCase.uTransfer);
            aRead = readAll(reader);
        }
        EXPECT_EQ(IoCount::totals().uKeysRead, uint64_t(testCase.uStart) + 1);
        ASSERT_EQ(aRead.size(), size_t(testCase.uStart) + 1);
        size_t uWrong = 0;
        for (size_t i = 0; i < aRead.size(); ++i)
            uWrong += aRead[i] != keyAt(uint32_t(testCase.uStart - i));
        EXPECT_EQ(uWrong, 0u);
        EXPECT_EQ(lseek(iFile, 0, SEEK_CUR), 0);
        close(iFile);
    }
}

TEST_F(ReverseBufferReadAheadTest, AReaderAndAWriterOnOneDescriptorRewriteEachPositionOnce)
{
    const uint32_t STRETCH = uint32_t(ReverseBuffer::READ_AHEAD_KEYS);
    const struct
    {
        uint32_t uKeys;
        uint32_t uCapacity;
        uint32_t uTransfer;  // both sides' (0: none set)
    } CASES[] = {{13, 4, 0}, {STRETCH + 7, 1024, 0}, {2 * STRETCH + 3, 999, 0}, {13, 4, 5}, {STRETCH + 7, 1024, 32768}};
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(std::to_string(testCase.uKeys) + " keys, blocks of " + std::to_string(testCase.uCapacity) +
                     ", transfers of " + std::to_string(testCase.uTransfer));
        makeFile(testCase.uKeys);
        const int iFile = open("big.bin", O_RDWR | O_CLOEXEC);
        ASSERT_GE(iFile, 0);
        IoCount::reset();
        {
            ReverseBuffer reader(iFile, testCase.uKeys - 1, testCase.uCapacity);
            ReverseBuffer writer(iFile, testCase.uKeys - 1, testCase.uCapacity);
            if (testCase.uTransfer > 0)
            {
                reader.setTransferSize(testCase.uTransfer);
                writer.setTransferSize(testCase.uTransfer);
            }
            Key key;
            while (reader.read(key))
                writer.write(Key(key_type(~key.getKey())));
            writer.flush();
        }
        EXPECT_EQ(IoCount::totals().uKeysRead, testCase.uKeys);
        EXPECT_EQ(IoCount::totals().uKeysWritten, testCase.uKeys);
        EXPECT_EQ(lseek(iFile, 0, SEEK_CUR), 0);
        close(iFile);
        const std::vector<int16_t> aResult = readFile("big.bin");
        ASSERT_EQ(aResult.size(), size_t(testCase.uKeys));
        size_t uWrong = 0;
        for (uint32_t i = 0; i < testCase.uKeys; ++i)
            uWrong += aResult[i] != key_type(~keyAt(i));
        EXPECT_EQ(uWrong, 0u);
    }
}

// Two readers with large transfers meet in a stretch, as the quicksort's
// two ends do: a forward one from its first key, a backward one from its
// last, taking turns as the case says. Every key is handed out once, by the
// reader whose side it lies on, and each reader takes at most half the
// keys still unread at a time, so few keys are transferred twice.
TEST_F(ReverseBufferReadAheadTest, ReadersSharingAStretchTakeHalfOfWhatIsLeft)
{
    const struct
    {
        uint32_t uKeys;
        uint32_t uCapacity;
        uint32_t uTransfer;
        uint32_t uLowerTurns;  // forward reads per backward read
        uint64_t uMostRead;    // keys transferred in all
    } CASES[] = {
        {50, 1, 32768, 1, 50},
        {1000, 4, 64, 1, 1000},
        {100000, 1024, 32768, 1, 100000 + 2 * 1024},
        {100000, 1024, 32768, 3, 100000 + 32768},
        {7, 1, 3, 2, 7 + 3},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(std::to_string(testCase.uKeys) + " keys, blocks of " + std::to_string(testCase.uCapacity) +
                     ", transfers of " + std::to_string(testCase.uTransfer) + ", " +
                     std::to_string(testCase.uLowerTurns) + " forward reads a turn");
        makeFile(testCase.uKeys);
        const int iFile = open("big.bin", O_RDWR | O_CLOEXEC);
        ASSERT_GE(iFile, 0);
        std::fstream stream("big.bin", std::ios::in | std::ios::binary);
        IoCount::reset();
        int_fast32_t iFirstUnread = 0;
        int_fast32_t iLastUnread = int_fast32_t(testCase.uKeys) - 1;
        size_t uWrong = 0;
        {
            Buffer lower(&stream, nullptr, testCase.uCapacity);
            ReverseBuffer upper(iFile, uint_fast32_t(iLastUnread), testCase.uCapacity);
            lower.setTransferSize(testCase.uTransfer);
            upper.setTransferSize(testCase.uTransfer);
            lower.shareStretch(&iFirstUnread, &iLastUnread);
            upper.shareStretch(&iFirstUnread, &iLastUnread);
            Key key;
            while (iFirstUnread <= iLastUnread)
            {
                for (uint32_t uTurn = 0; uTurn < testCase.uLowerTurns && iFirstUnread <= iLastUnread; ++uTurn)
                {
                    ASSERT_TRUE(lower.read(key));
                    uWrong += key.getKey() != keyAt(uint32_t(iFirstUnread++));
                }
                if (iFirstUnread <= iLastUnread)
                {
                    ASSERT_TRUE(upper.read(key));
                    uWrong += key.getKey() != keyAt(uint32_t(iLastUnread--));
                }
            }
        }
        EXPECT_EQ(uWrong, 0u);
        EXPECT_GE(IoCount::totals().uKeysRead, uint64_t(testCase.uKeys));
        EXPECT_LE(IoCount::totals().uKeysRead, testCase.uMostRead);
        close(iFile);
    }
}
