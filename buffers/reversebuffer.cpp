#include "buffers/reversebuffer.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "runtime/sortcounters.h"
#include "runtime/sortfailure.h"
#include "keys/keyblock.h"

ReverseBuffer::ReverseBuffer()
    : file(nullptr), seekPosition(0), bufferSize(0), ReadAll(false), uReadHead(0), isPastStart(false)
{
}

ReverseBuffer::ReverseBuffer(std::fstream* file, uint_fast32_t initialPosition)
    : ReverseBuffer(file, initialPosition, DEFAULT_SIZE)
{
}

ReverseBuffer::ReverseBuffer(std::fstream* file, uint_fast32_t initialPosition, uint_fast32_t bufferSize)
    : file(file), seekPosition(initialPosition), bufferSize(bufferSize), ReadAll(false), uReadHead(0),
      isPastStart(false)
{
    writeQueue.setCapacity(bufferSize);
}

ReverseBuffer::~ReverseBuffer()
{
    if (file == nullptr)
        return;
    try
    {
        flush();
    }
    catch (const std::exception&)
    {
        // Nowhere to report from here: writers that care flush first.
    }
}

void ReverseBuffer::connect(std::fstream* file, uint_fast32_t initialPosition)
{
    connect(file, initialPosition, DEFAULT_SIZE);
}

void ReverseBuffer::connect(std::fstream* file, uint_fast32_t initialPosition, uint_fast32_t bufferSize)
{
    this->file = file;
    seekPosition = initialPosition;
    this->bufferSize = bufferSize;
    writeQueue.setCapacity(bufferSize);
    ReadAll = false;
    isPastStart = false;
}

bool ReverseBuffer::startNextBlock()
{
    readQueue.clear();
    uReadHead = 0;
    if (!ReadAll)
        refill();
    return !readQueue.empty();
}

// Reads positions seekPosition down to seekPosition - n + 1 in one
// positioned block, n = min(bufferSize, seekPosition + 1): the same keys,
// in the same order, as n single-key reads.
void ReverseBuffer::refill()
{
    const uint_fast32_t uCount = std::min<uint_fast32_t>(bufferSize, seekPosition + 1);
    if (uCount == 0)
        return;
    const uint_fast32_t uLowest = seekPosition - uCount + 1;
    readQueue.resize(uCount);
    file->clear();
    errno = 0;
    file->seekg(std::streamoff(uLowest) * 2);
    if (file->fail())
        throwSystemError("cannot seek");
    const size_t uKeysRead = readKeyBlock(*file, readQueue.data(), uCount);
    if (file->bad())
        throwSystemError("cannot read keys");
    IoCount::addRead(uKeysRead);
    if (uKeysRead != uCount)
    {
        // Past the end of the file: nothing trustworthy to hand out.
        file->clear();
        readQueue.clear();
        ReadAll = true;
        return;
    }
    std::reverse(readQueue.begin(), readQueue.end());
    if (uLowest == 0)
        ReadAll = true;
    seekPosition = uLowest == 0 ? 0 : uLowest - 1;
}

// Places the queue at positions seekPosition, seekPosition - 1, ... in one
// positioned block; keys that would fall below position 0 are dropped.
void ReverseBuffer::writeOut()
{
    const uint_fast32_t uRoom = isPastStart ? 0 : seekPosition + 1;
    const uint_fast32_t uCount = std::min<uint_fast32_t>(writeQueue.size(), uRoom);
    if (uCount > 0)
    {
        const uint_fast32_t uLowest = seekPosition - uCount + 1;
        std::reverse(writeQueue.data(), writeQueue.data() + uCount);
        file->clear();
        errno = 0;
        file->seekp(std::streamoff(uLowest) * 2);
        file->write(reinterpret_cast<const char*>(writeQueue.data()), std::streamsize(uCount) * 2);
        // A failed seek skips the write with only failbit set.
        if (file->fail())
        {
            // Keep the keys queued as they were, for whoever puts them back.
            std::reverse(writeQueue.data(), writeQueue.data() + uCount);
            throwSystemError("cannot write keys");
        }
        IoCount::addWritten(uCount);
        if (uLowest == 0)
            isPastStart = true;
        else
            seekPosition = uLowest - 1;
    }
    writeQueue.clear();
}

void ReverseBuffer::flush()
{
    writeOut();
    errno = 0;
    file->flush();
    if (file->bad())
        throwSystemError("cannot write keys");
}

std::vector<key_type> ReverseBuffer::takeQueuedKeys()
{
    return writeQueue.take();
}
