#include "buffers/iocount.h"

namespace IoCount
{
namespace
{
Totals current;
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
}

void addWritten(uint64_t uKeys)
{
    current.uKeysWritten += uKeys;
}
}
