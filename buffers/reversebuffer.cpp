#include "buffers/reversebuffer.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include "keys/keyblock.h"
#include "runtime/positionedio.h"
#include "runtime/sortcounters.h"
#include "runtime/sortfailure.h"

ReverseBuffer::ReverseBuffer()
    : file(nullptr), seekPosition(0), ReadAll(false), uReadHead(0), uReadAheadFloor(0), uAdvisedFrom(1),
      isPastStart(false), iDescriptor(-1)
{
}

ReverseBuffer::ReverseBuffer(std::fstream* stream, uint_fast32_t initialPosition)
    : ReverseBuffer(stream, initialPosition, DEFAULT_SIZE)
{
}

ReverseBuffer::ReverseBuffer(std::fstream* stream, uint_fast32_t initialPosition, uint_fast32_t bufferSize)
    : ReverseBuffer()
{
    connect(stream, initialPosition, bufferSize);
}

ReverseBuffer::ReverseBuffer(int iFile, uint_fast32_t initialPosition, uint_fast32_t bufferSize) : ReverseBuffer()
{
    connect(iFile, initialPosition, bufferSize);
}

ReverseBuffer::~ReverseBuffer()
{
    if (file == nullptr && iDescriptor < 0)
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

void ReverseBuffer::connect(std::fstream* stream, uint_fast32_t initialPosition)
{
    connect(stream, initialPosition, DEFAULT_SIZE);
}

void ReverseBuffer::connect(std::fstream* stream, uint_fast32_t initialPosition, uint_fast32_t bufferSize)
{
    file = stream;
    iDescriptor = -1;
    seekPosition = initialPosition;
    sharedStretch = SharedStretch();
    writeQueue.setBufferSize(bufferSize);
    ReadAll = false;
    uReadAheadFloor = 0;
    uAdvisedFrom = initialPosition + 1;
    isPastStart = false;
}

void ReverseBuffer::connect(int iFile, uint_fast32_t initialPosition, uint_fast32_t bufferSize)
{
    connect(static_cast<std::fstream*>(nullptr), initialPosition, bufferSize);
    iDescriptor = iFile;
}

bool ReverseBuffer::startNextBlock()
{
    readQueue.clear();
    uReadHead = 0;
    if (!ReadAll)
        refill();
    return !readQueue.empty();
}

// Once the advised keys below the block come to less than a stretch, the
// next stretch down is advised: one advice per stretch read, and the disk
// always has a stretch to fetch before the reader asks for it.
void ReverseBuffer::readAheadOf(uint_fast32_t uLowest)
{
    if (iDescriptor < 0)
        return;
    while (uAdvisedFrom > uReadAheadFloor && uAdvisedFrom + READ_AHEAD_KEYS > uLowest)
    {
        const uint_fast32_t uFrom = uAdvisedFrom - std::min(READ_AHEAD_KEYS, uAdvisedFrom - uReadAheadFloor);
        // Advice only: a system that ignores it costs speed, never keys.
        (void)posix_fadvise(iDescriptor, off_t(uFrom) * 2, off_t(uAdvisedFrom - uFrom) * 2, POSIX_FADV_WILLNEED);
        uAdvisedFrom = uFrom;
    }
}

// Reads positions seekPosition down to seekPosition - n + 1 in one
// positioned block, n = min(buffer size, seekPosition + 1), or more, up to
// the transfer size, where the keys above the floor allow: the same keys,
// in the same order, as n single-key reads.
void ReverseBuffer::refill()
{
    const uint_fast32_t uAboveFloor = seekPosition >= uReadAheadFloor ? seekPosition - uReadAheadFloor + 1 : 0;
    const uint_fast32_t uWanted = std::max<uint_fast32_t>(
        writeQueue.bufferSize(), sharedStretch.limit(std::min<uint_fast32_t>(writeQueue.transferSize(), uAboveFloor)));
    const uint_fast32_t uCount = std::min<uint_fast32_t>(uWanted, seekPosition + 1);
    if (uCount == 0)
        return;
    const uint_fast32_t uLowest = seekPosition - uCount + 1;
    readAheadOf(uLowest);
    readQueue.resize(uCount);
    const size_t uKeysRead = readBlock(readQueue.data(), uLowest, uCount);
    IoCount::addRead(uKeysRead);
    if (uKeysRead != uCount)
    {
        // Past the end of the file: nothing trustworthy to hand out.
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
        if (!writeBlock(writeQueue.data(), uLowest, uCount))
        {
            // Keep the keys queued as they were, for whoever puts them back.
            const int iError = errno;
            std::reverse(writeQueue.data(), writeQueue.data() + uCount);
            if (file != nullptr)
                throwStreamFailure(*file, "cannot write keys");
            throwSystemError(iError, "cannot write keys");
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
    if (file == nullptr)
        return;
    errno = 0;
    file->flush();
    if (file->bad())
        throwStreamFailure(*file, "cannot write keys");
}

size_t ReverseBuffer::readBlock(key_type* pKey, uint_fast32_t uLowest, uint_fast32_t uCount)
{
    if (file == nullptr)
    {
        errno = 0;
        const ssize_t iBytes = PositionedIo::readAt(iDescriptor, pKey, size_t(uCount) * 2, off_t(uLowest) * 2);
        if (iBytes < 0)
            throwSystemError("cannot read keys");
        return size_t(iBytes) / 2;
    }
    file->clear();
    errno = 0;
    file->seekg(std::streamoff(uLowest) * 2);
    if (file->fail())
        throwStreamFailure(*file, "cannot seek");
    errno = 0;
    const size_t uKeysRead = readKeyBlock(*file, pKey, uCount);
    if (file->bad())
        throwStreamFailure(*file, "cannot read keys");
    // A short block (past the end of the file) leaves the stream usable.
    file->clear();
    return uKeysRead;
}

bool ReverseBuffer::writeBlock(const key_type* pKey, uint_fast32_t uLowest, uint_fast32_t uCount)
{
    errno = 0;
    if (file == nullptr)
        return PositionedIo::writeAt(iDescriptor, pKey, size_t(uCount) * 2, off_t(uLowest) * 2);
    file->clear();
    file->seekp(std::streamoff(uLowest) * 2);
    file->write(reinterpret_cast<const char*>(pKey), std::streamsize(uCount) * 2);
    // A failed seek skips the write with only failbit set.
    return !file->fail();
}
