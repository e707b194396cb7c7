// The replacement-selection balanced merge: its heap and buffers from the
// budget and the buffer setting, its runs, a heap of many places whose
// tail ends the last runs, and its passes on several threads (the same
// runs and figures as on one).
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "keys/keygenerator.h"
#include "runtime/eventpump.h"
#include "runtime/runledger.h"
#include "runtime/workercount.h"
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

namespace
{
// What a sort leaves to compare: its figures, the runs of each stage on
// each work file, and its result.
struct SortRecord
{
    SortStatistics::Figures figures;
    std::vector<unsigned char> aLedger;
    std::vector<int16_t> aResult;
};

// Threads enough to cut a large group into several pieces.
const unsigned MANY_THREADS = 8;

// Keys of a few values only, the extremes among them: long stretches of
// equal keys in every run, which a cut by value must keep whole.
std::vector<int16_t> extremeKeys(size_t uCount)
{
    const int16_t VALUES[] = {INT16_MIN, INT16_MIN + 1, -1, 0, INT16_MAX - 1, INT16_MAX};
    std::mt19937 generator(7);
    std::vector<int16_t> aKey(uCount);
    for (int16_t& key : aKey)
        key = VALUES[generator() % (sizeof(VALUES) / sizeof(VALUES[0]))];
    return aKey;
}

// Stretches of ascending, descending and unordered keys, each in a narrow
// band of values somewhere in the range: runs of uneven lengths whose
// next run on a file may start above where the last one ended, which the
// heap would join into one run.
std::vector<int16_t> stretchedKeys(unsigned uSeed)
{
    std::mt19937 generator(uSeed);
    const auto between = [&](int iLow, int iHigh) { return iLow + int(generator() % unsigned(iHigh - iLow + 1)); };
    std::vector<int16_t> aKey;
    for (int iStretches = between(3, 12); iStretches > 0; --iStretches)
    {
        const int iLow = between(-30000, 30000);
        const int iSpan = between(0, 2000);
        std::vector<int16_t> aStretch(size_t(between(10, 120)));
        for (int16_t& key : aStretch)
            key = int16_t(between(iLow, iLow + iSpan));
        const unsigned uOrder = generator() % 5;
        if (uOrder < 2)
            std::sort(aStretch.rbegin(), aStretch.rend());
        else if (uOrder == 2)
            std::sort(aStretch.begin(), aStretch.end());
        aKey.insert(aKey.end(), aStretch.begin(), aStretch.end());
    }
    return aKey;
}
}

class ReplacementSelectionThreadsTest : public ReplacementSelectionMergeTest
{
protected:
    SortRecord sortOn(unsigned uThreads, const std::vector<int16_t>& aKey, uint32_t uMemorySize, uint32_t uBufferSize)
    {
        writeFile("input.bin", aKey);
        const SortJob::Outcome outcome = SortJob::run(SortJob::Method::ReplacementSelection, "input.bin",
                                                      uint32_t(aKey.size()), uMemorySize, uBufferSize, uThreads);
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
        SortRecord record;
        record.figures = outcome.figures;
        record.aLedger = RunLedger::toBytes(RunLedger::current());
        record.aResult = readFile("SortedFile.bin");
        return record;
    }

    void expectTheSameAsOnOne(const std::vector<int16_t>& aKey, uint32_t uMemorySize, uint32_t uBufferSize)
    {
        const SortRecord one = sortOn(1, aKey, uMemorySize, uBufferSize);
        const SortRecord many = sortOn(MANY_THREADS, aKey, uMemorySize, uBufferSize);
        EXPECT_EQ(many.figures.uInitialRuns, one.figures.uInitialRuns);
        EXPECT_EQ(many.figures.uPasses, one.figures.uPasses);
        EXPECT_EQ(many.figures.uKeysRead, one.figures.uKeysRead);
        EXPECT_EQ(many.figures.uKeysWritten, one.figures.uKeysWritten);
        EXPECT_EQ(many.figures.uKeysSorted, one.figures.uKeysSorted);
        EXPECT_TRUE(many.aLedger == one.aLedger) << "the runs on the work files differ";
        EXPECT_EQ(histogramOf(many.aResult), histogramOf(aKey)) << "keys were lost";
        ASSERT_TRUE(many.aResult == one.aResult) << "the results differ";
        EXPECT_TRUE(std::is_sorted(many.aResult.begin(), many.aResult.end()));
    }
};

// On many threads the passes make the same runs as the heap on one: the
// same runs on the same files after every stage, the same passes and keys
// read and written, and the same result, which holds every key of the
// input in order. Sizes around a heap of 25 places, budgets that make many
// passes of short runs, runs of equal length on every file and not, groups
// large enough to be cut by value, every distribution, keys of a few
// values with the extremes among them, and stretches of keys whose runs
// the heap joins across a run boundary.
TEST_F(ReplacementSelectionThreadsTest, ManyThreadsMoveTheSameKeysAsOne)
{
    if (ParallelSort::threadsFor(MANY_THREADS) < 2)
        GTEST_SKIP() << "the process may run on one CPU only";
    const struct
    {
        size_t uKeys;
        uint32_t uMemorySize;
        uint32_t uBufferSize;
    } CASES[] = {
        {24, 100, 1},
        {25, 100, 1},
        {26, 100, 1},
        {51, 100, 1},
        {151, 100, 1},
        {5000, 64, 2},
        {20000, 2000, 8},
        {50000, 2000, 8},
        {7, 4, 1},
        {300000, 40000, 64},
        {1000000, 1000000, 8192},
        {1200000, 400000, 8192},
        {1800001, 400000, 8192},
    };
    for (KeyFile::Distribution distribution : KeyGenerator::distributions())
    {
        for (const auto& testCase : CASES)
        {
            SCOPED_TRACE(std::string(KeyFile::distributionName(distribution)) + ", " + std::to_string(testCase.uKeys) +
                         " keys, budget " + std::to_string(testCase.uMemorySize));
            expectTheSameAsOnOne(KeyFile::makeKeys(testCase.uKeys, distribution, testCase.uKeys), testCase.uMemorySize,
                                 testCase.uBufferSize);
        }
    }
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE("extremes, " + std::to_string(testCase.uKeys) + " keys, budget " +
                     std::to_string(testCase.uMemorySize));
        expectTheSameAsOnOne(extremeKeys(testCase.uKeys), testCase.uMemorySize, testCase.uBufferSize);
    }
    // Heaps of 25, 46 and 16 places over a few hundred keys.
    for (unsigned uSeed = 1; uSeed <= 60; ++uSeed)
    {
        for (const std::pair<uint32_t, uint32_t>& budget :
             {std::make_pair(100u, 1u), std::make_pair(200u, 4u), std::make_pair(64u, 2u)})
        {
            SCOPED_TRACE("stretches, seed " + std::to_string(uSeed) + ", budget " + std::to_string(budget.first));
            expectTheSameAsOnOne(stretchedKeys(uSeed), budget.first, budget.second);
        }
    }
}

// A stop asked for as the first merge pass begins reaches its workers: the
// sort stops, the input keeps every key, an earlier result stays as it was
// and no work file is left; a pass of one group (cut into pieces) and one
// of several.
TEST_F(ReplacementSelectionThreadsTest, AStopDuringAParallelPassKeepsEveryKey)
{
    const struct
    {
        size_t uKeys;
        uint32_t uMemorySize;
    } CASES[] = {{1000000, 1000000}, {1800001, 400000}};
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(std::to_string(testCase.uKeys) + " keys");
        const std::vector<int16_t> aKey = KeyFile::makeKeys(testCase.uKeys, KeyFile::Distribution::Random, 17);
        writeFile("input.bin", aKey);
        writeFile("SortedFile.bin", {1, 2, 3});
        AtFirstStageEnd stop([] { EventPump::requestStop(); });
        const SortJob::Outcome outcome =
            SortJob::run(SortJob::Method::ReplacementSelection, "input.bin", uint32_t(testCase.uKeys),
                         testCase.uMemorySize, 8192, MANY_THREADS);
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Interrupted) << outcome.sReason;
        EXPECT_EQ(outcome.figures.uPasses, 1u) << "the stop did not come in the first pass";
        EXPECT_EQ(histogramOf(readFile("input.bin")), histogramOf(aKey));
        EXPECT_EQ(readFile("SortedFile.bin"), (std::vector<int16_t>{1, 2, 3}));
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "input.bin"}));
    }
}
