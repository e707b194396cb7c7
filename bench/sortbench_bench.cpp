// Benchmark of the sorters on one generated key file: each method runs
// through its Sort entry on a private copy, its result is verified, and the
// elapsed time and keys per second are printed. In the same run it can time
// STXXL's external sort with the same memory budget and an in-memory
// std::sort, and print the methods' ratios to them, and it can measure what
// the event pumping costs a sort under a live QApplication, and how long the
// window would go without processing events (--stall).
//
// It runs each timed part --repeat times, in rounds, and reports each
// part's median run and the ratios of the medians, so that one slow run of
// STXXL makes no ratio. The methods' parallel parts and STXXL get the same
// thread count (--threads; by default every CPU the bench may run on).
//
// With --cache-limit it measures beyond the page cache: each timed part runs
// in a child process inside a memory control group that leaves it only about
// that much page cache, starts with the bench's files dropped from the
// cache, and is reported with the bytes it really moved to and from storage
// and against the floor, one plain read-and-write pass over the file. A group
// limits the bench alone; holding memory to squeeze the cache would squeeze
// every other process on a machine without swap.
//
// See sortbench-bench --help.
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "jobs/sortjob.h"
#include "runtime/stopsignals.h"
#include "cmdline/commandline.h"
#include "keyfiles/keyfile.h"
#include "keyfiles/privatefolder.h"
#include "sorters/checksort.h"
#include "runtime/eventpump.h"
#include "runtime/workercount.h"
#include "runtime/workfileset.h"

#include "bench/memorygroup.h"
#include "bench/processio.h"

#ifdef SORTBENCH_HAVE_STXXL
#include <stxxl/io>
#include <stxxl/sort>
#include <stxxl/vector>
#endif

#ifdef _OPENMP
#include <omp.h>
#endif

extern char** environ;

namespace
{
typedef std::chrono::steady_clock Clock;

// When the last sort was called (after its input was copied) and when it
// returned (before its result was verified).
Clock::time_point lastSortStart;
Clock::time_point lastSortEnd;
// The process's storage counters at the start and end of the last timed part.
ProcessIo::Counters lastPartIoStart;
ProcessIo::Counters lastPartIoEnd;

struct Options
{
    std::vector<SortJob::Method> aMethod;
    uint64_t uKeyCount = 100000000;
    uint32_t uMemorySize = SortJob::MEMORY_100MB;
    uint32_t uBufferSize = 8192;
    std::string sDistribution = "random";
    uint64_t uSeed = 1;
    std::string sDirectory;  // empty: a private temporary folder
    bool isStxxl = false;
    bool isStdSort = false;
    bool isPumpOverhead = false;
    bool isStall = false;
    uint64_t uCacheLimit = 0;  // page cache left to each timed part; 0: no limit
    unsigned uThreads = 1;     // the methods' workers and STXXL's threads, as allowed
    unsigned uRepeat = 3;      // runs of each timed part
};

// What one run of a timed part measured. Plain bytes: a part out of the
// cache sends them from its child process.
struct PartFigures
{
    double seconds = 0;
    bool isSort = true;       // false for the floor, which sorts nothing
    bool isVerified = false;  // the sort's result holds the input's keys, in order
    char sFigures[128] = "";  // a method's runs, passes, moved/N and sync
    ProcessIo::Counters io;
    uint64_t uAnonymousBytes = 0;  // the most the group held of its own, as seen at its ticks
    uint64_t uPeakBytes = 0;       // the most the group held, page cache included
};

// A failure of the bench itself: main prints it and ends with status 2.
class BenchFailure : public std::runtime_error
{
public:
    explicit BenchFailure(const std::string& sMessage) : std::runtime_error(sMessage) {}
};

[[noreturn]] void fail(const std::string& sMessage)
{
    throw BenchFailure(sMessage);
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void copyFile(const std::string& sFrom, const std::string& sTo)
{
    KeyFile::copyFile(sFrom, sTo);
}

void generate(const Options& options)
{
    const std::string sCount = std::to_string(options.uKeyCount);
    const std::string sSeed = std::to_string(options.uSeed);
    std::vector<const char*> aArgument = {
        SORTBENCH_KEYS_PATH, "--dist", options.sDistribution.c_str(), "--seed", sSeed.c_str(), sCount.c_str(),
        "input.bin",         nullptr};
    pid_t pid;
    if (posix_spawn(&pid, SORTBENCH_KEYS_PATH, nullptr, nullptr, const_cast<char**>(aArgument.data()), environ) != 0)
        fail("cannot start sortbench-keys");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("sortbench-keys failed");
}

// The sorted result holds exactly the input's keys, in order.
bool verify(const std::string& sResult, const KeyFile::Histogram& inputCounts, uint64_t uKeyCount)
{
    return KeyFile::isSortedResult(sResult, inputCounts, uKeyCount);
}

// The labels' column: wider when the labels name the run.
int labelWidth(const Options& options)
{
    return options.uRepeat > 1 ? 30 : 22;
}

// One line for one run of a part, or for its median run.
void report(const Options& options, const std::string& sLabel, const PartFigures& figures)
{
    const char* const sOutcome = !figures.isSort      ? "one read and one write pass, synced"
                                 : figures.isVerified ? "verified"
                                                      : "WRONG RESULT";
    std::printf("%-*s %10.3f s %14.0f keys/s  %s%s\n", labelWidth(options), sLabel.c_str(), figures.seconds,
                double(options.uKeyCount) / figures.seconds, sOutcome, figures.sFigures);
    std::fflush(stdout);
}

// Writes back what the steps before a timed run left dirty: the input's
// fresh copy, the last method's result and work files. On this 2-core
// machine that writeback otherwise lands in the next run's time, a method's
// but not STXXL's, which reads the input itself: up to a tenth more.
std::vector<std::string> privateFileNames();

// Out of the cache, the bench's files are then dropped from the page cache
// too (clean after the sync), so that every part reads them from storage.
void settleDirtyPages(const Options& options)
{
    ::sync();
    if (options.uCacheLimit == 0)
        return;
    for (const std::string& sName : privateFileNames())
    {
        const int iFile = open(sName.c_str(), O_RDONLY);
        if (iFile < 0)
            continue;
        posix_fadvise(iFile, 0, 0, POSIX_FADV_DONTNEED);
        close(iFile);
    }
}

// Writes the file's data back to storage: out of the cache every time runs
// until its result is on storage.
void syncFile(const char* sName)
{
    const int iFile = open(sName, O_WRONLY);
    if (iFile < 0 || fsync(iFile) != 0)
        fail(std::string("cannot sync ") + sName + ": " + std::strerror(errno));
    close(iFile);
}

void markPartStart()
{
    ProcessIo::read(lastPartIoStart);
}

void markPartEnd()
{
    ProcessIo::read(lastPartIoEnd);
}

// Runs one method on a fresh copy of the input.
PartFigures runMethod(const Options& options, SortJob::Method method, const KeyFile::Histogram& inputCounts)
{
    copyFile("input.bin", "work.bin");
    std::remove("SortedFile.bin");
    settleDirtyPages(options);
    const uint32_t uKeyCount = uint32_t(options.uKeyCount);
    markPartStart();
    const Clock::time_point start = Clock::now();
    lastSortStart = start;
    const SortJob::Outcome outcome =
        SortJob::run(method, "work.bin", uKeyCount, options.uMemorySize, options.uBufferSize, options.uThreads);
    lastSortEnd = Clock::now();
    markPartEnd();
    if (outcome.status != SortJob::Outcome::Status::Sorted)
        fail(std::string(SortJob::methodName(method)) + ": " + outcome.sReason);
    // In the cache STXXL syncs nothing: the methods' syncs are left out,
    // like for like. Out of it every part runs until its result is on
    // storage: the syncs count.
    const double elapsed = std::chrono::duration<double>(lastSortEnd - start).count();
    PartFigures figures;
    figures.seconds = options.uCacheLimit != 0 ? elapsed : SortJob::sortingSeconds(elapsed, outcome.figures);
    const bool isInPlace = SortJob::methodRow(method).isInPlace;
    const std::string sResult = isInPlace ? "work.bin" : "SortedFile.bin";
    figures.isVerified = verify(sResult, inputCounts, uKeyCount);
    std::snprintf(figures.sFigures, sizeof figures.sFigures, "  runs %llu, %s %llu, moved/N %.2f, sync %.3f s",
                  static_cast<unsigned long long>(outcome.figures.uInitialRuns),
                  isInPlace ? "partition steps" : "passes", static_cast<unsigned long long>(outcome.figures.uPasses),
                  SortJob::movedPerKey(outcome.figures, uKeyCount), SortJob::syncSeconds(outcome.figures));
    return figures;
}

PartFigures runStdSort(const Options& options, const KeyFile::Histogram& inputCounts)
{
    settleDirtyPages(options);
    const Clock::time_point start = Clock::now();
    std::vector<int16_t> aKey;
    if (!KeyFile::readKeys("input.bin", aKey))
        fail("cannot read input.bin");
    std::sort(aKey.begin(), aKey.end());
    KeyFile::writeKeys("stdsort.bin", aKey);
    PartFigures figures;
    figures.seconds = secondsSince(start);
    figures.isVerified = verify("stdsort.bin", inputCounts, options.uKeyCount);
    return figures;
}

#ifdef SORTBENCH_HAVE_STXXL
struct StxxlLess
{
    bool operator()(int16_t a, int16_t b) const { return a < b; }
    int16_t min_value() const { return INT16_MIN; }
    int16_t max_value() const { return INT16_MAX; }
};

typedef stxxl::VECTOR_GENERATOR<int16_t>::result StxxlVector;

// The memory STXXL's run takes beyond the sort's budget: the vector's cache
// of pages and the blocks of its buffered writer and reader (two per disk).
uint64_t stxxlExtraBytes()
{
    return uint64_t(StxxlVector::block_size) * (StxxlVector::page_size * StxxlVector::pager_type().size() + 4);
}

// STXXL sorts on OpenMP's threads, whose count OpenMP takes from
// OMP_NUM_THREADS once, as the program starts: set later, it would not
// reach them, in this process or in the parts' children. So the bench
// starts itself again with the variable set to the methods' count, before
// it makes anything, unless it already holds that count.
void giveStxxlThreads(unsigned uThreads, char** argv)
{
    const std::string sThreads = std::to_string(uThreads);
    const char* const sGiven = std::getenv("OMP_NUM_THREADS");
    if (sGiven != nullptr && sThreads == sGiven)
        return;
    if (setenv("OMP_NUM_THREADS", sThreads.c_str(), 1) != 0)
        fail(std::string("cannot set OMP_NUM_THREADS: ") + std::strerror(errno));
    std::fflush(stdout);
    execv("/proc/self/exe", argv);
    fail("cannot start the bench again with OMP_NUM_THREADS=" + sThreads + ": " + std::strerror(errno));
}

// What OpenMP itself took of it, for the header.
std::string openMpThreadsText()
{
#ifdef _OPENMP
    return " (OpenMP takes " + std::to_string(omp_get_max_threads()) + ")";
#else
    return "";
#endif
}

// Reads the key file into an external vector, sorts it with the same memory
// budget and writes it out: the same work the merge methods do.
PartFigures runStxxl(const Options& options, const KeyFile::Histogram& inputCounts)
{
    typedef StxxlVector Vector;
    settleDirtyPages(options);
    markPartStart();
    const Clock::time_point start = Clock::now();
    {
        Vector aKey;
        {
            std::ifstream in("input.bin", std::ios::binary);
            Vector::bufwriter_type writer(aKey);
            std::vector<int16_t> aBlock(1 << 16);
            while (in.read(reinterpret_cast<char*>(aBlock.data()), std::streamsize(aBlock.size() * 2)) ||
                   in.gcount() > 0)
            {
                const size_t uRead = size_t(in.gcount()) / 2;
                for (size_t i = 0; i < uRead; ++i)
                    writer << aBlock[i];
            }
            writer.finish();
        }
        stxxl::sort(aKey.begin(), aKey.end(), StxxlLess(), options.uMemorySize);
        std::ofstream out("stxxl.bin", std::ios::binary | std::ios::trunc);
        std::vector<int16_t> aBlock;
        aBlock.reserve(1 << 16);
        for (Vector::bufreader_type reader(aKey); !reader.empty(); ++reader)
        {
            aBlock.push_back(*reader);
            if (aBlock.size() == aBlock.capacity())
            {
                out.write(reinterpret_cast<const char*>(aBlock.data()), std::streamsize(aBlock.size() * 2));
                aBlock.clear();
            }
        }
        out.write(reinterpret_cast<const char*>(aBlock.data()), std::streamsize(aBlock.size() * 2));
    }
    if (options.uCacheLimit != 0)
        syncFile("stxxl.bin");
    PartFigures figures;
    figures.seconds = secondsSince(start);
    markPartEnd();
    figures.isVerified = verify("stxxl.bin", inputCounts, options.uKeyCount);
    return figures;
}
#endif

// The block of the floor's copy: large enough that the calls cost nothing
// next to the transfers.
const size_t FLOOR_BLOCK_BYTES = 4 << 20;

// The floor: one pass that reads the key file and writes a copy, in large
// blocks, synced; no sort can move its data to and from storage in less.
PartFigures runFloor(const Options& options)
{
    std::remove("floor.bin");
    settleDirtyPages(options);
    std::vector<char> aBlock(FLOOR_BLOCK_BYTES);
    markPartStart();
    const Clock::time_point start = Clock::now();
    const int iIn = open("input.bin", O_RDONLY);
    const int iOut = open("floor.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (iIn < 0 || iOut < 0)
        fail(std::string("floor: cannot open input.bin or floor.bin: ") + std::strerror(errno));
    ssize_t iRead = 0;
    while ((iRead = read(iIn, aBlock.data(), aBlock.size())) > 0)
    {
        for (ssize_t iDone = 0; iDone < iRead;)
        {
            const ssize_t iWritten = write(iOut, aBlock.data() + iDone, size_t(iRead - iDone));
            if (iWritten < 0)
                fail(std::string("floor: cannot write floor.bin: ") + std::strerror(errno));
            iDone += iWritten;
        }
    }
    if (iRead < 0 || fsync(iOut) != 0)
        fail(std::string("floor: cannot copy input.bin: ") + std::strerror(errno));
    close(iIn);
    close(iOut);
    PartFigures figures;
    figures.seconds = secondsSince(start);
    figures.isSort = false;
    markPartEnd();
    return figures;
}

// More runs than this would only be a typing error.
const uint64_t MAX_REPEAT = 1000;

Options parse(int argc, char** argv)
{
    CommandLine::Parser parser("sortbench-bench", "sortbench-bench [options]",
                               "Times the sorters on one generated key file. Each method sorts a private copy\n"
                               "through its Sort entry; its result is verified (sorted, and the same keys).\n"
                               "\n"
                               "Output: the settings, and the threads; one line per run, 'NAME  SECONDS s\n"
                               "KEYS/s keys/s  verified' (or WRONG RESULT) with the sort's initial runs, its\n"
                               "passes (the quicksort's partition steps) and moved/N, the keys it wrote per\n"
                               "key sorted; then ratio lines 'METHOD / STXXL = R' and 'METHOD / std::sort =\n"
                               "R': the method's time divided by the other's, so below 1 is faster.\n"
                               "\n"
                               "Each timed part (the floor, STXXL, std::sort, each method) runs --repeat K\n"
                               "times, in K rounds of every part in turn, each run's line labelled 'run I:\n"
                               "NAME'. Then, after 'medians of K runs', each part's median run (of an even K,\n"
                               "the faster of the middle two) has its line under the part's NAME, and each\n"
                               "ratio is the ratio of the two medians, followed by the ratios within each\n"
                               "round. With --repeat 1 the lines are the one run's, without a label.\n"
                               "--threads N gives the methods' parallel parts N worker threads and STXXL N\n"
                               "OpenMP threads: the bench starts itself again with OMP_NUM_THREADS=N, which\n"
                               "OpenMP reads only as a program starts. N is at most, and by default, the CPUs\n"
                               "the bench may run on (as taskset sets them).\n"
                               "\n"
                               "With --stall, after the rounds, 'longest gap between ticks' is the longest\n"
                               "time a window would not have repainted, with the number of real event pumps.\n"
                               "With --pump-overhead, the time with a live application against the time with\n"
                               "the pump disabled. Both run each method once.\n"
                               "Everything is written in a private temporary folder (or --dir) and removed.\n"
                               "Before each timed run the system's dirty pages are written back (sync), so\n"
                               "that no run pays for the writeback of the files made before it.\n"
                               "\n"
                               "With --cache-limit SIZE the data does not fit in the page cache: each timed\n"
                               "part (the floor, STXXL, each method) runs in a child process inside a memory\n"
                               "control group of its own whose limit follows, every 10 ms, the part's own\n"
                               "memory plus SIZE: the part keeps about SIZE of page cache, and nothing else\n"
                               "on the machine is squeezed. Before each part the bench's files are synced\n"
                               "and dropped from the cache, and every time runs until the result is on\n"
                               "storage: the methods' syncs count, and STXXL's output is synced. The floor\n"
                               "is one pass that reads the key file and writes a copy in 4 MiB blocks,\n"
                               "synced: no sort moves its data in less. After the ratio lines ('METHOD /\n"
                               "floor = R' too), a table gives each part's bytes really read from and\n"
                               "written to storage and its read and write calls (the process's read_bytes,\n"
                               "write_bytes less cancelled_write_bytes, syscr and syscw in /proc/self/io),\n"
                               "the most memory of its own and in all (cache included) its group held, and\n"
                               "its time over STXXL's and over the floor's. Needs the right to make memory\n"
                               "groups (root with cgroup v1's memory controller, or cgroup v2 with memory\n"
                               "enabled), and refuses a limit that would leave less than 1 GiB of the memory\n"
                               "the system has available.");
    parser.add(QCommandLineOption("method", "all (default), multiway, replacement, polyphase or quicksort.", "NAME"));
    parser.add(
        QCommandLineOption("keys", "Keys in the file: a count, or a size such as 200MB. Default 100000000.", "COUNT"));
    parser.add(QCommandLineOption(
        "memory", QString("The memory budget (%1). Default 100mb.").arg(CommandLine::SIZE_SYNTAX), "SIZE"));
    parser.add(QCommandLineOption("buffer", "The buffer setting, as the window's spin box. Default 8192.", "SIZE"));
    parser.add(QCommandLineOption("dist", "The key distribution, as sortbench-keys takes it. Default random.", "NAME"));
    parser.add(QCommandLineOption("seed", "The seed of the key file. Default 1.", "N"));
    parser.add(
        QCommandLineOption("dir", "Work in DIR (created if needed) instead of a private temporary folder.", "DIR"));
    parser.add(
        QCommandLineOption("stxxl", "Also time STXXL's external sort with the same budget, when built with it."));
    parser.add(QCommandLineOption("std-sort", "Also time reading, std::sort in memory, and writing."));
    parser.add(QCommandLineOption("pump-overhead", "Also time each method with event pumping on and off."));
    parser.add(QCommandLineOption("stall", "Also run each method under a live application with a 10 ms timer."));
    parser.add(QCommandLineOption("threads",
                                  "Worker threads for the methods and OpenMP threads for STXXL: 1 or more, at "
                                  "most the CPUs the bench may run on (more is taken as those). Default: those.",
                                  "N"));
    parser.add(QCommandLineOption("repeat", "Runs of each timed part, for their medians. Default 3.", "K"));
    parser.add(QCommandLineOption("cache-limit",
                                  "Measure beyond the page cache, leaving each timed part about SIZE of it (a size "
                                  "as --memory takes; see above). Not with --std-sort, --stall or --pump-overhead.",
                                  "SIZE"));
    // The arguments' very bytes: a --dir that is not valid in the locale
    // still names its folder.
    parser.parse(std::vector<std::string>(argv, argv + argc));
    if (!parser.positional().empty())
        parser.fail("takes no FILE (see --help)");

    Options options;
    const std::string sMethod = parser.isSet("method") ? parser.value("method") : "all";
    for (SortJob::Method method : SortJob::ALL_METHODS)
    {
        if (sMethod == "all" || sMethod == SortJob::methodName(method))
            options.aMethod.push_back(method);
    }
    if (options.aMethod.empty())
        parser.fail("unknown method " + sMethod);
    if (parser.isSet("keys") &&
        (!KeyFile::parseKeyCount(parser.value("keys"), options.uKeyCount) || options.uKeyCount > UINT32_MAX))
        parser.fail("bad --keys " + parser.value("keys"));
    options.uMemorySize = uint32_t(parser.size("memory", SortJob::MEMORY_100MB, UINT32_MAX));
    options.uBufferSize = uint32_t(parser.size("buffer", 8192, UINT32_MAX));
    if (parser.isSet("dist"))
        options.sDistribution = parser.value("dist");
    if (parser.isSet("seed") && !KeyFile::parseCount(parser.value("seed"), options.uSeed))
        parser.fail("bad --seed " + parser.value("seed"));
    if (parser.isSet("dir"))
        options.sDirectory = parser.value("dir");
    options.isStxxl = parser.isSet("stxxl");
    options.isStdSort = parser.isSet("std-sort");
    options.isPumpOverhead = parser.isSet("pump-overhead");
    options.isStall = parser.isSet("stall");
    unsigned uThreads = SortJob::ALL_CPUS;
    if (parser.isSet("threads") && !CommandLine::parseThreadCount(parser.value("threads"), uThreads))
        parser.fail("bad --threads " + parser.value("threads") + " (1 or more)");
    options.uThreads = ParallelSort::threadsFor(uThreads);
    uint64_t uRepeat = options.uRepeat;
    if (parser.isSet("repeat") &&
        (!KeyFile::parseCount(parser.value("repeat"), uRepeat) || uRepeat == 0 || uRepeat > MAX_REPEAT))
        parser.fail("bad --repeat " + parser.value("repeat") + " (1 to " + std::to_string(MAX_REPEAT) + ")");
    options.uRepeat = unsigned(uRepeat);
    if (parser.isSet("cache-limit"))
    {
        options.uCacheLimit = parser.size("cache-limit", 0, UINT64_MAX / 4);
        if (options.uCacheLimit == 0)
            parser.fail("--cache-limit must leave some cache");
        // These hold the whole file in memory or run under a live
        // application in this process: no group limits them.
        if (options.isStdSort || options.isStall || options.isPumpOverhead)
            parser.fail("--cache-limit does not go with --std-sort, --stall or --pump-overhead");
    }
    return options;
}

const char* const PRIVATE_FOLDER_PREFIX = "sortbench-bench";

// Every file the bench may make in its folder: its key files, a merge's
// result and work files, and STXXL's disk and logs.
std::vector<std::string> privateFileNames()
{
    std::vector<std::string> aName = {"input.bin",  "work.bin",  "SortedFile.bin", "stdsort.bin", "stxxl.bin",
                                      "stxxl.disk", "stxxl.log", "stxxl.errlog",   "floor.bin"};
    for (unsigned i = 0; i < WorkFileSet::MAX_FILE_COUNT; ++i)
        aName.push_back(WorkFileSet::name(i));
    return aName;
}

// The folder the bench works in: a private temporary one unless --dir
// names one; every file the bench makes there is removed at the end.
std::string enterWorkFolder(const Options& options)
{
    std::string sDirectory = options.sDirectory;
    bool isPrivate = false;
    if (sDirectory.empty())
    {
        // A bench killed in an earlier run left its folder and files behind.
        PrivateFolder::removeAbandoned(PrivateFolder::temporaryParent(), PRIVATE_FOLDER_PREFIX, privateFileNames());
        sDirectory = KeyFile::makePrivateFolder(PRIVATE_FOLDER_PREFIX);
        isPrivate = true;
    }
    else
        mkdir(sDirectory.c_str(), 0755);
    if (chdir(sDirectory.c_str()) != 0)
        fail("cannot enter " + sDirectory + ": " + std::strerror(errno));
    return isPrivate ? sDirectory : std::string();
}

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

std::string megabytes(uint64_t uBytes)
{
    char sText[32];
    std::snprintf(sText, sizeof sText, "%.1f MB", double(uBytes) / 1e6);
    return sText;
}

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

// The memory of each kind of part beyond its page cache.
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

const char* const GROUP_PREFIX = "sortbench-bench.";

// Checks, before anything is made, that the out-of-cache mode can run here:
// room for its largest group, a group can be made, and the kernel counts
// the process's I/O. Returns the kind and place of the groups, for the
// report.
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

// Runs one timed part and prints its line, labelled sLabel. In the cache it
// runs here. Out of it, it runs in a child process inside a memory group of
// its own, which first may hold the cache limit and uOwnBytes; then, every
// tick, the group's limit follows its anonymous memory plus the cache limit,
// so that the part keeps about that much page cache however much memory of
// its own it takes. The child sends the part's figures back. A part that
// needs more than the machine has safely fails the bench.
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
            figures.io = lastPartIoEnd - lastPartIoStart;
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

const char* const FLOOR_NAME = "floor (read + write)";
const char* const STXXL_NAME = "STXXL sort";
const char* const STD_SORT_NAME = "std::sort (in memory)";

// A timed part and its runs, one a round.
struct TimedPart
{
    std::string sName;
    uint64_t uOwnBytes;  // its memory beyond the page cache (see runPart)
    std::function<PartFigures()> run;
    std::vector<PartFigures> aRun;

    // The median run: of an even count, the faster of the middle two, so
    // that its figures are those of a run that happened. Verified only if
    // every run was.
    PartFigures median() const
    {
        std::vector<PartFigures> aSorted = aRun;
        std::sort(aSorted.begin(), aSorted.end(),
                  [](const PartFigures& run0, const PartFigures& run1) { return run0.seconds < run1.seconds; });
        PartFigures figures = aSorted[(aSorted.size() - 1) / 2];
        for (const PartFigures& run : aRun)
            figures.isVerified = figures.isVerified && run.isVerified;
        return figures;
    }
};

const TimedPart* findPart(const std::vector<TimedPart>& aPart, const char* sName)
{
    for (const TimedPart& part : aPart)
    {
        if (part.sName == sName)
            return &part;
    }
    return nullptr;
}

// "NUMERATOR / BASE = R": the ratio of the two parts' medians; with more than
// one round, then the ratios within each round.
void printRatio(const std::string& sNumerator, const TimedPart& part, const char* sBase, const TimedPart* pBase)
{
    if (pBase == nullptr)
        return;
    std::printf("%s / %s = %.2f", sNumerator.c_str(), sBase, part.median().seconds / pBase->median().seconds);
    if (part.aRun.size() > 1)
    {
        std::printf("  (by round:");
        for (size_t i = 0; i < part.aRun.size(); ++i)
            std::printf("%s %.2f", i == 0 ? "" : ",", part.aRun[i].seconds / pBase->aRun[i].seconds);
        std::printf(")");
    }
    std::printf("\n");
}

void printRatios(const std::vector<TimedPart>& aPart)
{
    const TimedPart* const pFloor = findPart(aPart, FLOOR_NAME);
    const TimedPart* const pStxxl = findPart(aPart, STXXL_NAME);
    const TimedPart* const pStdSort = findPart(aPart, STD_SORT_NAME);
    if (pStxxl != nullptr)
        printRatio("STXXL", *pStxxl, "floor", pFloor);
    for (const TimedPart& part : aPart)
    {
        if (&part == pFloor || &part == pStxxl || &part == pStdSort)
            continue;
        printRatio(part.sName, part, "STXXL", pStxxl);
        printRatio(part.sName, part, "std::sort", pStdSort);
        printRatio(part.sName, part, "floor", pFloor);
    }
    std::fflush(stdout);
}

void printTableRatio(double seconds, const TimedPart* pBase)
{
    if (pBase != nullptr && pBase->median().seconds > 0)
        std::printf(" %8.2f", seconds / pBase->median().seconds);
    else
        std::printf(" %8s", "-");
}

// The out-of-cache table: each part's median run, with its I/O, its group
// and its ratios.
void printPartTable(const std::vector<TimedPart>& aPart)
{
    std::printf(
        "\nparts out of the cache (MB = 10^6 bytes; read and written: to and from storage, from\n"
        "/proc/self/io; reads and writes: the calls; own: the most anonymous memory the part's group\n"
        "held; peak: the most it held, page cache included)\n");
    std::printf("%-22s %10s %10s %10s %10s %10s %9s %9s %8s %8s\n", "part", "seconds", "read MB", "written MB", "reads",
                "writes", "own MB", "peak MB", "/ STXXL", "/ floor");
    for (const TimedPart& part : aPart)
    {
        const PartFigures figures = part.median();
        std::printf("%-22s %10.3f %10.1f %10.1f %10llu %10llu %9.1f %9.1f", part.sName.c_str(), figures.seconds,
                    double(figures.io.uReadBytes) / 1e6, double(figures.io.writtenBytes()) / 1e6,
                    static_cast<unsigned long long>(figures.io.uReadCalls),
                    static_cast<unsigned long long>(figures.io.uWriteCalls), double(figures.uAnonymousBytes) / 1e6,
                    double(figures.uPeakBytes) / 1e6);
        printTableRatio(figures.seconds, findPart(aPart, STXXL_NAME));
        printTableRatio(figures.seconds, findPart(aPart, FLOOR_NAME));
        std::printf("\n");
    }
    std::fflush(stdout);
}
}

namespace
{
// The bench from its arguments to its figures; a failure throws.
int runBench(int argc, char** argv)
{
    const Options options = parse(argc, argv);
#ifdef SORTBENCH_HAVE_STXXL
    if (options.isStxxl)
        giveStxxlThreads(options.uThreads, argv);
#endif
    const std::string sGroups = options.uCacheLimit != 0 ? checkOutOfCache(options) : std::string();
    const std::string sPrivateFolder = enterWorkFolder(options);

    std::printf("keys: %llu (%s, seed %llu)  memory: %u bytes  buffer setting: %u\n",
                static_cast<unsigned long long>(options.uKeyCount), options.sDistribution.c_str(),
                static_cast<unsigned long long>(options.uSeed), options.uMemorySize, options.uBufferSize);
    const unsigned uCpus = ParallelSort::affinityCount();
    std::printf("threads: %u (this process may run on %u %s)", options.uThreads, uCpus, uCpus == 1 ? "CPU" : "CPUs");
#ifdef SORTBENCH_HAVE_STXXL
    if (options.isStxxl)
        std::printf("; STXXL: OMP_NUM_THREADS=%s%s",
                    std::getenv("OMP_NUM_THREADS") != nullptr ? std::getenv("OMP_NUM_THREADS") : "(unset)",
                    openMpThreadsText().c_str());
#endif
    std::printf("  runs of each part: %u%s\n", options.uRepeat, options.uRepeat > 1 ? " (medians at the end)" : "");
    if (options.uCacheLimit != 0)
        std::printf("out of cache: about %s of page cache for each part (%s); key file %s\n",
                    megabytes(options.uCacheLimit).c_str(), sGroups.c_str(), megabytes(options.uKeyCount * 2).c_str());
    generate(options);
    KeyFile::Histogram inputCounts;
    if (!KeyFile::fileHistogram("input.bin", options.uKeyCount, inputCounts))
        fail("cannot read input.bin");

    // The timed parts, in the order each round runs them.
    std::vector<TimedPart> aPart;
    if (options.uCacheLimit != 0)
        aPart.push_back({FLOOR_NAME, floorOwnBytes(), [&] { return runFloor(options); }, {}});
#ifdef SORTBENCH_HAVE_STXXL
    if (options.isStxxl)
    {
        // A disk file of its own in the work folder, grown as needed and
        // unlinked at the end: STXXL has nothing to complain about.
        stxxl::disk_config disk("stxxl.disk", uint64_t(options.uKeyCount) * 2 * 3, "syscall unlink");
        disk.autogrow = true;
        stxxl::config::get_instance()->add_disk(disk);
        aPart.push_back({STXXL_NAME, stxxlOwnBytes(options), [&] { return runStxxl(options, inputCounts); }, {}});
    }
#else
    if (options.isStxxl)
        std::puts("STXXL sort             not built (install libstxxl-dev and reconfigure)");
#endif
    if (options.isStdSort)
        aPart.push_back({STD_SORT_NAME, methodOwnBytes(options), [&] { return runStdSort(options, inputCounts); }, {}});
    for (SortJob::Method method : options.aMethod)
        aPart.push_back({SortJob::methodName(method),
                         methodOwnBytes(options),
                         [&options, &inputCounts, method] { return runMethod(options, method, inputCounts); },
                         {}});

    // Round by round, so that a slow spell of the machine falls on every
    // part alike.
    for (unsigned uRound = 1; uRound <= options.uRepeat; ++uRound)
    {
        for (TimedPart& part : aPart)
        {
            const std::string sLabel =
                options.uRepeat > 1 ? "run " + std::to_string(uRound) + ": " + part.sName : part.sName;
            part.aRun.push_back(runPart(options, sLabel, part.uOwnBytes, part.run));
        }
    }
    if (options.uRepeat > 1)
    {
        std::printf("medians of %u runs\n", options.uRepeat);
        for (const TimedPart& part : aPart)
            report(options, part.sName, part.median());
    }
    printRatios(aPart);
    if (options.uCacheLimit != 0)
        printPartTable(aPart);

    if (options.isPumpOverhead || options.isStall)
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int iArgc = 1;
        new QApplication(iArgc, argv);
    }
    if (options.isStall)
    {
        // Each method under a live application with a 10 ms timer: the
        // longest gap between two ticks is the longest time the window
        // would not repaint or react.
        for (SortJob::Method method : options.aMethod)
        {
            Clock::time_point lastTick = Clock::now();
            double longestGap = 0;
            QTimer timer;
            timer.setInterval(10);
            // Gaps count from the sort's start: copying its input is not
            // part of the sort.
            QObject::connect(&timer, &QTimer::timeout, [&] {
                const Clock::time_point now = Clock::now();
                const Clock::time_point from = std::max(lastTick, lastSortStart);
                longestGap = std::max(longestGap, std::chrono::duration<double>(now - from).count());
                lastTick = now;
            });
            const uint64_t uPumpsBefore = EventPump::pumpCount();
            lastTick = Clock::now();
            timer.start();
            report(options, "  under a 10 ms timer", runMethod(options, method, inputCounts));
            timer.stop();
            longestGap = std::max(
                longestGap, std::chrono::duration<double>(lastSortEnd - std::max(lastTick, lastSortStart)).count());
            std::printf("%-22s longest gap between ticks %.0f ms, %llu real pumps\n", SortJob::methodName(method),
                        1000 * longestGap, static_cast<unsigned long long>(EventPump::pumpCount() - uPumpsBefore));
            std::fflush(stdout);
        }
    }
    if (options.isPumpOverhead)
    {
        // The same sort with a live application whose events are pumped, and
        // with the pump disabled.
        for (SortJob::Method method : options.aMethod)
        {
            EventPump::setEnabled(true);
            const uint64_t uPumpsBefore = EventPump::pumpCount();
            const PartFigures pumped = runMethod(options, method, inputCounts);
            report(options, "  with pumping", pumped);
            const uint64_t uPumps = EventPump::pumpCount() - uPumpsBefore;
            EventPump::setEnabled(false);
            const PartFigures quiet = runMethod(options, method, inputCounts);
            report(options, "  pump disabled", quiet);
            EventPump::setEnabled(true);
            std::printf("%-22s pumping overhead %+.1f%% (%llu real pumps)\n", SortJob::methodName(method),
                        100.0 * (pumped.seconds - quiet.seconds) / quiet.seconds,
                        static_cast<unsigned long long>(uPumps));
        }
    }
    for (const std::string& sName : privateFileNames())
        std::remove(sName.c_str());
    if (!sPrivateFolder.empty() && chdir("/") == 0)
        rmdir(sPrivateFolder.c_str());
    return 0;
}
}

int main(int argc, char** argv)
{
    // A file-size limit fails a sort's write instead of killing the bench.
    StopSignals::ignoreFileSizeLimit();
    EventPump::install();
    return CommandLine::runMain("sortbench-bench", [&] {
        try
        {
            return runBench(argc, argv);
        }
        catch (const BenchFailure& failure)
        {
            std::fprintf(stderr, "sortbench-bench: %s\n", failure.what());
            return CommandLine::ExitStatus::USAGE;
        }
        catch (const std::system_error& failure)
        {
            // A key file that could not be copied, written or made.
            std::fprintf(stderr, "sortbench-bench: %s\n", failure.what());
            return CommandLine::ExitStatus::USAGE;
        }
    });
}
