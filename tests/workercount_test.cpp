// How many workers a sort's parallel parts start: as many CPUs as the
// process may run on (its affinity, as taskset sets it), never more, and a
// sort's own count for the length of its call. The affinity is narrowed in
// a child process, so that this one keeps its own.
#include <atomic>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sched.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "runtime/sortsession.h"
#include "runtime/taskrunner.h"
#include "runtime/workercount.h"

namespace
{
SortSession::Request threadsAsked(unsigned uThreads)
{
    SortSession::Request request;
    request.uThreads = uThreads;
    return request;
}

// The CPUs this process may run on, in order.
std::vector<int> allowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> aCpu;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return aCpu;
    for (int iCpu = 0; iCpu < CPU_SETSIZE; ++iCpu)
    {
        if (CPU_ISSET(iCpu, &set))
            aCpu.push_back(iCpu);
    }
    return aCpu;
}

// What report() says in a child process that may run on the first uCpus
// of this process's CPUs only; "child failed" when it could not say.
std::string reportOnCpus(size_t uCpus, const std::function<std::string()>& report)
{
    const std::vector<int> aCpu = allowedCpus();
    int aPipe[2];
    if (uCpus > aCpu.size() || pipe(aPipe) != 0)
        return "no such CPUs";
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(aPipe[0]);
        cpu_set_t set;
        CPU_ZERO(&set);
        for (size_t i = 0; i < uCpus; ++i)
            CPU_SET(aCpu[i], &set);
        const std::string sReport =
            sched_setaffinity(0, sizeof set, &set) == 0 ? report() : std::string("cannot set the affinity");
        const bool isWritten = write(aPipe[1], sReport.data(), sReport.size()) == ssize_t(sReport.size());
        _exit(isWritten ? 0 : 1);
    }
    close(aPipe[1]);
    std::string sReport;
    char aBuffer[256];
    ssize_t iRead = 0;
    while ((iRead = read(aPipe[0], aBuffer, sizeof aBuffer)) > 0)
        sReport.append(aBuffer, size_t(iRead));
    close(aPipe[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed";
    return sReport;
}

// The threads that took a share of many small tasks on the workers.
size_t threadsThatWorked()
{
    std::mutex mutex;
    std::set<std::thread::id> aThread;
    std::atomic<bool> isAbandoned(false);
    ParallelSort::detail::runTasks(
        256,
        [&](size_t) {
            std::lock_guard<std::mutex> lock(mutex);
            aThread.insert(std::this_thread::get_id());
        },
        [](size_t) {}, isAbandoned, "cannot start a worker");
    return aThread.size();
}
}

TEST(WorkerCountTest, TheWorkersAreTheCpusTheProcessMayRunOnAndNeverMore)
{
    const size_t uAllowed = allowedCpus().size();
    ASSERT_GE(uAllowed, 1u);
    EXPECT_EQ(ParallelSort::affinityCount(), uAllowed);
    // One CPU as taskset -c 0 leaves it, two and three where the machine has
    // them, and every one.
    std::vector<size_t> aCpuCount = {1, 2, 3, uAllowed};
    for (size_t uCpus : aCpuCount)
    {
        if (uCpus > uAllowed)
            continue;
        SCOPED_TRACE(std::to_string(uCpus) + " CPUs");
        const unsigned uMany = unsigned(uCpus) + 5;
        const std::string sReport = reportOnCpus(uCpus, [uMany] {
            const SortSession sortSession(threadsAsked(uMany));
            return std::to_string(ParallelSort::affinityCount()) + " " + std::to_string(ParallelSort::threadsFor(0)) +
                   " " + std::to_string(ParallelSort::threadsFor(1)) + " " +
                   std::to_string(ParallelSort::threadsFor(uMany)) + " " + std::to_string(sortSession.threads()) + " " +
                   std::to_string(ParallelSort::workerCount()) +
                   (threadsThatWorked() <= ParallelSort::workerCount() ? " within" : " beyond");
        });
        const std::string sCpus = std::to_string(uCpus);
        // The affinity; every CPU, one and too many asked for; the sort's
        // count and its workers; the threads that worked.
        EXPECT_EQ(sReport, sCpus + " " + sCpus + " 1 " + sCpus + " " + sCpus + " " + sCpus + " within");
    }
    // One CPU: exactly one worker, however many are asked for.
    EXPECT_EQ(reportOnCpus(1,
                           [] {
                               const SortSession sortSession(threadsAsked(8));
                               return std::to_string(threadsThatWorked());
                           }),
              "1");
}

TEST(WorkerCountTest, ASortsCountHoldsForItsCallAndTheOneBeforeComesBack)
{
    const unsigned uAllowed = ParallelSort::affinityCount();
    EXPECT_EQ(ParallelSort::workerCount(), uAllowed);
    {
        const SortSession outer(threadsAsked(1));
        EXPECT_EQ(outer.threads(), 1u);
        EXPECT_EQ(ParallelSort::workerCount(), 1u);
        EXPECT_EQ(threadsThatWorked(), 1u);
        {
            const SortSession inner(threadsAsked(0));
            EXPECT_EQ(ParallelSort::workerCount(), uAllowed);
        }
        EXPECT_EQ(ParallelSort::workerCount(), 1u);
    }
    EXPECT_EQ(ParallelSort::workerCount(), uAllowed);
}
