#ifndef SORTBENCH_SORTCOUNTERS_H
#define SORTBENCH_SORTCOUNTERS_H

#include <cstdint>

// The counters of the sort under way, in one unit: the keys moved (IoCount)
// and the figures the textbooks compare sorts by (SortStatistics).

// Keys moved between memory and key files by the sort under way: the
// buffers and the sorters' own block transfers add what each block moved
// (never per key, so counting costs nothing measurable), from any thread.
// One sort at a time counts; the front ends reset the totals before it and
// read them after.
namespace IoCount
{
struct Totals
{
    uint64_t uKeysRead = 0;
    uint64_t uKeysWritten = 0;
};

void reset();
Totals totals();
void addRead(uint64_t uKeys);
void addWritten(uint64_t uKeys);

// Called after every large block moved, for whoever must keep something alive
// while large blocks move (the window's event pump), on the thread that
// moved the block, whichever that is. It must not throw: a buffer may be in
// the middle of a refill or a write-out.
typedef void (*BlockObserver)();
void setBlockObserver(BlockObserver observer);

// Called after every block moved, small ones too, for a sort that must
// note each of its transfers cheaply (the quicksort's journal heartbeat);
// nullptr for none. The same rule: it must not throw. It is called on the
// thread that moved the block, whichever that is.
typedef void (*TransferObserver)();
void setTransferObserver(TransferObserver observer);

// The most keys one block transfer moves: a larger refill or write-out is
// split into blocks of this size, so that the observer is called often.
const uint64_t MAX_BLOCK_KEYS = 1 << 20;
}

// What the textbooks compare external sorts by, for the sort under way:
// its initial runs, its passes (merge passes, polyphase phases, or the
// quicksort's partition steps), and the keys it read and wrote, counted
// per block by IoCount. The front ends reset the figures before a sort and
// read them after it.
namespace SortStatistics
{
struct Figures
{
    uint64_t uInitialRuns = 0;
    uint64_t uPasses = 0;
    uint64_t uKeysRead = 0;
    uint64_t uKeysWritten = 0;
    uint64_t uKeysSorted = 0;  // the keys the sorter took from its input
    // Time spent making the result durable (syncs), part of the sort's
    // elapsed time but not of the method's: the front ends show it apart.
    uint64_t uSyncNanoseconds = 0;
    // Time spent proving the result (a last read of it, to check its order
    // and its keys): part of the elapsed time, not of the method's either.
    uint64_t uCheckNanoseconds = 0;
};

void reset();
void setInitialRuns(uint64_t uRuns);
void addPass();
void setKeysSorted(uint64_t uKeys);
void addSyncTime(uint64_t uNanoseconds);
void addCheckTime(uint64_t uNanoseconds);
// The front end counted the keys it asks for from the file's size before
// the sort: a sorter that finds fewer in the file fails (the file changed)
// before it writes anything, instead of sorting what is left. Cleared by
// reset(); a sorter called on its own takes what the file holds.
void setCountedByFrontEnd(bool isCounted);
bool isCountedByFrontEnd();
Figures figures();
}

#endif
