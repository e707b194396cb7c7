#include "buffers/keyqueue.h"

#include <algorithm>

namespace
{
// The first storage a queue takes: 8 KB.
const size_t FIRST_STORE_KEYS = 4096;
}

void KeyQueue::grow()
{
    size_t uSize = std::max(FIRST_STORE_KEYS, 2 * aStore.size());
    // A bound the queue already reached (a size lowered while keys were
    // queued) no longer applies: the queue keeps doubling.
    if (uTransferSize > aStore.size())
        uSize = std::min(uSize, uTransferSize);
    // resize alone may take up to twice what it is asked for; the bound is
    // memory the buffer setting promised.
    aStore.reserve(uSize);
    aStore.resize(uSize);
}
