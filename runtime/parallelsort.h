#ifndef SORTBENCH_PARALLELSORT_H
#define SORTBENCH_PARALLELSORT_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

#include "runtime/abandonablesort.h"
#include "runtime/sharedcut.h"
#include "runtime/taskrunner.h"
#include "runtime/valuepartition.h"

// The in-memory sorts of the sorters (the multiway's chunks), done so that
// the window never freezes: the standard library's sort runs
// on worker threads while the calling (GUI) thread keeps pumping events.
//
// sortInPieces cuts the vector by value into pieces, each sorted by the
// standard sort, and hands them to the caller in order as they are done, so
// that writing them overlaps the sorting of the rest and needs no merge.
// The first cuts, of ranges fewer than the workers, are shared by all of
// them (runtime/sharedcut.h), so that no worker cuts the whole chunk alone.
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

// Ranges up to this many items are each cut on one worker, and one whose
// cuts ran out is left to the standard sort as it is: some tens of
// milliseconds, the longest a stop waits for a worker.
const size_t PIECE_ITEMS = size_t(1) << 20;
// A range is cut by value down to this many items (or to one value) before
// the standard sort takes it: a cut branches on no item, where the standard
// sort's partition mispredicts every other comparison of random keys
// (bench/results/RESULTS.md, "Measurements that were in code comments").
const size_t SORT_ITEMS = 256;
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
    while (range.size() > SORT_ITEMS && uCutsLeft != 0)
    {
        if (isAbandoned.load(std::memory_order_relaxed))
            return;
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
    const auto isToCut = [](const detail::Range<T>& range) {
        return !range.isSorted && range.size() > detail::PIECE_ITEMS;
    };
    while (aRange.size() < RANGES_PER_WORKER * workerCount() && uCutsLeft != 0)
    {
        if (std::none_of(aRange.begin(), aRange.end(), isToCut))
            break;
        std::vector<detail::Range<T> > aCut(2 * aRange.size(), detail::Range<T>{nullptr, nullptr, true});
        if (aRange.size() < workerCount())
        {
            // Fewer ranges than workers: all of them cut each range together.
            std::vector<detail::SharedCut<T> > aShared;
            std::vector<size_t> aSharedRange;
            for (size_t i = 0; i < aRange.size(); ++i)
            {
                aCut[2 * i] = aRange[i];
                if (!isToCut(aRange[i]))
                    continue;
                aShared.push_back(detail::SharedCut<T>{aRange[i].pFirst, aRange[i].pLast, nullptr});
                aSharedRange.push_back(i);
            }
            detail::cutShared(aShared, isLess, isAbandoned, CHUNK_SORT_CANNOT_START);
            for (size_t s = 0; s < aShared.size(); ++s)
            {
                const size_t i = aSharedRange[s];
                if (aShared[s].pMiddle == nullptr)
                {
                    aCut[2 * i].isSorted = true;
                    continue;
                }
                aCut[2 * i].pLast = aShared[s].pMiddle;
                aCut[2 * i + 1] = detail::Range<T>{aShared[s].pMiddle, aRange[i].pLast, false};
            }
        }
        else
        {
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
        }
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
}

#endif
