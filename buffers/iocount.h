#ifndef SORTBENCH_IOCOUNT_H
#define SORTBENCH_IOCOUNT_H

#include <cstdint>

// Keys moved between memory and key files by the sort under way: the
// buffers and the sorters' own block transfers add what each block moved
// (never per key, so counting costs nothing measurable). One sort at a time
// counts; the front ends reset the totals before it and read them after.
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
// while large blocks move (the window's event pump). It must not throw:
// a buffer may be in the middle of a refill or a write-out.
typedef void (*BlockObserver)();
void setBlockObserver(BlockObserver observer);

// The most keys one block transfer moves: a larger refill or write-out is
// split into blocks of this size, so that the observer is called often.
const uint64_t MAX_BLOCK_KEYS = 1 << 20;
}

#endif
