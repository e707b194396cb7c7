#ifndef SORTBENCH_STXXLRUN_H
#define SORTBENCH_STXXLRUN_H

#include <cstdint>
#include <string>

#include "bench/benchoptions.h"
#include "bench/timedpart.h"
#include "keyfiles/keyfile.h"

// The comparison with STXXL's external sort, with the same memory budget
// and thread count as the methods: its disk, its threads and its timed run.
// Built only where STXXL is (SORTBENCH_HAVE_STXXL).
//
// Errors: what the bench cannot set up fails it (Bench::fail); STXXL's own
// errors abort the bench with STXXL's message (a budget too small for it).
namespace Bench
{
// The memory STXXL's run takes beyond the sort's budget: the vector's cache
// of pages and the blocks of its buffered writer and reader (two per disk).
uint64_t stxxlExtraBytes();

// STXXL sorts on OpenMP's threads, whose count OpenMP takes from
// OMP_NUM_THREADS once, as the program starts: set later, it would not
// reach them, in this process or in the parts' children. So the bench
// starts itself again with the variable set to the methods' count, before
// it makes anything, unless it already holds that count.
void giveStxxlThreads(unsigned uThreads, char** argv);

// What OpenMP itself took of it, for the header.
std::string openMpThreadsText();

// STXXL's disk: a file of its own in the work folder, grown as needed and
// unlinked at the end.
void addStxxlDisk(const Options& options);

// Reads the key file into an external vector, sorts it with the same memory
// budget and writes it out: the same work the merge methods do.
PartFigures runStxxl(const Options& options, const KeyFile::Histogram& inputCounts);
}

#endif
