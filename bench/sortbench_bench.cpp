// Benchmark of the sorters on one generated key file: each method runs
// through its Sort entry on a private copy, its result is verified, and the
// elapsed time and keys per second are printed. In the same run it can time
// STXXL's external sort with the same memory budget and an in-memory
// std::sort, and print the methods' ratios to them, and it can measure what
// the event pumping costs a sort under a live QApplication, and how long the
// window would go without processing events (--stall).
//
// See sortbench-bench --help.
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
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
#include "runtime/workfileset.h"

#ifdef SORTBENCH_HAVE_STXXL
#include <stxxl/io>
#include <stxxl/sort>
#include <stxxl/vector>
#endif

extern char** environ;

namespace
{
typedef std::chrono::steady_clock Clock;

// When the last sort was called (after its input was copied) and when it
// returned (before its result was verified).
Clock::time_point lastSortStart;
Clock::time_point lastSortEnd;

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
    std::string sError;
    if (!KeyFile::copyFile(sFrom, sTo, sError))
        fail(sError);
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

void report(const char* sName, double seconds, uint64_t uKeyCount, bool isCorrect, const std::string& sExtra = "")
{
    std::printf("%-22s %10.3f s %14.0f keys/s  %s%s\n", sName, seconds, double(uKeyCount) / seconds,
                isCorrect ? "verified" : "WRONG RESULT", sExtra.c_str());
    std::fflush(stdout);
}

// Writes back what the steps before a timed run left dirty: the input's
// fresh copy, the last method's result and work files. On this 2-core
// machine that writeback otherwise lands in the next run's time, a method's
// but not STXXL's, which reads the input itself: up to a tenth more.
void settleDirtyPages()
{
    ::sync();
}

// Runs one method on a fresh copy of the input; returns the elapsed seconds.
double runMethod(const Options& options, SortJob::Method method, const KeyFile::Histogram& inputCounts,
                 const char* sLabel)
{
    copyFile("input.bin", "work.bin");
    std::remove("SortedFile.bin");
    settleDirtyPages();
    const uint32_t uKeyCount = uint32_t(options.uKeyCount);
    const Clock::time_point start = Clock::now();
    lastSortStart = start;
    const SortJob::Outcome outcome =
        SortJob::run(method, "work.bin", uKeyCount, options.uMemorySize, options.uBufferSize);
    lastSortEnd = Clock::now();
    if (outcome.status != SortJob::Outcome::Status::Sorted)
        fail(std::string(SortJob::methodName(method)) + ": " + outcome.sReason);
    // STXXL syncs nothing: the methods' syncs are left out, like for like.
    const double seconds =
        SortJob::sortingSeconds(std::chrono::duration<double>(lastSortEnd - start).count(), outcome.figures);
    const std::string sResult = method == SortJob::Method::Quicksort ? "work.bin" : "SortedFile.bin";
    const bool isCorrect = verify(sResult, inputCounts, uKeyCount);
    char sFigures[128];
    std::snprintf(sFigures, sizeof sFigures, "  runs %llu, %s %llu, moved/N %.2f, sync %.3f s",
                  static_cast<unsigned long long>(outcome.figures.uInitialRuns),
                  method == SortJob::Method::Quicksort ? "partition steps" : "passes",
                  static_cast<unsigned long long>(outcome.figures.uPasses),
                  SortJob::movedPerKey(outcome.figures, uKeyCount), SortJob::syncSeconds(outcome.figures));
    report(sLabel, seconds, uKeyCount, isCorrect, sFigures);
    return seconds;
}

double runStdSort(const Options& options, const KeyFile::Histogram& inputCounts)
{
    settleDirtyPages();
    const Clock::time_point start = Clock::now();
    std::vector<int16_t> aKey;
    std::string sError;
    if (!KeyFile::readKeys("input.bin", aKey))
        fail("cannot read input.bin");
    std::sort(aKey.begin(), aKey.end());
    if (!KeyFile::writeKeys("stdsort.bin", aKey, sError))
        fail(sError);
    const double seconds = secondsSince(start);
    report("std::sort (in memory)", seconds, options.uKeyCount, verify("stdsort.bin", inputCounts, options.uKeyCount));
    return seconds;
}

#ifdef SORTBENCH_HAVE_STXXL
struct StxxlLess
{
    bool operator()(int16_t a, int16_t b) const { return a < b; }
    int16_t min_value() const { return INT16_MIN; }
    int16_t max_value() const { return INT16_MAX; }
};

// Reads the key file into an external vector, sorts it with the same memory
// budget and writes it out: the same work the merge methods do.
double runStxxl(const Options& options, const KeyFile::Histogram& inputCounts)
{
    typedef stxxl::VECTOR_GENERATOR<int16_t>::result Vector;
    settleDirtyPages();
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
    const double seconds = secondsSince(start);
    report("STXXL sort", seconds, options.uKeyCount, verify("stxxl.bin", inputCounts, options.uKeyCount));
    return seconds;
}
#endif

Options parse(int argc, char** argv)
{
    CommandLine::Parser parser("sortbench-bench", "sortbench-bench [options]",
                               "Times the sorters on one generated key file. Each method sorts a private copy\n"
                               "through its Sort entry; its result is verified (sorted, and the same keys).\n"
                               "\n"
                               "Output: one line per run, 'NAME  SECONDS s  KEYS/s keys/s  verified' (or\n"
                               "WRONG RESULT) with the sort's initial runs, its passes (the quicksort's\n"
                               "partition steps) and moved/N, the keys it wrote per key sorted; then ratio\n"
                               "lines 'METHOD / STXXL = R' and 'METHOD / std::sort = R': the method's time\n"
                               "divided by the other's, so below 1 is faster. With\n"
                               "--stall, 'longest gap between ticks' is the longest time a window would not\n"
                               "have repainted, with the number of real event pumps. With --pump-overhead,\n"
                               "the time with a live application against the time with the pump disabled.\n"
                               "Everything is written in a private temporary folder (or --dir) and removed.\n"
                               "Before each timed run the system's dirty pages are written back (sync), so\n"
                               "that no run pays for the writeback of the files made before it.");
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
    return options;
}

const char* const PRIVATE_FOLDER_PREFIX = "sortbench-bench";

// Every file the bench may make in its folder: its key files, a merge's
// result and work files, and STXXL's disk and logs.
std::vector<std::string> privateFileNames()
{
    std::vector<std::string> aName = {"input.bin", "work.bin",   "SortedFile.bin", "stdsort.bin",
                                      "stxxl.bin", "stxxl.disk", "stxxl.log",      "stxxl.errlog"};
    for (unsigned i = 0; i < std::max(WorkFileSet::countFor(false), WorkFileSet::countFor(true)); ++i)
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
        std::string sError;
        sDirectory = KeyFile::makePrivateFolder(PRIVATE_FOLDER_PREFIX, sError);
        if (sDirectory.empty())
            fail(sError);
        isPrivate = true;
    }
    else
        mkdir(sDirectory.c_str(), 0755);
    if (chdir(sDirectory.c_str()) != 0)
        fail("cannot enter " + sDirectory + ": " + std::strerror(errno));
    return isPrivate ? sDirectory : std::string();
}
}

namespace
{
// The bench from its arguments to its figures; a failure throws.
int runBench(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    const std::string sPrivateFolder = enterWorkFolder(options);

    std::printf("keys: %llu (%s, seed %llu)  memory: %u bytes  buffer setting: %u\n",
                static_cast<unsigned long long>(options.uKeyCount), options.sDistribution.c_str(),
                static_cast<unsigned long long>(options.uSeed), options.uMemorySize, options.uBufferSize);
    generate(options);
    KeyFile::Histogram inputCounts;
    if (!KeyFile::fileHistogram("input.bin", options.uKeyCount, inputCounts))
        fail("cannot read input.bin");

    double stxxlSeconds = 0;
    double stdSortSeconds = 0;
#ifdef SORTBENCH_HAVE_STXXL
    if (options.isStxxl)
    {
        // A disk file of its own in the work folder, grown as needed and
        // unlinked at the end: STXXL has nothing to complain about.
        stxxl::disk_config disk("stxxl.disk", uint64_t(options.uKeyCount) * 2 * 3, "syscall unlink");
        disk.autogrow = true;
        stxxl::config::get_instance()->add_disk(disk);
        stxxlSeconds = runStxxl(options, inputCounts);
    }
#else
    if (options.isStxxl)
        std::puts("STXXL sort             not built (install libstxxl-dev and reconfigure)");
#endif
    if (options.isStdSort)
        stdSortSeconds = runStdSort(options, inputCounts);

    std::map<SortJob::Method, double> seconds;
    for (SortJob::Method method : options.aMethod)
        seconds[method] = runMethod(options, method, inputCounts, SortJob::methodName(method));

    for (const auto& entry : seconds)
    {
        if (stxxlSeconds > 0)
            std::printf("%s / STXXL = %.2f\n", SortJob::methodName(entry.first), entry.second / stxxlSeconds);
        if (stdSortSeconds > 0)
            std::printf("%s / std::sort = %.2f\n", SortJob::methodName(entry.first), entry.second / stdSortSeconds);
    }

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
            runMethod(options, method, inputCounts, "  under a 10 ms timer");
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
            const double pumped = runMethod(options, method, inputCounts, "  with pumping");
            const uint64_t uPumps = EventPump::pumpCount() - uPumpsBefore;
            EventPump::setEnabled(false);
            const double quiet = runMethod(options, method, inputCounts, "  pump disabled");
            EventPump::setEnabled(true);
            std::printf("%-22s pumping overhead %+.1f%% (%llu real pumps)\n", SortJob::methodName(method),
                        100.0 * (pumped - quiet) / quiet, static_cast<unsigned long long>(uPumps));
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
    });
}
