#include <gtest/gtest.h>

#include <system_error>

#include <pthread.h>
#include <vector>

#include "keyfiles/keyfile.h"
#include "sorters/keyarea.h"
#include "sorters/quicksort.h"
#include "testfiles.h"

TEST(KeyArea, HandsOutLeastAndGreatestInSignedOrder)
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

TEST(QuicksortSizing, AreaAndBufferCapacities)
{
    const struct
    {
        uint32_t uMemorySize;
        uint32_t uBufferSize;
        uint32_t uArea;
        uint32_t uBuffer;
    } CASES[] = {
        {100, 1, 4, 1}, {560, 80, 20, 10}, {500, 20, 20, 2}, {100000000, 8192, 4166325, 1024},
        // Budgets that leave fewer than two keys, or wrap below zero.
        {60, 50, 2, 6}, {100000000, 99999994, 2, 12499999}, {10, 500, 2, 62},
    };
    for (const auto& testCase : CASES)
    {
        EXPECT_EQ(Quicksort::AreaCapacity(testCase.uMemorySize, testCase.uBufferSize), testCase.uArea);
        EXPECT_EQ(Quicksort::BufferCapacity(testCase.uBufferSize), testCase.uBuffer);
    }
    EXPECT_EQ(Quicksort::BufferCapacity(0), 1u);
}

class QuicksortTest : public WorkingDirectoryTest
{
};

TEST_F(QuicksortTest, SortsInPlaceAndWritesNothingElse)
{
    std::vector<int16_t> aKey = KeyFile::makeKeys(400, KeyFile::Distribution::Random, 6);
    writeFile("keys.bin", aKey);
    Quicksort sorter;
    sorter.Sort("keys.bin", 300, 100, 1);
    const std::vector<int16_t> aResult = readFile("keys.bin");
    const std::vector<int16_t> aExpected = sortedPrefix(aKey, 300);
    EXPECT_TRUE(std::equal(aExpected.begin(), aExpected.end(), aResult.begin()));
    EXPECT_TRUE(std::equal(aKey.begin() + 300, aKey.end(), aResult.begin() + 300));
    EXPECT_EQ(listFiles(), std::vector<std::string>{"keys.bin"});
}

TEST_F(QuicksortTest, MissingFileIsReportedAndNotCreated)
{
    Quicksort sorter;
    EXPECT_THROW(sorter.Sort("missing.bin", 10, 100, 1), std::system_error);
    EXPECT_TRUE(listFiles().empty());
}

namespace
{
void* sortOnSmallStack(void*)
{
    Quicksort sorter;
    sorter.Sort("deep.bin", 20000, 60, 10);
    return nullptr;
}
}

// With an area of two keys each partition step settles few keys; a sorter
// that recursed into both pieces would go thousands of calls deep. On a
// 256 KiB stack only a logarithmic depth fits.
TEST_F(QuicksortTest, DepthStaysLogarithmicOnATinyArea)
{
    for (KeyFile::Distribution distribution :
         {KeyFile::Distribution::Sorted, KeyFile::Distribution::Reversed, KeyFile::Distribution::Sawtooth,
          KeyFile::Distribution::Random})
    {
        const std::vector<int16_t> aKey = KeyFile::makeKeys(20000, distribution, 9);
        writeFile("deep.bin", aKey);
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 256 * 1024);
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, &attributes, sortOnSmallStack, nullptr), 0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
        EXPECT_EQ(readFile("deep.bin"), sortedPrefix(aKey, aKey.size())) << KeyFile::distributionName(distribution);
    }
}
