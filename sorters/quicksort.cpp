#include "sorters/quicksort.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "buffers/buffer.h"
#include "keys/availablekeys.h"
#include "buffers/reversebuffer.h"
#include "runtime/eventpump.h"
#include "runtime/filelock.h"
#include "runtime/sortfailure.h"
#include "runtime/sortprogress.h"
#include "runtime/sortcounters.h"

namespace
{
// Makes sure that every in-place write of the sort can succeed before the
// first key moves: a file-size limit below the sorted range would cut the
// writes, and the disk blocks of a sparse range are reserved now, so that a
// full disk refuses the sort instead of failing it halfway.
void reserveRange(int iDescriptor, uint32_t uKeyQuantity, const char* sFileName)
{
    const off_t uBytes = off_t(uKeyQuantity) * 2;
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && rlim_t(uBytes) > limit.rlim_cur)
        throwSystemError(EFBIG, std::string("cannot rewrite ") + sFileName);
    if (uBytes > 0 && fallocate(iDescriptor, FALLOC_FL_KEEP_SIZE, 0, uBytes) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        throwSystemError(std::string("cannot reserve room for ") + sFileName);
}

// Puts a stream at key position iPosition, for reading and for writing. A
// seek that fails would skip the next transfer silently, so it fails the sort.
void seekChecked(std::fstream& file, int_fast32_t iPosition, const char* sFileName)
{
    file.clear();
    errno = 0;
    file.seekg(std::streamoff(iPosition) * 2);
    file.seekp(std::streamoff(iPosition) * 2);
    if (file.fail())
        throwSystemError(std::string("cannot seek in ") + sFileName);
}

// Writes keys at key positions iFirst, iFirst + 1, ...; false on failure.
bool writeAt(std::fstream& file, int_fast32_t iFirst, const std::vector<key_type>& aKey)
{
    if (aKey.empty())
        return true;
    file.seekp(std::streamoff(iFirst) * 2);
    file.write(reinterpret_cast<const char*>(aKey.data()), std::streamsize(aKey.size()) * 2);
    return !file.fail();
}

// isChosen ? chosen : other, by a mask: gcc compiled the conditional into a
// branch, which mispredicts as often as the condition is random.
inline int_fast32_t selectIf(bool isChosen, int_fast32_t chosen, int_fast32_t other)
{
    const int_fast32_t mask = -int_fast32_t(isChosen);
    return (chosen & mask) | (other & ~mask);
}

// A key the sort counted on is not there: the file shrank under the sort.
[[noreturn]] void throwInputShrank(const char* sFileName)
{
    throw InputChanged(std::string(sFileName) + ": the input changed while it was sorted (it is shorter)");
}
}

Quicksort::Quicksort() : sFileName(""), uKeyQuantity(0), uMemorySize(0), uBufferSize(0) {}

uint32_t Quicksort::AreaCapacity(uint32_t uMemorySize, uint32_t uBufferSize)
{
    const int64_t iCapacity = (int64_t(uMemorySize) - int64_t(uBufferSize)) / 24;
    return iCapacity < 2 ? 2 : uint32_t(iCapacity);
}

uint32_t Quicksort::BufferCapacity(uint32_t uBufferSize)
{
    uint32_t uCapacity = uBufferSize;
    if (uCapacity > 3)
    {
        uCapacity /= 4;
        if (uCapacity > 2)
            uCapacity /= 2;
    }
    return std::max<uint32_t>(uCapacity, 1);
}

void Quicksort::Sort(const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t uBufferSize)
{
    // One in-place sort of a file at a time, and none while a merge reads it.
    const FileLock fileLock(sFileName, O_RDWR, FileLock::Mode::Exclusive);
    this->sFileName = sFileName;
    this->uKeyQuantity = availableKeys(fileLock.descriptor(), uKeyQuantity);
    this->uMemorySize = AreaCapacity(uMemorySize, uBufferSize);
    this->uBufferSize = BufferCapacity(uBufferSize);
    SortStatistics::setKeysSorted(this->uKeyQuantity);
    reserveRange(fileLock.descriptor(), this->uKeyQuantity, sFileName);
    // The streams are opened on the locked file itself, whatever its name
    // leads to meanwhile.
    const std::ios::openmode mode = std::ios::in | std::ios::out | std::ios::binary;
    std::fstream lowerReadFile;
    std::fstream lowerWriteFile;
    std::fstream upperFile;
    openStream(lowerReadFile, fileLock.descriptor(), sFileName, mode);
    openStream(lowerWriteFile, fileLock.descriptor(), sFileName, mode);
    openStream(upperFile, fileLock.descriptor(), sFileName, mode);
    EventPump::pumpEventsNow();
    Run(lowerReadFile, lowerWriteFile, upperFile, 0, int_fast32_t(this->uKeyQuantity) - 1);
    lowerWriteFile.close();
    upperFile.close();
    lowerReadFile.close();
}

// Sorts left..right. The smaller piece is sorted first by a recursive call
// and the larger one by the loop, so the depth stays logarithmic.
void Quicksort::Run(std::fstream& lowerReadFile, std::fstream& lowerWriteFile, std::fstream& upperFile,
                    int_fast32_t left, int_fast32_t right)
{
    for (;;)
    {
        EventPump::pumpEventsNow();
        if (right - left <= 0)
            return;
        SortStatistics::addPass();
        // A step reads and writes each key of its stretch once.
        SortProgress::beginStage(SortProgress::Stage::Partition, SortStatistics::figures().uPasses, 0,
                                 2 * uint64_t(right - left + 1));
        const std::pair<int_fast32_t, int_fast32_t> bounds =
            Partition(lowerReadFile, lowerWriteFile, upperFile, left, right);
        const int_fast32_t i = bounds.first;
        const int_fast32_t j = bounds.second;
        if (i - left < right - j)
        {
            Run(lowerReadFile, lowerWriteFile, upperFile, left, i);
            left = j;
        }
        else
        {
            Run(lowerReadFile, lowerWriteFile, upperFile, j, right);
            right = i;
        }
    }
}

// One partition step over left..right. Afterwards i + 1 .. j - 1 hold their
// final keys, every key in left..i is no greater and every key in j..right
// no smaller. Keys strictly outside the band [lowerLimit, upperLimit] go
// straight to their end; the others pass through the area, which hands its
// least or greatest key to the end that has received fewer keys.
std::pair<int_fast32_t, int_fast32_t> Quicksort::Partition(std::fstream& lowerReadFile, std::fstream& lowerWriteFile,
                                                           std::fstream& upperFile, int_fast32_t left,
                                                           int_fast32_t right)
{
    Bounds bounds = {left, left, right, right};
    Key lowerLimit(KEY_MIN);
    Key upperLimit(KEY_MAX);
    int_fast32_t i = left - 1;
    int_fast32_t j = right + 1;
    bool isReadEnd = true;
    Key auxKey(0);

    seekChecked(lowerReadFile, left, sFileName);
    seekChecked(lowerWriteFile, left, sFileName);
    // No buffer needs more room than the stretch has keys.
    const uint32_t uCapacity = uint32_t(std::min<int_fast64_t>(uBufferSize, right - left + 1));
    // Declared so that they are destroyed upper writer first, lower reader last.
    Buffer lowerReadBuffer(&lowerReadFile, uCapacity);
    Buffer lowerWriteBuffer(&lowerWriteFile, uCapacity);
    ReverseBuffer upperReadBuffer(&upperFile, uint_fast32_t(right), uCapacity);
    ReverseBuffer upperWriteBuffer(&upperFile, uint_fast32_t(right), uCapacity);

    // Inlined by force: called at four places in the loop that moves every
    // key, and as a call it kept the bounds and the key in memory.
    auto readEnd = [&](bool isUpper) __attribute__((always_inline))
    {
        // Every position read was counted into the stretch: a key that is
        // not there is an error, never an old key read again.
        if (isUpper)
        {
            if (!upperReadBuffer.read(auxKey))
                throwInputShrank(sFileName);
            --bounds.upperRead;
            isReadEnd = false;
        }
        else
        {
            if (!lowerReadBuffer.read(auxKey))
                throwInputShrank(sFileName);
            ++bounds.lowerRead;
            isReadEnd = true;
        }
    };

    // Wherever this can throw (a failed transfer, a stop at a pump), no key
    // is in flight: the area holds exactly one key per hole, and a key
    // handed to a writer already counts at its place.
    try
    {
        while (bounds.lowerRead <= bounds.upperRead)
        {
            if (aKey.size() < uMemorySize - 1)
            {
                readEnd(isReadEnd);
                aKey.insert(auxKey);
                EventPump::pumpEvents();
                continue;
            }
            // Read where a free, already-read position must be made first.
            if (bounds.upperRead == bounds.upperWrite)
                readEnd(true);
            else if (bounds.lowerRead == bounds.lowerWrite)
                readEnd(false);
            else
                readEnd(isReadEnd);

            // A key outside the band goes to its end. Which end is a coin
            // toss on random keys, so it is chosen without a branch: both
            // writers are offered the key, one takes it.
            // The band test is one unsigned comparison (the limits never
            // cross while the area holds a key): as two, gcc branched on each.
            const bool isUpper = upperLimit.getKey() < auxKey.getKey();
            const bool isLower = auxKey.getKey() < lowerLimit.getKey();
            if (uint16_t(auxKey.getKey() - lowerLimit.getKey()) > uint16_t(upperLimit.getKey() - lowerLimit.getKey()))
            {
                j = selectIf(isUpper, bounds.upperWrite, j);
                bounds.upperWrite -= isUpper;
                i = selectIf(isLower, bounds.lowerWrite, i);
                bounds.lowerWrite += isLower;
                upperWriteBuffer.writeIf(auxKey, isUpper);
                lowerWriteBuffer.writeIf(auxKey, isLower);
                EventPump::pumpEvents();
            }
            else
            {
                aKey.insert(auxKey);
                EventPump::pumpEvents();
                if (bounds.lowerWrite - left < right - bounds.upperWrite)
                {
                    auxKey = ExtractMinorKey(aKey);
                    lowerLimit = auxKey;
                    ++bounds.lowerWrite;
                    lowerWriteBuffer.write(auxKey);
                }
                else
                {
                    auxKey = ExtractGreaterKey(aKey);
                    upperLimit = auxKey;
                    --bounds.upperWrite;
                    upperWriteBuffer.write(auxKey);
                }
                EventPump::pumpEvents();
            }
        }
        // The area holds exactly the keys for lowerWrite .. upperWrite.
        while (bounds.lowerWrite <= bounds.upperWrite && !aKey.empty())
        {
            ++bounds.lowerWrite;
            lowerWriteBuffer.write(ExtractMinorKey(aKey));
            EventPump::pumpEvents();
        }
        upperWriteBuffer.flush();
        lowerWriteBuffer.flush();
    }
    catch (...)
    {
        PutBack(lowerWriteFile, upperFile, lowerWriteBuffer.takeQueuedKeys(), upperWriteBuffer.takeQueuedKeys(),
                bounds);
        throw;
    }
    return std::make_pair(i, j);
}

// Undoes what a stopped partition step holds in memory: the keys queued in
// the writers go to the places they were counted at, and the area's keys
// fill the holes the reads left, lowerWrite .. lowerRead - 1 and
// upperRead + 1 .. upperWrite. The stretch then holds exactly the keys it
// held before the step, and the file as a whole its original keys.
void Quicksort::PutBack(std::fstream& lowerWriteFile, std::fstream& upperFile,
                        const std::vector<key_type>& aLowerQueued, const std::vector<key_type>& aUpperQueued,
                        const Bounds& bounds)
{
    std::vector<key_type> aHeld;
    aHeld.reserve(size_t(aKey.size()));
    while (!aKey.empty())
        aHeld.push_back(ExtractMinorKey(aKey).getKey());
    // While keys are read the holes are lowerWrite .. lowerRead - 1 and
    // upperRead + 1 .. upperWrite. Once every key is read they are one
    // stretch, lowerWrite .. upperWrite, and the area's keys go out from
    // lowerWrite on, past lowerRead: all of them go back there.
    const bool isReadOver = bounds.lowerRead > bounds.upperRead;
    const int_fast32_t uLowerHoles =
        isReadOver ? bounds.upperWrite - bounds.lowerWrite + 1 : bounds.lowerRead - bounds.lowerWrite;
    const int_fast32_t uUpperHoles = isReadOver ? 0 : bounds.upperWrite - bounds.upperRead;

    // What already reached the streams goes to the file first.
    lowerWriteFile.clear();
    lowerWriteFile.flush();
    upperFile.clear();
    upperFile.flush();
    bool isPutBack = !lowerWriteFile.bad() && !upperFile.bad() && uLowerHoles >= 0 && uUpperHoles >= 0 &&
                     int_fast64_t(aHeld.size()) == int_fast64_t(uLowerHoles) + uUpperHoles;
    if (isPutBack)
    {
        isPutBack = writeAt(upperFile, bounds.lowerWrite - int_fast32_t(aLowerQueued.size()), aLowerQueued);
        // The upper writer's first queued key belongs highest.
        const std::vector<key_type> aUpperAscending(aUpperQueued.rbegin(), aUpperQueued.rend());
        isPutBack = writeAt(upperFile, bounds.upperWrite + 1, aUpperAscending) && isPutBack;
        isPutBack = writeAt(upperFile, bounds.lowerWrite,
                            std::vector<key_type>(aHeld.begin(), aHeld.begin() + std::ptrdiff_t(uLowerHoles))) &&
                    isPutBack;
        isPutBack = writeAt(upperFile, bounds.upperRead + 1,
                            std::vector<key_type>(aHeld.begin() + std::ptrdiff_t(uLowerHoles), aHeld.end())) &&
                    isPutBack;
        upperFile.flush();
        isPutBack = !upperFile.fail() && isPutBack;
    }
    if (!isPutBack)
        throwSystemError("keys held in memory could not be written back: the file may have lost keys");
}

Key Quicksort::ExtractMinorKey(KeyArea& aKey)
{
    return aKey.extractLeast();
}

Key Quicksort::ExtractGreaterKey(KeyArea& aKey)
{
    return aKey.extractGreatest();
}
