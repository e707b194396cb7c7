/*
 * Links nested sessions through one process-wide pointer: construction pushes, destruction pops,
 * and lookup falls back to the standing session when the chain is empty. A nested session's
 * records end with it; the outermost's are copied out. The pointer is not atomic, so no session
 * may begin or end while another thread looks one up.
 */
#include "runtime/sortsession.h"

#include <atomic>

#include "runtime/workercount.h"

namespace
{
// The innermost session alive; null until the first is made.
SortSession* pCurrent = nullptr;
}

SortSession::SortSession() : facts(), uThreads(0), pPrevious(nullptr) {}

SortSession::SortSession(const Request& request)
    : facts(request), uThreads(ParallelSort::threadsFor(request.uThreads)), pPrevious(pCurrent)
{
    // A nested session leaves a stop already requested in force for the outer one.
    if (pPrevious == nullptr)
        EventPump::clearStop();
    pCurrent = this;
}

SortSession::~SortSession()
{
    if (pCurrent != this)
        return;
    pCurrent = pPrevious;
    if (pPrevious == nullptr)
    {
        EventPump::clearStop();
        standing().keepRecordsOf(*this);
    }
}

SortSession& SortSession::current()
{
    return pCurrent != nullptr ? *pCurrent : standing();
}

SortSession& SortSession::standing()
{
    // Made on first use, and never destroyed: a sorter may count keys from
    // an exit handler after static objects went.
    static SortSession* const pStanding = new SortSession();
    return *pStanding;
}

void SortSession::keepRecordsOf(const SortSession& ended)
{
    // Atomics have no copy assignment, hence the load and store.
    const auto copy = [](std::atomic<uint64_t>& to, const std::atomic<uint64_t>& from) {
        to.store(from.load(std::memory_order_relaxed), std::memory_order_relaxed);
    };
    copy(io.uKeysRead, ended.io.uKeysRead);
    copy(io.uKeysWritten, ended.io.uKeysWritten);
    statistics.uInitialRuns = ended.statistics.uInitialRuns;
    copy(statistics.uPasses, ended.statistics.uPasses);
    statistics.uKeysSorted = ended.statistics.uKeysSorted;
    copy(statistics.uSyncNanoseconds, ended.statistics.uSyncNanoseconds);
    statistics.uCheckNanoseconds = ended.statistics.uCheckNanoseconds;
    progress = ended.progress;
    runs = ended.runs;
    pump = ended.pump;
}

unsigned SortSession::threads() const
{
    // Zero marks the standing session alone, since threadsFor returns at least 1: 8 asked on 4
    // CPUs is stored as 4.
    return uThreads != 0 ? uThreads : ParallelSort::threadsFor(0);
}
