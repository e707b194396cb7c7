#ifndef SORTBENCH_PARALLELSORT_H
#define SORTBENCH_PARALLELSORT_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <future>
#include <mutex>
#include <system_error>
#include <vector>

#include "runtime/eventpump.h"

// The in-memory sorts of the sorters (a multiway chunk, the heap's tail),
// done so that the window never freezes: the standard library's sort runs
// on worker threads while the calling (GUI) thread keeps pumping events.
//
// sortSlices sorts one slice of the vector on each worker; the slices are
// not merged in memory, which would take a second vector: SliceMerger hands
// their elements out in sorted order as they are written.
//
// sortInPieces cuts the vector by value into pieces, each sorted by the
// standard sort, and hands them to the caller in order as they are done, so
// that writing them overlaps the sorting of the rest and needs no merge.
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

// Runs task(i) for i = 0 .. uTasks - 1 on the workers, which take them in
// order, and calls whenDone(i) on the calling thread for each i in order
// once task i is done, pumping events meanwhile. A throw from the pump or
// from whenDone abandons the workers' tasks, waits for them and goes on. A
// worker that cannot start throws std::system_error with the system's code
// and sCannotStart as its message, once the workers already started are
// done.
template <typename Task, typename WhenDone>
void runTasks(size_t uTasks, Task task, WhenDone whenDone, std::atomic<bool>& isAbandoned, const char* sCannotStart)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> aDone(uTasks, 0);
    std::atomic<size_t> uNext(0);
    const auto work = [&] {
        for (size_t i = uNext.fetch_add(1); i < uTasks; i = uNext.fetch_add(1))
        {
            if (isAbandoned.load(std::memory_order_relaxed))
                return;
            task(i);
            std::lock_guard<std::mutex> lock(mutex);
            aDone[i] = 1;
            changed.notify_all();
        }
    };
    std::vector<std::future<void> > aWorker;
    try
    {
        for (unsigned w = 0; w < workerCount() && w < uTasks; ++w)
        {
            try
            {
                aWorker.push_back(std::async(std::launch::async, work));
            }
            catch (const std::system_error& error)
            {
                // The system's reason alone (EAGAIN) would not say what
                // failed to start.
                throw std::system_error(error.code(), sCannotStart);
            }
        }
        for (size_t i = 0; i < uTasks; ++i)
        {
            for (;;)
            {
                EventPump::pumpEventsNow();
                std::unique_lock<std::mutex> lock(mutex);
                if (changed.wait_for(lock, std::chrono::milliseconds(EventPump::PUMP_PERIOD_MS),
                                     [&] { return aDone[i] != 0; }))
                    break;
            }
            whenDone(i);
        }
        for (std::future<void>& worker : aWorker)
            worker.get();
    }
    catch (...)
    {
        isAbandoned.store(true, std::memory_order_relaxed);
        for (std::future<void>& worker : aWorker)
            worker.wait();
        throw;
    }
}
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
    detail::runTasks(
        uSlices,
        [&](size_t i) {
            detail::sortAbandonably(aItem.data() + aBound[i], aItem.data() + aBound[i + 1], isLess, isAbandoned);
        },
        [](size_t) {}, isAbandoned, "cannot start a worker thread of the in-memory sort");
    return aBound;
}

namespace detail
{
// A stretch of the vector; isSorted when it needs no sort (all its items
// are equal).
template <typename T>
struct Range
{
    T* pFirst;
    T* pLast;
    bool isSorted;
    size_t size() const { return size_t(pLast - pFirst); }
};

// Moves the items for which isFirst holds to the front and returns where
// the rest begin, or nullptr once the work is abandoned (a stop must not
// wait for a pass over hundreds of millions of items). No branch depends on
// an item: on random keys a branch on the comparison would mispredict half
// the time, which is what makes a sort's partition slow. Not stable, which
// items of equal value do not show.
template <typename T, typename IsFirst>
T* partitionBy(T* pFirst, T* pLast, IsFirst isFirst, const std::atomic<bool>& isAbandoned)
{
    const size_t STRETCH_ITEMS = size_t(1) << 20;
    T* pBoundary = pFirst;
    for (T* pStretch = pFirst; pStretch != pLast;)
    {
        if (isAbandoned.load(std::memory_order_relaxed))
            return nullptr;
        T* const pStretchEnd = pStretch + std::min<size_t>(STRETCH_ITEMS, size_t(pLast - pStretch));
        for (T* p = pStretch; p != pStretchEnd; ++p)
        {
            const T item = *p;
            const bool isFront = isFirst(item);
            *p = *pBoundary;
            *pBoundary = item;
            pBoundary += isFront;
        }
        pStretch = pStretchEnd;
    }
    return pBoundary;
}

// Cuts a range in two around the median of a sample: no item of the first
// part is greater than an item of the second. Both parts are non-empty, or
// nullptr is returned: the range is all of one value (it is sorted), or the
// work is abandoned.
template <typename T, typename Less>
T* cutByValue(T* pFirst, T* pLast, Less isLess, const std::atomic<bool>& isAbandoned)
{
    const size_t SAMPLES = 15;
    const size_t uCount = size_t(pLast - pFirst);
    T aSample[SAMPLES];
    for (size_t i = 0; i < SAMPLES; ++i)
        aSample[i] = pFirst[uCount * (2 * i + 1) / (2 * SAMPLES)];
    std::nth_element(aSample, aSample + SAMPLES / 2, aSample + SAMPLES, isLess);
    const T pivot = aSample[SAMPLES / 2];
    // The pivot's own item lands in the second part, so that is not empty.
    T* pMiddle = partitionBy(
        pFirst, pLast, [&](const T& item) { return isLess(item, pivot); }, isAbandoned);
    if (pMiddle != pFirst)
        return pMiddle;
    // Nothing is below the pivot: split off the items equal to it instead.
    pMiddle = partitionBy(
        pFirst, pLast, [&](const T& item) { return !isLess(pivot, item); }, isAbandoned);
    return pMiddle == pLast ? nullptr : pMiddle;
}

// Pieces up to this many items are left to the standard sort, which takes
// some tens of milliseconds for one: the longest a stop waits for a worker.
const size_t PIECE_ITEMS = size_t(1) << 20;
// Cuts allowed before a range is sorted whole, as a bound on pivots that
// keep missing the middle; the standard sort's own worst case is bounded.
const unsigned MAX_CUTS = 64;

// Sorts a range: cut by value down to pieces, each sorted by the standard
// sort. Returns early once the work is abandoned.
template <typename T, typename Less>
void sortRange(Range<T> range, Less isLess, const std::atomic<bool>& isAbandoned, unsigned uCutsLeft)
{
    if (range.isSorted)
        return;
    while (range.size() > PIECE_ITEMS && uCutsLeft != 0)
    {
        T* pMiddle = cutByValue(range.pFirst, range.pLast, isLess, isAbandoned);
        if (pMiddle == nullptr)
            return;
        --uCutsLeft;
        sortRange(Range<T>{range.pFirst, pMiddle, false}, isLess, isAbandoned, uCutsLeft);
        range.pFirst = pMiddle;
    }
    if (isAbandoned.load(std::memory_order_relaxed))
        return;
    if (range.size() <= PIECE_ITEMS)
    {
        std::sort(range.pFirst, range.pLast, isLess);
        return;
    }
    // A large range that would not cut: its sort must still give way.
    sortAbandonably(range.pFirst, range.pLast, isLess, isAbandoned);
}

}

// Sorts aItem in place and hands it to writePiece(pFirst, pLast) piece by
// piece, in order, on the calling thread, each as soon as it is sorted:
// the pieces, back to back, are the whole vector sorted. The vector is cut
// by value, first on all workers together until there are enough ranges to
// share out, then each range on one worker, down to pieces for the
// standard sort. A stop (thrown by the pump) or a throw from writePiece
// abandons the workers within a piece, waits for them and goes on; the
// vector's order is then undefined.
template <typename T, typename Less, typename WritePiece>
void sortInPieces(std::vector<T>& aItem, Less isLess, WritePiece writePiece)
{
    const char* const CHUNK_SORT_CANNOT_START = "cannot start a worker thread of the chunk sort";
    T* const pData = aItem.data();
    if (aItem.size() <= detail::PIECE_ITEMS)
    {
        std::sort(pData, pData + aItem.size(), isLess);
        writePiece(static_cast<const T*>(pData), static_cast<const T*>(pData + aItem.size()));
        return;
    }
    // Ranges per worker: enough that the workers end close together and
    // that the first range is written while the others are sorted.
    const size_t RANGES_PER_WORKER = 8;
    std::atomic<bool> isAbandoned(false);
    std::vector<detail::Range<T> > aRange(1, detail::Range<T>{pData, pData + aItem.size(), false});
    unsigned uCutsLeft = detail::MAX_CUTS;
    while (aRange.size() < RANGES_PER_WORKER * workerCount() && uCutsLeft != 0)
    {
        const auto isToCut = [](const detail::Range<T>& range) {
            return !range.isSorted && range.size() > detail::PIECE_ITEMS;
        };
        if (std::none_of(aRange.begin(), aRange.end(), isToCut))
            break;
        std::vector<detail::Range<T> > aCut(2 * aRange.size(), detail::Range<T>{nullptr, nullptr, true});
        detail::runTasks(
            aRange.size(),
            [&](size_t i) {
                const detail::Range<T> range = aRange[i];
                aCut[2 * i] = range;
                if (!isToCut(range))
                    return;
                T* pMiddle = detail::cutByValue(range.pFirst, range.pLast, isLess, isAbandoned);
                if (pMiddle == nullptr)
                {
                    aCut[2 * i].isSorted = true;
                    return;
                }
                aCut[2 * i].pLast = pMiddle;
                aCut[2 * i + 1] = detail::Range<T>{pMiddle, range.pLast, false};
            },
            [](size_t) {}, isAbandoned, CHUNK_SORT_CANNOT_START);
        aRange.clear();
        for (const detail::Range<T>& range : aCut)
        {
            if (range.pFirst != nullptr)
                aRange.push_back(range);
        }
        --uCutsLeft;
    }
    detail::runTasks(
        aRange.size(), [&](size_t i) { detail::sortRange(aRange[i], isLess, isAbandoned, uCutsLeft); },
        [&](size_t i) { writePiece(static_cast<const T*>(aRange[i].pFirst), static_cast<const T*>(aRange[i].pLast)); },
        isAbandoned, CHUNK_SORT_CANNOT_START);
}

// Hands out the elements of sorted slices in merged order (of equals, the
// earlier slice's first). The vector must outlive the merger.
template <typename T, typename Less>
class SliceMerger
{
public:
    SliceMerger(const std::vector<T>& aItem, const std::vector<size_t>& aBound, Less isLess)
        : aItem(aItem), aHead(aBound.begin(), aBound.end() - 1), aEnd(aBound.begin() + 1, aBound.end()), isLess(isLess)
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
