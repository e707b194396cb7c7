#ifndef SORTBENCH_PARTITIONBUFFER_H
#define SORTBENCH_PARTITIONBUFFER_H

#include <cstdint>
#include <fstream>

#include <queue>

#include "keys/key.h"
#include "keys/partitionlength.h"

// Buffered reader of one run of a key file, given as the half-open range of
// key positions partition.begin .. partition.end. Every refill seeks to the
// run's next position first, so several partition buffers can share one
// stream and read different runs in any interleaving. It never opens,
// closes or clears the stream; a failed read ends the run's data.
class PartitionBuffer
{
public:
    static const uint32_t DEFAULT_SIZE = 4096;

    PartitionBuffer();  // reads nothing until connected
    PartitionBuffer(std::fstream* file, PartitionLength partition);
    PartitionBuffer(std::fstream* file, PartitionLength partition, uint32_t bufferSize);

    // Neither connect empties the queue: keys still queued come out first.
    void connect(std::fstream* file, PartitionLength partition);
    void connect(std::fstream* file, PartitionLength partition, uint32_t bufferSize);

    // The run's next key in file order; false (key unchanged) when the run
    // is used up or the stream fails.
    bool read(Key& key);

private:
    std::fstream* file;
    uint32_t bufferSize;
    std::queue<key_type> readQueue;
    PartitionLength partition;  // the part of the run not yet read
};

#endif
