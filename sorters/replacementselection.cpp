/*
 * Turns an unsorted key file into sorted runs dealt in turn over the work files. InitialRun fills
 * a heap from the read buffer, then swaps each further key for the heap's front key, which goes to
 * the current file; writeTail sends out what is left. Writers, tables and output files share one
 * index, so a run's length is kept under the file that holds it.
 */
#include "sorters/replacementselection.h"

#include <algorithm>
#include <memory>

#include "buffers/blockwriter.h"
#include "buffers/buffer.h"
#include "runtime/eventpump.h"
#include "runtime/workfileset.h"
#include "sorters/runwriter.h"
#include "sorters/steppedheap.h"

namespace ReplacementSelection
{
namespace
{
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
    // Without this test 4294967296 would be cast to 0, below the minimum just enforced.
    return iPlaces > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(iPlaces);
}

uint32_t InitialRun(std::fstream& inputFile, std::vector<std::fstream*>& aOutputFile,
                    std::vector<PartitionTable>& aTable, uint32_t uKeyQuantity, const RunSettings& settings)
{
    const uint32_t uHeapPlaces = settings.uHeapPlaces;
    const bool isPumping = settings.isPumping;
    // The heap never holds more keys than there are to sort.
    RunHeap keyHeap(std::min(uHeapPlaces, uKeyQuantity));
    Buffer readBuffer(&inputFile, settings.uBufferSize);
    std::vector<std::unique_ptr<BlockWriter>> aWriterStore;
    std::vector<BlockWriter*> aWriter;
    for (uint8_t i = 0; i < settings.uActiveFiles; ++i)
    {
        aWriterStore.push_back(RunWriter::open(aOutputFile[i], settings.uBufferSize));
        aWriter.push_back(aWriterStore.back().get());
    }

    Key key;
    while (keyHeap.size() < uHeapPlaces && keyHeap.size() < uKeyQuantity)
    {
        if (!readBuffer.read(key))
            break;
        keyHeap.append(key);
        pump(isPumping);
    }
    // A file shorter than asked for: sort the keys it holds, invent none.
    if (keyHeap.size() < uHeapPlaces)
        uKeyQuantity = uint32_t(keyHeap.size());

    uint8_t iFile = 0;
    // The first run is listed before any key is written, as back() needs an entry to count in.
    aTable[iFile].aPartitionSize.push_back(0);
    uint32_t uMarkedCount = 0;
    uint32_t uKeysWritten = 0;
    if (keyHeap.size() < uKeyQuantity)
    {
        keyHeap.build(isPumping);
        // The heap is full here: 100 keys and 16 places make 84 steps. If the file ends after 50
        // keys, the loop stops after 34, and the 16 left in the heap bring the returned count to
        // 50.
        for (uint32_t uStep = uKeyQuantity - uHeapPlaces; uStep > 0; --uStep)
        {
            pump(isPumping);
            if (!readBuffer.read(key))
                break;
            // With 7 going out, an incoming 5 cannot follow it and counts towards the next run,
            // while another 7 still joins this one.
            const Key outputKey = keyHeap.replaceFront(key);
            aWriter[iFile]->write(outputKey);
            ++aTable[iFile].aPartitionSize.back();
            ++uKeysWritten;
            // A run ends when every key in the heap is marked; the heap's
            // order then is the next run's by itself.
            if (key.getKey() < outputKey.getKey() && ++uMarkedCount == uHeapPlaces)
            {
                uMarkedCount = 0;
                iFile = uint8_t((iFile + 1) % settings.uActiveFiles);
                aTable[iFile].aPartitionSize.push_back(0);
            }
        }
    }
    keyHeap.writeTail(uMarkedCount, aWriter, aTable, iFile, isPumping);
    uKeysWritten += uint32_t(keyHeap.size());

    for (uint8_t i = 0; i < settings.uActiveFiles; ++i)
    {
        // Flushed before the rewind, or keys still buffered would land at the file's start.
        aWriter[i]->flush();
        WorkFileSet::rewind(*aOutputFile[i]);
    }
    return uKeysWritten;
}

uint32_t GetPartitionCount(const std::vector<PartitionTable>& aPartitionTable)
{
    uint32_t uCount = 0;
    // Adds up table entries, not keys, so a run of length 0 counts too.
    for (const PartitionTable& table : aPartitionTable)
        uCount += uint32_t(table.aPartitionSize.size());
    return uCount;
}

size_t findLeastKey(const std::vector<KeyContainer>& aKey, bool isPumping)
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
