#ifndef SORTBENCH_QUICKSORT_H
#define SORTBENCH_QUICKSORT_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <utility>
#include <vector>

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
    // The partition steps that may run at once with uWorkers workers: each
    // holds an area (a count per key value), a put-back block and four
    // buffers of at least a transfer each (StepBytes), and together they
    // stay within the memory budget; at least one.
    static uint32_t StepsInFlight(uint32_t uMemorySize, uint32_t uBufferSize, unsigned uWorkers);
    // What one step in flight holds, in bytes, at the buffer budget uBufferSize.
    static uint64_t StepBytes(uint32_t uBufferSize);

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

    // What one partition step works with, its own while it runs: the area
    // (every step leaves it empty, so one serves many steps without being
    // built anew for each small stretch), the lower streams, each with its
    // own file offset, and the put-back's block, taken before the first key
    // moves.
    struct Lane
    {
        Lane();
        KeyArea aKey;
        std::fstream lowerReadFile;
        std::fstream lowerWriteFile;
        // Key positions where the lower streams stand with nothing
        // buffered, or -1: a step seeks only a stream that is elsewhere.
        int_fast32_t iLowerReadAt;
        int_fast32_t iLowerWriteAt;
        std::vector<key_type> aPutBackBlock;
    };
    // A stretch still to partition, at its depth.
    struct Stretch
    {
        int_fast32_t left;
        int_fast32_t right;
        uint32_t uDepth;
    };
    // A step done on a worker, for the calling thread to count.
    struct StepDone
    {
        Stretch stretch;
        int_fast32_t i;
        int_fast32_t j;
    };

    // uDepth: 0 for the whole range; each step's pieces are one deeper.
    void Run(Lane& lane, int_fast32_t left, int_fast32_t right, uint32_t uDepth);
    // One step on the calling thread, counted: its journal record, its pass,
    // its stage and its place in the ledger.
    std::pair<int_fast32_t, int_fast32_t> CountedStep(Lane& lane, int_fast32_t left, int_fast32_t right,
                                                      uint32_t uDepth);
    // The counts of a step done elsewhere, on the calling thread.
    void CountStep(const StepDone& done);
    // Sorts the stretches on uLanes workers while the calling thread pumps;
    // aLane[0] is the calling thread's, whose streams stand open.
    void RunParallel(std::vector<std::unique_ptr<Lane> >& aLane, const std::vector<Stretch>& aStretch);
    void WorkerLoop(Lane& lane);
    // isWorker: the step runs on a worker, which never pumps; where the
    // calling thread would pump, it looks whether it must stop.
    template <bool isWorker>
    std::pair<int_fast32_t, int_fast32_t> Partition(Lane& lane, int_fast32_t left, int_fast32_t right);
    // What a partition step holds in memory, for a put-back at exit.
    struct StepInFlight
    {
        Lane* lane;
        Buffer* lowerWriteBuffer;
        ReverseBuffer* upperWriteBuffer;
        const Bounds* bounds;
    };

    // False when the keys could not all be written back.
    bool PutBack(Lane& lane, Buffer& lowerWriteBuffer, ReverseBuffer& upperWriteBuffer, const Bounds& bounds);
    // Registered with atexit(): the steps in flight, if any, put their keys
    // back (the workers' at their next safe point, before it returns), and
    // the journal of a file that holds every key goes.
    static void PutBackAtExit();
    // IoCount's transfer observer while the sort runs: the journal's
    // heartbeat, from whichever thread moved the block.
    static void HeartbeatAfterTransfer();
    // The checks before success; removes the journal once the range is
    // known to hold its keys.
    void RequireSameFile(int iDescriptor, const struct stat& atStart, RewriteWatch& watch, SortJournal& journal,
                         std::vector<key_type>& aPutBackBlock);
    // The least key (of equals, any: they cannot be told apart), and the greatest.
    static Key ExtractMinorKey(KeyArea& aKey);
    static Key ExtractGreaterKey(KeyArea& aKey);

    const char* sFileName;  // for messages, during Sort
    uint32_t uKeyQuantity;  // keys to sort, from the start of the file
    uint32_t uAreaKeys;     // area capacity, in keys
    uint32_t uBufferSize;   // capacity of each of the four buffers, in keys
    int iDescriptor;        // the file: the upper end's transfers and the put-back's writes
    // The step the calling thread runs, while it holds keys in memory, else
    // null: the exit handler puts its keys back itself.
    const StepInFlight* pStep;
    SortJournal* pJournal;      // while the sort runs
    std::atomic<bool> isWhole;  // false once a put-back failed: the journal stays

    // The parallel phase: the stretches left to partition, the workers'
    // steps under way and done, and how the phase ends. All under
    // phaseMutex; phaseChanged tells of any change.
    std::mutex phaseMutex;
    std::condition_variable phaseChanged;
    bool isParallel;  // the phase runs: the exit handler waits for its steps
    std::deque<Stretch> aToDo;
    std::vector<StepDone> aDone;
    unsigned uStepsInFlight;
    unsigned uWorkersRunning;
    std::exception_ptr failure;         // the first worker's failure
    std::exception_ptr putBackFailure;  // a put-back that failed, which outranks it
    // Read at the workers' safe points: a failure, a stop or an exit.
    std::atomic<bool> isAbandoned;

    // The sort under way, for the exit handler and the heartbeat (one sort
    // runs at a time).
    static std::atomic<Quicksort*> pRunning;
};

#endif
