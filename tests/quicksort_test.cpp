// The in-place external quicksort: its area and buffers from the budget,
// the part of the file it sorts, its depth, and what it does when it is
// stopped or its input is cut short under it.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "keys/keygenerator.h"
#include "runtime/eventpump.h"
#include "runtime/rewritewatch.h"
#include "runtime/runledger.h"
#include "runtime/sortcounters.h"
#include "runtime/workercount.h"
#include "sorters/quicksort.h"
#include "sortharness.h"
#include "testfiles.h"

TEST(QuicksortSizing, TheAreaTakesWhatTheBuffersLeaveAndHoldsAtLeastTwoKeys)
{
    const struct
    {
        uint32_t uMemorySize;
        uint32_t uBufferSize;
        uint32_t uArea;
        uint32_t uBuffer;
    } CASES[] = {
        {100, 1, 4, 1},
        {560, 80, 20, 10},
        {500, 20, 20, 2},
        {100000000, 8192, 4166325, 1024},
        // Budgets that leave fewer than two keys, or wrap below zero.
        {60, 50, 2, 6},
        {100000000, 99999994, 2, 12499999},
        {10, 500, 2, 62},
    };
    for (const auto& testCase : CASES)
    {
        EXPECT_EQ(Quicksort::AreaCapacity(testCase.uMemorySize, testCase.uBufferSize), testCase.uArea);
        EXPECT_EQ(Quicksort::BufferCapacity(testCase.uBufferSize), testCase.uBuffer);
    }
    EXPECT_EQ(Quicksort::BufferCapacity(0), 1u);
}

// Steps run at once only as far as their memory, each an area, a put-back
// block and four buffers of a transfer at least, fits the budget, and never
// more than the workers; one always runs.
TEST(QuicksortSizing, StepsInFlightShareTheBudget)
{
    const uint64_t uStep = Quicksort::StepBytes(8192);
    // An area, a put-back block and four buffers of 65 536 keys.
    EXPECT_GT(uStep, 4u * 65536 * 2 + 256u * 1024);
    EXPECT_LT(uStep, 1024u * 1024);
    EXPECT_EQ(Quicksort::StepBytes(1), uStep);
    EXPECT_GT(Quicksort::StepBytes(8 * 1000000), 4u * 1000000 * 2);
    EXPECT_EQ(Quicksort::StepsInFlight(2400, 80, 15), 1u);
    EXPECT_EQ(Quicksort::StepsInFlight(uint32_t(uStep) - 1, 8192, 15), 1u);
    EXPECT_EQ(Quicksort::StepsInFlight(uint32_t(2 * uStep), 8192, 15), 2u);
    EXPECT_EQ(Quicksort::StepsInFlight(uint32_t(7 * uStep + 1), 8192, 4), 4u);
    EXPECT_EQ(Quicksort::StepsInFlight(SortJob::MEMORY_100MB, 8192, 15), 15u);
    EXPECT_EQ(Quicksort::StepsInFlight(SortJob::MEMORY_100MB, 8192, 1), 1u);
}

class QuicksortTest : public SortHarnessTest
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

TEST_F(QuicksortTest, AMissingFileIsReportedAndNotCreated)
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
    for (KeyFile::Distribution distribution : {KeyFile::Distribution::Sorted, KeyFile::Distribution::Reversed,
                                               KeyFile::Distribution::Sawtooth, KeyFile::Distribution::Random})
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

// A stop requested at different moments of an in-place quicksort: the
// sort reports the interruption and the file holds exactly its keys.
TEST_F(QuicksortTest, AStopPutsEveryKeyItHoldsBack)
{
    // Enough keys that the sort outlasts the last stop's pumps (a pump
    // period each, EventPump::PUMP_PERIOD_MS).
    const std::vector<int16_t> aKey = KeyFile::makeKeys(2000000, KeyFile::Distribution::Random, 14);
    static uint64_t uPumpsLeft;
    for (uint64_t uPumps : {1, 2, 4, 7})
    {
        SCOPED_TRACE(std::to_string(uPumps) + " pumps");
        writeFile("input.bin", aKey);
        uPumpsLeft = uPumps;
        EventPump::setObserver([] {
            if (--uPumpsLeft == 0)
                EventPump::requestStop();
        });
        // A small area makes many partition steps.
        const SortJob::Outcome outcome =
            SortJob::run(SortJob::Method::Quicksort, "input.bin", uint32_t(aKey.size()), 2400, 80);
        EventPump::setObserver(nullptr);
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Interrupted);
        const std::vector<int16_t> aResult = readFile("input.bin");
        EXPECT_EQ(aResult.size(), aKey.size());
        EXPECT_EQ(histogramOf(aResult), histogramOf(aKey));
        EXPECT_EQ(listFiles(), std::vector<std::string>{"input.bin"});
    }
}

// A stop once a step has read its whole stretch and is writing its area out:
// the lower writer is then past where the lower reader stopped, and the
// holes are one stretch (splitting them at the lower reader lost keys). The
// stretch fits the area, and a stop is asked for when the third block of
// 65 536 keys has been written, past the half of the stretch read from below.
TEST_F(QuicksortTest, AStopWhileTheAreaIsWrittenOutKeepsEveryKey)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(300000, KeyFile::Distribution::Random, 21);
    writeFile("input.bin", aKey);
    const uint32_t uBufferSetting = 8 * 65536;
    const uint32_t uMemorySize = 24 * 300002 + uBufferSetting;
    ASSERT_GT(Quicksort::AreaCapacity(uMemorySize, uBufferSetting), aKey.size());
    ASSERT_EQ(Quicksort::BufferCapacity(uBufferSetting), 65536u);
    IoCount::setBlockObserver([] {
        if (IoCount::totals().uKeysWritten >= 3 * 65536)
            EventPump::requestStop();
    });
    const SortJob::Outcome outcome =
        SortJob::run(SortJob::Method::Quicksort, "input.bin", uint32_t(aKey.size()), uMemorySize, uBufferSetting);
    IoCount::setBlockObserver(nullptr);
    EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Interrupted) << outcome.sReason;
    const std::vector<int16_t> aResult = readFile("input.bin");
    EXPECT_EQ(aResult.size(), aKey.size());
    EXPECT_EQ(histogramOf(aResult), histogramOf(aKey));
}

// The quicksort counts every position it reads; a file cut short under it
// fails the sort (it used to reuse the last key read and report success),
// and the keys it held in memory go back into the file.
TEST_F(QuicksortTest, AnInputCutShortUnderItFailsTheSort)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(200000, KeyFile::Distribution::Random, 18);
    writeFile("input.bin", aKey);
    SortJob::Outcome outcome;
    {
        const AtFirstStageEnd atFirstStageEnd([] { EXPECT_EQ(truncate("input.bin", 200000), 0); });
        outcome = SortJob::run(SortJob::Method::Quicksort, "input.bin", uint32_t(aKey.size()), 2400, 80);
    }
    EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Failed);
    EXPECT_TRUE(outcome.isInputChanged);
    EXPECT_NE(outcome.sReason.find("changed"), std::string::npos) << outcome.sReason;
}

// The quicksort's input replaced or rewritten while it is sorted: the sort
// fails instead of saying "sorted" for keys that are not the file's.
TEST_F(QuicksortTest, AnInputReplacedOrRewrittenUnderItFailsTheSort)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(200000, KeyFile::Distribution::Random, 31);
    const struct
    {
        const char* sName;
        void (*change)();
    } CASES[] = {
        {"another file renamed onto its name",
         [] {
             EXPECT_NO_THROW(
                 KeyFile::writeKeys("other.bin", KeyFile::makeKeys(200000, KeyFile::Distribution::Random, 32)));
             EXPECT_EQ(std::rename("other.bin", "input.bin"), 0);
         }},
        {"rewritten in place and closed",
         [] {
             const int iFile = open("input.bin", O_WRONLY);
             const int16_t aNoise[4] = {1, 2, 3, 4};
             EXPECT_EQ(pwrite(iFile, aNoise, sizeof aNoise, 1000), ssize_t(sizeof aNoise));
             close(iFile);
         }},
        {"grown", [] { EXPECT_EQ(truncate("input.bin", 400002), 0); }},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sName);
        writeFile("input.bin", aKey);
        SortJob::Outcome outcome;
        {
            const AtFirstStageEnd atFirstStageEnd(testCase.change);
            outcome = SortJob::run(SortJob::Method::Quicksort, "input.bin", uint32_t(aKey.size()), 2400, 80);
        }
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Failed);
        EXPECT_TRUE(outcome.isInputChanged) << outcome.sReason;
        // A rewrite that took keys of the range leaves the journal, for a
        // recovery; the next case starts afresh.
        std::remove(".input.bin.sortbench-journal");
    }
}

// The quicksort counts its partition steps and moves no key it need not:
// a stretch that fits the area is read once and written once.
TEST_F(QuicksortTest, CountsItsStepsAndMovesAStretchThatFitsTheAreaOnce)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(50, KeyFile::Distribution::Random, 32);
    const SortStatistics::Figures figures = sortWith(SortJob::Method::Quicksort, aKey, 100000, 8);
    EXPECT_EQ(figures.uPasses, 1u);
    EXPECT_EQ(figures.uKeysWritten, 50u);
    // Each end's reader may have read its next block ahead.
    EXPECT_GE(figures.uKeysRead, 50u);
    EXPECT_LE(figures.uKeysRead, 54u);
}

namespace
{
const char* const JOURNAL = ".input.bin.sortbench-journal";

// Another program's write into input.bin: its own descriptor, closed after.
void writeKeysAt(int64_t iPosition, const std::vector<int16_t>& aKey)
{
    const int iFile = open("input.bin", O_WRONLY);
    ASSERT_GE(iFile, 0);
    const ssize_t iBytes = ssize_t(aKey.size() * sizeof(int16_t));
    EXPECT_EQ(pwrite(iFile, aKey.data(), size_t(iBytes), off_t(iPosition) * 2), iBytes);
    close(iFile);
}

// One block of 4 KB of other keys, as a dd of one block would write.
void overwriteBlockAt1000()
{
    writeKeysAt(1000, std::vector<int16_t>(2048, 12345));
}

void overwriteBlockAt6000()
{
    writeKeysAt(6000, std::vector<int16_t>(2048, 12345));
}

// The sorted range's first and last keys change places: the same keys,
// out of order.
void swapFirstAndLast5000th()
{
    const int iFile = open("input.bin", O_RDWR);
    ASSERT_GE(iFile, 0);
    int16_t first = 0;
    int16_t last = 0;
    EXPECT_EQ(pread(iFile, &first, 2, 0), 2);
    EXPECT_EQ(pread(iFile, &last, 2, 4999 * 2), 2);
    EXPECT_EQ(pwrite(iFile, &last, 2, 0), 2);
    EXPECT_EQ(pwrite(iFile, &first, 2, 4999 * 2), 2);
    close(iFile);
}

uint32_t uWatchesRefused = 0;

// What inotify_add_watch answers once the user's watches are all taken.
int refuseWatch(int, const char*, uint32_t)
{
    ++uWatchesRefused;
    errno = ENOSPC;
    return -1;
}
}

// Another program writes the file while it is sorted, and the watch that
// would see it could not be set up (or could, for comparison). The sort
// either fails, or its range is sorted and holds exactly its keys; the
// journal stays exactly when keys are missing, so that the next use of the
// file can restore them. A stretch that fits the area is sorted in one
// step, whose end comes after the sync, just before the sort reads its
// result back.
TEST_F(QuicksortTest, AFileWrittenUnderTheSortNeverYieldsASuccessWithAWrongResult)
{
    // 5000 keys fit an area of 5002: one step.
    const uint32_t ONE_STEP_MEMORY = 24 * 5002 + 8;
    const struct
    {
        const char* sName;
        uint32_t uFileKeys;
        uint32_t uSortedKeys;
        uint32_t uMemorySize;
        void (*change)();
        bool isFailedUnwatched;  // what the sort must say without its watch
        const char* sReason;     // in the reason of that failure
    } CASES[] = {
        {"4 KB of other keys written between two steps", 200000, 200000, 2400, overwriteBlockAt1000, true,
         "(it does not hold its keys; its journal is kept)"},
        {"4 KB of other keys written after the last step", 5000, 5000, ONE_STEP_MEMORY, overwriteBlockAt1000, true,
         "(it does not hold its keys; its journal is kept)"},
        {"two keys swapped after the last step", 5000, 5000, ONE_STEP_MEMORY, swapFirstAndLast5000th, true,
         "(it is not sorted)"},
        // Past the range only the watch can see a writer.
        {"4 KB written past the sorted range", 10000, 5000, ONE_STEP_MEMORY, overwriteBlockAt6000, false, ""},
    };
    for (const auto& testCase : CASES)
    {
        for (bool isWatched : {false, true})
        {
            SCOPED_TRACE(std::string(testCase.sName) + (isWatched ? ", watched" : ", unwatched"));
            const std::vector<int16_t> aKey = KeyFile::makeKeys(testCase.uFileKeys, KeyFile::Distribution::Random, 41);
            writeFile("input.bin", aKey);
            uWatchesRefused = 0;
            RewriteWatch::setAddWatchCall(isWatched ? nullptr : refuseWatch);
            SortJob::Outcome outcome;
            {
                const AtFirstStageEnd atFirstStageEnd(testCase.change);
                outcome = SortJob::run(SortJob::Method::Quicksort, "input.bin", testCase.uSortedKeys,
                                       testCase.uMemorySize, 80);
            }
            RewriteWatch::setAddWatchCall(nullptr);
            EXPECT_EQ(uWatchesRefused, isWatched ? 0u : 1u);

            const std::vector<int16_t> aResult = readFile("input.bin");
            ASSERT_EQ(aResult.size(), aKey.size());
            const std::vector<int16_t> aRange(aResult.begin(), aResult.begin() + testCase.uSortedKeys);
            const bool isWhole = histogramOf(aRange) == KeyFile::histogram(aKey, 0, testCase.uSortedKeys);
            // A writer that closes the file is seen by a watch.
            const bool isFailed = isWatched || testCase.isFailedUnwatched;
            if (isFailed)
            {
                EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Failed);
                EXPECT_TRUE(outcome.isInputChanged);
                EXPECT_NE(outcome.sReason.find("input.bin: the input changed while it was sorted"), std::string::npos)
                    << outcome.sReason;
                EXPECT_NE(outcome.sReason.find(testCase.sReason), std::string::npos) << outcome.sReason;
            }
            else
            {
                EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
                EXPECT_TRUE(isWhole);
                EXPECT_TRUE(std::is_sorted(aRange.begin(), aRange.end()));
                EXPECT_GT(outcome.figures.uCheckNanoseconds, 0u);
            }
            EXPECT_EQ(exists(JOURNAL), !isWhole);
            std::remove(JOURNAL);
        }
    }
}

namespace
{
// Threads enough for several steps at once wherever the tests run; the
// count is capped at the CPUs the process may use.
const unsigned MANY_THREADS = 8;

struct SortRecord
{
    SortStatistics::Figures figures;
    std::vector<unsigned char> aLedger;
    std::vector<int16_t> aResult;
    size_t uThreadsSeen;  // threads that moved a large block
};

std::mutex threadsMutex;
std::set<std::thread::id> aThreadSeen;

void noteThread()
{
    const std::lock_guard<std::mutex> lock(threadsMutex);
    aThreadSeen.insert(std::this_thread::get_id());
}
}

class QuicksortThreadsTest : public QuicksortTest
{
protected:
    SortRecord sortOn(unsigned uThreads, const std::vector<int16_t>& aKey, uint32_t uMemorySize, uint32_t uBufferSize)
    {
        writeFile("input.bin", aKey);
        aThreadSeen.clear();
        IoCount::setBlockObserver(noteThread);
        const SortJob::Outcome outcome = SortJob::run(SortJob::Method::Quicksort, "input.bin", uint32_t(aKey.size()),
                                                      uMemorySize, uBufferSize, uThreads);
        IoCount::setBlockObserver(nullptr);
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
        SortRecord record;
        record.figures = outcome.figures;
        record.aLedger = RunLedger::toBytes(RunLedger::current());
        record.aResult = readFile("input.bin");
        record.uThreadsSeen = aThreadSeen.size();
        return record;
    }
};

// On many threads the quicksort takes the same steps as on one: the same
// partition steps by depth, the same keys read and written, and the same
// result, which holds every key of the input in order. Sizes around the
// area's capacity, budgets that force many steps (one at a time where only
// one step's memory fits, several where more do), and every distribution.
TEST_F(QuicksortThreadsTest, ManyThreadsMoveTheSameKeysAsOne)
{
    if (ParallelSort::threadsFor(MANY_THREADS) < 2)
        GTEST_SKIP() << "the process may run on one CPU only";
    const uint32_t TWO_STEPS = 2 * uint32_t(Quicksort::StepBytes(8192));
    const uint32_t EIGHT_STEPS = 8 * uint32_t(Quicksort::StepBytes(8192));
    const uint32_t uTwoArea = Quicksort::AreaCapacity(TWO_STEPS, 8192);
    const uint32_t uEightArea = Quicksort::AreaCapacity(EIGHT_STEPS, 8192);
    const struct
    {
        size_t uKeys;
        uint32_t uMemorySize;
        uint32_t uBufferSize;
    } CASES[] = {
        {7, 20, 1},
        {811, 100, 8},
        {200000, 2400, 80},
        {uTwoArea - 2, TWO_STEPS, 8192},
        {uTwoArea - 1, TWO_STEPS, 8192},
        {uTwoArea + 100, TWO_STEPS, 8192},
        {1234567, TWO_STEPS, 8192},
        {1234567, TWO_STEPS, 1},
        {uEightArea + 1, EIGHT_STEPS, 8192},
        {3000001, EIGHT_STEPS, 8192},
    };
    for (KeyFile::Distribution distribution : KeyGenerator::distributions())
    {
        for (const auto& testCase : CASES)
        {
            SCOPED_TRACE(std::string(KeyFile::distributionName(distribution)) + ", " + std::to_string(testCase.uKeys) +
                         " keys, budget " + std::to_string(testCase.uMemorySize) + ", buffer " +
                         std::to_string(testCase.uBufferSize));
            const std::vector<int16_t> aKey = KeyFile::makeKeys(testCase.uKeys, distribution, testCase.uKeys);
            const SortRecord one = sortOn(1, aKey, testCase.uMemorySize, testCase.uBufferSize);
            const SortRecord many = sortOn(MANY_THREADS, aKey, testCase.uMemorySize, testCase.uBufferSize);
            EXPECT_LE(one.uThreadsSeen, 1u);
            EXPECT_EQ(many.figures.uPasses, one.figures.uPasses);
            EXPECT_EQ(many.figures.uKeysRead, one.figures.uKeysRead);
            EXPECT_EQ(many.figures.uKeysWritten, one.figures.uKeysWritten);
            EXPECT_EQ(many.figures.uKeysSorted, one.figures.uKeysSorted);
            EXPECT_TRUE(many.aLedger == one.aLedger) << "the steps by depth differ";
            EXPECT_EQ(histogramOf(many.aResult), histogramOf(aKey)) << "keys were lost";
            ASSERT_TRUE(many.aResult == one.aResult) << "the results differ";
            EXPECT_TRUE(std::is_sorted(many.aResult.begin(), many.aResult.end()));
        }
    }
    // Where several steps fit, they did run on several threads: random
    // keys leave two large pieces after the first step.
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000001, KeyFile::Distribution::Random, 3);
    EXPECT_GE(sortOn(MANY_THREADS, aKey, EIGHT_STEPS, 8192).uThreadsSeen, 2u);
}

// A stop asked for once the step over the whole range has ended reaches
// the workers inside their steps: the sort stops, and the file keeps every
// key; so does a stop during the first step, before any worker starts.
TEST_F(QuicksortThreadsTest, AStopDuringParallelStepsKeepsEveryKey)
{
    const uint32_t uMemorySize = 8 * uint32_t(Quicksort::StepBytes(64));
    for (bool isFirstStep : {false, true})
    {
        SCOPED_TRACE(isFirstStep ? "in the first step" : "in the workers' steps");
        const std::vector<int16_t> aKey = KeyFile::makeKeys(4000000, KeyFile::Distribution::Random, 18);
        writeFile("input.bin", aKey);
        // The first step's end is seen as the second stage begins, once a
        // worker's first step is done, with the others still in theirs.
        AtFirstStageEnd stop([] { EventPump::requestStop(); });
        if (isFirstStep)
            IoCount::setBlockObserver([] {
                if (IoCount::totals().uKeysWritten >= 3 * 65536)
                    EventPump::requestStop();
            });
        const SortJob::Outcome outcome =
            SortJob::run(SortJob::Method::Quicksort, "input.bin", uint32_t(aKey.size()), uMemorySize, 64, MANY_THREADS);
        IoCount::setBlockObserver(nullptr);
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Interrupted) << outcome.sReason;
        if (isFirstStep)
        {
            EXPECT_EQ(outcome.figures.uPasses, 1u) << "the stop did not come in the first step";
        }
        const std::vector<int16_t> aResult = readFile("input.bin");
        EXPECT_NE(aResult, aKey);
        EXPECT_EQ(histogramOf(aResult), histogramOf(aKey));
        EXPECT_EQ(listFiles(), std::vector<std::string>{"input.bin"});
    }
}
