/*
 * Runs each chosen method twice, first with event pumping on and then with it off, and prints the
 * time difference as a percentage of the quiet run.
 */
#include "bench/pumpoverhead.h"

#include <cstdint>
#include <cstdio>

#include "bench/methodrun.h"
#include "bench/partreport.h"
#include "runtime/eventpump.h"

namespace Bench
{
void measurePumpOverhead(const Options& options, const KeyFile::Histogram& inputCounts)
{
    for (SortJob::Method method : options.aMethod)
    {
        EventPump::setEnabled(true);
        const PartFigures pumped = runMethod(options, method, inputCounts);
        report(options, "  with pumping", pumped);
        // The last sort's pumps (its session's).
        const uint64_t uPumps = EventPump::pumpCount();
        EventPump::setEnabled(false);
        const PartFigures quiet = runMethod(options, method, inputCounts);
        report(options, "  pump disabled", quiet);
        EventPump::setEnabled(true);
        // Runs of 10.5 s and 10.0 s print +5.0%; a pumped run that happens to be faster prints a
        // negative value.
        std::printf("%-22s pumping overhead %+.1f%% (%llu real pumps)\n", SortJob::methodName(method),
                    100.0 * (pumped.seconds - quiet.seconds) / quiet.seconds, static_cast<unsigned long long>(uPumps));
    }
}
}
