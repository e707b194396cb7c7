#include "bench/referenceheap.h"

#include <algorithm>

#include "runtime/eventpump.h"

namespace ReplacementSelection
{
namespace
{
// Containers in one 64-byte cache line.
const size_t CONTAINERS_PER_LINE = 64 / sizeof(KeyContainer);
// How far below a node's children a step fetches ahead: with four children
// per node, two levels are 64 containers, four cache lines.
const size_t PREFETCH_LEVELS = 2;

// Moves container down from iNode until no child goes before it.
void siftDown(KeyContainer* aHeap, size_t uSize, size_t iNode, const KeyContainer container)
{
    const LessHeapContainerKey isAfter;
    size_t iHole = iNode;
    size_t iFirst;
    while ((iFirst = HEAP_ARITY * iHole + 1) < uSize)
    {
        const size_t iEnd = std::min(iFirst + HEAP_ARITY, uSize);
        size_t iChild = iFirst;
        for (size_t i = iFirst + 1; i < iEnd; ++i)
        {
            if (isAfter(aHeap[iChild], aHeap[i]))
                iChild = i;
        }
        if (!isAfter(container, aHeap[iChild]))
            break;
        aHeap[iHole] = aHeap[iChild];
        iHole = iChild;
    }
    aHeap[iHole] = container;
}

inline void pump(bool isPumping)
{
    if (isPumping)
        EventPump::pumpEvents();
}
}

void replaceFront(std::vector<KeyContainer>& keyHeap, const KeyContainer& container)
{
    // The hole left by the front goes down to a leaf along the children that
    // come first, then the new container rises into place: the standard
    // pop-and-push with one pass down instead of two.
    const LessHeapContainerKey isAfter;
    const size_t uSize = keyHeap.size();
    KeyContainer* const aHeap = keyHeap.data();
    size_t iHole = 0;
    size_t iFirst;
    while ((iFirst = HEAP_ARITY * iHole + 1) < uSize)
    {
        // A large heap lives outside the caches: fetch every descendant
        // PREFETCH_LEVELS levels below the children (a few cache lines,
        // side by side) while this level is compared, so that the misses
        // of a descent overlap.
        size_t iAhead = iFirst;
        size_t uAhead = HEAP_ARITY;
        for (size_t uLevel = 0; uLevel < PREFETCH_LEVELS; ++uLevel)
        {
            iAhead = HEAP_ARITY * iAhead + 1;
            uAhead *= HEAP_ARITY;
        }
        if (iAhead + uAhead <= uSize)
        {
            for (size_t i = 0; i < uAhead; i += CONTAINERS_PER_LINE)
                __builtin_prefetch(aHeap + iAhead + i);
        }
        const size_t iEnd = std::min(iFirst + HEAP_ARITY, uSize);
        size_t iChild = iFirst;
        for (size_t i = iFirst + 1; i < iEnd; ++i)
        {
            if (isAfter(aHeap[iChild], aHeap[i]))
                iChild = i;
        }
        aHeap[iHole] = aHeap[iChild];
        iHole = iChild;
    }
    while (iHole > 0)
    {
        const size_t iParent = (iHole - 1) / HEAP_ARITY;
        if (!isAfter(aHeap[iParent], container))
            break;
        aHeap[iHole] = aHeap[iParent];
        iHole = iParent;
    }
    aHeap[iHole] = container;
}

void makeHeap(std::vector<KeyContainer>& keyHeap, bool isPumping)
{
    // Floyd's bottom-up construction, with a pump point per node: a heap of
    // tens of millions of places takes a noticeable time to build.
    const size_t uSize = keyHeap.size();
    if (uSize < 2)
        return;
    for (size_t iNode = (uSize - 2) / HEAP_ARITY + 1; iNode-- > 0;)
    {
        siftDown(keyHeap.data(), uSize, iNode, keyHeap[iNode]);
        pump(isPumping);
    }
}

void clearMarks(std::vector<KeyContainer>& keyHeap, bool isPumping)
{
    for (KeyContainer& container : keyHeap)
    {
        container.isMarked = false;
        pump(isPumping);
    }
}
}
