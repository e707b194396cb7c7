/*
 * Keeps one process-wide pair of key totals and adds each block before calling the observer, if
 * one is set, so a callback sees that block counted.
 */
#include "buffers/iocount.h"

namespace IoCount
{
namespace
{
Totals current;
BlockObserver blockObserver = nullptr;
}

void setBlockObserver(BlockObserver observer)
{
    blockObserver = observer;
}

void reset()
{
    current = Totals();
}

Totals totals()
{
    return current;
}

void addRead(uint64_t uKeys)
{
    current.uKeysRead += uKeys;
    if (blockObserver != nullptr)
        blockObserver();
}

void addWritten(uint64_t uKeys)
{
    current.uKeysWritten += uKeys;
    if (blockObserver != nullptr)
        blockObserver();
}
}
