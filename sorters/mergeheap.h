#ifndef SORTBENCH_MERGEHEAP_H
#define SORTBENCH_MERGEHEAP_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "keys/key.h"
#include "keys/partitiontable.h"
#include "sorters/steppedheap.h"

class BlockWriter;

namespace ReplacementSelection
{
// The merge pass's heap: each key with the work file it came from, in the
// order of the key, then of the file (equal keys come out in file order).
// Equal keys cannot be told apart but for their files, so the places hold
// the keys alone, as a RunHeap, and a table beside them counts the keys of
// each value that each file has in the heap: the key output is the heap's,
// its file the lowest that has a key of that value in the heap. The heap
// so steps over 2 bytes a place instead of 4, for 1 MB of counts (what a
// step costs: sortbench-heap-step, in bench/results/RESULTS.md, "The heap
// step").
class MergeHeap
{
public:
    // Work files a heap can hold keys of: 0 .. MAX_FILES - 1.
    static constexpr uint8_t MAX_FILES = 4;

    MergeHeap();
    explicit MergeHeap(size_t uCapacity);

    // As RunHeap's, with the key's work file (below MAX_FILES).
    void reserve(size_t uCapacity);
    void append(Key key, uint8_t iFile);
    void build(bool isPumping);
    size_t size() const;
    Key replaceFront(Key key, uint8_t iFile);
    // The work file of the key output last.
    uint8_t lastOutputFile() const;
    Key front();
    void settle();
    void writeTail(uint32_t uMarkedCount, std::vector<BlockWriter*>& aWriter, std::vector<PartitionTable>& aTable,
                   uint8_t& iFile, bool isPumping);

private:
    uint32_t& keysOf(Key key, uint8_t iFile);

    RunHeap keyHeap;
    std::vector<uint32_t> aFileKeys;  // [key value][file]: keys in the heap
    uint8_t iLastOutputFile;
};
}

#endif
