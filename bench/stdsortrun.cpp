/*
 * Loads the whole key file into one vector, sorts it and writes it out, stopping the clock before
 * the result is verified.
 */
#include "bench/stdsortrun.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/benchfailure.h"
#include "bench/benchfiles.h"

namespace Bench
{
PartFigures runStdSort(const Options& options, const KeyFile::Histogram& inputCounts)
{
    // Runs before the clock starts, so its own time stays out of the figure.
    settleDirtyPages(options);
    const Clock::time_point start = Clock::now();
    std::vector<int16_t> aKey;
    if (!KeyFile::readKeys("input.bin", aKey))
        fail("cannot read input.bin");
    std::sort(aKey.begin(), aKey.end());
    KeyFile::writeKeys("stdsort.bin", aKey);
    PartFigures figures;
    figures.seconds = secondsSince(start);
    figures.isVerified = verify("stdsort.bin", inputCounts, options.uKeyCount);
    return figures;
}
}
