#ifndef SORTBENCH_METHODRUN_H
#define SORTBENCH_METHODRUN_H

#include "bench/benchoptions.h"
#include "bench/timedpart.h"
#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"

// One method's timed run: its Sort entry on a fresh copy of the input, its
// result verified, its figures (runs, passes, moved/N, sync) for its line.
//
// Errors: a sort that does not end sorted fails the bench (Bench::fail),
// naming the method and the reason.
namespace Bench
{
// When the last sort was called (after its input was copied) and when it
// returned (before its result was verified).
extern Clock::time_point lastSortStart;
extern Clock::time_point lastSortEnd;

// Runs one method on a fresh copy of the input.
PartFigures runMethod(const Options& options, SortJob::Method method, const KeyFile::Histogram& inputCounts);
}

#endif
