#ifndef SORTBENCH_STDSORTRUN_H
#define SORTBENCH_STDSORTRUN_H

#include "bench/benchoptions.h"
#include "bench/timedpart.h"
#include "keyfiles/keyfile.h"

// The in-memory yardstick: the whole key file read, sorted by std::sort and
// written, timed as one part and verified.
//
// Errors: an input that cannot be read fails the bench (Bench::fail); a
// result that cannot be written throws std::system_error.
namespace Bench
{
PartFigures runStdSort(const Options& options, const KeyFile::Histogram& inputCounts);
}

#endif
