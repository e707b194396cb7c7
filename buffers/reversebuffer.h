#ifndef SORTBENCH_REVERSEBUFFER_H
#define SORTBENCH_REVERSEBUFFER_H

#include <cstdint>
#include <fstream>
#include <vector>

#include "buffers/keyqueue.h"
#include "buffers/sharedstretch.h"
#include "keys/key.h"

// Block buffer that reads a key file backwards from a key position down to
// position 0, or writes keys at positions counting down from a key
// position. Each transfer is one block at its own position, so a reader and
// a writer can share one file. Capacities count keys. It never opens or
// closes what it is given.
//
// On a stream it seeks before every transfer. On a descriptor every
// transfer is one positioned block (pread, pwrite): exactly the capacity
// (or, where one is set, up to the transfer size: KeyQueue), through no
// stream buffer and with no seek, leaving the file's offset
// alone; and a reader asks the system to read ahead of it
// (POSIX_FADV_WILLNEED), a large stretch at a time, since backwards the
// system sees no sequential reads and would fetch nothing before each block
// is asked for. The advice never reaches below the read-ahead floor
// (position 0 unless set), and only ever fetches pages: which keys are
// handed out depends on the reads alone.
//
// A read error, a failed write or a failed flush throws std::system_error;
// a failed write keeps its keys queued. The destructor places what is
// queued quietly; a writer that must know its keys arrived calls flush()
// first.
//
// Out of range: a reader whose block lies (partly) past the end of the file
// hands out nothing more; a writer that has placed a key at position 0
// drops any further key instead of writing below the start of the file.
class ReverseBuffer
{
public:
    static const uint_fast32_t DEFAULT_SIZE = 4096;
    // Keys in one read-ahead stretch: 1 MiB, so that a disk fetches large
    // pieces ahead of a reader going backwards (`sortbench-bench --method
    // quicksort --cache-limit SIZE` times it beyond the page cache).
    static constexpr uint_fast32_t READ_AHEAD_KEYS = 1 << 19;

    ReverseBuffer();  // must be connected before any use other than destruction
    ReverseBuffer(std::fstream* file, uint_fast32_t initialPosition);
    ReverseBuffer(std::fstream* file, uint_fast32_t initialPosition, uint_fast32_t bufferSize);
    ReverseBuffer(int iDescriptor, uint_fast32_t initialPosition, uint_fast32_t bufferSize);
    ~ReverseBuffer();

    // No connect touches the queues; each resets the read-ahead floor.
    void connect(std::fstream* file, uint_fast32_t initialPosition);
    void connect(std::fstream* file, uint_fast32_t initialPosition, uint_fast32_t bufferSize);
    void connect(int iDescriptor, uint_fast32_t initialPosition, uint_fast32_t bufferSize);
    // The reader's read-ahead stops at key position uFloor: the keys below
    // are not the reader's to read (another reader meets it there).
    void setReadAheadFloor(uint_fast32_t uFloor) { uReadAheadFloor = uFloor; }
    // Reads and writes then move up to uKeys keys per transfer (the
    // capacity if that is more): a small buffer setting still costs the
    // system calls of large blocks. A read transfer larger than the
    // capacity stops at the read-ahead floor, below which the keys are
    // another reader's. Keys are handed out and placed exactly as before;
    // only more of them wait in the queues. Until the next connect.
    void setTransferSize(uint_fast32_t uKeys) { writeQueue.setTransferSize(uKeys); }
    // A larger read transfer takes at most half the keys still unread in a
    // stretch that another reader reads from its other end (SharedStretch),
    // but never fewer than the capacity. Until the next connect.
    void shareStretch(const int_fast32_t* pFirstUnread, const int_fast32_t* pLastUnread)
    {
        sharedStretch = SharedStretch{pFirstUnread, pLastUnread};
    }

    // The key at the current position, then one position lower; false (key
    // unchanged) once position 0 has been handed out.
    // Inline: the quicksort reads every key of a stretch through here.
    bool read(Key& key)
    {
        if (uReadHead == readQueue.size() && !startNextBlock())
            return false;
        key.setKey(readQueue[uReadHead++]);
        return true;
    }
    // Queues a key; a full queue goes to positions seekPosition downwards.
    // Inline, as read is.
    void write(Key key)
    {
        if (writeQueue.push(key.getKey()))
            writeOut();
    }
    // write(key) when isWritten, else nothing; with no branch on isWritten.
    void writeIf(Key key, bool isWritten)
    {
        if (writeQueue.pushIf(key.getKey(), isWritten))
            writeOut();
    }
    // Places every queued key, then flushes the stream.
    void flush();
    // The keys queued for writing and not yet placed, in the order queued
    // (the first belongs at the current position, the next one below it),
    // left in place for an owner on a failure path, which must not
    // allocate; forgetQueuedKeys() then drops them.
    const key_type* queuedKeys() const { return writeQueue.data(); }
    size_t queuedCount() const { return writeQueue.size(); }
    void forgetQueuedKeys() { writeQueue.clear(); }

private:
    void refill();
    // Reads the next block once the last is handed out; false when none is left.
    bool startNextBlock();
    // Keeps at least one stretch advised below key position uLowest.
    void readAheadOf(uint_fast32_t uLowest);
    void writeOut();
    // One block at key position uLowest: the keys that arrived (fewer at
    // the end of the file); a failure throws.
    size_t readBlock(key_type* pKey, uint_fast32_t uLowest, uint_fast32_t uCount);
    // False on a failure, errno or the stream telling why.
    bool writeBlock(const key_type* pKey, uint_fast32_t uLowest, uint_fast32_t uCount);

    std::fstream* file;          // null on a descriptor
    uint_fast32_t seekPosition;  // key position of the next key to read or write
    SharedStretch sharedStretch;
    bool ReadAll;                     // position 0 has been read: read no more
    std::vector<key_type> readQueue;  // keys in the order read (descending positions)
    size_t uReadHead;
    uint_fast32_t uReadAheadFloor;
    uint_fast32_t uAdvisedFrom;  // lowest key position advised; nothing advised below
    // With the buffer's capacity and transfer size, which its reads take too.
    KeyQueue writeQueue;
    bool isPastStart;  // position 0 has been written: place no more
    int iDescriptor;   // -1 on a stream
};

#endif
