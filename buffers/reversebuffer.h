#ifndef SORTBENCH_REVERSEBUFFER_H
#define SORTBENCH_REVERSEBUFFER_H

#include <cstdint>
#include <fstream>
#include <vector>

#include "buffers/keyqueue.h"
#include "keys/key.h"

// Block buffer that reads a key file backwards from a key position down to
// position 0, or writes keys at positions counting down from a key
// position. It positions the stream itself before every transfer, so a
// reader and a writer can share one stream. Capacities count keys. It never
// opens or closes the stream. A read error, a failed write or a failed flush
// throws std::system_error; a failed write keeps its keys queued. The
// destructor places what is queued quietly; a writer that must know its keys
// arrived calls flush() first.
//
// Out of range: a reader whose block lies (partly) past the end of the file
// hands out nothing more; a writer that has placed a key at position 0
// drops any further key instead of writing below the start of the file.
class ReverseBuffer
{
public:
    static const uint_fast32_t DEFAULT_SIZE = 4096;

    ReverseBuffer();  // must be connected before any use other than destruction
    ReverseBuffer(std::fstream* file, uint_fast32_t initialPosition);
    ReverseBuffer(std::fstream* file, uint_fast32_t initialPosition, uint_fast32_t bufferSize);
    ~ReverseBuffer();

    // Neither connect touches the queues.
    void connect(std::fstream* file, uint_fast32_t initialPosition);
    void connect(std::fstream* file, uint_fast32_t initialPosition, uint_fast32_t bufferSize);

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
        writeQueue.push(key.getKey());
        if (writeQueue.size() == bufferSize)
            writeOut();
    }
    // write(key) when isWritten, else nothing; with no branch on isWritten.
    void writeIf(Key key, bool isWritten)
    {
        writeQueue.pushIf(key.getKey(), isWritten);
        if (writeQueue.size() == bufferSize)
            writeOut();
    }
    // Places every queued key, then flushes the stream.
    void flush();
    // Hands over the keys queued for writing and not yet placed, in the
    // order queued (the first belongs at the current position, the next one
    // below it), and forgets them.
    std::vector<key_type> takeQueuedKeys();
    // The same keys left in place, for an owner on a failure path, which
    // must not allocate; forgetQueuedKeys() then drops them.
    const key_type* queuedKeys() const { return writeQueue.data(); }
    size_t queuedCount() const { return writeQueue.size(); }
    void forgetQueuedKeys() { writeQueue.clear(); }

private:
    void refill();
    // Reads the next block once the last is handed out; false when none is left.
    bool startNextBlock();
    void writeOut();

    std::fstream* file;
    uint_fast32_t seekPosition;  // key position of the next key to read or write
    uint_fast32_t bufferSize;
    bool ReadAll;                     // position 0 has been read: read no more
    std::vector<key_type> readQueue;  // keys in the order read (descending positions)
    size_t uReadHead;
    KeyQueue writeQueue;
    bool isPastStart;  // position 0 has been written: place no more
};

#endif
