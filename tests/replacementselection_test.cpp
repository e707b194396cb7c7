#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "keyfiles/keyfile.h"
#include "sorters/balancedmerge_replacementselection.h"
#include "sorters/polyphasemerge.h"
#include "sorters/replacementselection.h"
#include "testfiles.h"

namespace
{
std::vector<int16_t> descending(size_t uCount)
{
    std::vector<int16_t> aKey(uCount);
    for (size_t i = 0; i < uCount; ++i)
        aKey[i] = int16_t(1000 - int(i));
    return aKey;
}
}

class RunGenerationTest : public WorkingDirectoryTest
{
protected:
    // Runs replacement selection over aKey onto uFiles work files and
    // returns the run tables; the runs' keys are checked against the tables.
    std::vector<std::deque<uint32_t>> generate(const std::vector<int16_t>& aKey, uint32_t uHeapPlaces,
                                               uint8_t uFiles)
    {
        writeFile("input.bin", aKey);
        std::fstream input("input.bin", std::ios::in | std::ios::binary);
        std::vector<std::fstream*> aFile;
        for (uint8_t i = 0; i < uFiles; ++i)
            aFile.push_back(new std::fstream("run" + std::to_string(i) + ".bin",
                                             std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc));
        std::vector<PartitionTable> aTable(uFiles);
        ReplacementSelection::RunSettings settings = {uHeapPlaces, 3, uFiles, false};
        const uint32_t uWritten =
            ReplacementSelection::InitialRun(input, aFile, aTable, uint32_t(aKey.size()), settings);
        EXPECT_EQ(uWritten, aKey.size());
        std::vector<std::deque<uint32_t>> aSizes;
        for (uint8_t i = 0; i < uFiles; ++i)
        {
            aFile[i]->close();
            delete aFile[i];
            aSizes.push_back(aTable[i].aPartitionSize);
            // Every run on the file is non-decreasing and the lengths add up.
            const std::vector<int16_t> aRun = readFile("run" + std::to_string(i) + ".bin");
            size_t uOffset = 0;
            for (uint32_t uLength : aTable[i].aPartitionSize)
            {
                EXPECT_TRUE(std::is_sorted(aRun.begin() + std::ptrdiff_t(uOffset),
                                           aRun.begin() + std::ptrdiff_t(uOffset + uLength)));
                uOffset += uLength;
            }
            EXPECT_EQ(uOffset, aRun.size());
        }
        return aSizes;
    }
};

TEST_F(RunGenerationTest, DescendingKeysGiveRunsOfTheHeapSize)
{
    EXPECT_EQ(generate(descending(23), 5, 3),
              (std::vector<std::deque<uint32_t>>{{5, 5}, {5, 3}, {5}}));
    EXPECT_EQ(generate(descending(23), 5, 2),
              (std::vector<std::deque<uint32_t>>{{5, 5, 3}, {5, 5}}));
}

TEST_F(RunGenerationTest, SortedEqualOrSmallInputIsOneRun)
{
    std::vector<int16_t> aSorted(100);
    for (size_t i = 0; i < aSorted.size(); ++i)
        aSorted[i] = int16_t(int(i) - 50);
    EXPECT_EQ(generate(aSorted, 5, 3), (std::vector<std::deque<uint32_t>>{{100}, {}, {}}));
    EXPECT_EQ(generate(std::vector<int16_t>(40, 3), 5, 3), (std::vector<std::deque<uint32_t>>{{40}, {}, {}}));
    EXPECT_EQ(generate({9, -4, 2}, 5, 2), (std::vector<std::deque<uint32_t>>{{3}, {}}));
    EXPECT_EQ(generate({}, 5, 3), (std::vector<std::deque<uint32_t>>{{0}, {}, {}}));
}

TEST_F(RunGenerationTest, RandomKeysGiveRunsAboutTwiceTheHeap)
{
    std::vector<int16_t> aKey(20000);
    uint32_t uState = 12345;
    for (int16_t& key : aKey)
    {
        uState = uState * 1103515245u + 12345u;
        key = int16_t(uState >> 16);
    }
    const std::vector<std::deque<uint32_t>> aSizes = generate(aKey, 100, 3);
    size_t uRuns = 0;
    for (const std::deque<uint32_t>& aSize : aSizes)
        uRuns += aSize.size();
    EXPECT_GT(uRuns, 70u);
    EXPECT_LT(uRuns, 130u);
}

TEST(HeapSizing, WorkedValuesAndClamps)
{
    const struct
    {
        uint32_t uMemorySize;
        uint32_t uBufferSize;
        uint32_t uHeap;
        uint32_t uInitialRunBuffer;
        uint32_t uRunBuffer;
    } CASES[] = {
        {800, 200, 100, 34, 66}, {100, 9, 21, 4, 4}, {100, 10, 20, 2, 5}, {100, 12, 19, 3, 4}, {100, 2, 24, 1, 1},
        // The window's default setting of 1 would give buffers of 0 keys.
        {100, 1, 25, 1, 1},
        // A setting near the budget would wrap or leave a heap of a few places.
        {100000000, 99999994, ReplacementSelection::MIN_HEAP_PLACES, 16666666, 33333330},
        {100, 190, ReplacementSelection::MIN_HEAP_PLACES, 32, 62},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(std::to_string(testCase.uMemorySize) + "/" + std::to_string(testCase.uBufferSize));
        EXPECT_EQ(BalancedMerge_ReplacementSelection::HeapPlaces(testCase.uMemorySize, testCase.uBufferSize),
                  testCase.uHeap);
        EXPECT_EQ(BalancedMerge_ReplacementSelection::InitialRunBufferSize(testCase.uBufferSize),
                  testCase.uInitialRunBuffer);
        EXPECT_EQ(BalancedMerge_ReplacementSelection::RunBufferSize(testCase.uBufferSize), testCase.uRunBuffer);
    }
}

TEST(HeapSizing, PolyphaseWorkedValuesAndClamps)
{
    const struct
    {
        uint32_t uMemorySize;
        uint32_t uBufferSize;
        uint32_t uHeap;
        uint32_t uBuffer;
    } CASES[] = {
        {800, 200, 150, 51}, {100, 8, 23, 3}, {100, 6, 23, 2}, {100, 3, 24, 1}, {100, 2, 24, 2}, {100, 1, 24, 1},
        {100000000, 99999988, ReplacementSelection::MIN_HEAP_PLACES, 24999998},
        {100, 4000, ReplacementSelection::MIN_HEAP_PLACES, 1001},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(std::to_string(testCase.uMemorySize) + "/" + std::to_string(testCase.uBufferSize));
        EXPECT_EQ(PolyphaseMerge::HeapPlaces(testCase.uMemorySize, testCase.uBufferSize), testCase.uHeap);
        EXPECT_EQ(PolyphaseMerge::BufferSize(testCase.uBufferSize), testCase.uBuffer);
    }
}

TEST(FindMinorKey, FirstOfTheLeastInContainerOrder)
{
    const std::vector<KeyContainer> aKey = {KeyContainer(-9, true), KeyContainer(4, false, 1),
                                            KeyContainer(2, false, 0), KeyContainer(2, false, 2),
                                            KeyContainer(-32768, true)};
    EXPECT_EQ(ReplacementSelection::findMinorKey(aKey, false), 2u);
    EXPECT_EQ(ReplacementSelection::findMinorKey({KeyContainer(7, true)}, false), 0u);
}

// The heap's layout against a reference heap (the standard library's):
// built by makeHeap and stepped by replaceFront, the same keys come out in
// the same order.
TEST(HeapSteps, MatchTheStandardHeapOnRandomStreams)
{
    for (size_t uPlaces : {1, 2, 3, 16, 1000})
    {
        SCOPED_TRACE(uPlaces);
        const std::vector<int16_t> aKey = KeyFile::makeKeys(uPlaces + 5000, KeyFile::Distribution::FewDistinct, 7);
        std::vector<KeyContainer> ours;
        for (size_t i = 0; i < uPlaces; ++i)
            ours.push_back(KeyContainer(aKey[i], i % 3 == 0));
        std::vector<KeyContainer> reference = ours;
        ReplacementSelection::makeHeap(ours, false);
        for (size_t i = 1; i < ours.size(); ++i)
        {
            const size_t iParent = (i - 1) / ReplacementSelection::HEAP_ARITY;
            ASSERT_FALSE(LessHeapContainerKey()(ours[iParent], ours[i])) << "node " << i;
        }
        std::make_heap(reference.begin(), reference.end(), LessHeapContainerKey());
        for (size_t i = uPlaces; i < aKey.size(); ++i)
        {
            ASSERT_EQ(ours.front().key.getKey(), reference.front().key.getKey()) << i;
            ASSERT_EQ(ours.front().isMarked, reference.front().isMarked) << i;
            const KeyContainer next(aKey[i], aKey[i] < ours.front().key.getKey());
            ReplacementSelection::replaceFront(ours, next);
            std::pop_heap(reference.begin(), reference.end(), LessHeapContainerKey());
            reference.back() = next;
            std::push_heap(reference.begin(), reference.end(), LessHeapContainerKey());
        }
    }
}
