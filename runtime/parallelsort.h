#ifndef SORTBENCH_PARALLELSORT_H
#define SORTBENCH_PARALLELSORT_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <vector>

#include "runtime/eventpump.h"

// The in-memory sorts of the sorters (a multiway chunk, the heap's tail),
// done so that the window never freezes: the standard library's sort runs
// on worker threads, one slice of the vector each, while the calling (GUI)
// thread keeps pumping events; no worker touches anything but its slice.
// The slices are not merged in memory, which would take a second vector:
// SliceMerger hands their elements out in sorted order as they are written.
namespace ParallelSort
{
// An ordering function handed over as a compile-time constant. A function
// pointer held in a variable is called indirectly on every comparison (a
// sort's inner loop); a constant lets the compiler inline it.
template <typename T, bool (*isLessFunction)(T, T)>
struct FunctionOrder
{
    bool operator()(T item0, T item1) const { return isLessFunction(item0, item1); }
};

// Worker threads to use: the machine's cores, at least one, at most eight.
unsigned workerCount();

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
}

// Sorts each slice of aItem in place and returns the slice bounds: slice i
// is [aBound[i], aBound[i + 1]). The workers' sorts give way to a stop: once
// the pump throws, they are abandoned within a comparison, the caller waits
// only for them to notice, and the exception goes on (the vector's order is
// then undefined, its keys possibly not the ones it held: the sort is over).
template <typename T, typename Less>
std::vector<size_t> sortSlices(std::vector<T>& aItem, Less isLess)
{
    // Below this a slice is sorted at once: threads would cost more.
    const size_t MIN_PARALLEL = 1 << 16;
    if (aItem.size() < MIN_PARALLEL)
    {
        std::sort(aItem.begin(), aItem.end(), isLess);
        return {0, aItem.size()};
    }
    // Even a single slice goes to a worker, so that the calling thread can
    // pump and take a stop request meanwhile.
    const size_t uSlices = workerCount();
    std::vector<size_t> aBound;
    for (size_t i = 0; i <= uSlices; ++i)
        aBound.push_back(aItem.size() * i / uSlices);
    std::atomic<bool> isAbandoned(false);
    const detail::AbandonableOrder<T, Less> order = {isLess, &isAbandoned};
    std::vector<std::future<void> > aWorker;
    try
    {
        for (size_t i = 0; i < uSlices; ++i)
        {
            T* pFirst = aItem.data() + aBound[i];
            T* pLast = aItem.data() + aBound[i + 1];
            aWorker.push_back(std::async(std::launch::async, [pFirst, pLast, order] {
                try
                {
                    std::sort(pFirst, pLast, order);
                }
                catch (const detail::Abandoned&)
                {
                }
            }));
        }
        for (std::future<void>& worker : aWorker)
        {
            while (worker.wait_for(std::chrono::milliseconds(EventPump::PUMP_PERIOD_MS)) != std::future_status::ready)
                EventPump::pumpEventsNow();
        }
    }
    catch (...)
    {
        isAbandoned.store(true, std::memory_order_relaxed);
        for (std::future<void>& worker : aWorker)
            worker.wait();
        throw;
    }
    return aBound;
}

// Hands out the elements of sorted slices in merged order (of equals, the
// earlier slice's first). The vector must outlive the merger.
template <typename T, typename Less>
class SliceMerger
{
public:
    SliceMerger(const std::vector<T>& aItem, const std::vector<size_t>& aBound, Less isLess)
        : aItem(aItem), aHead(aBound.begin(), aBound.end() - 1), aEnd(aBound.begin() + 1, aBound.end()),
          isLess(isLess)
    {
    }

    bool next(T& item)
    {
        size_t iLeast = aHead.size();
        for (size_t i = 0; i < aHead.size(); ++i)
        {
            if (aHead[i] < aEnd[i] && (iLeast == aHead.size() || isLess(aItem[aHead[i]], aItem[aHead[iLeast]])))
                iLeast = i;
        }
        if (iLeast == aHead.size())
            return false;
        item = aItem[aHead[iLeast]++];
        return true;
    }

private:
    const std::vector<T>& aItem;
    std::vector<size_t> aHead;
    std::vector<size_t> aEnd;
    Less isLess;
};
}

#endif
