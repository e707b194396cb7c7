#ifndef SORTBENCH_PARTREPORT_H
#define SORTBENCH_PARTREPORT_H

#include <string>
#include <vector>

#include "bench/benchoptions.h"
#include "bench/timedpart.h"

// What the bench prints of its timed parts: a line per run, the ratios of
// the parts' medians to STXXL's, std::sort's and the floor's, and the table
// of the parts out of the cache. All on standard output, flushed at once.
namespace Bench
{
// The parts that the ratios divide by, found by these names.
extern const char* const FLOOR_NAME;
extern const char* const STXXL_NAME;
extern const char* const STD_SORT_NAME;

// One line for one run of a part, or for its median run.
void report(const Options& options, const std::string& sLabel, const PartFigures& figures);
// Each part's median over STXXL's, std::sort's and the floor's, those that
// ran, and STXXL's over the floor's.
void printRatios(const std::vector<TimedPart>& aPart);
// The out-of-cache table: each part's median run, with its I/O, its group
// and its ratios.
void printPartTable(const std::vector<TimedPart>& aPart);
}

#endif
