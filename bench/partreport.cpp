/*
 * Prints timed parts in three forms: a line per run, ratio lines between medians, and a table. The
 * ratios find their bases by looking up three fixed names in the list of parts, so a part stored
 * under another spelling counts as one that did not run. A missing base is no error: its ratio
 * line is left out, or its table cell shows a dash.
 */
#include "bench/partreport.h"

#include <cstdio>

namespace Bench
{
// The extern declarations in the header give these constants external linkage; a const at
// namespace scope is otherwise local to its file.
const char* const FLOOR_NAME = "floor (read + write)";
const char* const STXXL_NAME = "STXXL sort";
const char* const STD_SORT_NAME = "std::sort (in memory)";

namespace
{
// The labels' column: wider when the labels name the run.
int labelWidth(const Options& options)
{
    return options.uRepeat > 1 ? 30 : 22;
}

// Returns the first match or null; the pointer leads into aPart and holds only while that vector
// is unchanged.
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
    // Above 1 means slower than the base: medians of 12 s and 10 s print 1.20.
    std::printf("%s / %s = %.2f", sNumerator.c_str(), sBase, part.median().seconds / pBase->median().seconds);
    if (part.aRun.size() > 1)
    {
        std::printf("  (by round:");
        // Run i of both parts is taken as the same round, so the base needs at least as many runs
        // as part.
        for (size_t i = 0; i < part.aRun.size(); ++i)
            std::printf("%s %.2f", i == 0 ? "" : ",", part.aRun[i].seconds / pBase->aRun[i].seconds);
        std::printf(")");
    }
    std::printf("\n");
}

void printTableRatio(double seconds, const TimedPart* pBase)
{
    // The dash is padded to the same eight columns as a number, which keeps the table aligned.
    if (pBase != nullptr && pBase->median().seconds > 0)
        std::printf(" %8.2f", seconds / pBase->median().seconds);
    else
        std::printf(" %8s", "-");
}
}

void report(const Options& options, const std::string& sLabel, const PartFigures& figures)
{
    // isSort is tested first, so isVerified does not matter for a part that sorts nothing.
    const char* const sOutcome = !figures.isSort      ? "one read and one write pass, synced"
                                 : figures.isVerified ? "verified"
                                                      : "WRONG RESULT";
    std::printf("%-*s %10.3f s %14.0f keys/s  %s%s\n", labelWidth(options), sLabel.c_str(), figures.seconds,
                double(options.uKeyCount) / figures.seconds, sOutcome, figures.sFigures);
    std::fflush(stdout);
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
        // Comparing addresses works because findPart returned pointers into this same vector.
        if (&part == pFloor || &part == pStxxl || &part == pStdSort)
            continue;
        printRatio(part.sName, part, "STXXL", pStxxl);
        printRatio(part.sName, part, "std::sort", pStdSort);
        printRatio(part.sName, part, "floor", pFloor);
    }
    std::fflush(stdout);
}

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
        // STXXL's own row divides by itself and shows 1.00.
        printTableRatio(figures.seconds, findPart(aPart, STXXL_NAME));
        printTableRatio(figures.seconds, findPart(aPart, FLOOR_NAME));
        std::printf("\n");
    }
    std::fflush(stdout);
}
}
