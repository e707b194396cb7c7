// What the merge sorters do beyond the shared oracle: the run-count pairs the
// polyphase merge must finish from, and the multiway merge's pass structure.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QCoreApplication>

#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "sorters/balancedmerge_multipath.h"
#include "sorters/balancedmerge_replacementselection.h"
#include "runtime/eventpump.h"
#include "runtime/parallelsort.h"
#include "sorters/polyphasemerge.h"
#include "testfiles.h"

class PolyphaseTest : public WorkingDirectoryTest
{
};

// Strictly descending keys give runs of exactly H keys, dealt alternately:
// 2n runs are the pair (n, n), 2n + 1 runs the pair (n + 1, n).
TEST_F(PolyphaseTest, FinishesFromEveryRunCountPair)
{
    const uint32_t uMemorySize = 100;
    const uint32_t uBufferSize = 8;
    const uint32_t uHeap = PolyphaseMerge::HeapPlaces(uMemorySize, uBufferSize);
    for (uint32_t uRuns = 1; uRuns <= 61; ++uRuns)
    {
        SCOPED_TRACE(std::to_string(uRuns) + " runs");
        std::vector<int16_t> aKey(uRuns * uHeap);
        for (size_t i = 0; i < aKey.size(); ++i)
            aKey[i] = int16_t(30000 - int(i));
        writeFile("input.bin", aKey);
        PolyphaseMerge sorter;
        sorter.Sort("input.bin", uint32_t(aKey.size()), uMemorySize, uBufferSize);
        ASSERT_EQ(readFile("SortedFile.bin"), sortedPrefix(aKey, aKey.size()));
        EXPECT_EQ(sorter.MergeStepCount() == 0, uRuns == 1);
        // The real sort takes the phases its plan says (the plan the
        // schedule table is simulated from).
        if (uRuns > 1)
        {
            EXPECT_EQ(int(sorter.MergeStepCount()), PolyphaseMerge::PlanMerge((uRuns + 1) / 2, uRuns / 2).iPhases);
        }
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "input.bin"}));
    }
}

TEST_F(PolyphaseTest, MergeStepsFollowTheFibonacciPadding)
{
    // 5 runs: (3, 2) is already Fibonacci and takes three phases:
    // (3, 2, 0) -> (1, 0, 2) -> (0, 1, 1) -> (1, 0, 0).
    const uint32_t uHeap = PolyphaseMerge::HeapPlaces(100, 8);
    std::vector<int16_t> aKey(5 * uHeap);
    for (size_t i = 0; i < aKey.size(); ++i)
        aKey[i] = int16_t(-int(i));
    writeFile("input.bin", aKey);
    PolyphaseMerge sorter;
    sorter.Sort("input.bin", uint32_t(aKey.size()), 100, 8);
    EXPECT_EQ(sorter.MergeStepCount(), 3u);
    EXPECT_EQ(readFile("SortedFile.bin"), sortedPrefix(aKey, aKey.size()));
}

class MultiwayTest : public WorkingDirectoryTest
{
};

// The buffers share the budget: b = (budget - 3) / 2 keys, a sixth each in
// an ordinary pass and a quarter each in the last; never less than a key.
TEST(MultiwaySizing, BufferSizesFromTheBudget)
{
    const struct
    {
        uint32_t uMemorySize;
        uint32_t uMerge;
        uint32_t uFinalRead;
        uint32_t uFinalWrite;
    } CASES[] = {
        {100, 8, 12, 12},     {13, 5, 1, 1},  {9, 3, 3, 1},  {3, 1, 1, 1},
        {0, 1, 1, 1},         {20, 1, 2, 2},  {15, 1, 1, 1}, {100000000, 8333333, 12499999, 12499999},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.uMemorySize);
        EXPECT_EQ(BalancedMerge_Multipath::MergeBufferSize(testCase.uMemorySize), testCase.uMerge);
        EXPECT_EQ(BalancedMerge_Multipath::FinalReadBufferSize(testCase.uMemorySize), testCase.uFinalRead);
        EXPECT_EQ(BalancedMerge_Multipath::FinalWriteBufferSize(testCase.uMemorySize), testCase.uFinalWrite);
    }
}

// With a budget of 20 bytes a chunk is 10 keys: counts around 10, 30, 90
// and 270 give one run, then one, two, three and four passes, with short
// last chunks and sets whose files hold different numbers of runs.
TEST_F(MultiwayTest, SortsAcrossEveryPassBoundary)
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

TEST_F(MultiwayTest, BufferSettingHasNoEffect)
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

TEST_F(MultiwayTest, ReplacesAnEarlierOutput)
{
    writeFile("SortedFile.bin", std::vector<int16_t>(1000, 9));
    writeFile("input.bin", {3, -3});
    BalancedMerge_Multipath sorter;
    sorter.Sort("input.bin", 2, 100, 1);
    EXPECT_EQ(readFile("SortedFile.bin"), (std::vector<int16_t>{-3, 3}));
}

// Every stage pumps: the stages that used to block (the chunk sort, a
// single-chunk run generation, the polyphase run generation) see pumps
// while they run, and the sorted result is the same.
class PumpingStagesTest : public WorkingDirectoryTest
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char sName[] = "mergesorters_test";
        static char* argv[] = {sName, nullptr};
        if (QCoreApplication::instance() == nullptr)
            new QCoreApplication(argc, argv);
    }

    // Pumps seen while the action runs.
    template <typename Action>
    uint64_t pumpsDuring(Action action)
    {
        const uint64_t uBefore = EventPump::pumpCount();
        action();
        return EventPump::pumpCount() - uBefore;
    }
};

TEST_F(PumpingStagesTest, ChunkSortPumpsWhileWorkersSort)
{
    std::vector<Key> aKey;
    for (int16_t key : KeyFile::makeKeys(8000000, KeyFile::Distribution::Random, 21))
        aKey.push_back(key);
    std::vector<size_t> aBound;
    EXPECT_GT(pumpsDuring([&] { aBound = ParallelSort::sortSlices(aKey, CompareKeys); }), 0u);
    const auto isLess = [](Key key0, Key key1) { return key0.getKey() < key1.getKey(); };
    ParallelSort::SliceMerger<Key, decltype(isLess)> merger(aKey, aBound, isLess);
    std::vector<int16_t> aMerged;
    Key key;
    while (merger.next(key))
        aMerged.push_back(key.getKey());
    EXPECT_EQ(aMerged.size(), aKey.size());
    EXPECT_TRUE(std::is_sorted(aMerged.begin(), aMerged.end()));
}

TEST_F(PumpingStagesTest, SingleChunkMultiwayAndPolyphaseRunGenerationPump)
{
    const std::vector<int16_t> aRandom = KeyFile::makeKeys(4000000, KeyFile::Distribution::Random, 22);
    writeFile("input.bin", aRandom);
    // One chunk of all the keys: no merge pass, only run generation.
    EXPECT_GT(pumpsDuring([] {
                  BalancedMerge_Multipath().Sort("input.bin", 4000000, 8000000, 1);
              }),
              0u);
    ASSERT_EQ(readFile("SortedFile.bin"), sortedPrefix(aRandom, aRandom.size()));
    // Sorted input makes one run: the polyphase sort is run generation only.
    writeFile("input.bin", sortedPrefix(aRandom, aRandom.size()));
    PolyphaseMerge polyphase;
    EXPECT_GT(pumpsDuring([&] { polyphase.Sort("input.bin", 4000000, 4000000, 16); }), 0u);
    EXPECT_EQ(polyphase.MergeStepCount(), 0u);
    EXPECT_EQ(readFile("SortedFile.bin"), sortedPrefix(aRandom, aRandom.size()));
}

// A heap large enough for its tail to be sorted in slices gives the same runs.
TEST_F(PumpingStagesTest, LargeHeapTailIsSortedInSlices)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(300000, KeyFile::Distribution::Random, 23);
    writeFile("input.bin", aKey);
    BalancedMerge_ReplacementSelection().Sort("input.bin", uint32_t(aKey.size()), 800000, 16);
    EXPECT_EQ(readFile("SortedFile.bin"), sortedPrefix(aKey, aKey.size()));
}

// The figures each sort reports, against what they must be.
class SortFiguresTest : public WorkingDirectoryTest
{
protected:
    SortStatistics::Figures sortWith(SortJob::Method method, const std::vector<int16_t>& aKey, uint32_t uMemorySize,
                                     uint32_t uBufferSize)
    {
        writeFile("input.bin", aKey);
        const SortJob::Outcome outcome =
            SortJob::run(method, "input.bin", uint32_t(aKey.size()), uMemorySize, uBufferSize);
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
        return outcome.figures;
    }
};

// A chunk of 10 keys (budget 20): runs = ceil(N / 10), passes =
// ceil(log3(N / 10)), and every pass writes every key once more.
TEST_F(SortFiguresTest, MultiwayRunsAndPassesFollowTheChunks)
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

// Strictly descending keys make runs of exactly H keys.
TEST_F(SortFiguresTest, DescendingInputMakesRunsOfTheHeapSize)
{
    std::vector<int16_t> aKey(23);
    for (size_t i = 0; i < aKey.size(); ++i)
        aKey[i] = int16_t(100 - int(i));
    // Heap of 16 places (the floor): runs of 16 and 7.
    const SortStatistics::Figures replacement = sortWith(SortJob::Method::ReplacementSelection, aKey, 64, 2);
    EXPECT_EQ(replacement.uInitialRuns, 2u);
    EXPECT_EQ(replacement.uPasses, 1u);
    std::vector<int16_t> aLong(16 * 9);
    for (size_t i = 0; i < aLong.size(); ++i)
        aLong[i] = int16_t(1000 - int(i));
    const SortStatistics::Figures polyphase = sortWith(SortJob::Method::Polyphase, aLong, 64, 1);
    EXPECT_EQ(polyphase.uInitialRuns, 9u);
}

// The quicksort counts its partition steps and moves no key it need not:
// a stretch that fits the area is read once and written once.
TEST_F(SortFiguresTest, QuicksortCountsPartitionSteps)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(50, KeyFile::Distribution::Random, 32);
    const SortStatistics::Figures figures = sortWith(SortJob::Method::Quicksort, aKey, 100000, 8);
    EXPECT_EQ(figures.uPasses, 1u);
    EXPECT_EQ(figures.uKeysWritten, 50u);
    // Each end's reader may have read its next block ahead.
    EXPECT_GE(figures.uKeysRead, 50u);
    EXPECT_LE(figures.uKeysRead, 54u);
}
