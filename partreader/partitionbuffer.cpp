/*
 * Hands out the keys of one run singly while reading them from the stream in blocks. read serves
 * from readQueue and refills it only once it is empty; a refill moves partition.begin on by the
 * keys that arrived, so the next one continues where this one stopped.
 */
#include "partreader/partitionbuffer.h"

#include <vector>

#include "keys/keyblock.h"

PartitionBuffer::PartitionBuffer() : file(nullptr), bufferSize(0), partition(0, 0) {}

PartitionBuffer::PartitionBuffer(std::fstream* stream, PartitionLength run)
    : file(stream), bufferSize(DEFAULT_SIZE), partition(run)
{
}

PartitionBuffer::PartitionBuffer(std::fstream* stream, PartitionLength run, uint32_t uKeys)
    : file(stream), bufferSize(uKeys), partition(run)
{
}

void PartitionBuffer::connect(std::fstream* stream, PartitionLength run)
{
    connect(stream, run, DEFAULT_SIZE);
}

void PartitionBuffer::connect(std::fstream* stream, PartitionLength run, uint32_t uKeys)
{
    file = stream;
    partition = run;
    bufferSize = uKeys;
}

bool PartitionBuffer::read(Key& key)
{
    if (readQueue.empty())
    {
        if (file == nullptr || partition.begin >= partition.end)
            return false;
        // A key takes 2 bytes, so position 4096 is byte 8192. A run 0 .. 5000 with a bufferSize of
        // 4096 is read as 4096 keys and then 904.
        file->seekg(std::streamoff(partition.begin) * 2);
        // One block read stands for the single-key reads of a refill: up to
        // bufferSize keys, stopping at the run's end or a failed read.
        const uint32_t uWanted =
            partition.end - partition.begin < bufferSize ? partition.end - partition.begin : bufferSize;
        std::vector<key_type> aBlock(uWanted);
        const uint32_t uKeysRead = uint32_t(readKeyBlock(*file, aBlock.data(), uWanted));
        for (uint32_t i = 0; i < uKeysRead; ++i)
            readQueue.push(aBlock[i]);
        partition.begin += uKeysRead;
        if (readQueue.empty())
            return false;
    }
    key.setKey(readQueue.front());
    readQueue.pop();
    return true;
}
