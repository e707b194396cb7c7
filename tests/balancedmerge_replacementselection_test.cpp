// The replacement-selection balanced merge: its heap and buffers from the
// budget and the buffer setting, its runs, and a heap of many places whose
// tail ends the last runs.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "sorters/balancedmerge_replacementselection.h"
#include "sorters/replacementselection.h"
#include "sortharness.h"
#include "testfiles.h"

TEST(ReplacementSelectionMergeSizing, TheHeapTakesWhatTheBuffersLeaveAndBuffersHoldAtLeastOneKey)
{
    const struct
    {
        uint32_t uMemorySize;
        uint32_t uBufferSize;
        uint32_t uHeap;
        uint32_t uInitialRunBuffer;
        uint32_t uRunBuffer;
    } CASES[] = {
        {800, 200, 100, 34, 66},
        {100, 9, 21, 4, 4},
        {100, 10, 20, 2, 5},
        {100, 12, 19, 3, 4},
        {100, 2, 24, 1, 1},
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

class ReplacementSelectionMergeTest : public SortHarnessTest
{
};

// Strictly descending keys make runs of exactly H keys: a heap of 16
// places (the floor) makes runs of 16 and 7, merged in one pass.
TEST_F(ReplacementSelectionMergeTest, DescendingKeysMakeRunsOfTheHeapSize)
{
    std::vector<int16_t> aKey(23);
    for (size_t i = 0; i < aKey.size(); ++i)
        aKey[i] = int16_t(100 - int(i));
    const SortStatistics::Figures figures = sortWith(SortJob::Method::ReplacementSelection, aKey, 64, 2);
    EXPECT_EQ(figures.uInitialRuns, 2u);
    EXPECT_EQ(figures.uPasses, 1u);
}

// A heap of 200 000 places, whose tail (written by counting its keys) ends
// the last run of run generation and of the pass: the result is the sorted
// input.
TEST_F(ReplacementSelectionMergeTest, ALargeHeapsTailEndsItsRunsInOrder)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(300000, KeyFile::Distribution::Random, 23);
    writeFile("input.bin", aKey);
    BalancedMerge_ReplacementSelection().Sort("input.bin", uint32_t(aKey.size()), 800000, 16);
    EXPECT_EQ(readFile("SortedFile.bin"), sortedPrefix(aKey, aKey.size()));
}
