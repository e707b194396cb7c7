#ifndef SORTBENCH_TIMEDPART_H
#define SORTBENCH_TIMEDPART_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bench/processio.h"

// A timed part of the bench (the floor, STXXL, std::sort, a method), its
// runs, one a round, and what each run measured: its time, its check, and
// the storage counters read at its start and its end.
namespace Bench
{
typedef std::chrono::steady_clock Clock;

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
    PartFigures median() const;
};

double secondsSince(Clock::time_point start);

// The process's storage counters at the start and at the end of the run
// of a part, read by the part itself around its work; lastPartIo() is what
// happened between the two.
void markPartStart();
void markPartEnd();
ProcessIo::Counters lastPartIo();
}

#endif
