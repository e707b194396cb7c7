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
// This file holds main and the bench's flow, from the options to the
// figures; each part of it is a unit of its own in bench/.
//
// See sortbench-bench --help.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include <QApplication>

#include "bench/benchfailure.h"
#include "bench/benchfiles.h"
#include "bench/benchoptions.h"
#include "bench/floormeasure.h"
#include "bench/methodrun.h"
#include "bench/partreport.h"
#include "bench/partrunner.h"
#include "bench/pumpoverhead.h"
#include "bench/stallmeasure.h"
#include "bench/stdsortrun.h"
#include "bench/stxxlrun.h"
#include "bench/timedpart.h"
#include "cmdline/commandline.h"
#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "runtime/eventpump.h"
#include "runtime/stopsignals.h"
#include "runtime/workercount.h"

namespace Bench
{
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
        addStxxlDisk(options);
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
        measureStalls(options, inputCounts);
    if (options.isPumpOverhead)
        measurePumpOverhead(options, inputCounts);
    leaveWorkFolder(sPrivateFolder);
    return 0;
}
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
            return Bench::runBench(argc, argv);
        }
        catch (const Bench::Failure& failure)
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
