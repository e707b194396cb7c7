#include "buffers/buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "keys/keyblock.h"
#include "runtime/hugepages.h"
#include "runtime/sortcounters.h"
#include "runtime/sortfailure.h"

namespace
{
// The queue's first size; a larger buffer doubles it as keys keep coming.
// The storage is left uninitialised, so pages that no read reaches are
// never touched and cost no memory: a short file still costs what it
// holds. Growing by doubling from a small first block would cost a merge
// pass its copies and the page faults of twice the memory
// (`sortbench-merge-pass` times that pass).
const size_t FIRST_READ_KEYS = size_t(1) << 24;

}

Buffer::Buffer() : inputFile(nullptr), outputFile(nullptr), uReadCapacity(0), uReadCount(0), uReadHead(0) {}

Buffer::Buffer(std::fstream* input, std::fstream* output) : Buffer(input, output, DEFAULT_SIZE) {}

Buffer::Buffer(std::fstream* input, std::fstream* output, uint32_t uBufferSize)
    : inputFile(input), outputFile(output), uReadCapacity(0), uReadCount(0), uReadHead(0)
{
    writeQueue.setBufferSize(uBufferSize);
}

Buffer::Buffer(std::fstream* file, uint32_t uBufferSize) : Buffer(file, file, uBufferSize) {}

Buffer::Buffer(std::fstream* file) : Buffer(file, file, DEFAULT_SIZE) {}

Buffer::Buffer(const Buffer& other)
    : inputFile(other.inputFile), outputFile(other.outputFile), sharedStretch(other.sharedStretch), uReadCapacity(0),
      uReadCount(0), uReadHead(0), writeQueue(other.writeQueue)
{
    copyReadQueue(other);
}

Buffer& Buffer::operator=(const Buffer& other)
{
    if (this != &other)
    {
        inputFile = other.inputFile;
        outputFile = other.outputFile;
        sharedStretch = other.sharedStretch;
        writeQueue = other.writeQueue;
        copyReadQueue(other);
    }
    return *this;
}

Buffer::~Buffer()
{
    // A never-connected buffer has nothing to write and no stream to reset.
    if (outputFile != nullptr)
    {
        try
        {
            flush();
        }
        catch (const std::exception&)
        {
            // Nowhere to report from here: writers that care flush first.
        }
    }
    if (inputFile != nullptr)
        inputFile->clear();
}

void Buffer::copyReadQueue(const Buffer& other)
{
    uReadCount = other.uReadCount - other.uReadHead;
    uReadHead = 0;
    uReadCapacity = uReadCount;
    readQueue.reset(uReadCount > 0 ? new key_type[uReadCount] : nullptr);
    if (uReadCount > 0)
        std::memcpy(readQueue.get(), other.readQueue.get() + other.uReadHead, uReadCount * sizeof(key_type));
}

void Buffer::connect(std::fstream* input, std::fstream* output)
{
    connect(input, output, DEFAULT_SIZE);
}

void Buffer::connect(std::fstream* input, std::fstream* output, uint32_t uBufferSize)
{
    inputFile = input;
    outputFile = output;
    sharedStretch = SharedStretch();
    writeQueue.setBufferSize(uBufferSize);
}

// Block reads stand for as many single-key reads. The queue
// grows only while keys keep coming, so a huge capacity over a short file
// costs what the file holds.
void Buffer::refill()
{
    uReadCount = 0;
    uReadHead = 0;
    const size_t uTransferSize = writeQueue.transferSize();
    const size_t uTransfer = std::max<uint64_t>(sharedStretch.limit(uTransferSize), writeQueue.bufferSize());
    if (uTransfer == 0 || inputFile == nullptr)
        return;
    while (uReadCount < uTransfer)
    {
        if (uReadCount == uReadCapacity)
            grow(std::min<size_t>(uTransferSize, std::max(FIRST_READ_KEYS, 2 * uReadCapacity)));
        const size_t uWanted =
            std::min<size_t>(std::min<size_t>(uTransfer, uReadCapacity) - uReadCount, IoCount::MAX_BLOCK_KEYS);
        errno = 0;
        const size_t uKeysRead = readKeyBlock(*inputFile, readQueue.get() + uReadCount, uWanted);
        if (inputFile->bad())
            throwStreamFailure(*inputFile, "cannot read keys");
        uReadCount += uKeysRead;
        IoCount::addRead(uKeysRead);
        if (uKeysRead < uWanted)
            return;
    }
}

void Buffer::grow(size_t uCapacity)
{
    std::unique_ptr<key_type[]> aLarger(new key_type[uCapacity]);
    HugePages::advise(aLarger.get(), uCapacity * sizeof(key_type));
    if (uReadCount > 0)
        std::memcpy(aLarger.get(), readQueue.get(), uReadCount * sizeof(key_type));
    readQueue.swap(aLarger);
    uReadCapacity = uCapacity;
}

// A failed write keeps the whole queue: a block already written is written
// again at the same place by whoever puts the keys back.
void Buffer::writeOut()
{
    for (size_t uFirst = 0; uFirst < writeQueue.size(); uFirst += IoCount::MAX_BLOCK_KEYS)
    {
        const size_t uCount = std::min<size_t>(IoCount::MAX_BLOCK_KEYS, writeQueue.size() - uFirst);
        errno = 0;
        outputFile->write(reinterpret_cast<const char*>(writeQueue.data() + uFirst), std::streamsize(uCount) * 2);
        // A stream that had failed before (a seek) skips the write and only
        // sets failbit: the keys would be lost without a word.
        if (outputFile->fail())
            throwStreamFailure(*outputFile, "cannot write keys");
        IoCount::addWritten(uCount);
    }
    writeQueue.clear();
}

void Buffer::flush()
{
    writeOut();
    errno = 0;
    outputFile->flush();
    if (outputFile->bad())
        throwStreamFailure(*outputFile, "cannot write keys");
}
