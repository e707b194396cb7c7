#include "runtime/eventpump.h"

#include <chrono>
#include <csignal>
#include <thread>

#include <QCoreApplication>

#include "runtime/sortcounters.h"
#include "runtime/sortfailure.h"
#include "runtime/sortsession.h"

namespace EventPump
{
namespace detail
{
uint32_t uCountdown = 1;  // the first call checks the clock
}

namespace
{
typedef std::chrono::steady_clock Clock;

Observer observer = nullptr;
bool isEnabled = true;
// The period is the window's, not a sort's: it runs on across sorts.
Clock::time_point lastPump;
volatile sig_atomic_t isStopping = 0;
// Events are the window's thread's to process: the program's main thread,
// or the one that installed the pump. Large blocks moved on a sort's worker
// threads reach pumpIfDue through IoCount as well, and pump nothing.
std::thread::id pumpThread = std::this_thread::get_id();
}

void requestStop()
{
    isStopping = 1;
}

bool isStopRequested()
{
    return isStopping != 0;
}

void clearStop()
{
    isStopping = 0;
}

void setObserver(Observer newObserver)
{
    observer = newObserver;
}

void setEnabled(bool enabled)
{
    isEnabled = enabled;
}

uint64_t pumpCount()
{
    return SortSession::current().pumpRecord().uPumps;
}

void pumpIfDue()
{
    if (!isEnabled || std::this_thread::get_id() != pumpThread)
        return;
    const Clock::time_point now = Clock::now();
    if (now - lastPump < std::chrono::milliseconds(PUMP_PERIOD_MS))
        return;
    lastPump = now;
    ++SortSession::current().pumpRecord().uPumps;
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents();
    if (observer != nullptr)
        observer();
}

void install()
{
    pumpThread = std::this_thread::get_id();
    IoCount::setBlockObserver(pumpIfDue);
}

void detail::checkClock()
{
    uCountdown = CHECK_INTERVAL;
    pumpIfDue();
    // Tested even when no pump was due.
    if (isStopping)
        throw SortInterrupted();
}
}
