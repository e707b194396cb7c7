#ifndef REPLACEMENTSELECTION_H
#define REPLACEMENTSELECTION_H

#include <cstdint>
#include <fstream>
#include <vector>

#include "buffers/buffer.h"
#include "keys/keycontainer.h"
#include "keys/partitiontable.h"

// Run generation by replacement selection, shared by the replacement-
// selection balanced merge and the polyphase merge, and the heap steps that
// the balanced merge's passes reuse. The heap holds KeyContainers under
// LessHeapContainerKey: its front is the least unmarked key. It is laid out
// with HEAP_ARITY children per node, not two: a heap of tens of millions of
// places misses the cache on nearly every level of a step. Four children
// (16 bytes) per node halve the levels, and a group of descendants two
// levels down still fits in four cache lines that a step can fetch ahead.
namespace ReplacementSelection
{
// The least heap a sorter accepts. A heap smaller than the number of files
// merged cannot join their runs, and a heap of a few places makes runs so
// short that the passes multiply; 16 places cost 64 bytes.
const uint32_t MIN_HEAP_PLACES = 16;

// Children per heap node: children of node i are i * HEAP_ARITY + 1 up to
// i * HEAP_ARITY + HEAP_ARITY; the front is node 0.
const size_t HEAP_ARITY = 4;

// Clamps a capacity computed from a budget: values that wrapped below zero
// (given here as a signed 64-bit number) or that are too small become
// MIN_HEAP_PLACES.
uint32_t clampHeapPlaces(int64_t iPlaces);

struct RunSettings
{
    uint32_t uHeapPlaces;   // H, containers in the heap
    uint32_t uBufferSize;   // keys per buffer, at least 1
    uint8_t uActiveFiles;   // work files that receive runs, dealt in turn
    bool isPumping;         // pump GUI events at the listed points
};

// Reads the first uKeyQuantity keys of inputFile (fewer if it holds fewer)
// and writes non-decreasing runs, run j onto aOutputFile[j % uActiveFiles],
// appending their lengths to aTable. Leaves each receiving file flushed with
// its put position at the start. Returns the number of keys written.
uint32_t InitialRun(std::fstream& inputFile, std::vector<std::fstream*>& aOutputFile,
                    std::vector<PartitionTable>& aTable, uint32_t uKeyQuantity, const RunSettings& settings);

// Orders keyHeap as a heap under LessHeapContainerKey (HEAP_ARITY children
// per node).
void makeHeap(std::vector<KeyContainer>& keyHeap, bool isPumping);

// Replaces the heap's front by container (one pop and one push).
void replaceFront(std::vector<KeyContainer>& keyHeap, const KeyContainer& container);

// Ends a run whose heap is all marked: clears every mark; the heap stays
// valid because its order then depends on the key alone.
void clearMarks(std::vector<KeyContainer>& keyHeap, bool isPumping);

// Writes the heap's content as the end of the current run (the unmarked
// keys) and, when some are marked, one more run on the next file.
void writeTail(std::vector<KeyContainer>& keyHeap, uint32_t uMarkedCount, std::vector<Buffer*>& aWriteBuffer,
               std::vector<PartitionTable>& aTable, uint8_t& iFile, bool isPumping);

uint32_t GetPartitionCount(const std::vector<PartitionTable>& aPartitionTable);

// Position of the least container of a non-empty list in the container
// order (the first of equals), scanning from the front.
size_t findMinorKey(const std::vector<KeyContainer>& aKey, bool isPumping);
}

#endif
