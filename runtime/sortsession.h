#ifndef SORTBENCH_SORTSESSION_H
#define SORTBENCH_SORTSESSION_H

#include "runtime/eventpump.h"
#include "runtime/runledger.h"
#include "runtime/sortcounters.h"
#include "runtime/sortprogress.h"

// What a sort reaches besides its arguments, as one value: the request's
// facts (whether the front end counted the keys, the thread count), the
// counters of the keys it moves and of its figures (IoCount,
// SortStatistics), its progress (SortProgress), its runs and steps
// (RunLedger) and what the event pump did for it (EventPump's record).
//
// The sorters' entry, Sort(file, keys, memory, buffer), is fixed: the
// budget and the buffer setting travel there, and only there, so that no
// second copy can disagree with them. What no signature carries travels
// this one way: the front end's job makes a SortSession for each sort
// (SortJob::run), which is current for its life, and every layer below
// reaches it through SortSession::current(), directly for the request's
// facts and through the functions of IoCount, SortStatistics, SortProgress,
// RunLedger and EventPump for the records, which keep theirs in it.
// Nothing else sets what a sorter reads: there is no setter for the facts,
// which are fixed when the session is made.
//
// Between sessions a standing one is current: a sorter called on its own
// (a test, the bench) records into it and takes every fact's default. An
// outermost session hands it what it recorded as it ends, so that what the
// last sort counted stays readable until the next one counts. An outermost
// session starts and ends with no stop requested.
//
// Process-wide by nature, and so not here: the pump's events and period
// (one GUI thread, whose window lives across sorts), the stop request (a
// signal handler raises it, and may not look for a session), and the
// observers of the sort's moments (the pump's, the stages', the blocks'),
// which the front ends install once and the quicksort takes for its
// journal.
//
// Threads: the session is made and ends on the calling thread, around the
// sort; the sort's workers may count keys into it (the counters are
// atomic) while it stands; only the calling thread pumps.
class SortSession
{
public:
    // The request's facts.
    struct Request
    {
        // The front end counted the keys it asks for from the file's size
        // before the sort: a sorter that finds fewer fails (the file
        // changed) before it writes anything, instead of sorting what is
        // left. A sorter called on its own takes what the file holds.
        bool isCountedByFrontEnd = false;
        // Worker threads asked for; 0: every CPU the process may run on.
        unsigned uThreads = 0;
    };

    // Current from here until it ends; the one before comes back then.
    // The records start empty.
    explicit SortSession(const Request& request);
    ~SortSession();
    SortSession(const SortSession&) = delete;
    SortSession& operator=(const SortSession&) = delete;

    static SortSession& current();

    const Request& request() const { return facts; }
    // The worker threads the sort uses: as asked, within the CPUs the
    // process may run on (ParallelSort::threadsFor); for the standing
    // session, every CPU it may run on now.
    unsigned threads() const;

    // The records, for the functions of their namespaces.
    IoCount::Record& ioRecord() { return io; }
    SortStatistics::Record& statisticsRecord() { return statistics; }
    SortProgress::Record& progressRecord() { return progress; }
    RunLedger::Ledger& ledger() { return runs; }
    EventPump::Record& pumpRecord() { return pump; }

private:
    SortSession();  // the standing one
    static SortSession& standing();
    void keepRecordsOf(const SortSession& ended);

    const Request facts;
    unsigned uThreads;  // resolved; 0 for the standing session
    IoCount::Record io;
    SortStatistics::Record statistics;
    SortProgress::Record progress;
    RunLedger::Ledger runs;
    EventPump::Record pump;
    SortSession* pPrevious;
};

#endif
