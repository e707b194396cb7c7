#ifndef SORTBENCH_BUFFER_H
#define SORTBENCH_BUFFER_H

#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

#include "buffers/keyqueue.h"
#include "buffers/sharedstretch.h"
#include "keys/key.h"

// Block buffer of keys over file streams, working strictly forwards from the
// streams' current positions; it never opens, positions or closes a stream.
// Capacities count keys, not bytes. Reads refill up to the transfer size at
// a time and writes go out when exactly that many keys are queued (KeyQueue):
// the buffer size, unless an owner set a larger transfer size. Memory is
// taken with the keys that actually arrive: the read queue's storage is
// uninitialised, and a capacity above its first size grows as keys come.
//
// Errors: the end of the file ends the data; a read error, a failed write or
// a failed flush throws std::system_error, and a failed write keeps its keys
// queued. The destructor writes out what is queued (quietly: it cannot
// report) and resets the input stream's error state to good; a writer that
// must know its keys arrived calls flush() first. Copies share the streams
// and copy the queues.
class Buffer
{
public:
    static const uint32_t DEFAULT_SIZE = 4096;

    Buffer();  // must be connected before any use other than destruction
    Buffer(std::fstream* inputFile, std::fstream* outputFile);
    Buffer(std::fstream* inputFile, std::fstream* outputFile, uint32_t uBufferSize);
    Buffer(std::fstream* file, uint32_t uBufferSize);
    explicit Buffer(std::fstream* file);
    Buffer(const Buffer& other);
    Buffer& operator=(const Buffer& other);
    ~Buffer();

    // Neither connect touches the queues: queued keys are handed out or
    // written (to the new output stream) first.
    void connect(std::fstream* inputFile, std::fstream* outputFile);
    void connect(std::fstream* inputFile, std::fstream* outputFile, uint32_t uBufferSize);

    // The next key in file order; false (key unchanged) when none is left.
    // Inline: a merge calls both once a key, and only a refill or a
    // write-out needs more than a few instructions.
    bool read(Key& key)
    {
        if (uReadHead == uReadCount)
        {
            refill();
            if (uReadCount == 0)
                return false;
        }
        key.setKey(readQueue[uReadHead++]);
        return true;
    }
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
    // Reads and writes then move uKeys keys per transfer (the capacity if
    // that is more): a small buffer setting still costs the system calls of
    // large blocks. Keys read are handed out and keys written are placed
    // exactly as before; only more of them wait in the queues. Until the
    // next connect.
    void setTransferSize(uint32_t uKeys) { writeQueue.setTransferSize(uKeys); }
    // A larger read transfer takes at most half the keys still unread in a
    // stretch that another reader reads from its other end (SharedStretch),
    // but never fewer than the capacity. Until the next connect.
    void shareStretch(const int_fast32_t* pFirstUnread, const int_fast32_t* pLastUnread)
    {
        sharedStretch = SharedStretch{pFirstUnread, pLastUnread};
    }
    // The keys read ahead and not handed out yet, for a caller that takes
    // them in place (a merge's inner loop); skipRead() then hands them out,
    // as that many reads would, none past readAheadCount().
    const key_type* readAhead() const { return readQueue.get() + uReadHead; }
    size_t readAheadCount() const { return uReadCount - uReadHead; }
    void skipRead(size_t uCount) { uReadHead += uCount; }
    // Writes every queued key, then flushes the output stream.
    void flush();
    // The keys queued for writing and not yet written, in order, left in
    // place for an owner that must put them somewhere itself (on a failure
    // path, which must not allocate); forgetQueuedKeys() then drops them.
    const key_type* queuedKeys() const { return writeQueue.data(); }
    size_t queuedCount() const { return writeQueue.size(); }
    void forgetQueuedKeys() { writeQueue.clear(); }

private:
    void refill();
    void grow(size_t uCapacity);
    void copyReadQueue(const Buffer& other);
    void writeOut();

    std::fstream* inputFile;
    std::fstream* outputFile;
    SharedStretch sharedStretch;
    // FIFO of keys read ahead: keys before uReadHead were already handed
    // out, keys from uReadCount on are not there. Uninitialised storage of
    // up to FIRST_READ_KEYS, doubled up to the transfer size as keys arrive.
    std::unique_ptr<key_type[]> readQueue;
    size_t uReadCapacity;
    size_t uReadCount;
    size_t uReadHead;
    // FIFO of keys accepted by write() and not yet passed to outputFile,
    // with the buffer's capacity and transfer size, which its reads take too.
    KeyQueue writeQueue;
};

#endif
