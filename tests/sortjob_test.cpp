// The front ends' sort call, for every method: one oracle for the four
// sorters (the result is sorted and holds exactly the keys asked for, the
// input and the keys after the sorted part are untouched, no work file is
// left; tiny budgets force many runs and passes), and how a sort that does
// not finish is reported. "No key lost" is proved with the key histogram.
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "runtime/workercount.h"
#include "sortharness.h"
#include "testfiles.h"

namespace
{
struct Budget
{
    uint32_t uMemorySize;
    uint32_t uBufferSize;
};

struct MethodCase
{
    SortJob::Method method;
    std::vector<Budget> aBudget;
};

// Budgets that give few-key chunks, heaps and areas, buffer settings of 1
// (the window's default) and settings near or above the budget.
const MethodCase METHOD_CASES[] = {
    {SortJob::Method::Multiway, {{20, 1}, {7, 1}, {1, 1}, {100, 50}, {400, 8192}}},
    {SortJob::Method::ReplacementSelection, {{100, 2}, {100, 1}, {100, 12}, {100, 94}, {24, 2}, {1000, 200}}},
    {SortJob::Method::Polyphase, {{100, 8}, {100, 1}, {100, 88}, {100, 500}, {800, 200}}},
    {SortJob::Method::Quicksort, {{100, 1}, {60, 10}, {560, 80}, {50, 49}, {2000, 20}}},
};

const size_t KEY_COUNTS[] = {0, 1, 2, 7, 23, 64, 100, 257, 1000, 4099};

std::vector<int16_t> extremes(size_t uCount)
{
    std::vector<int16_t> aKey(uCount);
    for (size_t i = 0; i < uCount; ++i)
        aKey[i] = int16_t(i % 3 == 0 ? -32768 : i % 3 == 1 ? 32767 : int(i % 7) - 3);
    return aKey;
}

// One method with one of its budgets: the sweep over every distribution and
// count runs as one test per budget, so that ctest spreads it over the cores.
struct BudgetCase
{
    SortJob::Method method;
    Budget budget;
};

std::vector<BudgetCase> budgetCases()
{
    std::vector<BudgetCase> aCase;
    for (const MethodCase& methodCase : METHOD_CASES)
        for (const Budget& budget : methodCase.aBudget)
            aCase.push_back({methodCase.method, budget});
    return aCase;
}

// Failing cases name their method, not 32 bytes of a struct.
void PrintTo(const MethodCase& methodCase, std::ostream* out)
{
    *out << SortJob::methodName(methodCase.method);
}

std::string budgetCaseName(const BudgetCase& budgetCase)
{
    return std::string(SortJob::methodName(budgetCase.method)) + "_" + std::to_string(budgetCase.budget.uMemorySize) +
           "_" + std::to_string(budgetCase.budget.uBufferSize);
}

void PrintTo(const BudgetCase& budgetCase, std::ostream* out)
{
    *out << budgetCaseName(budgetCase);
}

// The checks of one sort, for any parameter that holds the method to run.
template <typename Param>
class SortJobCheckTest : public WorkingDirectoryTest, public ::testing::WithParamInterface<Param>
{
protected:
    // Sorts uKeyQuantity keys of a file holding aKey and checks everything.
    void sortAndCheck(const std::vector<int16_t>& aKey, uint32_t uKeyQuantity, const Budget& budget)
    {
        const SortJob::Method method = this->GetParam().method;
        writeFile("input.bin", aKey);
        SortJob::runSort(method, "input.bin", uKeyQuantity, budget.uMemorySize, budget.uBufferSize);

        const size_t uSorted = std::min<size_t>(uKeyQuantity, aKey.size());
        const std::vector<int16_t> aExpected = sortedPrefix(aKey, uSorted);
        if (SortJob::methodRow(method).isInPlace)
        {
            const std::vector<int16_t> aResult = readFile("input.bin");
            ASSERT_EQ(aResult.size(), aKey.size());
            EXPECT_TRUE(std::equal(aExpected.begin(), aExpected.end(), aResult.begin()));
            EXPECT_TRUE(std::equal(aKey.begin() + std::ptrdiff_t(uSorted), aKey.end(),
                                   aResult.begin() + std::ptrdiff_t(uSorted)));
            EXPECT_EQ(listFiles(), std::vector<std::string>{"input.bin"});
        }
        else
        {
            const std::vector<int16_t> aResult = readFile("SortedFile.bin");
            EXPECT_TRUE(std::is_sorted(aResult.begin(), aResult.end()));
            EXPECT_EQ(KeyFile::histogram(aResult, 0, aResult.size()), KeyFile::histogram(aKey, 0, uSorted));
            EXPECT_EQ(readFile("input.bin"), aKey);
            EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "input.bin"}));
        }
    }
};

using SortJobMethodTest = SortJobCheckTest<MethodCase>;
using SortJobBudgetTest = SortJobCheckTest<BudgetCase>;
}

TEST_P(SortJobBudgetTest, SortsEveryDistributionAndCount)
{
    const KeyFile::Distribution DISTRIBUTIONS[] = {KeyFile::Distribution::Random,      KeyFile::Distribution::Sorted,
                                                   KeyFile::Distribution::Reversed,    KeyFile::Distribution::Equal,
                                                   KeyFile::Distribution::FewDistinct, KeyFile::Distribution::Sawtooth};
    const Budget budget = GetParam().budget;
    for (size_t uCount : KEY_COUNTS)
    {
        for (KeyFile::Distribution distribution : DISTRIBUTIONS)
        {
            SCOPED_TRACE(std::string(KeyFile::distributionName(distribution)) + ", " + std::to_string(uCount) +
                         " keys, budget " + std::to_string(budget.uMemorySize) + "/" +
                         std::to_string(budget.uBufferSize));
            sortAndCheck(KeyFile::makeKeys(uCount, distribution, uCount + 11), uint32_t(uCount), budget);
            if (HasFatalFailure() || HasNonfatalFailure())
                return;
        }
        SCOPED_TRACE("extremes, " + std::to_string(uCount) + " keys");
        sortAndCheck(extremes(uCount), uint32_t(uCount), budget);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryMethodAndBudget, SortJobBudgetTest, ::testing::ValuesIn(budgetCases()),
                         [](const ::testing::TestParamInfo<BudgetCase>& testInfo) {
                             return budgetCaseName(testInfo.param);
                         });

TEST_P(SortJobMethodTest, SortsOnlyThePartAskedFor)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(600, KeyFile::Distribution::Random, 5);
    for (const Budget& budget : GetParam().aBudget)
    {
        for (uint32_t uKeyQuantity : {0u, 1u, 239u, 420u, 599u})
        {
            SCOPED_TRACE(std::to_string(uKeyQuantity) + " of 600 keys");
            sortAndCheck(aKey, uKeyQuantity, budget);
        }
    }
}

TEST_P(SortJobMethodTest, AFileWithFewerKeysThanAskedHasTheKeysItHoldsSorted)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(333, KeyFile::Distribution::Random, 8);
    for (const Budget& budget : GetParam().aBudget)
        sortAndCheck(aKey, 1000, budget);
}

TEST_P(SortJobMethodTest, ATrailingOddByteIsNeitherSortedNorLost)
{
    std::vector<int16_t> aKey = KeyFile::makeKeys(50, KeyFile::Distribution::Reversed, 1);
    writeFile("input.bin", aKey);
    std::vector<unsigned char> aByte = readBytes("input.bin");
    aByte.push_back(0x80);
    writeBytes("input.bin", aByte);
    const Budget budget = GetParam().aBudget.front();
    SortJob::runSort(GetParam().method, "input.bin", 50, budget.uMemorySize, budget.uBufferSize);
    if (SortJob::methodRow(GetParam().method).isInPlace)
    {
        const std::vector<unsigned char> aResult = readBytes("input.bin");
        ASSERT_EQ(aResult.size(), 101u);
        EXPECT_EQ(aResult.back(), 0x80);
        std::vector<int16_t> aSorted = readFile("input.bin");
        EXPECT_EQ(aSorted, sortedPrefix(aKey, 50));
    }
    else
        EXPECT_EQ(readFile("SortedFile.bin"), sortedPrefix(aKey, 50));
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, SortJobMethodTest, ::testing::ValuesIn(METHOD_CASES),
                         [](const ::testing::TestParamInfo<MethodCase>& testInfo) {
                             return std::string(SortJob::methodName(testInfo.param.method));
                         });

class SortJobTest : public SortHarnessTest
{
};

// While another sort holds the folder (or, for the in-place quicksort, the
// input), a sort is refused at once and writes nothing.
TEST_F(SortJobTest, ASortIsRefusedAtOnceWhileAnotherHoldsItsFolderOrInput)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000, KeyFile::Distribution::Random, 12);
    writeFile("input.bin", aKey);
    writeFile("SortedFile.bin", {5, 6, 7});
    for (SortJob::Method method : SortJob::ALL_METHODS)
    {
        SCOPED_TRACE(SortJob::methodName(method));
        const bool isMerge = SortJob::isMergeMethod(method);
        const int iHeld = isMerge ? open(".", O_RDONLY | O_DIRECTORY) : open("input.bin", O_RDONLY);
        ASSERT_EQ(flock(iHeld, (isMerge ? LOCK_EX : LOCK_SH) | LOCK_NB), 0);
        const SortJob::Outcome outcome = SortJob::run(method, "input.bin", uint32_t(aKey.size()), 2000, 16);
        close(iHeld);
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Busy);
        EXPECT_EQ(readFile("input.bin"), aKey);
        EXPECT_EQ(readFile("SortedFile.bin"), (std::vector<int16_t>{5, 6, 7}));
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "input.bin"}));
    }
}

// A write that fails (here: a file-size limit, which is also what ends the
// process when SIGXFSZ is not ignored) is reported, an earlier result of
// the right size is not taken for this sort's, and the in-place sort is
// refused before it moves a key.
TEST_F(SortJobTest, AFailedWriteIsReportedAndLosesNothing)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(20000, KeyFile::Distribution::Random, 13);
    const std::vector<int16_t> aStale(aKey.size(), 1);
    for (SortJob::Method method : SortJob::ALL_METHODS)
    {
        SCOPED_TRACE(SortJob::methodName(method));
        writeFile("input.bin", aKey);
        writeFile("SortedFile.bin", aStale);
        ASSERT_EQ(chmod("SortedFile.bin", 0444), 0);
        const ChildOutcome outcome = sortInChild(method, "input.bin", uint32_t(aKey.size()), 16384);
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Failed);
        EXPECT_EQ(outcome.iError, EFBIG);
        EXPECT_EQ(readFile("input.bin"), aKey);
        EXPECT_EQ(readFile("SortedFile.bin"), aStale);
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "input.bin"}));
        ASSERT_EQ(chmod("SortedFile.bin", 0644), 0);
    }
}

// A chunk large enough to be sorted in pieces, whose write fails while
// later pieces are still being sorted: the workers are abandoned, the
// failure is reported and nothing is lost or left behind.
TEST_F(SortJobTest, AWriteThatFailsWhileTheChunkIsSortedLosesNothing)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000000, KeyFile::Distribution::Random, 17);
    writeFile("input.bin", aKey);
    const uint32_t uChunkBytes = 4000000;
    const ChildOutcome outcome =
        sortInChild(SortJob::Method::Multiway, "input.bin", uint32_t(aKey.size()), 1 << 20, uChunkBytes);
    EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Failed);
    EXPECT_EQ(outcome.iError, EFBIG);
    EXPECT_EQ(readFile("input.bin"), aKey);
    EXPECT_EQ(listFiles(), (std::vector<std::string>{"input.bin"}));
}

// The thread count changes who does the work, not the work: one thread,
// every CPU the process may run on and a count between give the same runs,
// passes and keys moved, and a result with exactly the input's keys, in
// order. The cases take in a chunk sorted in pieces on the workers, chunks
// just above a piece, tiny budgets that force many runs and passes, and
// every distribution.
TEST_F(SortJobTest, OneThreadAndEveryCpuMakeTheSameSort)
{
    typedef KeyFile::Distribution Distribution;
    const struct
    {
        SortJob::Method method;
        size_t uKeys;
        uint32_t uMemorySize;
        uint32_t uBufferSize;
        Distribution distribution;
    } CASES[] = {
        {SortJob::Method::Multiway, 2500000, SortJob::MEMORY_100MB, 8192, Distribution::Random},
        {SortJob::Method::Multiway, 2500000, 2400000, 64, Distribution::FewDistinct},
        {SortJob::Method::Multiway, 20000, 400, 16, Distribution::Sawtooth},
        {SortJob::Method::ReplacementSelection, 20000, 400, 16, Distribution::Random},
        {SortJob::Method::ReplacementSelection, 300000, 100000, 8192, Distribution::Reversed},
        {SortJob::Method::Polyphase, 20000, 400, 16, Distribution::Sorted},
        {SortJob::Method::Polyphase, 300000, 100000, 2048, Distribution::Random},
        {SortJob::Method::Quicksort, 20000, 2400, 80, Distribution::Equal},
        {SortJob::Method::Quicksort, 300000, 100000, 8192, Distribution::Random},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(std::string(SortJob::methodName(testCase.method)) + ", " + std::to_string(testCase.uKeys) +
                     " keys, " + KeyFile::distributionName(testCase.distribution) + ", budget " +
                     std::to_string(testCase.uMemorySize) + "/" + std::to_string(testCase.uBufferSize));
        const std::vector<int16_t> aKey = KeyFile::makeKeys(testCase.uKeys, testCase.distribution, 23);
        const KeyFile::Histogram inputCounts = histogramOf(aKey);
        std::vector<SortStatistics::Figures> aFigures;
        for (unsigned uThreads : {1u, SortJob::ALL_CPUS, 3u})
        {
            SCOPED_TRACE(std::to_string(uThreads) + " threads asked for");
            writeFile("input.bin", aKey);
            const SortJob::Outcome outcome = SortJob::run(testCase.method, "input.bin", uint32_t(aKey.size()),
                                                          testCase.uMemorySize, testCase.uBufferSize, uThreads);
            ASSERT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
            EXPECT_EQ(outcome.uThreads, ParallelSort::threadsFor(uThreads));
            const std::vector<int16_t> aResult =
                readFile(SortJob::isMergeMethod(testCase.method) ? "SortedFile.bin" : "input.bin");
            EXPECT_TRUE(std::is_sorted(aResult.begin(), aResult.end()));
            EXPECT_EQ(histogramOf(aResult), inputCounts);
            aFigures.push_back(outcome.figures);
        }
        for (const SortStatistics::Figures& figures : aFigures)
        {
            EXPECT_EQ(figures.uInitialRuns, aFigures.front().uInitialRuns);
            EXPECT_EQ(figures.uPasses, aFigures.front().uPasses);
            EXPECT_EQ(figures.uKeysRead, aFigures.front().uKeysRead);
            EXPECT_EQ(figures.uKeysWritten, aFigures.front().uKeysWritten);
            EXPECT_EQ(figures.uKeysSorted, aKey.size());
        }
    }
}

// Every setting the window allows finishes on a small file: buffers never
// cost more than the keys they can receive.
TEST_F(SortJobTest, TheWindowsLargestSettingsFinishOnASmallFile)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(1000, KeyFile::Distribution::Random, 16);
    for (SortJob::Method method : SortJob::ALL_METHODS)
    {
        for (uint32_t uMemorySize : {SortJob::MEMORY_100MB, SortJob::MEMORY_500MB})
        {
            const uint32_t uBufferSize = SortJob::maxBufferSetting(method, uMemorySize);
            SCOPED_TRACE(std::string(SortJob::methodName(method)) + " buffer " + std::to_string(uBufferSize));
            writeFile("input.bin", aKey);
            const SortJob::Outcome outcome =
                SortJob::run(method, "input.bin", uint32_t(aKey.size()), uMemorySize, uBufferSize);
            ASSERT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
            EXPECT_EQ(readFile(SortJob::isMergeMethod(method) ? "SortedFile.bin" : "input.bin"),
                      sortedPrefix(aKey, aKey.size()));
        }
    }
}

// A file that holds fewer keys than the front end counted is reported, for
// every method, instead of a success with the count it asked for, before
// anything is written: an earlier result stays as it was, the quicksort's
// file is untouched, and the message adds no system error that did not
// happen.
TEST_F(SortJobTest, FewerKeysThanCountedFailAsAChangedInput)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(5000, KeyFile::Distribution::Random, 19);
    const std::vector<int16_t> aEarlier = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    for (SortJob::Method method : SortJob::ALL_METHODS)
    {
        SCOPED_TRACE(SortJob::methodName(method));
        writeFile("input.bin", aKey);
        writeFile("SortedFile.bin", aEarlier);
        const SortJob::Outcome outcome = SortJob::run(method, "input.bin", 20000, 2000, 16);
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Failed);
        EXPECT_EQ(outcome.iError, EIO);
        EXPECT_TRUE(outcome.isInputChanged);
        EXPECT_NE(outcome.sReason.find("5000 keys instead of 20000)"), std::string::npos) << outcome.sReason;
        EXPECT_EQ(outcome.sReason.find("Input/output error"), std::string::npos) << outcome.sReason;
        EXPECT_EQ(outcome.uKeysSorted, 0u);
        EXPECT_EQ(readFile("input.bin"), aKey);
        EXPECT_EQ(readFile("SortedFile.bin"), aEarlier);
    }
    writeFile("input.bin", aKey);
    const SortJob::Outcome outcome = SortJob::run(SortJob::Method::Multiway, "input.bin", 3000, 2000, 16);
    ASSERT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
    EXPECT_EQ(outcome.uKeysSorted, 3000u);
}
