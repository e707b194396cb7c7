/*
 * Helpers with which tests run sorts and watch them from outside. Keys go through a file and
 * SortJob::run, either in the test's own process or in a forked child that sends its outcome back
 * through a pipe. Stage observers and the pump's stop state are shared across the process, so
 * TearDown and the AtFirstStageEnd destructor reset what a test may have set.
 */
#include "sortharness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include "runtime/eventpump.h"
#include "runtime/sortprogress.h"
#include "runtime/stopsignals.h"

void SortHarnessTest::TearDown()
{
    EventPump::setObserver(nullptr);
    SortProgress::setStageObserver(nullptr);
    EventPump::clearStop();
    WorkingDirectoryTest::TearDown();
}

SortStatistics::Figures SortHarnessTest::sortWith(SortJob::Method method, const std::vector<int16_t>& aKey,
                                                  uint32_t uMemorySize, uint32_t uBufferSize)
{
    writeFile("input.bin", aKey);
    const SortJob::Outcome outcome = SortJob::run(method, "input.bin", uint32_t(aKey.size()), uMemorySize, uBufferSize);
    // A failed expectation does not return here, so the caller still gets the figures of a sort
    // that did not finish.
    EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
    return outcome.figures;
}

KeyFile::Histogram histogramOf(const std::vector<int16_t>& aKey)
{
    return KeyFile::histogram(aKey, 0, aKey.size());
}

namespace
{
std::function<void()>& pendingAction()
{
    static std::function<void()> action;
    return action;
}
}

AtFirstStageEnd::AtFirstStageEnd(std::function<void()> action)
{
    pendingAction() = std::move(action);
    SortProgress::setStageObserver([](const SortProgress::State&) {
        std::function<void()> run;
        // The swap empties the slot before the action runs, so later stage ends, even one reached
        // from within the action, find nothing to run.
        run.swap(pendingAction());
        if (run)
            run();
    });
}

AtFirstStageEnd::~AtFirstStageEnd()
{
    SortProgress::setStageObserver(nullptr);
    pendingAction() = nullptr;
}

void ageFile(const char* sFileName)
{
    const struct timespec aTime[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, sFileName, aTime, 0);
}

ChildOutcome sortInChild(SortJob::Method method, const char* sFileName, uint32_t uKeyQuantity, rlim_t uFileSizeLimit,
                         uint32_t uMemorySize)
{
    int aPipe[2];
    if (pipe(aPipe) != 0)
        return {SortJob::Outcome::Status::Sorted, -1};
    const pid_t pid = fork();
    if (pid == 0)
    {
        // Set after the fork, the limit binds the child alone and the test process can go on
        // writing files.
        const struct rlimit limit = {uFileSizeLimit, uFileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        // As every program of the workbench does at start-up.
        StopSignals::ignoreFileSizeLimit();
        const SortJob::Outcome outcome = SortJob::run(method, sFileName, uKeyQuantity, uMemorySize, 16);
        const ChildOutcome result = {outcome.status, outcome.iError};
        if (write(aPipe[1], &result, sizeof result) != sizeof result)
            _exit(2);
        _exit(0);
    }
    // With the parent's write end closed, a child that dies before writing gives end of file, and
    // iError becomes -2 instead of the read blocking.
    close(aPipe[1]);
    ChildOutcome result = {SortJob::Outcome::Status::Sorted, -1};
    if (read(aPipe[0], &result, sizeof result) != sizeof result)
        result.iError = -2;
    close(aPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return result;
}

uint64_t pumpsDuring(const std::function<void()>& action)
{
    static int argc = 1;
    // QCoreApplication keeps referring to argc and argv, so they must outlive this call.
    static char sName[] = "sortbench-test";
    static char* argv[] = {sName, nullptr};
    if (QCoreApplication::instance() == nullptr)
        new QCoreApplication(argc, argv);
    const uint64_t uBefore = EventPump::pumpCount();
    action();
    return EventPump::pumpCount() - uBefore;
}

namespace SortJob
{
void PrintTo(Method method, std::ostream* out)
{
    *out << methodName(method);
}
}
