#ifndef SORTBENCH_KEYQUEUE_H
#define SORTBENCH_KEYQUEUE_H

#include <cstddef>
#include <vector>

#include "keys/key.h"

// The keys a buffer has accepted for writing and not yet written, in order.
// push() is a store and a count: a vector's push_back stays a call on
// every key written (compilers keep it out of line in the quicksort's
// partition loop, where it costs a tenth of that sort's time). The storage grows by
// doubling, up to the buffer's capacity, as keys come, so a short file
// costs what it writes.
class KeyQueue
{
public:
    KeyQueue() : uCount(0) {}

    void push(key_type key)
    {
        if (uCount == aStore.size())
            grow();
        aStore[uCount++] = key;
    }
    // Stores the key either way and counts it only when isTaken: the caller
    // that picks one of two queues by a key's value then takes no branch on
    // it, which on random keys mispredicts half the time.
    void pushIf(key_type key, bool isTaken)
    {
        if (uCount == aStore.size())
            grow();
        aStore[uCount] = key;
        uCount += isTaken;
    }
    size_t size() const { return uCount; }
    key_type* data() { return aStore.data(); }
    const key_type* data() const { return aStore.data(); }
    // Forgets the keys; keeps the storage for the next ones.
    void clear() { uCount = 0; }
    // Hands the keys over, in order, and forgets them.
    std::vector<key_type> take();
    // Bounds the storage that growth takes (0: no bound).
    void setCapacity(size_t uCapacity) { uMaxStore = uCapacity; }

private:
    void grow();

    std::vector<key_type> aStore;  // [0, uCount) queued
    size_t uCount;
    size_t uMaxStore = 0;
};

#endif
