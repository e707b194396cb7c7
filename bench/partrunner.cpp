#include "bench/partrunner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/benchfailure.h"
#include "bench/floormeasure.h"
#include "bench/memorygroup.h"
#include "bench/partreport.h"
#include "bench/processio.h"
#include "bench/stxxlrun.h"
#include "cmdline/commandline.h"

namespace Bench
{
namespace
{
// What a timed part takes beyond the page cache it is left, for its group's
// first limit and the check that the machine has room: the program, its
// stack and small buffers (measured well below this); the sort's budget and
// STXXL's buffers come on top. The group's limit then follows what the part
// really holds.
const uint64_t PART_BASE_BYTES = 32 << 20;
// What a memory group must always leave the rest of the machine.
const uint64_t SAFE_MARGIN_BYTES = uint64_t(1) << 30;
// The group's limit is its anonymous memory, the cache limit and this, for
// the kernel's own memory charged to the group (page tables, inodes).
const uint64_t GROUP_HEADROOM_BYTES = 4 << 20;
// How often the bench moves a group's limit, and how long a group may stall
// at its cap before its part is stopped.
const useconds_t GROUP_TICK_MICROSECONDS = 10000;
const int GROUP_STALL_TICKS = 300;

const char* const GROUP_PREFIX = "sortbench-bench.";

// Refuses a group limit the machine cannot give safely: with no swap, what
// a group holds is taken from the memory available to everyone else. Returns
// the cap of a group, the most it may hold: all but the margin.
uint64_t checkRoom(uint64_t uLimitBytes)
{
    const uint64_t uAvailable = MemoryGroup::availableBytes();
    if (uAvailable == 0)
        fail("--cache-limit: the system does not say how much memory is available (MemAvailable)");
    if (uLimitBytes > uAvailable || uAvailable - uLimitBytes < SAFE_MARGIN_BYTES)
        fail("--cache-limit: a part's memory group of " + megabytes(uLimitBytes) +
             " (the cache limit, the budget and the part's own memory) would leave less than 1 GiB of the " +
             megabytes(uAvailable) + " available; choose a smaller --cache-limit or --memory");
    return uAvailable - SAFE_MARGIN_BYTES;
}
}

std::string megabytes(uint64_t uBytes)
{
    char sText[32];
    std::snprintf(sText, sizeof sText, "%.1f MB", double(uBytes) / 1e6);
    return sText;
}

uint64_t floorOwnBytes()
{
    return PART_BASE_BYTES + FLOOR_BLOCK_BYTES;
}

uint64_t methodOwnBytes(const Options& options)
{
    return PART_BASE_BYTES + options.uMemorySize;
}

uint64_t stxxlOwnBytes(const Options& options)
{
#ifdef SORTBENCH_HAVE_STXXL
    return PART_BASE_BYTES + options.uMemorySize + stxxlExtraBytes();
#else
    return methodOwnBytes(options);
#endif
}

std::string checkOutOfCache(const Options& options)
{
    checkRoom(options.uCacheLimit + std::max(stxxlOwnBytes(options), methodOwnBytes(options)));
    ProcessIo::Counters counters;
    if (!ProcessIo::read(counters))
        fail("--cache-limit: this kernel keeps no I/O counters per process (/proc/self/io)");
    MemoryGroup group;
    std::string sError;
    const uint64_t uLimit = options.uCacheLimit + PART_BASE_BYTES;
    if (!group.create(GROUP_PREFIX + std::to_string(getpid()), uLimit, uLimit, sError))
        fail("--cache-limit: " + sError);
    return std::string(group.kind()) + ", " + group.path();
}

PartFigures runPart(const Options& options, const std::string& sLabel, uint64_t uOwnBytes,
                    const std::function<PartFigures()>& part)
{
    PartFigures figures;
    if (options.uCacheLimit == 0)
    {
        figures = part();
        report(options, sLabel, figures);
        return figures;
    }
    const uint64_t uCap = checkRoom(options.uCacheLimit + uOwnBytes);
    MemoryGroup group;
    std::string sError;
    if (!group.create(GROUP_PREFIX + std::to_string(getpid()), options.uCacheLimit + uOwnBytes, uCap, sError))
        fail(sError);
    int aPipe[2];
    if (pipe(aPipe) != 0)
        fail(std::string("cannot make a pipe: ") + std::strerror(errno));
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0)
        fail(std::string("cannot start a process: ") + std::strerror(errno));
    if (pid == 0)
    {
        // The child leaves with _exit: the group and the parent's objects
        // are the parent's to clean up.
        close(aPipe[0]);
        int iStatus = 0;
        try
        {
            if (!group.enter(sError))
                fail(sError);
            figures = part();
            figures.io = lastPartIo();
            if (write(aPipe[1], &figures, sizeof figures) != ssize_t(sizeof figures))
                fail(std::string("cannot report to the bench: ") + std::strerror(errno));
        }
        catch (const std::exception& error)
        {
            std::fprintf(stderr, "sortbench-bench: %s\n", error.what());
            iStatus = CommandLine::ExitStatus::USAGE;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(iStatus);
    }
    close(aPipe[1]);
    // The child's figures fit one pipe buffer: it never waits for the read.
    int status = 0;
    uint64_t uAnonymousPeak = 0;
    int iStalledTicks = 0;
    bool isStopped = false;
    while (waitpid(pid, &status, WNOHANG) == 0)
    {
        const uint64_t uAnonymous = group.anonymousBytes();
        uAnonymousPeak = std::max(uAnonymousPeak, uAnonymous);
        const uint64_t uLimit = std::min(uCap, uAnonymous + options.uCacheLimit + GROUP_HEADROOM_BYTES);
        if (uLimit + (1 << 20) < group.limitBytes() || uLimit > group.limitBytes())
            group.setLimit(uLimit);
        iStalledTicks = group.isStalled() && uLimit == uCap ? iStalledTicks + 1 : 0;
        if (iStalledTicks > GROUP_STALL_TICKS && !isStopped)
        {
            kill(pid, SIGKILL);
            isStopped = true;
        }
        usleep(GROUP_TICK_MICROSECONDS);
    }
    ssize_t iRead = 0;
    while ((iRead = read(aPipe[0], &figures, sizeof figures)) < 0 && errno == EINTR)
    {
    }
    close(aPipe[0]);
    figures.uAnonymousBytes = uAnonymousPeak;
    figures.uPeakBytes = group.peakBytes();
    group.remove();
    if (isStopped)
        fail(sLabel + " needed more memory than the machine has to spare (" + megabytes(uCap) + "); stopped");
    if (WIFSIGNALED(status))
        fail(sLabel + " was killed by signal " + std::to_string(WTERMSIG(status)) +
             (WTERMSIG(status) == SIGKILL
                  ? " (most likely the out-of-memory killer of its memory group, at " + megabytes(uCap) + ")"
                  : std::string()));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || iRead != ssize_t(sizeof figures))
        fail(sLabel + " failed");
    report(options, sLabel, figures);
    return figures;
}
}
