/*
 * Copies input.bin to work.bin, times one sort of that copy, and verifies the result before
 * handing back the figures. The clock and the part marks enclose the sort alone, so copying and
 * verifying stay out of the time. The start and end times are kept in namespace variables that the
 * next call overwrites.
 */
#include "bench/methodrun.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/benchfailure.h"
#include "bench/benchfiles.h"

namespace Bench
{
Clock::time_point lastSortStart;
Clock::time_point lastSortEnd;

PartFigures runMethod(const Options& options, SortJob::Method method, const KeyFile::Histogram& inputCounts)
{
    KeyFile::copyFile("input.bin", "work.bin");
    // A result left by an earlier run must not stand in for this one's when the sort is verified.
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
    // An in-place method leaves its result in the work copy itself.
    const std::string sResult = isInPlace ? "work.bin" : "SortedFile.bin";
    figures.isVerified = verify(sResult, inputCounts, uKeyCount);
    // The text opens with two spaces because report() prints it straight after the outcome.
    std::snprintf(figures.sFigures, sizeof figures.sFigures, "  runs %llu, %s %llu, moved/N %.2f, sync %.3f s",
                  static_cast<unsigned long long>(outcome.figures.uInitialRuns),
                  isInPlace ? "partition steps" : "passes", static_cast<unsigned long long>(outcome.figures.uPasses),
                  SortJob::movedPerKey(outcome.figures, uKeyCount), SortJob::syncSeconds(outcome.figures));
    return figures;
}
}
