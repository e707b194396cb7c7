// Benchmark of the sorters on one generated key file: each method runs
// through its Sort entry on a private copy, its result is verified, and the
// elapsed time and keys per second are printed. In the same run it can time
// STXXL's external sort with the same memory budget and an in-memory
// std::sort, and print the methods' ratios to them, and it can measure what
// the event pumping costs a sort under a live QApplication, and how long the
// window would go without processing events (--stall).
//
//   sortbench-bench [--method all|multiway|replacement|polyphase|quicksort]
//                   [--keys COUNT|SIZE] [--memory BYTES] [--buffer N]
//                   [--dist NAME] [--seed N] [--dir PATH]
//                   [--stxxl] [--std-sort] [--pump-overhead] [--stall]
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/sortjob.h"
#include "keyfile.h"
#include "sorters/checksort.h"
#include "sorters/eventpump.h"
#include "sorters/polyphasemerge.h"

#ifdef SORTBENCH_HAVE_STXXL
#include <stxxl/io>
#include <stxxl/sort>
#include <stxxl/vector>
#endif

extern char** environ;

namespace
{
typedef std::chrono::steady_clock Clock;

// When the last sort returned (before its result was verified).
Clock::time_point lastSortEnd;

struct Options
{
    std::vector<SortJob::Method> aMethod;
    uint64_t uKeyCount = 100000000;
    uint32_t uMemorySize = SortJob::MEMORY_100MB;
    uint32_t uBufferSize = 8192;
    std::string sDistribution = "random";
    uint64_t uSeed = 1;
    std::string sDirectory = "bench-work";
    bool isStxxl = false;
    bool isStdSort = false;
    bool isPumpOverhead = false;
    bool isStall = false;
};

const SortJob::Method ALL_METHODS[] = {SortJob::Method::Multiway, SortJob::Method::ReplacementSelection,
                                       SortJob::Method::Polyphase, SortJob::Method::Quicksort};

[[noreturn]] void fail(const std::string& sMessage)
{
    std::fprintf(stderr, "sortbench-bench: %s\n", sMessage.c_str());
    std::exit(2);
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void copyFile(const std::string& sFrom, const std::string& sTo)
{
    std::ifstream in(sFrom, std::ios::binary);
    std::ofstream out(sTo, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    if (!out)
        fail("cannot copy " + sFrom);
}

void generate(const Options& options)
{
    const std::string sCount = std::to_string(options.uKeyCount);
    const std::string sSeed = std::to_string(options.uSeed);
    std::vector<const char*> aArgument = {SORTBENCH_KEYS_PATH, "--dist", options.sDistribution.c_str(), "--seed",
                                          sSeed.c_str(),       sCount.c_str(), "input.bin", nullptr};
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
    KeyFile::Histogram resultCounts;
    return KeyFile::fileHistogram(sResult, uKeyCount, resultCounts) && resultCounts == inputCounts &&
           CheckSort().firstOutOfOrder(sResult.c_str(), uKeyCount) < 0;
}

void report(const char* sName, double seconds, uint64_t uKeyCount, bool isCorrect, const std::string& sExtra = "")
{
    std::printf("%-22s %10.3f s %14.0f keys/s  %s%s\n", sName, seconds, double(uKeyCount) / seconds,
                isCorrect ? "verified" : "WRONG RESULT", sExtra.c_str());
    std::fflush(stdout);
}

// Runs one method on a fresh copy of the input; returns the elapsed seconds.
double runMethod(const Options& options, SortJob::Method method, const KeyFile::Histogram& inputCounts,
                 const char* sLabel)
{
    copyFile("input.bin", "work.bin");
    std::remove("SortedFile.bin");
    const uint32_t uKeyCount = uint32_t(options.uKeyCount);
    uint32_t uMergeSteps = 0;
    const Clock::time_point start = Clock::now();
    if (method == SortJob::Method::Polyphase)
    {
        PolyphaseMerge sorter;
        sorter.Sort("work.bin", uKeyCount, options.uMemorySize, options.uBufferSize);
        uMergeSteps = sorter.MergeStepCount();
    }
    else
        SortJob::runSort(method, "work.bin", uKeyCount, options.uMemorySize, options.uBufferSize);
    lastSortEnd = Clock::now();
    const double seconds = std::chrono::duration<double>(lastSortEnd - start).count();
    const std::string sResult = method == SortJob::Method::Quicksort ? "work.bin" : "SortedFile.bin";
    const bool isCorrect = verify(sResult, inputCounts, uKeyCount);
    report(sLabel, seconds, uKeyCount, isCorrect,
           method == SortJob::Method::Polyphase ? "  merge steps: " + std::to_string(uMergeSteps) : "");
    return seconds;
}

double runStdSort(const Options& options, const KeyFile::Histogram& inputCounts)
{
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
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string sOption = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                fail(sOption + " needs a value");
            return argv[++i];
        };
        uint64_t uNumber = 0;
        if (sOption == "--method")
        {
            const std::string sMethod = value();
            bool isKnown = sMethod == "all";
            for (SortJob::Method method : ALL_METHODS)
            {
                if (sMethod == "all" || sMethod == SortJob::methodName(method))
                {
                    options.aMethod.push_back(method);
                    isKnown = true;
                }
            }
            if (!isKnown)
                fail("unknown method " + sMethod);
        }
        else if (sOption == "--keys")
        {
            if (!KeyFile::parseKeyCount(value(), options.uKeyCount) || options.uKeyCount > UINT32_MAX)
                fail("bad --keys");
        }
        else if (sOption == "--memory")
        {
            if (!KeyFile::parseCount(value(), uNumber) || uNumber > UINT32_MAX)
                fail("bad --memory");
            options.uMemorySize = uint32_t(uNumber);
        }
        else if (sOption == "--buffer")
        {
            if (!KeyFile::parseCount(value(), uNumber) || uNumber > UINT32_MAX)
                fail("bad --buffer");
            options.uBufferSize = uint32_t(uNumber);
        }
        else if (sOption == "--dist")
            options.sDistribution = value();
        else if (sOption == "--seed")
        {
            if (!KeyFile::parseCount(value(), options.uSeed))
                fail("bad --seed");
        }
        else if (sOption == "--dir")
            options.sDirectory = value();
        else if (sOption == "--stxxl")
            options.isStxxl = true;
        else if (sOption == "--std-sort")
            options.isStdSort = true;
        else if (sOption == "--pump-overhead")
            options.isPumpOverhead = true;
        else if (sOption == "--stall")
            options.isStall = true;
        else if (sOption == "--help" || sOption == "-h")
        {
            std::puts("usage: sortbench-bench [--method all|multiway|replacement|polyphase|quicksort]\n"
                      "         [--keys COUNT|SIZE] [--memory BYTES] [--buffer N] [--dist NAME] [--seed N]\n"
                      "         [--dir PATH] [--stxxl] [--std-sort] [--pump-overhead] [--stall]");
            std::exit(0);
        }
        else
            fail("unknown option " + sOption);
    }
    if (options.aMethod.empty())
        options.aMethod.assign(std::begin(ALL_METHODS), std::end(ALL_METHODS));
    return options;
}
}

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    mkdir(options.sDirectory.c_str(), 0755);
    if (chdir(options.sDirectory.c_str()) != 0)
        fail("cannot enter " + options.sDirectory);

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
        stxxl::config::get_instance()->add_disk(stxxl::disk_config("stxxl.disk", 0, "syscall unlink"));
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
            std::printf("%-22s %.2fx STXXL\n", SortJob::methodName(entry.first), entry.second / stxxlSeconds);
        if (stdSortSeconds > 0)
            std::printf("%-22s %.2fx std::sort\n", SortJob::methodName(entry.first), entry.second / stdSortSeconds);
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
            QObject::connect(&timer, &QTimer::timeout, [&] {
                const Clock::time_point now = Clock::now();
                longestGap = std::max(longestGap, std::chrono::duration<double>(now - lastTick).count());
                lastTick = now;
            });
            const uint64_t uPumpsBefore = EventPump::pumpCount();
            lastTick = Clock::now();
            timer.start();
            runMethod(options, method, inputCounts, "  under a 10 ms timer");
            timer.stop();
            longestGap = std::max(longestGap, std::chrono::duration<double>(lastSortEnd - lastTick).count());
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
    std::remove("work.bin");
    std::remove("SortedFile.bin");
    std::remove("stdsort.bin");
    std::remove("stxxl.bin");
    return 0;
}
