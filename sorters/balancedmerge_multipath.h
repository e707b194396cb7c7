#ifndef SORTBENCH_BALANCEDMERGE_MULTIPATH_H
#define SORTBENCH_BALANCEDMERGE_MULTIPATH_H

#include <cstdint>
#include <fstream>
#include <vector>

#include "buffers/buffer.h"
#include "keys/key.h"

// Balanced three-way merge sort into "SortedFile.bin": memory-sized chunks
// are sorted in memory and dealt over tmpfile0..2, then merged three runs
// into one, back and forth between tmpfile0..2 and tmpfile3..5, the last
// pass straight into the output. A failure or a stop throws (the
// exceptions of runtime/sortfailure.h) and leaves an earlier output as it
// was; the runs, passes and keys moved are counted in SortStatistics.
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

    // The last pass alone (public for the pass's benchmark): merges the
    // runs of at most uRunLimit keys at the input files' positions, one
    // group of runs after another, into outputFile, uKeyQuantity keys in
    // all, and flushes it.
    void FinalMerge(std::vector<std::fstream*>& aInputFile, std::fstream& outputFile, uint32_t uKeyQuantity,
                    uint32_t uMemorySize, uint32_t uBufferSize, uint64_t uRunLimit);

private:
    static const uint8_t TAPE_QUANTITY = 3;

    // The merge pool: an ordered multimap from key to the input file it came
    // from, holding at most three entries; of equal keys the one inserted
    // first comes out first. With so few entries a sorted array does the
    // map's work without a tree node per key.
    class KeyMap
    {
    public:
        KeyMap() : uSize(0) {}
        bool empty() const { return uSize == 0; }
        size_t size() const { return uSize; }
        // Inserts after every entry whose key is not greater.
        void emplace(Key key, uint8_t iFile)
        {
            size_t i = uSize;
            while (i > 0 && key.getKey() < aEntry[i - 1].key)
            {
                aEntry[i] = aEntry[i - 1];
                --i;
            }
            aEntry[i].key = key.getKey();
            aEntry[i].iFile = iFile;
            ++uSize;
        }
        // Removes the first entry, the least key.
        void takeFirst(Key& key, uint8_t& iFile)
        {
            key.setKey(aEntry[0].key);
            iFile = aEntry[0].iFile;
            --uSize;
            for (size_t i = 0; i < uSize; ++i)
                aEntry[i] = aEntry[i + 1];
        }

    private:
        struct Entry
        {
            key_type key;
            uint8_t iFile;
        };
        Entry aEntry[TAPE_QUANTITY + 1];
        size_t uSize;
    };

    static uint32_t ChunkSize(uint32_t uMemorySize);
    static uint32_t PassCount(uint32_t uKeyQuantity, uint32_t uChunkSize);

    void Divide(std::fstream& inputFile, std::vector<std::fstream*>& aTmpFile, uint32_t uKeyQuantity,
                uint32_t uMemorySize);
    void FiletoVector(std::vector<Key>& aKey, std::fstream& inputFile, uint32_t readSize);
    void VectortoFile(std::vector<Key>& aKey, const std::vector<size_t>& aSliceBound, std::fstream& outputFile);
    bool FillKeyMap(KeyMap& keyMap, std::vector<Buffer>& aReadBuffer, std::vector<uint32_t>& aNumberofReads,
                    uint64_t uRunLimit);
    bool Map_getMinorKey(KeyMap& keyMap, Key& key, uint8_t& iFile);
    void Merge(std::vector<std::fstream*>& aInputFile, std::vector<std::fstream*>& aOutputFile, uint32_t uKeyQuantity,
               uint32_t uMemorySize, uint32_t uBufferSize, uint64_t uRunLimit);
    // The group loop shared by both passes: each group merges the next run of
    // every input file into one run, written through aWriteBuffer[group % 3].
    void MergeGroups(std::vector<Buffer>& aReadBuffer, std::vector<Buffer*>& aWriteBuffer, uint32_t uKeyQuantity,
                     uint64_t uRunLimit, bool isPumpingOnSearch);
};

#endif
