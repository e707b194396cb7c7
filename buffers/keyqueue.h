#ifndef SORTBENCH_KEYQUEUE_H
#define SORTBENCH_KEYQUEUE_H

#include <cstddef>
#include <vector>

#include "keys/key.h"

// The write queue that Buffer and ReverseBuffer share: the keys a buffer
// has accepted for writing and not yet written, in order, and the sizes
// that say when they go out. Sizes count keys. The buffer size is the
// capacity its owner chose; the transfer size, at least that, is how many
// keys one transfer moves (the buffer's reads take it too). push() reports
// the moment the queue holds exactly the transfer size, and the buffer
// then writes the queue out: an equality, so a queue already past it (a
// size lowered while keys waited) goes out only at a flush.
//
// push() is a store and a count, inline: a vector's push_back stays a call
// on every key written, kept out of line in the quicksort's partition loop
// (`sortbench-bench --method quicksort` times that loop). The storage grows
// by doubling, up to the transfer size, as keys come, so a short file costs
// what it writes.
class KeyQueue
{
public:
    KeyQueue() : uCount(0), uBufferSize(0), uTransferSize(0) {}

    // Transfers of uKeys keys from now on (0: the queue never goes out
    // by itself, and its storage has no bound). Keeps the queued keys.
    void setBufferSize(size_t uKeys)
    {
        uBufferSize = uKeys;
        uTransferSize = uKeys;
    }
    // Transfers of uKeys keys, or of the buffer size if that is more, until
    // the next setBufferSize. Keeps the queued keys.
    void setTransferSize(size_t uKeys) { uTransferSize = uKeys > uBufferSize ? uKeys : uBufferSize; }
    size_t bufferSize() const { return uBufferSize; }
    size_t transferSize() const { return uTransferSize; }

    // Queues the key; true when the queue now holds exactly the transfer
    // size, for the owner to write it out.
    bool push(key_type key)
    {
        if (uCount == aStore.size())
            grow();
        aStore[uCount++] = key;
        return uCount == uTransferSize;
    }
    // Stores the key either way and counts it only when isTaken: the caller
    // that picks one of two queues by a key's value then takes no branch on
    // it, which on random keys mispredicts half the time. The result is
    // push()'s, taken or not.
    bool pushIf(key_type key, bool isTaken)
    {
        if (uCount == aStore.size())
            grow();
        aStore[uCount] = key;
        uCount += isTaken;
        return uCount == uTransferSize;
    }
    size_t size() const { return uCount; }
    key_type* data() { return aStore.data(); }
    const key_type* data() const { return aStore.data(); }
    // Forgets the keys; keeps the storage for the next ones.
    void clear() { uCount = 0; }

private:
    void grow();

    std::vector<key_type> aStore;  // [0, uCount) queued
    size_t uCount;
    size_t uBufferSize;
    size_t uTransferSize;  // at least uBufferSize; also the storage's bound
};

#endif
