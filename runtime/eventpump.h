#ifndef SORTBENCH_EVENTPUMP_H
#define SORTBENCH_EVENTPUMP_H

#include <cstdint>

// Keeps the window responsive during a sort without letting event polling
// dominate the measured time. Sorters call pumpEvents() at their pump points,
// as often as once per key; the call is a countdown, and only every
// CHECK_INTERVAL calls does it read the clock. The real pump (processing all
// pending GUI events, then notifying the observer) runs at most once per
// PUMP_PERIOD_MS. No Qt header is needed to call it. A pump is also where a
// sort learns that it is asked to stop.
namespace EventPump
{
const uint32_t CHECK_INTERVAL = 256;
const int PUMP_PERIOD_MS = 15;

// Called after each real pump; lets a terminal front end draw progress.
typedef void (*Observer)();

// Lets large block transfers in the buffers pump as well (IoCount's block
// observer), so that the window stays alive inside a long transfer. Each
// front end calls it once at start-up.
void install();

void setObserver(Observer observer);
// Disabled, pumpEvents() does nothing at all (used to measure its overhead).
void setEnabled(bool isEnabled);

// What the pump did for one sort, kept in its SortSession
// (runtime/sortsession.h) with the sort's other records.
struct Record
{
    uint64_t uPumps = 0;  // real pumps
};
// The current session's real pumps: the running sort's, or the last one's
// once it ended (for tests and benchmarks).
uint64_t pumpCount();

// Asks the running sort to stop: the next pump that checks the clock throws
// SortInterrupted, after the events it processed. Safe to call from a
// signal handler, and so the process's, not a session's. The request stands
// until clearStop(), or until an outermost SortSession starts or ends: a
// stop asked of one sort is not the next one's.
void requestStop();
bool isStopRequested();
void clearStop();

namespace detail
{
extern uint32_t uCountdown;
void checkClock();
}

inline void pumpEvents()
{
    if (--detail::uCountdown == 0)
        detail::checkClock();
}

// For pump points outside per-key loops (between passes, around a chunk):
// they come too seldom for the countdown, so they read the clock at once.
inline void pumpEventsNow()
{
    detail::checkClock();
}

// Pumps if a period has passed and never throws: for waits that a stop
// must not cut short (a sync that makes a result durable). A stop request
// stands for the sorter's next pump point. On any thread but the one that
// pumps (the program's main thread, or the one that called install()), it
// does nothing: a sort's workers never pump.
void pumpIfDue();
}

#endif
