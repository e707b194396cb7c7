#ifndef SORTBENCH_WORKERCOUNT_H
#define SORTBENCH_WORKERCOUNT_H

// How many worker threads the parallel parts of a sort use: the sort's
// count, which its SortSession holds (runtime/sortsession.h), within the
// CPUs the process may run on.
//
// Errors: none. An affinity that cannot be read counts the machine's CPUs.
namespace ParallelSort
{
// The CPUs this process may run on: the calling thread's affinity (as
// taskset or a cpuset sets it), at least 1.
unsigned affinityCount();

// The threads a request for uRequested gets: every CPU the process may run
// on for 0, and never more than those.
unsigned threadsFor(unsigned uRequested);

// Worker threads for the sort under way: its session's count; outside a
// session, every CPU the process may run on.
unsigned workerCount();
}

#endif
