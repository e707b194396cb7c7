/*
 * Holds one sort's counts in file-local variables until reset(), and joins them with IoCount's
 * totals when figures() is called.
 */
#include "sorters/sortstatistics.h"

#include "buffers/iocount.h"

namespace SortStatistics
{
namespace
{
uint64_t uInitialRuns = 0;
uint64_t uPasses = 0;
uint64_t uKeysSorted = 0;
}

void reset()
{
    uInitialRuns = 0;
    uPasses = 0;
    uKeysSorted = 0;
    // The read and write totals live in IoCount, so they need their own reset.
    IoCount::reset();
}

void setInitialRuns(uint64_t uRuns)
{
    uInitialRuns = uRuns;
}

void addPass()
{
    ++uPasses;
}

void setKeysSorted(uint64_t uKeys)
{
    uKeysSorted = uKeys;
}

Figures figures()
{
    Figures result;
    result.uInitialRuns = uInitialRuns;
    result.uPasses = uPasses;
    result.uKeysSorted = uKeysSorted;
    result.uKeysRead = IoCount::totals().uKeysRead;
    result.uKeysWritten = IoCount::totals().uKeysWritten;
    return result;
}
}
