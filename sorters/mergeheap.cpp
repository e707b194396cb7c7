/*
 * Pairs a heap of bare keys with a table of counts that remembers which files they came from.
 * append and replaceFront count the new key in, and replaceFront counts the output key out under
 * the lowest file holding its value. lastOutputFile reports that choice until the next
 * replaceFront.
 */
#include "sorters/mergeheap.h"

#include <algorithm>

namespace ReplacementSelection
{
MergeHeap::MergeHeap() : aFileKeys(size_t(MAX_FILES) << 16, 0), iLastOutputFile(0) {}

MergeHeap::MergeHeap(size_t uCapacity) : MergeHeap()
{
    reserve(uCapacity);
}

void MergeHeap::reserve(size_t uCapacity)
{
    keyHeap.reserve(uCapacity);
    // Zeroing forgets the files of keys already appended, so reserve has to come before append.
    std::fill(aFileKeys.begin(), aFileKeys.end(), 0);
}

uint32_t& MergeHeap::keysOf(Key key, uint8_t iFile)
{
    return aFileKeys[size_t(uint16_t(key.getKey())) * MAX_FILES + iFile];
}

void MergeHeap::append(Key key, uint8_t iFile)
{
    keyHeap.append(key);
    ++keysOf(key, iFile);
}

void MergeHeap::build(bool isPumping)
{
    keyHeap.build(isPumping);
}

size_t MergeHeap::size() const
{
    return keyHeap.size();
}

Key MergeHeap::replaceFront(Key key, uint8_t iFile)
{
    // The file of the key output is decided before the new key counts: the
    // new key is not in the heap when the front is chosen.
    const Key outputKey = keyHeap.replaceFront(key);
    uint32_t* const aKeys = &keysOf(outputKey, 0);
    uint8_t iOutputFile = 0;
    // Counts of 0, 2, 0, 1 choose file 1 and leave 0, 1, 0, 1. The last file is taken without a
    // test, since some file must hold the key.
    while (iOutputFile + 1 < MAX_FILES && aKeys[iOutputFile] == 0)
        ++iOutputFile;
    --aKeys[iOutputFile];
    iLastOutputFile = iOutputFile;
    ++keysOf(key, iFile);
    return outputKey;
}

uint8_t MergeHeap::lastOutputFile() const
{
    return iLastOutputFile;
}

Key MergeHeap::front()
{
    return keyHeap.front();
}

void MergeHeap::settle()
{
    keyHeap.settle();
}

void MergeHeap::writeTail(uint32_t uMarkedCount, std::vector<BlockWriter*>& aWriter,
                          std::vector<PartitionTable>& aTable, uint8_t& iFile, bool isPumping)
{
    keyHeap.writeTail(uMarkedCount, aWriter, aTable, iFile, isPumping);
    // No key of the tail is matched to its file here, so the counts are dropped whole.
    std::fill(aFileKeys.begin(), aFileKeys.end(), 0);
}
}
