// The balanced multiway merge: its buffers from the budget, its pass
// structure and figures, and the pumps of its run generation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "sorters/balancedmerge_multipath.h"
#include "sortharness.h"
#include "testfiles.h"

// The buffers share the budget: b = (budget - 3) / 2 keys, a sixth each in
// an ordinary pass and a quarter each in the last; never less than a key.
TEST(MultipathSizing, BufferSizesFollowTheBudgetAndNeverDropBelowOneKey)
{
    const struct
    {
        uint32_t uMemorySize;
        uint32_t uMerge;
        uint32_t uFinalRead;
        uint32_t uFinalWrite;
    } CASES[] = {
        {100, 8, 12, 12}, {13, 5, 1, 1}, {9, 3, 3, 1},  {3, 1, 1, 1},
        {0, 1, 1, 1},     {20, 1, 2, 2}, {15, 1, 1, 1}, {100000000, 8333333, 12499999, 12499999},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.uMemorySize);
        EXPECT_EQ(BalancedMerge_Multipath::MergeBufferSize(testCase.uMemorySize), testCase.uMerge);
        EXPECT_EQ(BalancedMerge_Multipath::FinalReadBufferSize(testCase.uMemorySize), testCase.uFinalRead);
        EXPECT_EQ(BalancedMerge_Multipath::FinalWriteBufferSize(testCase.uMemorySize), testCase.uFinalWrite);
    }
}

class MultipathTest : public SortHarnessTest
{
};

// With a budget of 20 bytes a chunk is 10 keys: counts around 10, 30, 90
// and 270 give one run, then one, two, three and four passes, with short
// last chunks and sets whose files hold different numbers of runs.
TEST_F(MultipathTest, SortsAcrossEveryPassBoundary)
{
    for (uint32_t uCount : {9u, 10u, 11u, 29u, 30u, 31u, 89u, 90u, 91u, 269u, 270u, 271u, 811u})
    {
        SCOPED_TRACE(std::to_string(uCount) + " keys");
        const std::vector<int16_t> aKey = KeyFile::makeKeys(uCount, KeyFile::Distribution::FewDistinct, uCount);
        writeFile("input.bin", aKey);
        BalancedMerge_Multipath sorter;
        sorter.Sort("input.bin", uCount, 20, 1);
        ASSERT_EQ(readFile("SortedFile.bin"), sortedPrefix(aKey, aKey.size()));
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "input.bin"}));
    }
}

TEST_F(MultipathTest, TheBufferSettingDoesNotChangeTheResult)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(500, KeyFile::Distribution::Random, 2);
    writeFile("input.bin", aKey);
    std::vector<int16_t> aFirst;
    for (uint32_t uBufferSize : {1u, 4096u, 499999994u})
    {
        BalancedMerge_Multipath sorter;
        sorter.Sort("input.bin", 500, 64, uBufferSize);
        const std::vector<int16_t> aResult = readFile("SortedFile.bin");
        if (aFirst.empty())
            aFirst = aResult;
        EXPECT_EQ(aResult, aFirst);
    }
    EXPECT_EQ(aFirst, sortedPrefix(aKey, aKey.size()));
}

TEST_F(MultipathTest, AnEarlierOutputIsReplaced)
{
    writeFile("SortedFile.bin", std::vector<int16_t>(1000, 9));
    writeFile("input.bin", {3, -3});
    BalancedMerge_Multipath sorter;
    sorter.Sort("input.bin", 2, 100, 1);
    EXPECT_EQ(readFile("SortedFile.bin"), (std::vector<int16_t>{-3, 3}));
}

// A chunk of 10 keys (budget 20): runs = ceil(N / 10), passes =
// ceil(log3(N / 10)), and every pass writes every key once more.
TEST_F(MultipathTest, RunsAndPassesFollowTheChunks)
{
    const struct
    {
        size_t uKeys;
        uint64_t uRuns;
        uint64_t uPasses;
    } CASES[] = {{10, 1, 0}, {11, 2, 1}, {30, 3, 1}, {31, 4, 2}, {90, 9, 2}, {91, 10, 3}, {270, 27, 3}, {271, 28, 4}};
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.uKeys);
        const std::vector<int16_t> aKey = KeyFile::makeKeys(testCase.uKeys, KeyFile::Distribution::Random, 31);
        const SortStatistics::Figures figures = sortWith(SortJob::Method::Multiway, aKey, 20, 1);
        EXPECT_EQ(figures.uInitialRuns, testCase.uRuns);
        EXPECT_EQ(figures.uPasses, testCase.uPasses);
        EXPECT_EQ(figures.uKeysWritten, testCase.uKeys * (1 + testCase.uPasses));
        EXPECT_EQ(figures.uKeysRead, testCase.uKeys * (1 + testCase.uPasses));
    }
}

// The chunk sort of a single chunk, all of run generation, sees pumps while
// it runs, and the sorted result is the same.
TEST_F(MultipathTest, ASingleChunksRunGenerationPumps)
{
    const std::vector<int16_t> aRandom = KeyFile::makeKeys(4000000, KeyFile::Distribution::Random, 22);
    writeFile("input.bin", aRandom);
    // One chunk of all the keys: no merge pass, only run generation.
    EXPECT_GT(pumpsDuring([] { BalancedMerge_Multipath().Sort("input.bin", 4000000, 8000000, 1); }), 0u);
    EXPECT_EQ(readFile("SortedFile.bin"), sortedPrefix(aRandom, aRandom.size()));
}
