/*
 * Turns the command line into the Options that the rest of the bench reads. The options are
 * registered first, then the arguments are parsed, and only then are values read, checked for
 * range and copied. Settings that depend on each other are checked last, once their fields are
 * filled. A setting the user leaves out keeps the initial value in Options or takes the default
 * passed in here.
 */
#include "bench/benchoptions.h"

#include <string>

#include "cmdline/commandline.h"
#include "keyfiles/keyfile.h"
#include "runtime/workercount.h"

namespace Bench
{
namespace
{
// More runs than this would only be a typing error.
const uint64_t MAX_REPEAT = 1000;
}

// No check has a return after parser.fail, so the code below each one counts on that call not
// coming back.
Options parse(int argc, char** argv)
{
    // The help is fixed text: figures in it, such as the 10 ms interval, the 4 MiB blocks and the
    // 1 GiB reserve, are not taken from the code that applies them. A change there needs the same
    // change here.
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
    // The defaults named in these descriptions are typed by hand. Those of --memory and --buffer
    // are set by the parser.size calls below, while those of --keys, --dist, --seed and --repeat
    // are whatever Options starts with, so text and value must be changed together.
    parser.add(QCommandLineOption("method", "all (default), multiway, replacement, polyphase or quicksort.", "NAME"));
    parser.add(
        QCommandLineOption("keys", "Keys in the file: a count, or a size such as 200MB. Default 100000000.", "COUNT"));
    // The accepted size syntax is inserted from CommandLine rather than typed, so this description
    // follows a change to that constant.
    parser.add(QCommandLineOption(
        "memory", QString("The memory budget (%1). Default 100mb.").arg(CommandLine::SIZE_SYNTAX), "SIZE"));
    parser.add(QCommandLineOption("buffer", "The buffer setting, as the window's spin box. Default 8192.", "SIZE"));
    parser.add(QCommandLineOption("dist", "The key distribution, as sortbench-keys takes it. Default random.", "NAME"));
    parser.add(QCommandLineOption("seed", "The seed of the key file. Default 1.", "N"));
    parser.add(
        QCommandLineOption("dir", "Work in DIR (created if needed) instead of a private temporary folder.", "DIR"));
    // An option declared without a value name is a plain switch: for --stxxl, --std-sort,
    // --pump-overhead and --stall, only their presence is read below.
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
    // The bench sorts a key file it generates itself, so a file name on the command line has no
    // use and is refused rather than ignored.
    if (!parser.positional().empty())
        parser.fail("takes no FILE (see --help)");

    Options options;
    const std::string sMethod = parser.isSet("method") ? parser.value("method") : "all";
    // Selected methods are stored in the order of ALL_METHODS. The name must match exactly, so a
    // differently spelled or capitalised one selects nothing and is caught by the empty list
    // below.
    for (SortJob::Method method : SortJob::ALL_METHODS)
    {
        if (sMethod == "all" || sMethod == SortJob::methodName(method))
            options.aMethod.push_back(method);
    }
    if (options.aMethod.empty())
        parser.fail("unknown method " + sMethod);
    // The count is parsed into the options field first and then held to 32 bits, the width of the
    // sorters' key quantity: 5000000000 is over 4294967295 and is refused. Without --keys neither
    // test runs and the default stays.
    if (parser.isSet("keys") &&
        (!KeyFile::parseKeyCount(parser.value("keys"), options.uKeyCount) || options.uKeyCount > UINT32_MAX))
        parser.fail("bad --keys " + parser.value("keys"));
    // Both sizes are given UINT32_MAX as their limit, which is what lets the casts to 32 bits keep
    // the whole value.
    options.uMemorySize = uint32_t(parser.size("memory", SortJob::MEMORY_100MB, UINT32_MAX));
    options.uBufferSize = uint32_t(parser.size("buffer", 8192, UINT32_MAX));
    // The name is not checked here. generate passes it on to sortbench-keys, and a non-zero exit
    // from that program fails the bench.
    if (parser.isSet("dist"))
        options.sDistribution = parser.value("dist");
    if (parser.isSet("seed") && !KeyFile::parseCount(parser.value("seed"), options.uSeed))
        parser.fail("bad --seed " + parser.value("seed"));
    // An empty value has the same effect as no --dir, since enterWorkFolder chooses the private
    // folder when this string is empty.
    if (parser.isSet("dir"))
        options.sDirectory = parser.value("dir");
    options.isStxxl = parser.isSet("stxxl");
    options.isStdSort = parser.isSet("std-sort");
    options.isPumpOverhead = parser.isSet("pump-overhead");
    options.isStall = parser.isSet("stall");
    // ALL_CPUS stands for a request that was not made; threadsFor then turns either it or the
    // parsed number into the thread count that is stored.
    unsigned uThreads = SortJob::ALL_CPUS;
    if (parser.isSet("threads") && !CommandLine::parseThreadCount(parser.value("threads"), uThreads))
        parser.fail("bad --threads " + parser.value("threads") + " (1 or more)");
    options.uThreads = ParallelSort::threadsFor(uThreads);
    // Parsed through a 64-bit variable that starts as the default, so a missing --repeat passes
    // through unchanged. The range is checked before the value is narrowed: 0 would leave no run
    // to take a median of, and 1001 is refused, as is a number too large for unsigned, instead of
    // being cut down to a small one.
    uint64_t uRepeat = options.uRepeat;
    if (parser.isSet("repeat") &&
        (!KeyFile::parseCount(parser.value("repeat"), uRepeat) || uRepeat == 0 || uRepeat > MAX_REPEAT))
        parser.fail("bad --repeat " + parser.value("repeat") + " (1 to " + std::to_string(MAX_REPEAT) + ")");
    options.uRepeat = unsigned(uRepeat);
    if (parser.isSet("cache-limit"))
    {
        // Zero in uCacheLimit means that no limit was asked for, as settleDirtyPages reads it, so
        // an explicit zero must be refused or it would silently turn the mode off. The cap at a
        // quarter of the 64-bit range leaves room to add a part's own memory to the limit without
        // wrapping round.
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
}
