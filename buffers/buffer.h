#ifndef BUFFER_H
#define BUFFER_H

#include <cstdint>
#include <fstream>
#include <vector>

#include "../keys/key.h"

// Block buffer of keys over file streams, working strictly forwards from the
// streams' current positions; it never opens, positions or closes a stream.
// Capacities count keys, not bytes. Reads refill up to uBufferSize keys at a
// time; writes go out when exactly uBufferSize keys are queued. Read errors
// and end of file both end the data; write errors are not detected.
// The destructor writes out what is queued and resets the input stream's
// error state to good. Copies share the streams and copy the queues.
class Buffer
{
public:
    static const uint32_t DEFAULT_SIZE = 4096;

    Buffer();  // must be connected before any use other than destruction
    Buffer(std::fstream* inputFile, std::fstream* outputFile);
    Buffer(std::fstream* inputFile, std::fstream* outputFile, uint32_t uBufferSize);
    Buffer(std::fstream* file, uint32_t uBufferSize);
    explicit Buffer(std::fstream* file);
    ~Buffer();

    // Neither connect touches the queues: queued keys are handed out or
    // written (to the new output stream) first.
    void connect(std::fstream* inputFile, std::fstream* outputFile);
    void connect(std::fstream* inputFile, std::fstream* outputFile, uint32_t uBufferSize);

    // The next key in file order; false (key unchanged) when none is left.
    bool read(Key& key);
    void write(Key key);
    // Writes every queued key, then flushes the output stream.
    void flush();

private:
    void refill();
    void writeOut();

    std::fstream* inputFile;
    std::fstream* outputFile;
    uint32_t uBufferSize;
    // FIFO of keys read ahead: keys before uReadHead were already handed out.
    std::vector<key_type> readQueue;
    size_t uReadHead;
    // FIFO of keys accepted by write() and not yet passed to outputFile.
    std::vector<key_type> writeQueue;
};

#endif
