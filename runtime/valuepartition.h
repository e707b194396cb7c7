#ifndef SORTBENCH_VALUEPARTITION_H
#define SORTBENCH_VALUEPARTITION_H

#include <algorithm>
#include <atomic>
#include <cstddef>

// Cutting a range of items in two by value, with no branch on the items.
namespace ParallelSort
{
namespace detail
{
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

// The pivot of a cut: the median of a sample spread over the range.
template <typename T, typename Less>
T pivotOf(const T* pFirst, const T* pLast, Less isLess)
{
    const size_t SAMPLES = 15;
    const size_t uCount = size_t(pLast - pFirst);
    T aSample[SAMPLES];
    for (size_t i = 0; i < SAMPLES; ++i)
        aSample[i] = pFirst[uCount * (2 * i + 1) / (2 * SAMPLES)];
    std::nth_element(aSample, aSample + SAMPLES / 2, aSample + SAMPLES, isLess);
    return aSample[SAMPLES / 2];
}

// Cuts a range in two around the median of a sample: no item of the first
// part is greater than an item of the second. Both parts are non-empty, or
// nullptr is returned: the range is all of one value (it is sorted), or the
// work is abandoned.
template <typename T, typename Less>
T* cutByValue(T* pFirst, T* pLast, Less isLess, const std::atomic<bool>& isAbandoned)
{
    const T pivot = pivotOf<T>(pFirst, pLast, isLess);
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
}
}

#endif
