// The block writer: keys written behind their owner on a thread of the
// writer's own (or on the owner's thread, for small blocks) arrive whole
// and in order and are counted once written; a failed write is never lost
// (it fails the owner's next hand-off or flush, with its errno); and a
// multiway sort whose writer thread fails or is stopped reports it, keeps
// every key of its input and leaves no file behind.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <vector>

#include "buffers/blockwriter.h"
#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "runtime/eventpump.h"
#include "runtime/sortcounters.h"
#include "runtime/sortfailure.h"
#include "runtime/sortprogress.h"
#include "sortharness.h"
#include "toolrunner.h"

namespace
{
// The smallest block that is written on the writer's thread.
const uint32_t BEHIND = 2 * BlockWriter::THREAD_MIN_KEYS;

struct Shape
{
    uint32_t uBlockSize;
    size_t uKeyCount;
};

// Blocks written here and behind; counts at and around a half's end, and
// halves larger than one block transfer (IoCount::MAX_BLOCK_KEYS).
const Shape SHAPES[] = {
    {1, 0},
    {1, 5},
    {100, 99},
    {100, 100},
    {100, 250},
    {BEHIND - 1, 3 * BEHIND},
    {BEHIND, 0},
    {BEHIND, 1},
    {BEHIND, BEHIND / 2 - 1},
    {BEHIND, BEHIND / 2},
    {BEHIND, BEHIND / 2 + 1},
    {BEHIND, 5 * BEHIND + 17},
    {BEHIND + 1, 3 * BEHIND},
    {5 * (1 << 20) / 2, 4 * (1 << 20) + 3},
};

std::string describe(const Shape& shape)
{
    return "block " + std::to_string(shape.uBlockSize) + ", keys " + std::to_string(shape.uKeyCount);
}

// The exit status of a shell command, -1 when it did not exit.
int statusOf(const std::string& sCommand)
{
    const int iStatus = std::system(sCommand.c_str());
    return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
}
}

class BlockWriterTest : public SortHarnessTest
{
protected:
    // A sort's options and the paths of its files, for strace's -P.
    std::string sortFilePaths() const
    {
        std::string sPaths = " -P " + path("input.bin") + " -P " + path("SortedFile.bin");
        for (int i = 0; i < 6; ++i)
            sPaths += " -P " + path("tmpfile" + std::to_string(i) + ".bin");
        return sPaths;
    }

    // After a sort that failed or stopped: the input holds every key, there
    // is no result and no work file.
    void expectNothingLost(const KeyFile::Histogram& inputCounts)
    {
        const std::vector<int16_t> aInput = readFile("input.bin");
        EXPECT_EQ(histogramOf(aInput), inputCounts) << "the input lost keys";
        EXPECT_EQ(listFiles(), std::vector<std::string>{"input.bin"});
    }
};

TEST_F(BlockWriterTest, KeysArriveWholeInOrderAndCountedOnce)
{
    for (const Shape& shape : SHAPES)
    {
        SCOPED_TRACE(describe(shape));
        const std::vector<int16_t> aKey = KeyFile::makeKeys(shape.uKeyCount, KeyFile::Distribution::Random, 7);
        IoCount::reset();
        {
            std::fstream file(path("out.bin"), std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
            BlockWriter writer(&file, shape.uBlockSize);
            for (int16_t key : aKey)
                writer.write(key);
            writer.flush();
            EXPECT_EQ(IoCount::totals().uKeysWritten, aKey.size());
        }
        EXPECT_EQ(readFile("out.bin"), aKey);
    }
}

// /dev/full fails every write that reaches it (ENOSPC); a stream that has
// failed before skips writes and only sets failbit. Either way the failure
// comes out on the owner's thread, and again at every later call.
TEST_F(BlockWriterTest, AFailedWriteFailsTheOwnerAndKeepsFailingIt)
{
    struct Output
    {
        const char* sName;
        bool isFull;  // else a stream that failed before
        int iError;
    };
    const Output aOutput[] = {{"a full disk", true, ENOSPC}, {"a stream that failed before", false, EIO}};
    for (const Output& output : aOutput)
    {
        for (const Shape& shape : SHAPES)
        {
            if (shape.uKeyCount == 0)
                continue;
            SCOPED_TRACE(std::string(output.sName) + ", " + describe(shape));
            // Unbuffered: every write reaches the file at once, so a key
            // counted as written was written.
            std::fstream file;
            file.rdbuf()->pubsetbuf(nullptr, 0);
            if (output.isFull)
                file.open("/dev/full", std::ios::binary | std::ios::out);
            else
            {
                file.open(path("out.bin"), std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
                file.setstate(std::ios::failbit);
            }
            IoCount::reset();
            BlockWriter writer(&file, shape.uBlockSize);
            int iError = 0;
            try
            {
                for (size_t i = 0; i < shape.uKeyCount; ++i)
                    writer.write(int16_t(i));
                writer.flush();
            }
            catch (const std::system_error& error)
            {
                iError = errnoOf(error.code());
            }
            EXPECT_EQ(iError, output.iError) << "a failed write came out as a success";
            EXPECT_THROW(writer.flush(), std::system_error);
            EXPECT_THROW(
                {
                    for (uint32_t i = 0; i <= shape.uBlockSize; ++i)
                        writer.write(1);
                },
                std::system_error);
            EXPECT_EQ(IoCount::totals().uKeysWritten, 0u);
        }
    }
}

// An owner that unwinds (a stop, a failure elsewhere) without a flush: the
// writer ends its thread after the write under way, and what reached the
// file is the keys in order, never anything else.
TEST_F(BlockWriterTest, AnOwnerThatUnwindsEndsTheThread)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(5 * BEHIND + 3, KeyFile::Distribution::Random, 9);
    {
        std::fstream file(path("out.bin"), std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
        EXPECT_THROW(
            {
                BlockWriter writer(&file, BEHIND);
                for (int16_t key : aKey)
                    writer.write(key);
                throw SortInterrupted();
            },
            SortInterrupted);
    }
    const std::vector<int16_t> aWritten = readFile("out.bin");
    ASSERT_LE(aWritten.size(), aKey.size());
    EXPECT_TRUE(std::equal(aWritten.begin(), aWritten.end(), aKey.begin()));
}

// A write of a writer thread fails, in an ordinary pass and in the last:
// the sort fails, the input keeps every key, no result and no work file is
// left. strace counts the calls of each thread on its own, so the call
// that fails is one the run generation on the sort's own thread never
// reaches; large blocks go out through writev.
TEST_F(BlockWriterTest, AMultiwaySortWhoseWriterThreadFailsKeepsEveryKey)
{
    if (!canInjectFaults())
        GTEST_SKIP() << "strace cannot inject system call failures here";
    withoutLeakCheck();
    struct Case
    {
        const char* sName;
        size_t uKeyCount;
        uint32_t uMemorySize;  // large enough for blocks written behind
        unsigned uLater;       // the call that fails, after the sort thread's last
    };
    const Case aCase[] = {
        {"the last pass, at once", 400000, 300000, 1},
        {"the last pass, later", 400000, 300000, 12},
        {"an ordinary pass, at once", 1000000, 400000, 1},
        {"an ordinary pass, later", 1000000, 400000, 9},
    };
    for (const Case& testCase : aCase)
    {
        SCOPED_TRACE(testCase.sName);
        const std::vector<int16_t> aKey = KeyFile::makeKeys(testCase.uKeyCount, KeyFile::Distribution::Random, 5);
        const KeyFile::Histogram inputCounts = histogramOf(aKey);
        // One thread: the merge passes write through the writer's thread
        // (on more, they write at their offsets without one).
        const std::string sSort = " '" + std::string(CLI_PATH) + "' sort -m multiway --threads 1 --memory " +
                                  std::to_string(testCase.uMemorySize) + " input.bin >/dev/null 2>&1";
        const std::string sTrace = "strace -f -qq -o " + path("trace.txt") + sortFilePaths() + " -e trace=writev";

        // The calls of each thread, the sort's own thread first (strace -f
        // starts each line with the thread).
        writeFile("input.bin", aKey);
        ASSERT_EQ(statusOf(sTrace + sSort), 0);
        std::map<std::string, unsigned> aCalls;
        std::string sSortThread;
        {
            std::istringstream trace(slurp(path("trace.txt")));
            for (std::string sLine; std::getline(trace, sLine);)
            {
                if (sLine.find(" writev(") == std::string::npos)
                    continue;
                const std::string sThread = sLine.substr(0, sLine.find(' '));
                if (sSortThread.empty())
                    sSortThread = sThread;
                ++aCalls[sThread];
            }
        }
        unsigned uMostBehind = 0;
        for (const auto& calls : aCalls)
        {
            if (calls.first != sSortThread)
                uMostBehind = std::max(uMostBehind, calls.second);
        }
        const unsigned uWhen = aCalls[sSortThread] + testCase.uLater;
        ASSERT_LE(uWhen, uMostBehind) << "no writer thread makes that many calls";
        std::remove("SortedFile.bin");

        writeFile("input.bin", aKey);
        const int iStatus = statusOf(sTrace + " -e inject=writev:error=EIO:when=" + std::to_string(uWhen) + sSort);
        const std::string sInjected = slurp(path("trace.txt"));
        std::remove(path("trace.txt").c_str());
        const size_t iInjected = sInjected.find("(INJECTED)");
        ASSERT_NE(iInjected, std::string::npos);
        const size_t iLine = sInjected.rfind('\n', iInjected) + 1;  // npos + 1: the first line
        EXPECT_NE(sInjected.substr(iLine, sInjected.find(' ', iLine) - iLine), sSortThread)
            << "the failed call was not a writer thread's";
        EXPECT_EQ(iStatus, 1) << "the failed write was not reported";
        expectNothingLost(inputCounts);
    }
}

// A stop in the middle of the last pass, with writes behind under way: the
// sort stops as asked, the thread is ended, nothing is lost or left.
TEST_F(BlockWriterTest, AStopInTheLastPassEndsTheWriterThread)
{
    const uint32_t uKeyCount = 8000000;
    const std::vector<int16_t> aKey = KeyFile::makeKeys(uKeyCount, KeyFile::Distribution::Random, 3);
    const KeyFile::Histogram inputCounts = histogramOf(aKey);
    writeFile("input.bin", aKey);
    // Two runs, so one pass; the stop comes once that pass has written.
    EventPump::setObserver([] {
        if (SortProgress::current().stage == SortProgress::Stage::MergePass &&
            IoCount::totals().uKeysWritten > uint64_t(8000000) + 100000)
            EventPump::requestStop();
    });
    const uint32_t uMemorySize = uKeyCount;  // chunks of half the keys
    // One thread: the last pass writes through the writer's thread.
    const SortJob::Outcome outcome =
        SortJob::run(SortJob::Method::Multiway, "input.bin", uKeyCount, uMemorySize, 8192, 1);
    EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Interrupted) << outcome.sReason;
    expectNothingLost(inputCounts);
}

// On several threads the merge passes write at their offsets from the
// workers (pwrite): one such write fails, in an ordinary pass and in the
// last, and the sort fails with the reason, keeps every key of its input
// and leaves no result and no work file.
TEST_F(BlockWriterTest, AMultiwaySortWhoseParallelPassFailsKeepsEveryKey)
{
    if (!canInjectFaults())
        GTEST_SKIP() << "strace cannot inject system call failures here";
    withoutLeakCheck();
    const struct
    {
        const char* sName;
        size_t uKeyCount;
        uint32_t uMemorySize;
        unsigned uWhen;  // the positioned write that fails
    } CASES[] = {
        {"the last pass, at once", 400000, 300000, 1},
        {"the last pass, later", 400000, 300000, 5},
        {"an ordinary pass", 1000000, 400000, 2},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sName);
        const std::vector<int16_t> aKey = KeyFile::makeKeys(testCase.uKeyCount, KeyFile::Distribution::Random, 9);
        writeFile("input.bin", aKey);
        const std::string sCommand =
            "strace -f -qq -o " + path("trace.txt") + sortFilePaths() +
            " -e trace=pwrite64 -e inject=pwrite64:error=EIO:when=" + std::to_string(testCase.uWhen) + " '" +
            std::string(CLI_PATH) + "' sort -m multiway --threads 4 --memory " + std::to_string(testCase.uMemorySize) +
            " input.bin >/dev/null 2>" + path("errors.txt");
        const int iStatus = statusOf(sCommand);
        ASSERT_NE(slurp(path("trace.txt")).find("(INJECTED)"), std::string::npos) << "no positioned write failed";
        std::remove(path("trace.txt").c_str());
        EXPECT_EQ(iStatus, 1) << "the failed write was not reported";
        const std::string sErrors = slurp(path("errors.txt"));
        std::remove(path("errors.txt").c_str());
        EXPECT_NE(sErrors.find("cannot write a work file"), std::string::npos) << sErrors;
        expectNothingLost(KeyFile::histogram(aKey, 0, aKey.size()));
    }
}
