#include "runtime/sortcounters.h"

#include <atomic>

namespace IoCount
{
namespace
{
// Added to by the workers of a parallel step as well as by the calling
// thread: one relaxed addition per block.
std::atomic<uint64_t> uKeysRead(0);
std::atomic<uint64_t> uKeysWritten(0);
BlockObserver blockObserver = nullptr;

// Small blocks come between the sorters' own pump points, and with a buffer
// of a few keys they come once a key: only a large one is worth a look at
// the clock.
const uint64_t OBSERVED_BLOCK_KEYS = 1 << 16;

TransferObserver transferObserver = nullptr;

inline void observe(uint64_t uKeys)
{
    if (transferObserver != nullptr)
        transferObserver();
    if (blockObserver != nullptr && uKeys >= OBSERVED_BLOCK_KEYS)
        blockObserver();
}
}

void setBlockObserver(BlockObserver observer)
{
    blockObserver = observer;
}

void setTransferObserver(TransferObserver observer)
{
    transferObserver = observer;
}

void reset()
{
    uKeysRead.store(0, std::memory_order_relaxed);
    uKeysWritten.store(0, std::memory_order_relaxed);
}

Totals totals()
{
    Totals current;
    current.uKeysRead = uKeysRead.load(std::memory_order_relaxed);
    current.uKeysWritten = uKeysWritten.load(std::memory_order_relaxed);
    return current;
}

void addRead(uint64_t uKeys)
{
    uKeysRead.fetch_add(uKeys, std::memory_order_relaxed);
    observe(uKeys);
}

void addWritten(uint64_t uKeys)
{
    uKeysWritten.fetch_add(uKeys, std::memory_order_relaxed);
    observe(uKeys);
}
}

namespace SortStatistics
{
namespace
{
uint64_t uInitialRuns = 0;
uint64_t uPasses = 0;
uint64_t uKeysSorted = 0;
uint64_t uSyncNanoseconds = 0;
uint64_t uCheckNanoseconds = 0;
bool isCounted = false;
}

void reset()
{
    uInitialRuns = 0;
    uPasses = 0;
    uKeysSorted = 0;
    uSyncNanoseconds = 0;
    uCheckNanoseconds = 0;
    isCounted = false;
    IoCount::reset();
}

void setInitialRuns(uint64_t uRuns)
{
    uInitialRuns = uRuns;
}

void addPass()
{
    ++uPasses;
}

void setKeysSorted(uint64_t uKeys)
{
    uKeysSorted = uKeys;
}

void addSyncTime(uint64_t uNanoseconds)
{
    uSyncNanoseconds += uNanoseconds;
}

void addCheckTime(uint64_t uNanoseconds)
{
    uCheckNanoseconds += uNanoseconds;
}

void setCountedByFrontEnd(bool isCountedNow)
{
    isCounted = isCountedNow;
}

bool isCountedByFrontEnd()
{
    return isCounted;
}

Figures figures()
{
    Figures result;
    result.uInitialRuns = uInitialRuns;
    result.uPasses = uPasses;
    result.uKeysSorted = uKeysSorted;
    result.uSyncNanoseconds = uSyncNanoseconds;
    result.uCheckNanoseconds = uCheckNanoseconds;
    result.uKeysRead = IoCount::totals().uKeysRead;
    result.uKeysWritten = IoCount::totals().uKeysWritten;
    return result;
}
}
