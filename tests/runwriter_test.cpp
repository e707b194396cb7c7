// The writers of the replacement-selection sorters' work files: blocks of
// whole pages that hold what the buffer setting gives; transfers of whole
// pages from each work file's start; and both sorters, whose writes go out
// behind them, report a failed write or a stop, keep every key of their
// input and leave no file behind.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "runtime/eventpump.h"
#include "runtime/sortcounters.h"
#include "runtime/sortprogress.h"
#include "sorters/runwriter.h"
#include "sortharness.h"
#include "toolrunner.h"

TEST(RunWriterBlock, HalvesAreWholePagesThatHoldTheBufferAndAreWrittenBehind)
{
    for (uint32_t uCapacity :
         {0u, 1u, 2049u, 2730u, 65535u, 65536u, 65537u, 100001u, 1u << 24, UINT32_MAX - 4097, UINT32_MAX})
    {
        SCOPED_TRACE(uCapacity);
        const uint64_t uBlock = RunWriter::blockKeys(uCapacity);
        const uint64_t uHalf = uBlock / 2;
        EXPECT_EQ(uBlock % 2, 0u);
        EXPECT_EQ(uHalf % RunWriter::PAGE_KEYS, 0u);
        EXPECT_GE(uHalf, RunWriter::MIN_HALF_KEYS);
        if (uCapacity <= UINT32_MAX - 2 * RunWriter::PAGE_KEYS)
        {
            // The buffer's keys, and at most a page more for each half.
            EXPECT_GE(uBlock, uCapacity);
            if (uCapacity > 2 * RunWriter::MIN_HALF_KEYS)
            {
                EXPECT_LT(uBlock, uint64_t(uCapacity) + 2 * RunWriter::PAGE_KEYS);
            }
        }
    }
}

namespace
{
const SortJob::Method METHODS[] = {SortJob::Method::ReplacementSelection, SortJob::Method::Polyphase};
}

class RunWriterSortTest : public SortHarnessTest
{
protected:
    // After a sort that failed or stopped: the input holds every key, an
    // earlier result is as it was, and there is no work file.
    void expectNothingLost(const KeyFile::Histogram& inputCounts, const std::vector<int16_t>& aEarlier)
    {
        const std::vector<int16_t> aInput = readFile("input.bin");
        EXPECT_EQ(histogramOf(aInput), inputCounts) << "the input lost keys";
        EXPECT_EQ(readFile("SortedFile.bin"), aEarlier);
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "input.bin"}));
    }
};

// A write that fails at the file-size limit, in run generation or in the
// merge, many blocks into a work file, so that it fails on the writer's
// thread with blocks handed over before it: the sort fails with the
// write's error and loses nothing.
TEST_F(RunWriterSortTest, AFailedWriteBehindFailsTheSortAndLosesNothing)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(600000, KeyFile::Distribution::Random, 31);
    const KeyFile::Histogram inputCounts = histogramOf(aKey);
    const std::vector<int16_t> aEarlier = {4, 5, 6};
    // A heap of 100 000 places makes runs of about 200 000 keys (400 KB),
    // a few on each work file; the merge writes 1.2 MB onto one file.
    const uint32_t uMemorySize = 400000;
    const struct
    {
        const char* sWhere;
        rlim_t uLimit;
        bool isInMerge;
    } CASES[] = {
        {"run generation", 300000, false},
        {"merge", 1000000, true},
    };
    for (SortJob::Method method : METHODS)
    {
        for (const auto& testCase : CASES)
        {
            SCOPED_TRACE(std::string(SortJob::methodName(method)) + ", " + testCase.sWhere);
            writeFile("input.bin", aKey);
            writeFile("SortedFile.bin", aEarlier);
            // The child marks the end of a run generation that wrote every
            // key, for the test to see.
            AtFirstStageEnd marker([&] {
                if (IoCount::totals().uKeysWritten == aKey.size())
                    std::ofstream("merging");
            });
            const ChildOutcome outcome =
                sortInChild(method, "input.bin", uint32_t(aKey.size()), testCase.uLimit, uMemorySize);
            EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Failed);
            EXPECT_EQ(outcome.iError, EFBIG);
            EXPECT_EQ(exists("merging"), testCase.isInMerge);
            std::remove("merging");
            expectNothingLost(inputCounts, aEarlier);
        }
    }
}

// A stop while the merge writes behind: the sort stops as asked and loses
// nothing.
TEST_F(RunWriterSortTest, AStopInTheMergeEndsTheSortAndLosesNothing)
{
    const uint32_t uKeyCount = 2000000;
    const std::vector<int16_t> aKey = KeyFile::makeKeys(uKeyCount, KeyFile::Distribution::Random, 32);
    const KeyFile::Histogram inputCounts = histogramOf(aKey);
    const std::vector<int16_t> aEarlier = {7, 8};
    for (SortJob::Method method : METHODS)
    {
        SCOPED_TRACE(SortJob::methodName(method));
        writeFile("input.bin", aKey);
        writeFile("SortedFile.bin", aEarlier);
        // Run generation writes every key once; the stop comes once the
        // merge has written a good part of its keys.
        EventPump::setObserver([] {
            if (IoCount::totals().uKeysWritten > uint64_t(2000000) + 500000)
                EventPump::requestStop();
        });
        const SortJob::Outcome outcome = SortJob::run(method, "input.bin", uKeyCount, 1000000, 8192);
        EventPump::setObserver(nullptr);
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Interrupted) << outcome.sReason;
        expectNothingLost(inputCounts, aEarlier);
    }
}

namespace
{
// The sizes of the transfers to the work files, a list for each writer:
// each writer writes one file from its start on a thread of its own, so a
// thread and a file make one list. strace -f orders the lines of different
// threads only roughly, so the lists never depend on that order; a call
// that another thread's line interrupts is split in two lines.
std::vector<std::vector<long>> transfersByWriter(const std::string& sTrace)
{
    std::map<std::string, std::vector<long>> aTransfer;  // thread and fd -> sizes
    std::map<std::string, std::string> aPending;         // thread -> the start of its unfinished call
    std::istringstream trace(sTrace);
    for (std::string sLine; std::getline(trace, sLine);)
    {
        const std::string sThread = sLine.substr(0, sLine.find(' '));
        const size_t iUnfinished = sLine.find(" <unfinished ...>");
        if (iUnfinished != std::string::npos)
        {
            aPending[sThread] = sLine.substr(0, iUnfinished);
            continue;
        }
        const size_t iResumed = sLine.find(" resumed>");
        if (iResumed != std::string::npos)
        {
            sLine = aPending[sThread] + sLine.substr(iResumed + 9);
            aPending.erase(sThread);
        }
        const size_t iOpen = sLine.find('(');
        const size_t iEquals = sLine.rfind(" = ");
        if (iOpen == std::string::npos || iEquals == std::string::npos)
            continue;
        const std::string sFd = sLine.substr(iOpen + 1, sLine.find_first_of(",)", iOpen) - iOpen - 1);
        const long iResult = std::strtol(sLine.c_str() + iEquals + 3, nullptr, 10);
        if (iResult > 0)
            aTransfer[sThread + " " + sFd].push_back(iResult);
    }
    std::vector<std::vector<long>> aList;
    for (const auto& transfers : aTransfer)
        aList.push_back(transfers.second);
    return aList;
}
}

// Every transfer to a work file but a writer's last is a whole number of
// pages, so each starts at a page boundary; in run generation and in every
// merge, both methods. On one thread: there every merge writes through run
// writers, where a pass on the workers writes pieces that start and end at
// cuts by key value.
TEST_F(RunWriterSortTest, WorkFilesAreWrittenInWholePages)
{
    if (!canInjectFaults())
        GTEST_SKIP() << "strace cannot trace here";
    withoutLeakCheck();
    const std::vector<int16_t> aKey = KeyFile::makeKeys(1500000, KeyFile::Distribution::Random, 33);
    for (const char* sMethod : {"replacement", "polyphase"})
    {
        SCOPED_TRACE(sMethod);
        writeFile("input.bin", aKey);
        std::string sPaths;
        for (int i = 0; i < 6; ++i)
            sPaths += " -P " + path("tmpfile" + std::to_string(i) + ".bin");
        const std::string sCommand = "strace -f -qq -o " + path("trace.txt") + sPaths +
                                     " -e trace=writev,write,pwrite64 '" + CLI_PATH + "' sort -m " + sMethod +
                                     " --threads 1 --memory 1000000 --buffer 8192 input.bin >/dev/null 2>&1";
        ASSERT_EQ(std::system(sCommand.c_str()), 0);
        const std::vector<std::vector<long>> aWriter = transfersByWriter(slurp(path("trace.txt")));
        std::remove("trace.txt");
        // Run generation's writers and at least one merge's.
        EXPECT_GT(aWriter.size(), 3u);
        for (const std::vector<long>& aTransfer : aWriter)
        {
            for (size_t i = 0; i + 1 < aTransfer.size(); ++i)
                ASSERT_EQ(aTransfer[i] % 4096, 0) << "transfer " << i << " of " << aTransfer.size();
        }
        std::remove("SortedFile.bin");
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"input.bin"}));
    }
}
