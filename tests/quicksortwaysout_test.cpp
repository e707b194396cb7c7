// The in-place quicksort on the ways out that run code while a partition
// step holds keys in memory: a stop when memory is short, an exit() from
// inside a pump (a lost display ends the window that way), and the file
// replaced, rewritten or shared with a merge while it is sorted. Each runs
// in a child process; the parent holds the histogram oracle.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "runtime/eventpump.h"
#include "runtime/sortcounters.h"
#include "sortharness.h"
#include "testfiles.h"

namespace
{
#if defined(__SANITIZE_ADDRESS__)
const bool IS_ADDRESS_SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool IS_ADDRESS_SANITIZED = true;
#else
const bool IS_ADDRESS_SANITIZED = false;
#endif
#else
const bool IS_ADDRESS_SANITIZED = false;
#endif

// 8 M keys against an area of 4.17 M (the window's "100 mb"): once 6 M keys
// are read, the first step holds a full area, 8 MB of keys.
const uint32_t KEY_COUNT = 8000000;
const uint32_t MEMORY_SIZE = SortJob::MEMORY_100MB;
// Eight keys a transfer: slow enough for the pumps to catch the step.
const uint32_t BUFFER_SETTING = 64;
const uint64_t KEYS_READ_WHEN_FULL = 6000000;
// Past the first step's 8 M keys: with several threads the two pieces it
// left (each of which fits the area) are partitioned at once.
const uint64_t KEYS_READ_IN_THE_PIECES = 8500000;
const unsigned MANY_THREADS = 8;

uint64_t uLeaveAtKeysRead = 0;
std::thread::id callingThread;
// A worker's transfer past the mark holds its step until the calling
// thread, at its next pump, has begun to leave: the way out then finds
// that step, and the others, in flight, whatever the machine's speed.
std::atomic<bool> isArmed(false);
std::atomic<bool> isLeaving(false);

void holdAWorkersStep()
{
    if (std::this_thread::get_id() == callingThread || IoCount::totals().uKeysRead < uLeaveAtKeysRead ||
        isArmed.exchange(true))
        return;
    while (!isLeaving.load())
        usleep(1000);
}

// Leaves only a little address space above what the process maps now: a
// put-back that copied the area's 8 MB of keys would fail for want of it.
void limitAddressSpace()
{
    long uPages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &uPages) != 1)
        std::abort();
    std::fclose(statm);
    const rlim_t uBytes = rlim_t(uPages) * rlim_t(sysconf(_SC_PAGESIZE)) + (2 << 20);
    const struct rlimit limit = {uBytes, uBytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        std::abort();
}

void stopWithLittleMemory()
{
    limitAddressSpace();
    EventPump::requestStop();
}

// What Qt's display connection does when the X server goes away.
void exitInAPump()
{
    std::exit(3);
}

void (*leave)() = nullptr;

void leaveOnceTheAreaIsFull()
{
    if (leave != nullptr && IoCount::totals().uKeysRead >= uLeaveAtKeysRead)
    {
        void (*leaveNow)() = leave;
        leave = nullptr;
        leaveNow();
    }
}

void leaveOnceAWorkerIsHeld()
{
    if (leave != nullptr && isArmed.load())
    {
        void (*leaveNow)() = leave;
        leave = nullptr;
        isLeaving.store(true);
        leaveNow();
    }
}

class QuicksortWaysOutTest : public SortHarnessTest
{
};
}

TEST_F(QuicksortWaysOutTest, EveryWayOutThatRunsCodeKeepsEveryKey)
{
    const struct
    {
        const char* sName;
        void (*leave)();
        bool isAddressSpaceLimited;
        int iExitStatus;  // the child's
        unsigned uThreads;
        uint64_t uKeysRead;  // when it leaves
    } CASES[] = {
        {"a stop with little memory left", stopWithLittleMemory, true, 0, 1, KEYS_READ_WHEN_FULL},
        {"exit() inside a pump", exitInAPump, false, 3, 1, KEYS_READ_WHEN_FULL},
        {"a stop with little memory left, in the first step of many threads", stopWithLittleMemory, true, 0,
         MANY_THREADS, KEYS_READ_WHEN_FULL},
        {"a stop with little memory left, steps in flight", stopWithLittleMemory, true, 0, MANY_THREADS,
         KEYS_READ_IN_THE_PIECES},
        {"exit() inside a pump, steps in flight", exitInAPump, false, 3, MANY_THREADS, KEYS_READ_IN_THE_PIECES},
    };
    const std::vector<int16_t> aKey = KeyFile::makeKeys(KEY_COUNT, KeyFile::Distribution::Random, 33);
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sName);
        if (testCase.isAddressSpaceLimited && IS_ADDRESS_SANITIZED)
            continue;  // the sanitizer's shadow memory needs a huge address space
        writeFile("input.bin", aKey);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            leave = testCase.leave;
            uLeaveAtKeysRead = testCase.uKeysRead;
            callingThread = std::this_thread::get_id();
            const bool isInTheSteps = testCase.uKeysRead == KEYS_READ_IN_THE_PIECES;
            if (isInTheSteps)
                IoCount::setBlockObserver(holdAWorkersStep);
            EventPump::setObserver(isInTheSteps ? leaveOnceAWorkerIsHeld : leaveOnceTheAreaIsFull);
            const SortJob::Outcome outcome = SortJob::run(SortJob::Method::Quicksort, "input.bin", KEY_COUNT,
                                                          MEMORY_SIZE, BUFFER_SETTING, testCase.uThreads);
            std::fprintf(stderr, "%s\n", outcome.sReason.c_str());
            _exit(outcome.status == SortJob::Outcome::Status::Interrupted ? 0 : 1);
        }
        int iStatus = 0;
        ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
        ASSERT_TRUE(WIFEXITED(iStatus));
        EXPECT_EQ(WEXITSTATUS(iStatus), testCase.iExitStatus);
        const std::vector<int16_t> aResult = readFile("input.bin");
        ASSERT_EQ(aResult.size(), aKey.size());
        // The step had begun to write: keys were held when it left.
        EXPECT_NE(aResult, aKey);
        EXPECT_EQ(histogramOf(aResult), histogramOf(aKey));
    }
}
