#ifndef SORTBENCH_ABANDONABLESORT_H
#define SORTBENCH_ABANDONABLESORT_H

#include <algorithm>
#include <atomic>

// The standard sort, made to give way to a stop of the work it belongs to.
namespace ParallelSort
{
namespace detail
{
// Thrown inside a worker's sort once its work is abandoned.
struct Abandoned
{
};

// The caller's order, plus a look at the abandon flag on every comparison:
// the standard sort cannot be stopped from outside, but a comparison may
// throw, which ends it at once. The flag is a relaxed load of a cache line
// no one writes while the sort runs, so it costs next to nothing.
template <typename T, typename Less>
struct AbandonableOrder
{
    Less isLess;
    const std::atomic<bool>* pIsAbandoned;
    bool operator()(const T& item0, const T& item1) const
    {
        if (pIsAbandoned->load(std::memory_order_relaxed))
            throw Abandoned();
        return isLess(item0, item1);
    }
};

// The standard sort of [pFirst, pLast), which gives up within a comparison
// once the work is abandoned.
template <typename T, typename Less>
void sortAbandonably(T* pFirst, T* pLast, Less isLess, const std::atomic<bool>& isAbandoned)
{
    try
    {
        std::sort(pFirst, pLast, AbandonableOrder<T, Less>{isLess, &isAbandoned});
    }
    catch (const Abandoned&)
    {
    }
}
}
}

#endif
