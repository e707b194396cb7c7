#include "sorters/replacementselection.h"

#include <algorithm>

#include "sorters/eventpump.h"
#include "sorters/parallelsort.h"
#include "sorters/workfileset.h"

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

uint32_t clampHeapPlaces(int64_t iPlaces)
{
    if (iPlaces < int64_t(MIN_HEAP_PLACES))
        return MIN_HEAP_PLACES;
    return iPlaces > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(iPlaces);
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

void writeTail(std::vector<KeyContainer>& keyHeap, uint32_t uMarkedCount, std::vector<Buffer*>& aWriteBuffer,
               std::vector<PartitionTable>& aTable, uint8_t& iFile, bool isPumping)
{
    // Unmarked keys ascending, then marked keys ascending; a large heap is
    // sorted off this thread, which keeps pumping.
    const std::vector<size_t> aSliceBound = ParallelSort::sortSlices(keyHeap, LessContainerKey());
    ParallelSort::SliceMerger<KeyContainer, LessContainerKey> merger(keyHeap, aSliceBound, LessContainerKey());
    const size_t uUnmarked = keyHeap.size() - uMarkedCount;
    KeyContainer container;
    for (size_t i = 0; i < keyHeap.size() && merger.next(container); ++i)
    {
        if (i == uUnmarked)
        {
            // The marked keys make one more run, on the next file.
            iFile = uint8_t((iFile + 1) % aWriteBuffer.size());
            aTable[iFile].aPartitionSize.push_back(0);
        }
        aWriteBuffer[iFile]->write(container.key);
        ++aTable[iFile].aPartitionSize.back();
        pump(isPumping);
    }
}

uint32_t InitialRun(std::fstream& inputFile, std::vector<std::fstream*>& aOutputFile,
                    std::vector<PartitionTable>& aTable, uint32_t uKeyQuantity, const RunSettings& settings)
{
    const uint32_t uHeapPlaces = settings.uHeapPlaces;
    const bool isPumping = settings.isPumping;
    std::vector<KeyContainer> keyHeap;
    // The heap never holds more keys than there are to sort.
    keyHeap.reserve(std::min(uHeapPlaces, uKeyQuantity));
    Buffer readBuffer(&inputFile, settings.uBufferSize);
    std::vector<Buffer> aWriteBufferStore;
    aWriteBufferStore.reserve(settings.uActiveFiles);
    std::vector<Buffer*> aWriteBuffer;
    for (uint8_t i = 0; i < settings.uActiveFiles; ++i)
    {
        aWriteBufferStore.emplace_back(aOutputFile[i], settings.uBufferSize);
        aWriteBuffer.push_back(&aWriteBufferStore.back());
    }

    Key key;
    while (keyHeap.size() < uHeapPlaces && keyHeap.size() < uKeyQuantity)
    {
        if (!readBuffer.read(key))
            break;
        keyHeap.push_back(KeyContainer(key, false, 0));
        pump(isPumping);
    }
    // A file shorter than asked for: sort the keys it holds, invent none.
    if (keyHeap.size() < uHeapPlaces)
        uKeyQuantity = uint32_t(keyHeap.size());

    uint8_t iFile = 0;
    aTable[iFile].aPartitionSize.push_back(0);
    uint32_t uMarkedCount = 0;
    uint32_t uKeysWritten = 0;
    if (keyHeap.size() < uKeyQuantity)
    {
        makeHeap(keyHeap, isPumping);
        for (uint32_t uStep = uKeyQuantity - uHeapPlaces; uStep > 0; --uStep)
        {
            pump(isPumping);
            if (!readBuffer.read(key))
                break;
            const Key outputKey = keyHeap.front().key;
            aWriteBuffer[iFile]->write(outputKey);
            ++aTable[iFile].aPartitionSize.back();
            ++uKeysWritten;
            const bool isMarked = key.getKey() < outputKey.getKey();
            replaceFront(keyHeap, KeyContainer(key, isMarked, 0));
            if (isMarked && ++uMarkedCount == uHeapPlaces)
            {
                clearMarks(keyHeap, isPumping);
                uMarkedCount = 0;
                iFile = uint8_t((iFile + 1) % settings.uActiveFiles);
                aTable[iFile].aPartitionSize.push_back(0);
            }
        }
    }
    writeTail(keyHeap, uMarkedCount, aWriteBuffer, aTable, iFile, isPumping);
    uKeysWritten += uint32_t(keyHeap.size());

    for (uint8_t i = 0; i < settings.uActiveFiles; ++i)
    {
        aWriteBuffer[i]->flush();
        WorkFileSet::rewind(*aOutputFile[i]);
    }
    return uKeysWritten;
}

uint32_t GetPartitionCount(const std::vector<PartitionTable>& aPartitionTable)
{
    uint32_t uCount = 0;
    for (const PartitionTable& table : aPartitionTable)
        uCount += uint32_t(table.aPartitionSize.size());
    return uCount;
}

size_t findMinorKey(const std::vector<KeyContainer>& aKey, bool isPumping)
{
    const LessContainerKey isBefore;
    size_t iLeast = 0;
    for (size_t i = 1; i < aKey.size(); ++i)
    {
        pump(isPumping);
        if (isBefore(aKey[i], aKey[iLeast]))
            iLeast = i;
    }
    return iLeast;
}
}
