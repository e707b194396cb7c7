#ifndef SORTBENCH_POLYPHASEMERGE_H
#define SORTBENCH_POLYPHASEMERGE_H

#include <cstdint>
#include <fstream>
#include <vector>

#include "keys/keycontainer.h"
#include "keys/partitiontable.h"
#include "runtime/sortprogress.h"

class WorkFileSet;

// Polyphase merge sort into "SortedFile.bin" over three work files: runs
// made by replacement selection are dealt alternately onto tmpfile0 and
// tmpfile1, then merged two files onto the third until one run is left;
// that work file takes the output's name. A failure or a stop throws (the
// exceptions of runtime/sortfailure.h) and leaves an earlier output as it
// was; the runs, phases and keys moved are counted in SortStatistics, the
// runs on each work file after each stage in RunLedger.
class PolyphaseMerge
{
public:
    PolyphaseMerge();

    void Sort(const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t uBufferSize);

    // Heap places: (budget - buffer setting) / 4, computed without
    // wrap-around and clamped to a working floor.
    static uint32_t HeapPlaces(uint32_t uMemorySize, uint32_t uBufferSize);
    // Keys per buffer: the setting, halved once above 2, then split over the
    // two receiving files (plus one) once at least 2; at least one key.
    static uint32_t BufferSize(uint32_t uBufferSize);

    // Merge phases (calls of MergeFromTwoFiles) of the last Sort.
    uint32_t MergeStepCount() const;

private:
    static const uint8_t TAPE_QUANTITY = 3;
    static const uint8_t ACTIVE_TAPE_QUANTITY = 2;

    uint32_t InitialRun(std::fstream& inputFile, std::vector<std::fstream*>& aOutputFile,
                        std::vector<PartitionTable>& aOutputFile_PartitionTable, uint32_t uKeyQuantity,
                        uint32_t uMemorySize, uint32_t uBufferSize);
    // Lays the runs out as the plan says, then merges phase by phase until
    // one run is left.
    void MergePhase(WorkFileSet& workFiles, std::vector<PartitionTable>& aPartitionTable, uint32_t uKeyQuantity,
                    uint32_t uMemorySize, uint32_t uBufferSize);
    void MergeFromTwoFiles(std::vector<std::fstream*>& aInputFile, std::fstream& outputFile,
                           std::vector<PartitionTable*>& aInputFile_PartitionTable,
                           PartitionTable& outputFile_PartitionTable, uint32_t uKeyQuantity, uint32_t uMemorySize,
                           uint32_t uBufferSize);
    // Puts the three files' runs in RunLedger as the stage ends.
    static void recordStage(SortProgress::Stage stage, uint64_t uStep,
                            const std::vector<PartitionTable>& aPartitionTable);
    uint32_t GetPartitionCount(std::vector<PartitionTable>& aPartitionTable);
    // Position of the least container in the container order (the first of
    // equals), by a scan over the containers. The sort does not call it: it
    // keeps its heap in order, whose front is that container.
    size_t findMinorKey(std::vector<KeyContainer>& aKey);

    uint32_t uMergeSteps;
};

#endif
