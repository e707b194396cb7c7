#ifndef SORTBENCH_BALANCEDMERGE_MULTIPATH_H
#define SORTBENCH_BALANCEDMERGE_MULTIPATH_H

#include <cstdint>
#include <fstream>
#include <vector>

#include "buffers/blockwriter.h"
#include "buffers/buffer.h"
#include "keys/key.h"
#include "runtime/runledger.h"

class MergePool;

// Balanced three-way merge sort into "SortedFile.bin": memory-sized chunks
// are sorted in memory and dealt over tmpfile0..2, then merged three runs
// into one, back and forth between tmpfile0..2 and tmpfile3..5, the last
// pass straight into the output. A failure or a stop throws (the
// exceptions of runtime/sortfailure.h) and leaves an earlier output as it
// was; the runs, passes and keys moved are counted in SortStatistics, the
// runs on each work file after each stage in RunLedger.
class BalancedMerge_Multipath
{
public:
    BalancedMerge_Multipath();

    // uMemorySize is the budget in bytes; uBufferSize is accepted for the
    // common sorter signature and has no effect (buffers share the budget).
    void Sort(const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t uBufferSize);

    // Keys per buffer, all from the budget: the six buffers of an ordinary
    // pass, and the readers and the writer of the last pass.
    static uint32_t MergeBufferSize(uint32_t uMemorySize);
    static uint32_t FinalReadBufferSize(uint32_t uMemorySize);
    static uint32_t FinalWriteBufferSize(uint32_t uMemorySize);

    // A chunk: the budget in keys (2 bytes each), at least one key.
    static uint32_t ChunkSize(uint32_t uMemorySize);

    // The last pass alone (public for the pass's benchmark): merges the
    // runs of at most uRunLimit keys at the input files' positions, one
    // group of runs after another, into outputFile, uKeyQuantity keys in
    // all, and flushes it.
    void FinalMerge(std::vector<std::fstream*>& aInputFile, std::fstream& outputFile, uint32_t uKeyQuantity,
                    uint32_t uMemorySize, uint32_t uBufferSize, uint64_t uRunLimit);

private:
    static const uint8_t TAPE_QUANTITY = 3;

    static uint32_t PassCount(uint32_t uKeyQuantity, uint32_t uChunkSize);

    void Divide(std::fstream& inputFile, std::vector<std::fstream*>& aTmpFile, uint32_t uKeyQuantity,
                uint32_t uMemorySize);
    void FiletoVector(std::vector<Key>& aKey, std::fstream& inputFile, uint32_t readSize);
    void VectortoFile(const Key* pFirst, const Key* pLast, std::fstream& tmpFile);
    // aRunLeft: the keys each file's current run still holds.
    bool FillKeyMap(MergePool& keyMap, std::vector<Buffer>& aReadBuffer, uint64_t* aRunLeft);
    // Returns the runs it wrote on each output file (their iFile left 0).
    std::vector<RunLedger::FileRuns> Merge(std::vector<std::fstream*>& aInputFile,
                                           std::vector<std::fstream*>& aOutputFile, uint32_t uKeyQuantity,
                                           uint32_t uMemorySize, uint32_t uBufferSize, uint64_t uRunLimit);
    // The group loop shared by both passes: each group merges the next run of
    // every input file into one run, written through aWriteBuffer[group % 3]
    // and, where aRuns is given, added to aRuns[group % 3].
    void MergeGroups(std::vector<Buffer>& aReadBuffer, std::vector<BlockWriter*>& aWriteBuffer, uint32_t uKeyQuantity,
                     uint64_t uRunLimit, bool isPumpingOnSearch, RunLedger::FileRuns* aRuns);
    // The groups on the sort's workers, each cut by key value and written
    // at its place with positioned transfers; the runs, keys read and
    // written and the result are those of MergeGroups. False, with nothing
    // done, where it must run on one thread: one worker, a stream without
    // a descriptor, or input files that do not hold uKeyQuantity keys.
    // uBufferBytes: what the pass's buffers take on one thread.
    bool MergeGroupsInParallel(std::vector<std::fstream*>& aInputFile, std::vector<std::fstream*>& aOutputFile,
                               uint32_t uKeyQuantity, uint64_t uRunLimit, uint64_t uBufferBytes,
                               RunLedger::FileRuns* aRuns);
};

#endif
