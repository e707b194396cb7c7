/*
 * Limits the reported core count, 0 if unknown, to 1 through 8.
 */
#include "runtime/taskrunner.h"

#include <algorithm>
#include <thread>

namespace ParallelSort
{
unsigned workerCount()
{
    const unsigned uCores = std::thread::hardware_concurrency();
    return uCores == 0 ? 1 : std::min(uCores, 8u);
}
}
