#ifndef SORTBENCH_QUICKSORT_H
#define SORTBENCH_QUICKSORT_H

#include <cstdint>
#include <fstream>
#include <utility>

#include <vector>

#include <sys/stat.h>

#include "keys/key.h"
#include "sorters/keyarea.h"

class Buffer;
class ReverseBuffer;
class RewriteWatch;
class SortJournal;

// External quicksort of the first keys of a key file, in place: a stretch
// is partitioned around a band of keys held in an ordered in-memory area,
// read from both ends towards the middle and written back at both ends;
// then the two outer pieces are sorted the same way. Only the file itself
// is written, and nothing past the sorted keys. Its partition steps are
// counted by depth in RunLedger. A failure or a stop request
// puts every key held in memory back into the file before the exception
// leaves Sort, and so does a process that exits during a step (a lost
// display ends the window through exit()): the file keeps its original
// keys. The put-back allocates nothing, as its cause may be a want of
// memory. Against a hard kill, a crash or a power cut, which run no code,
// the sort keeps a journal of the range's keys beside the file from before
// its first write until the sorted file is synced (SortJournal), from which
// the next use of the file restores any key lost.
//
// Success is said only for a result that is on disk (the file is synced),
// proven (a last read of the range finds it in order and holding the keys
// it held at the start), and of the file that was sorted: a file that
// holds fewer keys than the front end counted
// (SortSession::Request::isCountedByFrontEnd) at the start, whose name leads
// elsewhere or whose size changed at the end, that another program wrote
// and closed meanwhile, or whose range is out of order or lacks a key at
// the end, fails the sort with InputChanged. A range that lacks a key
// keeps its journal.
class Quicksort
{
public:
    Quicksort();

    // uMemorySize and uBufferSize are budgets in bytes.
    void Sort(const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t uBufferSize);

    // Area capacity in keys: (memory budget - buffer budget) / 24, computed
    // without wrap-around and at least 2 (a partition step needs room for
    // one key between its reads and its writes). The divisor is the size of
    // the textbook method's tree node per key: the area takes fixed memory
    // (a count per key value), and this keeps the partition steps, and so
    // the figures, comparable with the textbook method's.
    static uint32_t AreaCapacity(uint32_t uMemorySize, uint32_t uBufferSize);
    // Keys per buffer: four buffers share the buffer budget; at least one.
    static uint32_t BufferCapacity(uint32_t uBufferSize);

private:
    // The extremes of the key range: the band's starting limits.
    static const key_type KEY_MIN = INT16_MIN;
    static const key_type KEY_MAX = INT16_MAX;

    // Where a partition step reads and writes next at each end.
    struct Bounds
    {
        int_fast32_t lowerRead;
        int_fast32_t lowerWrite;
        int_fast32_t upperRead;
        int_fast32_t upperWrite;
    };

    // uDepth: 0 for the whole range; each step's pieces are one deeper.
    void Run(std::fstream& lowerReadFile, std::fstream& lowerWriteFile, int_fast32_t left, int_fast32_t right,
             uint32_t uDepth);
    std::pair<int_fast32_t, int_fast32_t> Partition(std::fstream& lowerReadFile, std::fstream& lowerWriteFile,
                                                    int_fast32_t left, int_fast32_t right);
    // What a partition step holds in memory, for a put-back at exit.
    struct StepInFlight
    {
        std::fstream* lowerWriteFile;
        Buffer* lowerWriteBuffer;
        ReverseBuffer* upperWriteBuffer;
        const Bounds* bounds;
    };

    // False when the keys could not all be written back.
    bool PutBack(std::fstream& lowerWriteFile, Buffer& lowerWriteBuffer, ReverseBuffer& upperWriteBuffer,
                 const Bounds& bounds);
    // Registered with atexit(): the step in flight, if any, puts its keys
    // back, and the journal of a file that holds every key goes.
    static void PutBackAtExit();
    // IoCount's transfer observer while the sort runs: the journal's heartbeat.
    static void HeartbeatAfterTransfer();
    // The checks before success; removes the journal once the range is
    // known to hold its keys.
    void RequireSameFile(int iDescriptor, const struct stat& atStart, RewriteWatch& watch, SortJournal& journal);
    // The least key (of equals, any: they cannot be told apart), and the greatest.
    Key ExtractMinorKey(KeyArea& aKey);
    Key ExtractGreaterKey(KeyArea& aKey);

    const char* sFileName;  // for messages, during Sort
    uint32_t uKeyQuantity;  // keys to sort, from the start of the file
    uint32_t uAreaKeys;     // area capacity, in keys
    uint32_t uBufferSize;   // capacity of each of the four buffers, in keys
    // The partition steps' area; every step leaves it empty, so one serves
    // them all without being built anew for each small stretch.
    KeyArea aKey;
    int iDescriptor;  // the file: the upper end's transfers and the put-back's writes
    // Key positions where the lower streams stand with nothing buffered, or
    // -1: a step seeks only a stream that is elsewhere.
    int_fast32_t iLowerReadAt;
    int_fast32_t iLowerWriteAt;
    // The put-back's block, taken before the first key moves.
    std::vector<key_type> aPutBackBlock;
    const StepInFlight* pStep;  // while a step holds keys in memory, else null
    SortJournal* pJournal;      // while the sort runs
    bool isWhole;               // false once a put-back failed: the journal stays
    // The sort under way, for the exit handler (one sort runs at a time, on
    // one thread).
    static Quicksort* pRunning;
};

#endif
