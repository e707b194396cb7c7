// The polyphase merge. Its plan: for every run count from 2 to 1000 it
// takes the fewest phases and moves the fewest keys that the one-to-one
// deal allows (the table in data/polyphase-optimum.csv, from an exhaustive
// search over the schedules the merge phase can run), and the real sorts
// follow it. Its heap and buffers from the budget, its runs, and the pumps
// of its run generation.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "runtime/sortcounters.h"
#include "sorters/polyphasemerge.h"
#include "sorters/polyphaseplan.h"
#include "sorters/replacementselection.h"
#include "sortharness.h"
#include "testfiles.h"

namespace
{
struct Optimum
{
    uint64_t uMoved;
    int iPhases;
};

std::map<uint32_t, Optimum> readOptimum()
{
    std::map<uint32_t, Optimum> aOptimum;
    std::ifstream file(SORTBENCH_POLYPHASE_OPTIMUM);
    std::string sLine;
    std::getline(file, sLine);  // the header
    while (std::getline(file, sLine))
    {
        unsigned uRuns = 0;
        unsigned long long uMoved = 0;
        int iPhases = 0;
        if (std::sscanf(sLine.c_str(), "%u,%llu,%d", &uRuns, &uMoved, &iPhases) == 3)
            aOptimum[uRuns] = Optimum{uMoved, iPhases};
    }
    return aOptimum;
}

struct Outcome
{
    int iPhases = 0;
    uint64_t uMoved = 0;  // initial runs' worth written by the merge
    size_t uRunsLeft = 0;
};

// Runs the merge phase's schedule on run weights (1 a real run, 0 a dummy),
// apart from the planner: the first phase merges the front pairs of files 0
// and 1 onto file 2, after its dummies; each later phase the front pairs of
// the two files that hold runs onto the empty one, until one runs out.
Outcome simulate(const PolyphasePlan::Plan& plan)
{
    std::deque<uint64_t> aFile[3];
    for (bool isReal : plan.aIsReal0)
        aFile[0].push_back(isReal ? 1 : 0);
    for (bool isReal : plan.aIsReal1)
        aFile[1].push_back(isReal ? 1 : 0);
    aFile[2].assign(plan.uDummies2, 0);
    Outcome outcome;
    int iOutput = 2;
    while (aFile[0].size() + aFile[1].size() + aFile[2].size() > 1)
    {
        std::deque<uint64_t>& aIn0 = aFile[(iOutput + 1) % 3];
        std::deque<uint64_t>& aIn1 = aFile[(iOutput + 2) % 3];
        if (aIn0.empty() || aIn1.empty())
            break;
        while (!aIn0.empty() && !aIn1.empty())
        {
            outcome.uMoved += aIn0.front() + aIn1.front();
            aFile[iOutput].push_back(aIn0.front() + aIn1.front());
            aIn0.pop_front();
            aIn1.pop_front();
        }
        ++outcome.iPhases;
        iOutput = aFile[0].empty() ? 0 : aFile[1].empty() ? 1 : 2;
        if (!aFile[iOutput].empty())
            break;  // no file ran empty
    }
    outcome.uRunsLeft = aFile[0].size() + aFile[1].size() + aFile[2].size();
    return outcome;
}

size_t realCount(const std::vector<bool>& aIsReal)
{
    return size_t(std::count(aIsReal.begin(), aIsReal.end(), true));
}
}

// Runs dealt one to one: 2n runs are the pair (n, n), 2n + 1 runs (n + 1, n).
TEST(PolyphasePlan, MovesTheFewestKeysInTheFewestPhasesForEveryRunCount)
{
    const std::map<uint32_t, Optimum> aOptimum = readOptimum();
    ASSERT_EQ(aOptimum.size(), 999u);
    for (uint32_t uRuns = 2; uRuns <= 1000; ++uRuns)
    {
        SCOPED_TRACE(std::to_string(uRuns) + " runs");
        const uint32_t uRuns0 = (uRuns + 1) / 2;
        const uint32_t uRuns1 = uRuns / 2;
        const PolyphasePlan::Plan plan = PolyphasePlan::PlanMerge(uRuns0, uRuns1);
        ASSERT_EQ(realCount(plan.aIsReal0), uRuns0);
        ASSERT_EQ(realCount(plan.aIsReal1), uRuns1);
        const Outcome outcome = simulate(plan);
        ASSERT_EQ(outcome.uRunsLeft, 1u);
        EXPECT_EQ(outcome.iPhases, plan.iPhases);
        EXPECT_EQ(outcome.uMoved, plan.uMoved);
        EXPECT_EQ(outcome.iPhases, aOptimum.at(uRuns).iPhases);
        EXPECT_EQ(outcome.uMoved, aOptimum.at(uRuns).uMoved);
    }
}

// Unequal piles, as a caller other than the one-to-one deal may hand over,
// and a single pair still end in one run.
TEST(PolyphasePlan, EndsInOneRunFromUnevenPiles)
{
    const struct
    {
        uint32_t uRuns0;
        uint32_t uRuns1;
    } CASES[] = {{1, 1}, {2, 1}, {1, 2}, {5, 1}, {1, 7}, {13, 8}, {40, 3}};
    for (const auto& c : CASES)
    {
        SCOPED_TRACE(std::to_string(c.uRuns0) + ", " + std::to_string(c.uRuns1));
        const PolyphasePlan::Plan plan = PolyphasePlan::PlanMerge(c.uRuns0, c.uRuns1);
        EXPECT_EQ(realCount(plan.aIsReal0), c.uRuns0);
        EXPECT_EQ(realCount(plan.aIsReal1), c.uRuns1);
        const Outcome outcome = simulate(plan);
        EXPECT_EQ(outcome.uRunsLeft, 1u);
        EXPECT_EQ(outcome.iPhases, plan.iPhases);
        EXPECT_EQ(outcome.uMoved, plan.uMoved);
    }
}

TEST(PolyphaseSizing, TheHeapTakesWhatTheBuffersLeaveAndBuffersHoldAtLeastOneKey)
{
    const struct
    {
        uint32_t uMemorySize;
        uint32_t uBufferSize;
        uint32_t uHeap;
        uint32_t uBuffer;
    } CASES[] = {
        {800, 200, 150, 51},
        {100, 8, 23, 3},
        {100, 6, 23, 2},
        {100, 3, 24, 1},
        {100, 2, 24, 2},
        {100, 1, 24, 1},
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

class PolyphaseTest : public SortHarnessTest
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
            EXPECT_EQ(int(sorter.MergeStepCount()), PolyphasePlan::PlanMerge((uRuns + 1) / 2, uRuns / 2).iPhases);
        }
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "input.bin"}));
    }
}

TEST_F(PolyphaseTest, FiveRunsMergeInTheThreePhasesOfTheFibonacciPadding)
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

// Strictly descending keys make runs of exactly H keys, so the merge writes
// exactly H keys for every initial run's worth the plan moves, and takes its
// phases; counts where the plan differs from the Fibonacci padding's.
TEST_F(PolyphaseTest, RealSortsMoveWhatThePlanSays)
{
    const uint32_t uMemorySize = 100;
    const uint32_t uBufferSize = 8;
    const uint32_t uHeap = PolyphaseMerge::HeapPlaces(uMemorySize, uBufferSize);
    for (uint32_t uRuns : {2u, 3u, 8u, 12u, 20u, 70u})
    {
        SCOPED_TRACE(std::to_string(uRuns) + " runs");
        std::vector<int16_t> aKey(size_t(uRuns) * uHeap);
        for (size_t i = 0; i < aKey.size(); ++i)
            aKey[i] = int16_t(30000 - int(i));
        writeFile("input.bin", aKey);
        const PolyphasePlan::Plan plan = PolyphasePlan::PlanMerge((uRuns + 1) / 2, uRuns / 2);
        SortStatistics::reset();
        PolyphaseMerge sorter;
        sorter.Sort("input.bin", uint32_t(aKey.size()), uMemorySize, uBufferSize);
        ASSERT_EQ(readFile("SortedFile.bin"), sortedPrefix(aKey, aKey.size()));
        EXPECT_EQ(SortStatistics::figures().uInitialRuns, uRuns);
        EXPECT_EQ(int(sorter.MergeStepCount()), plan.iPhases);
        // Run generation writes every key once; the merge the rest.
        EXPECT_EQ(SortStatistics::figures().uKeysWritten, aKey.size() + plan.uMoved * uHeap);
    }
}

// Strictly descending keys make runs of exactly H keys: nine runs of the
// heap's 16 places (the floor).
TEST_F(PolyphaseTest, DescendingKeysMakeRunsOfTheHeapSize)
{
    std::vector<int16_t> aKey(16 * 9);
    for (size_t i = 0; i < aKey.size(); ++i)
        aKey[i] = int16_t(1000 - int(i));
    const SortStatistics::Figures figures = sortWith(SortJob::Method::Polyphase, aKey, 64, 1);
    EXPECT_EQ(figures.uInitialRuns, 9u);
}

// Run generation, all of the sort when the input is one run, sees pumps
// while it runs, and the sorted result is the same.
TEST_F(PolyphaseTest, RunGenerationOfASingleRunPumps)
{
    const std::vector<int16_t> aSorted =
        sortedPrefix(KeyFile::makeKeys(4000000, KeyFile::Distribution::Random, 22), 4000000);
    // Sorted input makes one run: the polyphase sort is run generation only.
    writeFile("input.bin", aSorted);
    PolyphaseMerge polyphase;
    EXPECT_GT(pumpsDuring([&] { polyphase.Sort("input.bin", 4000000, 4000000, 16); }), 0u);
    EXPECT_EQ(polyphase.MergeStepCount(), 0u);
    EXPECT_EQ(readFile("SortedFile.bin"), aSorted);
}
