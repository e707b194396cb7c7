#ifndef SORTBENCH_REPLACEMENTSELECTION_H
#define SORTBENCH_REPLACEMENTSELECTION_H

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <vector>

#include "keys/keycontainer.h"
#include "keys/partitiontable.h"

// Run generation by replacement selection, shared by the replacement-
// selection balanced merge and the polyphase merge: a RunHeap
// (sorters/steppedheap.h) between a read buffer and the run writers
// (sorters/runwriter.h).
namespace ReplacementSelection
{
// The least heap a sorter accepts. A heap smaller than the number of files
// merged cannot join their runs, and a heap of a few places makes runs so
// short that the passes multiply; 16 places of a RunHeap cost 32 bytes.
const uint32_t MIN_HEAP_PLACES = 16;

// Clamps a capacity computed from a budget: values that wrapped below zero
// (given here as a signed 64-bit number) or that are too small become
// MIN_HEAP_PLACES.
uint32_t clampHeapPlaces(int64_t iPlaces);

struct RunSettings
{
    uint32_t uHeapPlaces;  // H, places in the heap
    uint32_t uBufferSize;  // keys per buffer, at least 1: the input's, and each run writer's
    uint8_t uActiveFiles;  // work files that receive runs, dealt in turn
    bool isPumping;        // pump GUI events at the listed points
};

// Reads the first uKeyQuantity keys of inputFile (fewer if it holds fewer)
// and writes non-decreasing runs, run j onto aOutputFile[j % uActiveFiles],
// appending their lengths to aTable. Each receiving file is written from its
// start; leaves each flushed with its put position at the start. Returns
// the number of keys written.
uint32_t InitialRun(std::fstream& inputFile, std::vector<std::fstream*>& aOutputFile,
                    std::vector<PartitionTable>& aTable, uint32_t uKeyQuantity, const RunSettings& settings);

// The runs the tables list, all files together.
uint32_t GetPartitionCount(const std::vector<PartitionTable>& aPartitionTable);

// Position of the least container of a non-empty list in the container
// order (the first of equals), by a scan from the front: the front a heap
// of those containers must have.
size_t findLeastKey(const std::vector<KeyContainer>& aKey, bool isPumping);
}

#endif
