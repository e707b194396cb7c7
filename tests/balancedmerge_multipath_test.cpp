// The balanced multiway merge: its buffers from the budget, its pass
// structure and figures, the pumps of its run generation, and its passes on
// several threads (the same figures as on one; the split by key value).
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "keys/keygenerator.h"
#include "runtime/eventpump.h"
#include "runtime/rangemerge.h"
#include "runtime/runledger.h"
#include "runtime/sortfailure.h"
#include "runtime/workercount.h"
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

// Threads enough to cut every large group into several pieces, wherever
// the tests run; the count is capped at the CPUs the process may use.
const unsigned MANY_THREADS = 8;
}

class MultipathThreadsTest : public MultipathTest
{
protected:
    SortRecord sortOn(unsigned uThreads, const std::vector<int16_t>& aKey, uint32_t uMemorySize)
    {
        writeFile("input.bin", aKey);
        const SortJob::Outcome outcome =
            SortJob::run(SortJob::Method::Multiway, "input.bin", uint32_t(aKey.size()), uMemorySize, 8192, uThreads);
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
        SortRecord record;
        record.figures = outcome.figures;
        record.aLedger = RunLedger::toBytes(RunLedger::current());
        record.aResult = readFile("SortedFile.bin");
        return record;
    }
};

// On many threads the passes move the same keys as on one: the same runs
// on the same files after every stage, the same passes and keys read and
// written, and the same result, which holds every key of the input in
// order. Sizes around a chunk and around the pass boundaries, budgets
// that force many passes of tiny runs, groups large enough to be cut by
// value, chunks of 3 M keys (above a piece of the chunk sort, so that all
// the workers cut them together first), and every distribution.
TEST_F(MultipathThreadsTest, ManyThreadsMoveTheSameKeysAsOne)
{
    if (ParallelSort::threadsFor(MANY_THREADS) < 2)
        GTEST_SKIP() << "the process may run on one CPU only";
    const struct
    {
        size_t uKeys;
        uint32_t uMemorySize;
    } CASES[] = {
        {9, 20},           {11, 20},          {29, 20},           {31, 20},
        {91, 20},          {811, 20},         {5000, 64},         {7, 4},
        {199999, 400000},  {200001, 400000},  {600000, 400000},   {600001, 400000},
        {1234567, 400000}, {1800001, 400000}, {2000000, 2000000}, {9000001, 6000000},
    };
    for (KeyFile::Distribution distribution : KeyGenerator::distributions())
    {
        for (const auto& testCase : CASES)
        {
            SCOPED_TRACE(std::string(KeyFile::distributionName(distribution)) + ", " + std::to_string(testCase.uKeys) +
                         " keys, budget " + std::to_string(testCase.uMemorySize));
            const std::vector<int16_t> aKey = KeyFile::makeKeys(testCase.uKeys, distribution, testCase.uKeys);
            const SortRecord one = sortOn(1, aKey, testCase.uMemorySize);
            const SortRecord many = sortOn(MANY_THREADS, aKey, testCase.uMemorySize);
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
    }
}

// A stop asked for as the first merge pass begins reaches its workers: the
// sort stops, the input keeps every key, an earlier result stays as it was
// and no work file is left; in a last pass and in an ordinary one.
TEST_F(MultipathThreadsTest, AStopDuringAParallelPassKeepsEveryKey)
{
    for (size_t uKeys : {600000u, 3000000u})
    {
        SCOPED_TRACE(std::to_string(uKeys) + " keys");
        const std::vector<int16_t> aKey = KeyFile::makeKeys(uKeys, KeyFile::Distribution::Random, 17);
        writeFile("input.bin", aKey);
        writeFile("SortedFile.bin", {1, 2, 3});
        AtFirstStageEnd stop([] { EventPump::requestStop(); });
        // Chunks of 200 000 keys: the groups are cut into pieces.
        const SortJob::Outcome outcome =
            SortJob::run(SortJob::Method::Multiway, "input.bin", uint32_t(uKeys), 400000, 8192, MANY_THREADS);
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Interrupted) << outcome.sReason;
        EXPECT_EQ(outcome.figures.uPasses, 1u) << "the stop did not come in the first pass";
        EXPECT_EQ(histogramOf(readFile("input.bin")), histogramOf(aKey));
        EXPECT_EQ(readFile("SortedFile.bin"), (std::vector<int16_t>{1, 2, 3}));
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "input.bin"}));
    }
}

namespace
{
// Sorted runs on the files r0.bin, r1.bin, r2.bin, each after a few keys
// that belong to no run, merged into out.bin.
class RangeMergeTest : public SortHarnessTest
{
protected:
    static const uint64_t LEAD = 4;

    void TearDown() override
    {
        for (int iDescriptor : aDescriptor)
            close(iDescriptor);
        SortHarnessTest::TearDown();
    }

    ParallelMerge::Group groupOf(const std::vector<std::vector<int16_t> >& aRun, int iInputFlags = O_RDONLY,
                                 int iOutputFlags = O_RDWR)
    {
        ParallelMerge::Group group;
        group.uInputs = unsigned(aRun.size());
        for (size_t i = 0; i < aRun.size(); ++i)
        {
            const std::string sName = "r" + std::to_string(i) + ".bin";
            std::vector<int16_t> aKey(LEAD, 99);
            aKey.insert(aKey.end(), aRun[i].begin(), aRun[i].end());
            writeFile(sName, aKey);
            group.aInput[i] = ParallelMerge::Run{open(sName.c_str(), iInputFlags), LEAD, aRun[i].size()};
            aDescriptor.push_back(group.aInput[i].iDescriptor);
        }
        writeFile("out.bin", {});
        group.iOutput = open("out.bin", iOutputFlags);
        aDescriptor.push_back(group.iOutput);
        group.uOutputFirst = 0;
        return group;
    }

    // The pieces between the bounds, from the lowest value to beyond the
    // highest.
    static std::vector<ParallelMerge::Piece> piecesBetween(const std::vector<int32_t>& aBound)
    {
        std::vector<ParallelMerge::Piece> aPiece;
        int32_t iLow = ParallelMerge::LOWEST;
        for (int32_t iBound : aBound)
        {
            aPiece.push_back(ParallelMerge::Piece{0, 1, iLow, iBound});
            iLow = iBound;
        }
        aPiece.push_back(ParallelMerge::Piece{0, 1, iLow, ParallelMerge::BEYOND});
        return aPiece;
    }

    static std::vector<int16_t> merged(const std::vector<std::vector<int16_t> >& aRun)
    {
        std::vector<int16_t> aKey;
        for (const std::vector<int16_t>& aRunKey : aRun)
            aKey.insert(aKey.end(), aRunKey.begin(), aRunKey.end());
        std::sort(aKey.begin(), aKey.end());
        return aKey;
    }

private:
    std::vector<int> aDescriptor;
};

const int16_t LEAST = INT16_MIN;
const int16_t MOST = INT16_MAX;
// Runs of equal keys at the extremes and in the middle, in every run.
const std::vector<std::vector<int16_t> > EQUAL_RUNS = {
    {LEAST, LEAST, LEAST, -5, 5, 5, 5, 5, 5, 5, 5, 5, 7, MOST, MOST, MOST, MOST},
    {5, 5, 5, 5, 5, 5, MOST},
    {LEAST, 5, 5, 5, 6, 6, MOST, MOST},
};
}

// The search finds the first key >= the value in a run, at either extreme
// and inside a stretch of equal keys.
TEST_F(RangeMergeTest, TheSearchFindsTheFirstKeyNotBelowTheValue)
{
    const ParallelMerge::Group group = groupOf(EQUAL_RUNS);
    for (int32_t iValue : {ParallelMerge::LOWEST, -32767, -5, 0, 5, 6, 7, 8, 32766, 32767, ParallelMerge::BEYOND})
    {
        for (size_t i = 0; i < EQUAL_RUNS.size(); ++i)
        {
            SCOPED_TRACE("value " + std::to_string(iValue) + ", run " + std::to_string(i));
            const std::vector<int16_t>& aKey = EQUAL_RUNS[i];
            const size_t uBelow =
                size_t(std::count_if(aKey.begin(), aKey.end(), [&](int16_t key) { return key < iValue; }));
            EXPECT_EQ(ParallelMerge::lowerBound(group.aInput[i], iValue), LEAD + uBelow);
        }
    }
}

// Wherever the value bounds fall (inside stretches of equal keys, at the
// extremes, on values no run holds), every key below a bound goes to the
// pieces before it in every run, and the pieces land side by side: the
// output is the whole merge.
TEST_F(RangeMergeTest, PiecesCutAtAnyValueMakeTheWholeMerge)
{
    const std::vector<std::vector<int32_t> > BOUNDS = {
        {}, {5}, {6}, {5, 6}, {-32767}, {32767}, {-32767, 5, 32767}, {0, 7}, {-4, 8, 32766},
    };
    for (const std::vector<int32_t>& aBound : BOUNDS)
    {
        SCOPED_TRACE(testing::PrintToString(aBound));
        const std::vector<ParallelMerge::Group> aGroup(1, groupOf(EQUAL_RUNS));
        ParallelMerge::mergePieces(aGroup, piecesBetween(aBound), 1 << 16);
        EXPECT_EQ(readFile("out.bin"), merged(EQUAL_RUNS));
    }
}

// The planned cut of a large group, for every distribution: several pieces
// where the keys differ, and the whole merge with its histogram.
TEST_F(RangeMergeTest, PlannedPiecesMakeTheWholeMergeForEveryDistribution)
{
    for (KeyFile::Distribution distribution : KeyGenerator::distributions())
    {
        SCOPED_TRACE(KeyFile::distributionName(distribution));
        std::vector<std::vector<int16_t> > aRun;
        for (uint64_t i = 0; i < 3; ++i)
        {
            aRun.push_back(KeyFile::makeKeys(3000 + 7 * i, distribution, 11 + i));
            std::sort(aRun.back().begin(), aRun.back().end());
        }
        const std::vector<ParallelMerge::Group> aGroup(1, groupOf(aRun));
        const std::vector<ParallelMerge::Piece> aPiece = ParallelMerge::planPieces(aGroup, 4, 64);
        if (distribution == KeyFile::Distribution::Random)
        {
            EXPECT_GT(aPiece.size(), 8u);
        }
        ParallelMerge::mergePieces(aGroup, aPiece, 1 << 12);
        const std::vector<int16_t> aResult = readFile("out.bin");
        EXPECT_EQ(histogramOf(aResult), histogramOf(merged(aRun)));
        EXPECT_EQ(aResult, merged(aRun));
    }
}

// A worker's failed read or write fails the pass with its errno and what
// failed, and a stop ends it; the runs are never changed.
TEST_F(RangeMergeTest, AFailedTransferOrAStopEndsThePassAndKeepsTheRuns)
{
    const struct
    {
        const char* sName;
        int iInputFlags;
        int iOutputFlags;
        bool isStop;
        const char* sWhat;
    } CASES[] = {
        {"a failed write", O_RDONLY, O_RDONLY, false, "cannot write a work file"},
        {"a failed read", O_WRONLY, O_RDWR, false, "cannot read a work file"},
        {"a stop", O_RDONLY, O_RDWR, true, nullptr},
    };
    std::vector<std::vector<int16_t> > aRun;
    for (uint64_t i = 0; i < 3; ++i)
    {
        aRun.push_back(KeyFile::makeKeys(20000, KeyFile::Distribution::Random, 3 + i));
        std::sort(aRun.back().begin(), aRun.back().end());
    }
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sName);
        const std::vector<ParallelMerge::Group> aGroup(1, groupOf(aRun, testCase.iInputFlags, testCase.iOutputFlags));
        const std::vector<ParallelMerge::Piece> aPiece = piecesBetween({-20000, 0, 20000});
        if (testCase.isStop)
        {
            EventPump::requestStop();
            EXPECT_THROW(ParallelMerge::mergePieces(aGroup, aPiece, 1 << 12), SortInterrupted);
            EventPump::clearStop();
        }
        else
        {
            try
            {
                ParallelMerge::mergePieces(aGroup, aPiece, 1 << 12);
                ADD_FAILURE() << "the failure came out as a success";
            }
            catch (const std::system_error& error)
            {
                EXPECT_EQ(error.code().value(), EBADF);
                EXPECT_NE(std::string(error.what()).find(testCase.sWhat), std::string::npos) << error.what();
            }
        }
        for (size_t i = 0; i < aRun.size(); ++i)
        {
            std::vector<int16_t> aKey(LEAD, 99);
            aKey.insert(aKey.end(), aRun[i].begin(), aRun[i].end());
            EXPECT_EQ(readFile("r" + std::to_string(i) + ".bin"), aKey);
        }
    }
}
