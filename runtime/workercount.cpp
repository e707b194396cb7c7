#include "runtime/workercount.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <sched.h>
#include <thread>

#include "runtime/sortsession.h"

namespace ParallelSort
{
namespace
{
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
    return SortSession::current().threads();
}
}
