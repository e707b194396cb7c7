#ifndef SORTBENCH_SHAREDCUT_H
#define SORTBENCH_SHAREDCUT_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

#include "runtime/taskrunner.h"
#include "runtime/valuepartition.h"
#include "runtime/workercount.h"

// Cuts by value that all the workers share, for ranges too few to give each
// worker one of its own (the first cuts of a chunk): each range is split
// into blocks, every block is cut around the range's pivot on a worker of
// its own, and then the items on the wrong side of the range's middle are
// swapped across it, again in stretches on all the workers. The parts are
// those of cutByValue: no item of the first is greater than one of the
// second, both non-empty, or the range is of one value.
namespace ParallelSort
{
namespace detail
{
// A range to cut and, once cut, where its second part begins (nullptr: the
// range is all of one value, or the work was abandoned).
template <typename T>
struct SharedCut
{
    T* pFirst;
    T* pLast;
    T* pMiddle;
};

template <typename T>
struct CutBlock
{
    size_t iCut;
    T* pFirst;
    T* pLast;
    T* pBoundary;  // where the block's items of the second part begin
};

// Stretches of items, in order, seen as one sequence.
template <typename T>
class Stretches
{
public:
    void add(T* pFirst, T* pLast)
    {
        if (pFirst >= pLast)
            return;
        aFirst.push_back(pFirst);
        aStart.push_back(uItems);
        uItems += size_t(pLast - pFirst);
    }
    size_t items() const { return uItems; }
    // The stretch that holds item i of the sequence.
    size_t stretchOf(size_t i) const
    {
        return size_t(std::upper_bound(aStart.begin(), aStart.end(), i) - aStart.begin()) - 1;
    }
    // Where item i of the sequence lies, in stretch iStretch.
    T* at(size_t iStretch, size_t i) const { return aFirst[iStretch] + (i - aStart[iStretch]); }
    // Items of the sequence from i on that lie in stretch iStretch.
    size_t leftIn(size_t iStretch, size_t i) const
    {
        const size_t uEnd = iStretch + 1 < aStart.size() ? aStart[iStretch + 1] : uItems;
        return uEnd - i;
    }

private:
    std::vector<T*> aFirst;
    std::vector<size_t> aStart;
    size_t uItems = 0;
};

// Cuts every range of aCut (each non-empty) in two on all the workers,
// setting its pMiddle; the tasks run through runTasks, so the calling
// thread pumps meanwhile and a stop abandons them and throws.
template <typename T, typename Less>
void cutShared(std::vector<SharedCut<T> >& aCut, Less isLess, std::atomic<bool>& isAbandoned, const char* sCannotStart)
{
    size_t uItems = 0;
    for (const SharedCut<T>& cut : aCut)
        uItems += size_t(cut.pLast - cut.pFirst);
    // Blocks enough that the workers end close together, and large enough
    // that a task pays for its hand-over.
    const size_t uBlockItems = std::max<size_t>(uItems / (4 * size_t(workerCount())), size_t(1) << 16);

    std::vector<T> aPivot;
    // Per range: its first part holds the items below the pivot, or, where
    // none is below it, those not above it.
    std::vector<char> aIsNotAbove(aCut.size(), 0);
    std::vector<size_t> aPending;
    for (size_t c = 0; c < aCut.size(); ++c)
    {
        aPivot.push_back(pivotOf<T>(aCut[c].pFirst, aCut[c].pLast, isLess));
        aCut[c].pMiddle = nullptr;
        aPending.push_back(c);
    }
    // The blocks of the ranges that did cut, for the swaps.
    std::vector<CutBlock<T> > aCutBlock;
    // Two rounds at most: the second cuts, not above the pivot, the ranges
    // that held nothing below it. The pivot itself lies in the first part
    // then, so that is never empty.
    while (!aPending.empty())
    {
        std::vector<CutBlock<T> > aBlock;
        for (size_t c : aPending)
        {
            const size_t uCount = size_t(aCut[c].pLast - aCut[c].pFirst);
            const size_t uBlocks = std::max<size_t>(1, uCount / uBlockItems);
            for (size_t b = 0; b < uBlocks; ++b)
                aBlock.push_back(CutBlock<T>{c, aCut[c].pFirst + uCount * b / uBlocks,
                                             aCut[c].pFirst + uCount * (b + 1) / uBlocks, nullptr});
        }
        runTasks(
            aBlock.size(),
            [&](size_t i) {
                CutBlock<T>& block = aBlock[i];
                const T pivot = aPivot[block.iCut];
                if (aIsNotAbove[block.iCut])
                    block.pBoundary = partitionBy(
                        block.pFirst, block.pLast, [&](const T& item) { return !isLess(pivot, item); }, isAbandoned);
                else
                    block.pBoundary = partitionBy(
                        block.pFirst, block.pLast, [&](const T& item) { return isLess(item, pivot); }, isAbandoned);
            },
            [](size_t) {}, isAbandoned, sCannotStart);
        std::vector<size_t> aFront(aCut.size(), 0);
        for (const CutBlock<T>& block : aBlock)
            aFront[block.iCut] += size_t(block.pBoundary - block.pFirst);
        std::vector<size_t> aNext;
        for (size_t c : aPending)
        {
            if (aFront[c] == 0 && !aIsNotAbove[c])
            {
                aIsNotAbove[c] = 1;
                aNext.push_back(c);
            }
            else if (aFront[c] != size_t(aCut[c].pLast - aCut[c].pFirst))
            {
                aCut[c].pMiddle = aCut[c].pFirst + aFront[c];
            }
        }
        for (const CutBlock<T>& block : aBlock)
        {
            if (aCut[block.iCut].pMiddle != nullptr)
                aCutBlock.push_back(block);
        }
        aPending.swap(aNext);
    }

    // Each range's items on the wrong side of its middle: those of the
    // second part before it and those of the first part after it, as many
    // of each; swapped pairwise, in stretches of the two sequences.
    struct Swap
    {
        size_t iCut;
        size_t uFirst;
        size_t uLast;
    };
    std::vector<Stretches<T> > aMisplacedFront(aCut.size());
    std::vector<Stretches<T> > aMisplacedBack(aCut.size());
    for (const CutBlock<T>& block : aCutBlock)
    {
        T* const pMiddle = aCut[block.iCut].pMiddle;
        aMisplacedFront[block.iCut].add(block.pBoundary, std::min(block.pLast, pMiddle));
        aMisplacedBack[block.iCut].add(std::max(block.pFirst, pMiddle), block.pBoundary);
    }
    std::vector<Swap> aSwap;
    for (size_t c = 0; c < aCut.size(); ++c)
    {
        const size_t uMisplaced = aMisplacedFront[c].items();
        for (size_t uFirst = 0; uFirst < uMisplaced; uFirst += uBlockItems)
            aSwap.push_back(Swap{c, uFirst, std::min(uMisplaced, uFirst + uBlockItems)});
    }
    runTasks(
        aSwap.size(),
        [&](size_t i) {
            const Swap& swap = aSwap[i];
            const Stretches<T>& front = aMisplacedFront[swap.iCut];
            const Stretches<T>& back = aMisplacedBack[swap.iCut];
            size_t iFront = front.stretchOf(swap.uFirst);
            size_t iBack = back.stretchOf(swap.uFirst);
            for (size_t uAt = swap.uFirst; uAt < swap.uLast;)
            {
                if (front.leftIn(iFront, uAt) == 0)
                    ++iFront;
                if (back.leftIn(iBack, uAt) == 0)
                    ++iBack;
                const size_t uStretch =
                    std::min(swap.uLast - uAt, std::min(front.leftIn(iFront, uAt), back.leftIn(iBack, uAt)));
                std::swap_ranges(front.at(iFront, uAt), front.at(iFront, uAt) + uStretch, back.at(iBack, uAt));
                uAt += uStretch;
            }
        },
        [](size_t) {}, isAbandoned, sCannotStart);
}
}
}

#endif
