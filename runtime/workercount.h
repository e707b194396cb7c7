#ifndef SORTBENCH_WORKERCOUNT_H
#define SORTBENCH_WORKERCOUNT_H

// How many worker threads the parallel parts of a sort use.
//
// The sorters' entry (Sort) takes no thread count, so the count of the sort
// under way has this one home, process-wide: SortJob sets it for each sort
// from the front end's request (SortThreads, for the length of the call),
// and the parallel parts read it with workerCount(). Nothing else sets it.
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

// Worker threads for the sort under way: the count set for it, or with none
// set, every CPU the process may run on.
unsigned workerCount();

// The thread count of one sort, from its request, for the object's life;
// the count before it comes back after.
class SortThreads
{
public:
    explicit SortThreads(unsigned uRequested);
    ~SortThreads();
    SortThreads(const SortThreads&) = delete;
    SortThreads& operator=(const SortThreads&) = delete;

    unsigned count() const { return uCount; }

private:
    unsigned uCount;
    unsigned uPrevious;  // 0: none was set
};
}

#endif
