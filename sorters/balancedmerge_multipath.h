#ifndef SORTBENCH_BALANCEDMERGE_MULTIPATH_H
#define SORTBENCH_BALANCEDMERGE_MULTIPATH_H

#include <cstdint>
#include <fstream>
#include <vector>

#include "buffers/blockwriter.h"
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
    // map's work without a tree node per key. An entry is the key (biased
    // to unsigned) above the file in its two low bits, so that one unsigned
    // comparison orders entries by key; free places hold EMPTY, above every
    // entry, so that an insertion is a fixed set of selects, not a loop of
    // branches that random keys mispredict.
    class KeyMap
    {
    public:
        KeyMap() : uSize(0)
        {
            for (uint32_t& uEntry : aEntry)
                uEntry = EMPTY;
        }
        bool empty() const { return uSize == 0; }
        size_t size() const { return uSize; }
        // An entry as the pool holds it, and its parts.
        static uint32_t entry(key_type key, uint8_t iFile) { return (uint32_t(int32_t(key) + KEY_BIAS) << 2) | iFile; }
        static key_type keyOf(uint32_t uEntry) { return key_type(int32_t(uEntry >> 2) - KEY_BIAS); }
        static uint8_t fileOf(uint32_t uEntry) { return uint8_t(uEntry & 3); }
        void emplace(Key key, uint8_t iFile) { emplaceEntry(entry(key.getKey(), iFile)); }
        // Inserts after every entry whose key is not greater; at most two
        // entries may be there.
        void emplaceEntry(uint32_t uNew)
        {
            // An entry with a key not greater than the new one's, whatever
            // its file, is at most uNew | 3.
            const uint32_t uLast = uNew | 3;
            const uint32_t uFirst = aEntry[0];
            const uint32_t uSecond = aEntry[1];
            // All ones where the new entry goes after that one: masks, as a
            // compiler turns plain conditions back into branches.
            const uint32_t uAfterFirst = 0u - uint32_t(uFirst <= uLast);
            const uint32_t uAfterSecond = 0u - uint32_t(uSecond <= uLast);
            const uint32_t uMiddle = (uFirst & ~uAfterFirst) | (uNew & uAfterFirst);
            aEntry[0] = (uFirst & uAfterFirst) | (uNew & ~uAfterFirst);
            aEntry[1] = (uSecond & uAfterSecond) | (uMiddle & ~uAfterSecond);
            aEntry[2] = (uNew & uAfterSecond) | (uSecond & ~uAfterSecond);
            ++uSize;
        }
        // Removes the first entry, the least key; the pool must not be empty.
        uint32_t takeFirstEntry()
        {
            const uint32_t uEntry = aEntry[0];
            aEntry[0] = aEntry[1];
            aEntry[1] = aEntry[2];
            aEntry[2] = EMPTY;
            --uSize;
            return uEntry;
        }

    private:
        static const int32_t KEY_BIAS = 32768;
        static const uint32_t EMPTY = UINT32_MAX;
        static_assert(TAPE_QUANTITY <= 4, "a file index takes two bits of an entry");
        uint32_t aEntry[TAPE_QUANTITY];
        size_t uSize;
    };

    static uint32_t ChunkSize(uint32_t uMemorySize);
    static uint32_t PassCount(uint32_t uKeyQuantity, uint32_t uChunkSize);

    void Divide(std::fstream& inputFile, std::vector<std::fstream*>& aTmpFile, uint32_t uKeyQuantity,
                uint32_t uMemorySize);
    void FiletoVector(std::vector<Key>& aKey, std::fstream& inputFile, uint32_t readSize);
    void VectortoFile(const Key* pFirst, const Key* pLast, BlockWriter& writer);
    // aRunLeft: the keys each file's current run still holds.
    bool FillKeyMap(KeyMap& keyMap, std::vector<Buffer>& aReadBuffer, uint64_t* aRunLeft);
    void Merge(std::vector<std::fstream*>& aInputFile, std::vector<std::fstream*>& aOutputFile, uint32_t uKeyQuantity,
               uint32_t uMemorySize, uint32_t uBufferSize, uint64_t uRunLimit);
    // The group loop shared by both passes: each group merges the next run of
    // every input file into one run, written through aWriteBuffer[group % 3].
    void MergeGroups(std::vector<Buffer>& aReadBuffer, std::vector<BlockWriter*>& aWriteBuffer, uint32_t uKeyQuantity,
                     uint64_t uRunLimit, bool isPumpingOnSearch);
};

#endif
