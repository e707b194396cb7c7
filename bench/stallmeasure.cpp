#include "bench/stallmeasure.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include <QObject>
#include <QTimer>

#include "bench/methodrun.h"
#include "bench/partreport.h"
#include "runtime/eventpump.h"

namespace Bench
{
void measureStalls(const Options& options, const KeyFile::Histogram& inputCounts)
{
    // The longest gap between two ticks is the longest time the window
    // would not repaint or react.
    for (SortJob::Method method : options.aMethod)
    {
        Clock::time_point lastTick = Clock::now();
        double longestGap = 0;
        QTimer timer;
        timer.setInterval(10);
        // Gaps count from the sort's start: copying its input is not
        // part of the sort.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            const Clock::time_point from = std::max(lastTick, lastSortStart);
            longestGap = std::max(longestGap, std::chrono::duration<double>(now - from).count());
            lastTick = now;
        });
        lastTick = Clock::now();
        timer.start();
        report(options, "  under a 10 ms timer", runMethod(options, method, inputCounts));
        timer.stop();
        longestGap = std::max(longestGap,
                              std::chrono::duration<double>(lastSortEnd - std::max(lastTick, lastSortStart)).count());
        std::printf("%-22s longest gap between ticks %.0f ms, %llu real pumps\n", SortJob::methodName(method),
                    1000 * longestGap, static_cast<unsigned long long>(EventPump::pumpCount()));
        std::fflush(stdout);
    }
}
}
