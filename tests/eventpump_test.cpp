/*
 * Checks the event pump by calling it in a tight loop for a set time and comparing its running
 * count before and after. Observer and enabled switch outlive a test, so each test that changes
 * them puts them back.
 */
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include <QCoreApplication>
#include <QTimer>

#include "runtime/eventpump.h"

namespace
{
int iObserved = 0;
void observe()
{
    ++iObserved;
}

void pumpFor(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
        EventPump::pumpEvents();
}
}

TEST(EventPump, PumpsPendingEventsAtMostEveryPeriod)
{
    int argc = 1;
    char sName[] = "eventpump_test";
    char* argv[] = {sName, nullptr};
    QCoreApplication application(argc, argv);
    bool isTimerFired = false;
    // No event loop runs here, so this can fire only if a pump dispatches Qt's events.
    QTimer::singleShot(0, [&] { isTimerFired = true; });

    EventPump::setObserver(observe);
    iObserved = 0;
    const uint64_t uBefore = EventPump::pumpCount();
    pumpFor(std::chrono::milliseconds(200));
    const uint64_t uPumps = EventPump::pumpCount() - uBefore;

    EXPECT_TRUE(isTimerFired);
    // At least one real pump, and no more than one per period.
    EXPECT_GE(uPumps, 1u);
    // The extra one counts both ends: with a 50 ms period, pumps at 0, 50, 100, 150 and 200 make
    // five.
    EXPECT_LE(uPumps, 200u / EventPump::PUMP_PERIOD_MS + 1);
    EXPECT_EQ(uint64_t(iObserved), uPumps);
    EventPump::setObserver(nullptr);
}

TEST(EventPump, ADisabledPumpDoesNothing)
{
    EventPump::setEnabled(false);
    const uint64_t uBefore = EventPump::pumpCount();
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(EventPump::pumpCount(), uBefore);
    EventPump::setEnabled(true);
}

TEST(EventPump, PumpsWithoutAnApplicationObject)
{
    // Outwaits the period, so an earlier test's pump cannot hold back the first one here.
    std::this_thread::sleep_for(std::chrono::milliseconds(EventPump::PUMP_PERIOD_MS + 1));
    const uint64_t uBefore = EventPump::pumpCount();
    pumpFor(std::chrono::milliseconds(EventPump::PUMP_PERIOD_MS * 3));
    EXPECT_GE(EventPump::pumpCount(), uBefore + 1);
}
