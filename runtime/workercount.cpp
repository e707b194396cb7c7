#include "runtime/workercount.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <sched.h>
#include <thread>

namespace ParallelSort
{
namespace
{
// The count of the sort under way; 0 when no sort set one.
std::atomic<unsigned> uSortThreads(0);

// The affinity read into a set of uBytes: its count, 0 when the set is too
// small for the kernel's (EINVAL), -1 when it cannot be read at all.
int countInSet(cpu_set_t* pSet, size_t uBytes)
{
    CPU_ZERO_S(uBytes, pSet);
    if (sched_getaffinity(0, uBytes, pSet) == 0)
        return CPU_COUNT_S(uBytes, pSet);
    return errno == EINVAL ? 0 : -1;
}
}

unsigned affinityCount()
{
    // The fixed set holds 1024 CPUs; a larger machine's kernel refuses it,
    // and a set twice as large is tried, as far as is sensible.
    cpu_set_t set;
    int iCount = countInSet(&set, sizeof set);
    for (size_t uCpus = 2 * CPU_SETSIZE; iCount == 0 && uCpus <= (size_t(1) << 16); uCpus *= 2)
    {
        cpu_set_t* pSet = CPU_ALLOC(uCpus);
        if (pSet == nullptr)
            break;
        iCount = countInSet(pSet, CPU_ALLOC_SIZE(uCpus));
        CPU_FREE(pSet);
    }
    if (iCount > 0)
        return unsigned(iCount);
    const unsigned uCores = std::thread::hardware_concurrency();
    return uCores == 0 ? 1 : uCores;
}

unsigned threadsFor(unsigned uRequested)
{
    const unsigned uAllowed = affinityCount();
    return uRequested == 0 ? uAllowed : std::min(uRequested, uAllowed);
}

unsigned workerCount()
{
    const unsigned uSet = uSortThreads.load(std::memory_order_relaxed);
    return uSet != 0 ? uSet : affinityCount();
}

SortThreads::SortThreads(unsigned uRequested)
    : uCount(threadsFor(uRequested)), uPrevious(uSortThreads.exchange(uCount, std::memory_order_relaxed))
{
}

SortThreads::~SortThreads()
{
    uSortThreads.store(uPrevious, std::memory_order_relaxed);
}
}
