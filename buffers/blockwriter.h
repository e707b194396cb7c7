#ifndef SORTBENCH_BLOCKWRITER_H
#define SORTBENCH_BLOCKWRITER_H

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "keys/key.h"

// Writes keys to a stream from its current position on, behind its owner:
// the block of uBlockSize keys is split into two halves, and while the
// owner fills one, a thread of the writer's own writes the other. So a
// merge does not wait for its output, in the memory one block took.
// Blocks too small to pay for a hand-off between threads (halves of fewer
// than THREAD_MIN_KEYS keys) are written on the owner's thread, as a plain
// buffer would.
//
// Keys are counted in IoCount on the owner's thread, once their write has
// succeeded (at the next hand-off or at the flush), so that the counters
// and the block observer are only ever touched there.
//
// Errors: a thread that cannot start throws std::system_error from the
// constructor (its code as the system gave it, a message naming the
// writer). A failed write on the thread throws std::system_error (with its
// errno) on the owner's thread at the next hand-off or at flush(), and so
// does every call after it: the failure is never lost. The destructor
// waits for the write under way and ends the thread; keys not yet flushed
// are dropped, so a writer that must know its keys arrived calls flush().
class BlockWriter
{
public:
    static const uint32_t THREAD_MIN_KEYS = 1 << 14;

    // sFailure names a failed write in its exception.
    BlockWriter(std::fstream* outputFile, uint32_t uBlockSize, const char* sFailure = "cannot write keys");
    ~BlockWriter();
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // Inline: a merge calls it once a key.
    void write(Key key)
    {
        *pNext++ = key.getKey();
        if (pNext == pEnd)
            handOff();
    }
    // Writes every queued key, waits for them, then flushes the stream.
    void flush();

private:
    // Gives the keys of the half being filled to the thread (or writes
    // them here) and goes on with the other half.
    void handOff();
    // Waits until the thread is idle; rethrows its failure, counts its keys.
    void waitForWrite(std::unique_lock<std::mutex>& lock);
    void writeBlock(const key_type* aKey, size_t uCount);
    void run();

    std::fstream* outputFile;
    const char* sFailure;
    const bool isBehind;  // written on the thread
    size_t uHalfSize;
    std::unique_ptr<key_type[]> aKey;  // both halves, back to back
    key_type* pFill;                   // the half being filled
    key_type* pNext;
    key_type* pEnd;

    // Shared with the thread, under mutex.
    std::mutex mutex;
    std::condition_variable changed;
    const key_type* pPending;  // the half being written, while isWriting
    size_t uPending;
    size_t uWrittenUncounted;  // written by the thread, not yet in IoCount
    bool isWriting;
    bool isEnding;
    std::exception_ptr failure;
    std::thread thread;
};

#endif
