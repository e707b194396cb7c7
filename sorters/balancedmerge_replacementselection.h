#ifndef SORTBENCH_BALANCEDMERGE_REPLACEMENTSELECTION_H
#define SORTBENCH_BALANCEDMERGE_REPLACEMENTSELECTION_H

#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

#include "buffers/blockwriter.h"
#include "buffers/buffer.h"
#include "keys/keycontainer.h"
#include "keys/partitiontable.h"
#include "sorters/mergeheap.h"

// Balanced merge sort into "SortedFile.bin" with runs made by replacement
// selection onto tmpfile0..2, then merge passes that are replacement
// selections over all input files at once, back and forth between
// tmpfile0..2 and tmpfile3..5, until one run is left; that work file takes
// the output's name. A failure or a stop throws (the exceptions of
// runtime/sortfailure.h) and leaves an earlier output as it was; the runs,
// passes and keys moved are counted in SortStatistics, the runs on each
// work file after each stage in RunLedger.
class BalancedMerge_ReplacementSelection
{
public:
    BalancedMerge_ReplacementSelection();

    void Sort(const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t uBufferSize);

    // Heap places: one per four bytes of the budget less half the buffer
    // setting, computed without wrap-around and clamped to a working floor.
    static uint32_t HeapPlaces(uint32_t uMemorySize, uint32_t uBufferSize);
    // Keys per buffer during run generation and during the merge passes.
    static uint32_t InitialRunBufferSize(uint32_t uBufferSize);
    static uint32_t RunBufferSize(uint32_t uBufferSize);

private:
    static const uint8_t TAPE_QUANTITY = 3;

    // One merge pass's state, handed from step to step.
    struct Pass
    {
        std::vector<PartitionTable>* aInputTable;                // front entries: keys unread
        std::vector<PartitionTable>* aOutputTable;               // runs written
        std::vector<Buffer> aReadBuffer;                         // one per input file taken
        std::vector<std::unique_ptr<BlockWriter>> aWriterStore;  // one per output file
        std::vector<BlockWriter*> aWriter;
        ReplacementSelection::MergeHeap keyHeap;  // each key with its input file
        uint64_t uKeyTotal = 0;                   // keys the pass moves
        uint8_t uFileCount = 0;                   // input files taken

        bool hasKeysLeft(uint8_t iFile);
        bool readKey(uint8_t iFile, Key& key);
    };

    uint32_t InitialRun(std::fstream& inputFile, std::vector<std::fstream*>& aOutputFile,
                        std::vector<PartitionTable>& aOutputFile_PartitionTable, uint32_t uKeyQuantity,
                        uint32_t uMemorySize, uint32_t uBufferSize);
    void Run(std::vector<std::fstream*>& aInputFile, std::vector<std::fstream*>& aOutputFile,
             std::vector<PartitionTable>& aInputFile_PartitionTable,
             std::vector<PartitionTable>& aOutputFile_PartitionTable, uint32_t uKeyQuantity, uint32_t uMemorySize,
             uint32_t uBufferSize);
    // The pass as a merge of run groups on the workers; false, with nothing
    // done, where it would not make the heap's runs or one worker is set.
    bool RunInParallel(std::vector<std::fstream*>& aInputFile, std::vector<std::fstream*>& aOutputFile,
                       std::vector<PartitionTable>& aInputTable, std::vector<PartitionTable>& aOutputTable,
                       uint32_t uHeapPlaces, uint32_t uRunBufferSize);
    void OpenPass(Pass& pass, std::vector<std::fstream*>& aInputFile, std::vector<std::fstream*>& aOutputFile,
                  uint32_t uRunBufferSize);
    void FillHeap(Pass& pass, uint32_t uHeapPlaces);
    uint32_t MainPhase(Pass& pass, uint8_t& iOutputFile);
    void ClosePass(Pass& pass, std::vector<std::fstream*>& aInputFile, std::vector<std::fstream*>& aOutputFile);
    uint32_t GetPartitionCount(std::vector<PartitionTable>& aPartitionTable);
    // Position of the least container in the container order (the first of
    // equals), by a scan over the containers. The sort does not call it: it
    // keeps its heap in order, whose front is that container.
    size_t findMinorKey(std::vector<KeyContainer>& aKey);
};

#endif
