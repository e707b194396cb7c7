// The in-place external quicksort: its area and buffers from the budget,
// the part of the file it sorts, its depth, and what it does when it is
// stopped or its input is cut short under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "runtime/eventpump.h"
#include "runtime/sortcounters.h"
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
    // Enough keys that the sort outlasts the last stop's pumps (15 ms each).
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
