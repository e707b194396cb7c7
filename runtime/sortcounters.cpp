#include "runtime/sortcounters.h"

#include "runtime/sortsession.h"

namespace IoCount
{
namespace
{
BlockObserver blockObserver = nullptr;

// Small blocks come between the sorters' own pump points, and with a buffer
// of a few keys they come once a key: only a large one is worth a look at
// the clock.
const uint64_t OBSERVED_BLOCK_KEYS = 1 << 16;

std::atomic<TransferObserver> transferObserver(nullptr);

inline void observe(uint64_t uKeys)
{
    const TransferObserver observer = transferObserver.load(std::memory_order_relaxed);
    if (observer != nullptr)
        observer();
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
    transferObserver.store(observer, std::memory_order_relaxed);
}

void reset()
{
    Record& record = SortSession::current().ioRecord();
    record.uKeysRead.store(0, std::memory_order_relaxed);
    record.uKeysWritten.store(0, std::memory_order_relaxed);
}

Totals totals()
{
    const Record& record = SortSession::current().ioRecord();
    Totals now;
    now.uKeysRead = record.uKeysRead.load(std::memory_order_relaxed);
    now.uKeysWritten = record.uKeysWritten.load(std::memory_order_relaxed);
    return now;
}

void addRead(uint64_t uKeys)
{
    Record& record = SortSession::current().ioRecord();
    record.uKeysRead.fetch_add(uKeys, std::memory_order_relaxed);
    observe(uKeys);
}

void addWritten(uint64_t uKeys)
{
    Record& record = SortSession::current().ioRecord();
    record.uKeysWritten.fetch_add(uKeys, std::memory_order_relaxed);
    observe(uKeys);
}
}

namespace SortStatistics
{
namespace
{
Record& record()
{
    return SortSession::current().statisticsRecord();
}
}

void reset()
{
    Record& kept = record();
    kept.uInitialRuns = 0;
    kept.uPasses.store(0, std::memory_order_relaxed);
    kept.uKeysSorted = 0;
    kept.uSyncNanoseconds.store(0, std::memory_order_relaxed);
    kept.uCheckNanoseconds = 0;
    IoCount::reset();
}

void setInitialRuns(uint64_t uRuns)
{
    record().uInitialRuns = uRuns;
}

void addPass()
{
    record().uPasses.fetch_add(1, std::memory_order_relaxed);
}

void setKeysSorted(uint64_t uKeys)
{
    record().uKeysSorted = uKeys;
}

void addSyncTime(uint64_t uNanoseconds)
{
    record().uSyncNanoseconds.fetch_add(uNanoseconds, std::memory_order_relaxed);
}

void addCheckTime(uint64_t uNanoseconds)
{
    record().uCheckNanoseconds += uNanoseconds;
}

Figures figures()
{
    const Record& kept = record();
    Figures result;
    result.uInitialRuns = kept.uInitialRuns;
    result.uPasses = kept.uPasses.load(std::memory_order_relaxed);
    result.uKeysSorted = kept.uKeysSorted;
    result.uSyncNanoseconds = kept.uSyncNanoseconds.load(std::memory_order_relaxed);
    result.uCheckNanoseconds = kept.uCheckNanoseconds;
    const IoCount::Totals totals = IoCount::totals();
    result.uKeysRead = totals.uKeysRead;
    result.uKeysWritten = totals.uKeysWritten;
    return result;
}
}
