#include "buffers/blockwriter.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "runtime/hugepages.h"
#include "runtime/sortcounters.h"
#include "runtime/sortfailure.h"

BlockWriter::BlockWriter(std::fstream* output, uint32_t uBlockSize, const char* sFailureText)
    : outputFile(output), sFailure(sFailureText), isBehind(uBlockSize / 2 >= THREAD_MIN_KEYS),
      uHalfSize(uBlockSize / 2), pPending(nullptr), uPending(0), uWrittenUncounted(0), isWriting(false), isEnding(false)
{
    // Written here, the block is one queue of the whole size, as a plain
    // buffer's: its writes come at the same keys.
    if (!isBehind)
        uHalfSize = std::max<uint32_t>(uBlockSize, 1);
    // Uninitialised: pages the keys never reach cost nothing.
    aKey.reset(new key_type[isBehind ? 2 * uHalfSize : uHalfSize]);
    HugePages::advise(aKey.get(), (isBehind ? 2 * size_t(uHalfSize) : uHalfSize) * sizeof(key_type));
    pFill = aKey.get();
    pNext = pFill;
    pEnd = pFill + uHalfSize;
    if (!isBehind)
        return;
    try
    {
        thread = std::thread(&BlockWriter::run, this);
    }
    catch (const std::system_error& error)
    {
        // The system's reason alone (EAGAIN) would not say what failed to start.
        throw std::system_error(error.code(), "cannot start the block writer's thread");
    }
}

BlockWriter::~BlockWriter()
{
    if (!thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        isEnding = true;
    }
    changed.notify_all();
    thread.join();
}

// Pieces of IoCount's block size, each one checked: a stream that had failed
// before (a seek) skips a write and only sets failbit, which would lose the
// keys without a word.
void BlockWriter::writeBlock(const key_type* aBlock, size_t uCount)
{
    for (size_t uFirst = 0; uFirst < uCount; uFirst += IoCount::MAX_BLOCK_KEYS)
    {
        const size_t uPiece = std::min<size_t>(IoCount::MAX_BLOCK_KEYS, uCount - uFirst);
        errno = 0;
        outputFile->write(reinterpret_cast<const char*>(aBlock + uFirst), std::streamsize(uPiece) * 2);
        if (outputFile->fail())
            throwStreamFailure(*outputFile, sFailure);
        if (!isBehind)
        {
            IoCount::addWritten(uPiece);
            continue;
        }
        // Counted by the owner: the counters and their observer live on its
        // thread.
        {
            std::lock_guard<std::mutex> lock(mutex);
            uWrittenUncounted += uPiece;
        }
        changed.notify_all();
    }
}

void BlockWriter::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        changed.wait(lock, [this] { return isWriting || isEnding; });
        // A write under way is finished before the thread ends.
        if (!isWriting)
            return;
        lock.unlock();
        std::exception_ptr error;
        try
        {
            writeBlock(pPending, uPending);
        }
        catch (...)
        {
            error = std::current_exception();
        }
        lock.lock();
        failure = error;
        isWriting = false;
        changed.notify_all();
    }
}

// Counts the keys as each piece arrives, so that a long wait still calls the
// block observer (the window's pump) as often as a plain buffer's write-out.
void BlockWriter::waitForWrite(std::unique_lock<std::mutex>& lock)
{
    for (;;)
    {
        changed.wait(lock, [this] { return !isWriting || uWrittenUncounted > 0; });
        const size_t uWritten = uWrittenUncounted;
        uWrittenUncounted = 0;
        const bool isIdle = !isWriting;
        if (uWritten > 0)
        {
            lock.unlock();
            IoCount::addWritten(uWritten);
            lock.lock();
        }
        if (isIdle && uWrittenUncounted == 0)
            break;
    }
    if (failure)
        std::rethrow_exception(failure);
}

void BlockWriter::handOff()
{
    const size_t uCount = size_t(pNext - pFill);
    // From here on the half is given away, even when this throws: a write
    // after a failure must never run past its end.
    pNext = pFill;
    if (!isBehind)
    {
        if (failure)
            std::rethrow_exception(failure);
        try
        {
            writeBlock(pFill, uCount);
        }
        catch (...)
        {
            failure = std::current_exception();
            throw;
        }
        return;
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        waitForWrite(lock);
        pPending = pFill;
        uPending = uCount;
        isWriting = true;
    }
    changed.notify_all();
    pFill = pFill == aKey.get() ? aKey.get() + uHalfSize : aKey.get();
    pNext = pFill;
    pEnd = pFill + uHalfSize;
}

void BlockWriter::flush()
{
    if (pNext != pFill)
        handOff();
    if (isBehind)
    {
        std::unique_lock<std::mutex> lock(mutex);
        waitForWrite(lock);
    }
    else if (failure)
        std::rethrow_exception(failure);
    errno = 0;
    outputFile->flush();
    if (outputFile->bad())
        throwStreamFailure(*outputFile, sFailure);
}
