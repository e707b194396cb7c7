/*
 * Picks a part's median run and keeps one pair of storage counters, which each new mark
 * overwrites, so lastPartIo() has to be read before the next part starts.
 */
#include "bench/timedpart.h"

#include <algorithm>

namespace Bench
{
namespace
{
// The process's storage counters at the start and end of the last timed part.
ProcessIo::Counters lastPartIoStart;
ProcessIo::Counters lastPartIoEnd;
}

PartFigures TimedPart::median() const
{
    std::vector<PartFigures> aSorted = aRun;
    std::sort(aSorted.begin(), aSorted.end(),
              [](const PartFigures& run0, const PartFigures& run1) { return run0.seconds < run1.seconds; });
    // Four runs give index 1, five give index 2; with no runs the unsigned subtraction would wrap,
    // so aRun must not be empty.
    PartFigures figures = aSorted[(aSorted.size() - 1) / 2];
    for (const PartFigures& eachRun : aRun)
        figures.isVerified = figures.isVerified && eachRun.isVerified;
    return figures;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void markPartStart()
{
    ProcessIo::read(lastPartIoStart);
}

void markPartEnd()
{
    ProcessIo::read(lastPartIoEnd);
}

ProcessIo::Counters lastPartIo()
{
    return lastPartIoEnd - lastPartIoStart;
}
}
