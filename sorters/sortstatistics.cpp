#include "sorters/sortstatistics.h"

#include "buffers/iocount.h"

namespace SortStatistics
{
namespace
{
uint64_t uInitialRuns = 0;
uint64_t uPasses = 0;
}

void reset()
{
    uInitialRuns = 0;
    uPasses = 0;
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

Figures figures()
{
    Figures result;
    result.uInitialRuns = uInitialRuns;
    result.uPasses = uPasses;
    result.uKeysRead = IoCount::totals().uKeysRead;
    result.uKeysWritten = IoCount::totals().uKeysWritten;
    return result;
}
}
