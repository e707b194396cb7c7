// The write queue of both buffers: what it hands on is exactly the keys it
// counted, in order, however its storage grows, is bounded or is reused.
// Its first storage holds 4096 keys, so the counts below cross that and
// the doublings after it.
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <vector>

#include "buffers/keyqueue.h"

namespace
{
// The largest block this test program asked for since the last reset.
size_t uLargestAllocation = 0;
}

void* operator new(size_t uBytes)
{
    if (uBytes > uLargestAllocation)
        uLargestAllocation = uBytes;
    if (void* p = std::malloc(uBytes == 0 ? 1 : uBytes))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

namespace
{
// uCount keys that differ from their neighbours, from the uFirst-th on: a
// slot that keeps an old key or a key put in the wrong slot shows.
std::vector<key_type> keysFrom(size_t uFirst, size_t uCount)
{
    std::vector<key_type> aKey(uCount);
    for (size_t i = 0; i < uCount; ++i)
        aKey[i] = key_type(int((uFirst + i) * 7919 % 65536) - 32768);
    return aKey;
}

void pushAll(KeyQueue& queue, const std::vector<key_type>& aKey)
{
    for (key_type key : aKey)
        queue.push(key);
}

std::vector<key_type> contents(const KeyQueue& queue)
{
    return std::vector<key_type>(queue.data(), queue.data() + queue.size());
}
}

// A capacity bounds the storage growth takes, not the keys: a buffer that
// queues past it still loses none.
TEST(KeyQueueTest, PushKeepsEveryKeyInOrderAcrossGrowthAndBounds)
{
    const struct
    {
        size_t uCapacity;  // 0: no bound
        size_t uCount;
    } CASES[] = {
        {0, 0},       {0, 1},       {0, 4095},     {0, 4096},    {0, 4097},      {0, 20000},
        {1, 1},       {1, 5},       {3, 4100},     {10, 10},     {10, 11},       {4096, 4096},
        {4096, 4097}, {5000, 5000}, {5000, 12000}, {8192, 8193}, {100000, 9000},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE("capacity " + std::to_string(testCase.uCapacity) + ", " + std::to_string(testCase.uCount) +
                     " keys");
        KeyQueue queue;
        queue.setBufferSize(testCase.uCapacity);
        const std::vector<key_type> aKey = keysFrom(0, testCase.uCount);
        pushAll(queue, aKey);
        ASSERT_EQ(queue.size(), aKey.size());
        EXPECT_EQ(contents(queue), aKey);
    }
}

// A key not taken is stored all the same, so it needs a slot even when the
// storage is full, and the next key takes its place.
TEST(KeyQueueTest, PushIfCountsOnlyTheKeysTaken)
{
    const struct
    {
        const char* sName;
        size_t uCapacity;
        size_t uCount;
        bool (*isTaken)(size_t uIndex);
    } CASES[] = {
        {"none taken", 0, 5000, [](size_t) { return false; }},
        {"every third not taken", 0, 20000, [](size_t uIndex) { return uIndex % 3 != 0; }},
        {"every third not taken, bounded", 10, 20000, [](size_t uIndex) { return uIndex % 3 != 0; }},
        // The first key not taken comes when the first storage is full.
        {"not taken on a full storage", 0, 5000, [](size_t uIndex) { return uIndex < 4096 || uIndex % 2 == 1; }},
        {"not taken on a full bounded storage", 10, 30, [](size_t uIndex) { return uIndex < 10 || uIndex % 2 == 1; }},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sName);
        KeyQueue queue;
        queue.setBufferSize(testCase.uCapacity);
        const std::vector<key_type> aKey = keysFrom(0, testCase.uCount);
        std::vector<key_type> aTaken;
        for (size_t i = 0; i < aKey.size(); ++i)
        {
            queue.pushIf(aKey[i], testCase.isTaken(i));
            if (testCase.isTaken(i))
                aTaken.push_back(aKey[i]);
        }
        ASSERT_EQ(queue.size(), aTaken.size());
        EXPECT_EQ(contents(queue), aTaken);
        queue.push(7);
        aTaken.push_back(7);
        EXPECT_EQ(contents(queue), aTaken);
    }
}

// The buffers set the capacity again when they are reused, at times with
// keys still queued: a capacity below what the queue already holds, or
// raised above it, changes none of the keys.
TEST(KeyQueueTest, ACapacitySetWhileKeysAreQueuedKeepsEveryKey)
{
    const struct
    {
        size_t uCapacity;
        size_t uCount;  // keys pushed after it is set
    } PHASES[] = {{8192, 5000}, {10, 20000}, {100000, 30000}};
    KeyQueue queue;
    std::vector<key_type> aKey;
    for (const auto& phase : PHASES)
    {
        SCOPED_TRACE("capacity " + std::to_string(phase.uCapacity) + " after " + std::to_string(aKey.size()) + " keys");
        queue.setBufferSize(phase.uCapacity);
        const std::vector<key_type> aMore = keysFrom(aKey.size(), phase.uCount);
        pushAll(queue, aMore);
        aKey.insert(aKey.end(), aMore.begin(), aMore.end());
        ASSERT_EQ(queue.size(), aKey.size());
        EXPECT_EQ(contents(queue), aKey);
    }
}

TEST(KeyQueueTest, ClearForgetsTheKeysAndKeepsTheStorage)
{
    KeyQueue queue;
    pushAll(queue, keysFrom(0, 10000));
    const key_type* pStore = queue.data();
    queue.clear();
    EXPECT_EQ(queue.size(), 0u);

    const std::vector<key_type> aKey = keysFrom(10000, 10000);
    pushAll(queue, aKey);
    EXPECT_EQ(queue.data(), pStore);
    EXPECT_EQ(contents(queue), aKey);
}

// The bound is memory the buffer setting promised: growth up to it takes
// that much, not the doubling a vector's resize would pick.
TEST(KeyQueueTest, GrowthUpToTheBoundTakesNoMoreThanTheBound)
{
    for (size_t uBound : {4097u, 5000u, 6000u})
    {
        SCOPED_TRACE("bound " + std::to_string(uBound));
        const std::vector<key_type> aKey = keysFrom(0, uBound);
        KeyQueue queue;
        queue.setBufferSize(uBound);
        uLargestAllocation = 0;
        pushAll(queue, aKey);
        EXPECT_LE(uLargestAllocation, uBound * sizeof(key_type));
        EXPECT_EQ(contents(queue), aKey);
    }
}

// A transfer size below the buffer size does not make writes go out
// sooner: the queue reports full at the larger of the two, and a buffer of
// no size with a transfer size set goes out at that.
TEST(KeyQueueTest, ReportsFullAtTheTransferSizeNeverBelowTheBufferSize)
{
    const struct
    {
        size_t uBufferSize;
        size_t uTransferSize;
        std::vector<size_t> aFull;  // the pushes, counted from 1, that report full
    } CASES[] = {
        {4, 0, {4, 8}},
        {4, 1, {4, 8}},
        {4, 3, {4, 8}},
        {0, 3, {3, 6, 9}},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE("buffer size " + std::to_string(testCase.uBufferSize) + ", transfer size " +
                     std::to_string(testCase.uTransferSize));
        KeyQueue queue;
        queue.setBufferSize(testCase.uBufferSize);
        queue.setTransferSize(testCase.uTransferSize);
        std::vector<size_t> aFull;
        for (size_t i = 1; i <= 10; ++i)
        {
            // The owner writes a full queue out and clears it.
            if (queue.push(key_type(i)))
            {
                aFull.push_back(i);
                queue.clear();
            }
        }
        EXPECT_EQ(aFull, testCase.aFull);
    }
}
