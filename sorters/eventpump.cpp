/*
 * Limits how often Qt events are processed: checkClock restarts the countdown, reads the steady
 * clock, and pumps once PUMP_PERIOD_MS has passed since the last pump.
 */
#include "eventpump.h"

#include <QCoreApplication>
#include <chrono>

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
uint64_t uPumpCount = 0;
Clock::time_point lastPump;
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
    return uPumpCount;
}

void detail::checkClock()
{
    uCountdown = CHECK_INTERVAL;
    if (!isEnabled)
        return;
    const Clock::time_point now = Clock::now();
    if (now - lastPump < std::chrono::milliseconds(PUMP_PERIOD_MS))
        return;
    // Stamped before events are processed, so a handler that comes back here within the period
    // returns above instead of pumping again.
    lastPump = now;
    ++uPumpCount;
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents();
    if (observer != nullptr)
        observer();
}
}
