#ifndef BALANCEDMERGE_MULTIPATH_H
#define BALANCEDMERGE_MULTIPATH_H

#include <cstdint>
#include <fstream>
#include <map>
#include <vector>

#include "../buffers/buffer.h"
#include "../keys/key.h"

// Balanced three-way merge sort into "SortedFile.bin": memory-sized chunks
// are sorted in memory and dealt over tmpfile0..2, then merged three runs
// into one, back and forth between tmpfile0..2 and tmpfile3..5, the last
// pass straight into the output. Reports nothing; the window checks.
class BalancedMerge_Multipath
{
public:
    BalancedMerge_Multipath();

    // uMemorySize is the budget in bytes; uBufferSize is accepted for the
    // common sorter signature and has no effect (buffers share the budget).
    void Sort(const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t uBufferSize);

private:
    static const uint8_t TAPE_QUANTITY = 3;

    // Recycles the pool's few map nodes: a merge inserts and erases one
    // node per key, and the general-purpose allocator would be a large part
    // of that cost. Single-threaded, like the sorters.
    template <typename T>
    struct NodeRecycler
    {
        typedef T value_type;
        NodeRecycler() = default;
        template <typename U>
        NodeRecycler(const NodeRecycler<U>&)
        {
        }
        T* allocate(size_t uCount)
        {
            if (uCount != 1 || aFree().empty())
                return static_cast<T*>(::operator new(uCount * sizeof(T)));
            T* node = aFree().back();
            aFree().pop_back();
            return node;
        }
        void deallocate(T* node, size_t uCount)
        {
            if (uCount == 1 && aFree().size() < 16)
                aFree().push_back(node);
            else
                ::operator delete(node);
        }
        bool operator==(const NodeRecycler&) const { return true; }
        bool operator!=(const NodeRecycler&) const { return false; }

    private:
        // Nodes kept for reuse; freed when the program ends.
        struct FreeList : std::vector<T*>
        {
            ~FreeList()
            {
                for (T* node : *this)
                    ::operator delete(node);
            }
        };
        static FreeList& aFree()
        {
            static FreeList aNode;
            return aNode;
        }
    };

    // The merge pool: at most three keys, each with the input file it came
    // from; of equal keys the one inserted first comes out first.
    typedef std::multimap<Key, uint8_t, LessKey, NodeRecycler<std::pair<const Key, uint8_t> > > KeyMap;

    static uint32_t ChunkSize(uint32_t uMemorySize);
    static uint32_t PassCount(uint32_t uKeyQuantity, uint32_t uChunkSize);

    void Divide(std::fstream& inputFile, std::vector<std::fstream*>& aTmpFile, uint32_t uKeyQuantity,
                uint32_t uMemorySize);
    void FiletoVector(std::vector<Key>& aKey, std::fstream& inputFile, uint32_t readSize);
    void VectortoFile(std::vector<Key>& aKey, std::fstream& outputFile);
    bool FillKeyMap(KeyMap& keyMap, std::vector<Buffer>& aReadBuffer, std::vector<uint32_t>& aNumberofReads,
                    uint64_t uRunLimit);
    bool Map_getMinorKey(KeyMap& keyMap, Key& key, uint8_t& iFile);
    void Merge(std::vector<std::fstream*>& aInputFile, std::vector<std::fstream*>& aOutputFile, uint32_t uKeyQuantity,
               uint32_t uMemorySize, uint32_t uBufferSize, uint64_t uRunLimit);
    void FinalMerge(std::vector<std::fstream*>& aInputFile, std::fstream& outputFile, uint32_t uKeyQuantity,
                    uint32_t uMemorySize, uint32_t uBufferSize, uint64_t uRunLimit);
    // The group loop shared by both passes: each group merges the next run of
    // every input file into one run, written through aWriteBuffer[group % 3].
    void MergeGroups(std::vector<Buffer>& aReadBuffer, std::vector<Buffer*>& aWriteBuffer, uint32_t uKeyQuantity,
                     uint64_t uRunLimit, bool isPumpingOnSearch);
};

#endif
