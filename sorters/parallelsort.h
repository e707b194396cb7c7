#ifndef PARALLELSORT_H
#define PARALLELSORT_H

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <future>
#include <vector>

#include "sorters/eventpump.h"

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

// Sorts each slice of aItem in place and returns the slice bounds: slice i
// is [aBound[i], aBound[i + 1]). A stop requested meanwhile is thrown from
// the pump only after every worker has finished.
template <typename T, typename Less>
std::vector<size_t> sortSlices(std::vector<T>& aItem, Less isLess)
{
    // Below this a slice is sorted at once: threads would cost more.
    const size_t MIN_PARALLEL = 1 << 16;
    const size_t uSlices = aItem.size() < MIN_PARALLEL ? 1 : workerCount();
    std::vector<size_t> aBound;
    for (size_t i = 0; i <= uSlices; ++i)
        aBound.push_back(aItem.size() * i / uSlices);
    if (uSlices == 1)
    {
        std::sort(aItem.begin(), aItem.end(), isLess);
        return aBound;
    }
    std::vector<std::future<void> > aWorker;
    for (size_t i = 0; i < uSlices; ++i)
    {
        T* pFirst = aItem.data() + aBound[i];
        T* pLast = aItem.data() + aBound[i + 1];
        aWorker.push_back(std::async(std::launch::async, [pFirst, pLast, isLess] { std::sort(pFirst, pLast, isLess); }));
    }
    try
    {
        for (std::future<void>& worker : aWorker)
        {
            while (worker.wait_for(std::chrono::milliseconds(EventPump::PUMP_PERIOD_MS)) != std::future_status::ready)
                EventPump::pumpEventsNow();
        }
    }
    catch (...)
    {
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
