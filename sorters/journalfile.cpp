#include "sorters/journalfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "runtime/durability.h"
#include "runtime/positionedio.h"
#include "runtime/sortfailure.h"

namespace JournalFile
{
int64_t nanosecondsOf(int64_t iSeconds, int64_t iNanoseconds)
{
    return iSeconds * 1000000000 + iNanoseconds;
}

// The clock the kernel stamps st_ctim with.
int64_t coarseNow()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return nanosecondsOf(now.tv_sec, now.tv_nsec);
}

namespace
{
uint64_t fnv1a(uint64_t uHash, const void* pData, size_t uBytes)
{
    const unsigned char* pByte = static_cast<const unsigned char*>(pData);
    for (size_t i = 0; i < uBytes; ++i)
        uHash = (uHash ^ pByte[i]) * 1099511628211ull;
    return uHash;
}
}

// FNV-1a over the bytes: enough to tell a whole journal from a torn or
// foreign one (trust comes from the owner and the mode, not from this).
uint64_t checksumOf(const Header& header, const std::vector<uint32_t>& aCount)
{
    return fnv1a(fnv1a(14695981039346656037ull, &header, sizeof header), aCount.data(),
                 aCount.size() * sizeof(uint32_t));
}

uint64_t checksumOf(const Progress& progress)
{
    return fnv1a(14695981039346656037ull, &progress, offsetof(Progress, uChecksum));
}

bool readAll(int iDescriptor, void* pData, size_t uBytes, off_t iOffset)
{
    const ssize_t iRead = PositionedIo::readAt(iDescriptor, pData, uBytes, iOffset);
    if (iRead >= 0 && size_t(iRead) != uBytes)
        errno = EIO;  // shorter than its size said
    return iRead >= 0 && size_t(iRead) == uBytes;
}

namespace
{
// Counts a block into two tables, for even and odd places: one table's
// increments of equal keys in a row wait on each other.
void countBlock(const uint16_t* pKey, size_t uKeys, std::vector<uint32_t>& aCount, std::vector<uint32_t>& aOddCount)
{
    size_t i = 0;
    for (; i + 1 < uKeys; i += 2)
    {
        ++aCount[pKey[i]];
        ++aOddCount[pKey[i + 1]];
    }
    if (i < uKeys)
        ++aCount[pKey[i]];
}
}

bool countKeys(int iDescriptor, uint64_t uKeyCount, std::vector<uint32_t>& aCount, std::vector<uint32_t>* pInCount,
               int64_t iInFirst, int64_t iInLast)
{
    aCount.assign(VALUE_COUNT, 0);
    if (pInCount != nullptr)
        pInCount->assign(VALUE_COUNT, 0);
    std::vector<uint32_t> aOddCount(VALUE_COUNT, 0);
    std::vector<uint16_t> aBlock(BLOCK_KEYS);
    for (uint64_t uFirst = 0; uFirst < uKeyCount; uFirst += BLOCK_KEYS)
    {
        const size_t uKeys = size_t(std::min<uint64_t>(BLOCK_KEYS, uKeyCount - uFirst));
        if (!readAll(iDescriptor, aBlock.data(), uKeys * 2, off_t(uFirst * 2)))
            return false;
        countBlock(aBlock.data(), uKeys, aCount, aOddCount);
        if (pInCount == nullptr)
            continue;
        const int64_t iFrom = std::max<int64_t>(iInFirst, int64_t(uFirst));
        const int64_t iTo = std::min<int64_t>(iInLast, int64_t(uFirst + uKeys) - 1);
        for (int64_t p = iFrom; p <= iTo; ++p)
            ++(*pInCount)[aBlock[size_t(p - int64_t(uFirst))]];
    }
    for (uint32_t v = 0; v < VALUE_COUNT; ++v)
        aCount[v] += aOddCount[v];
    return true;
}

namespace
{
// A piece of a count on several threads: at least this many keys, read
// 64 KB at a time, so that each thread holds little beside its counts.
const uint64_t PIECE_KEYS = uint64_t(1) << 20;
const size_t PIECE_BLOCK_KEYS = size_t(1) << 15;

// Counts the keys at uFrom .. uTo - 1 into aCount; false (errno set) when
// they cannot all be read.
bool countRange(int iDescriptor, uint64_t uFrom, uint64_t uTo, std::vector<uint32_t>& aCount)
{
    aCount.assign(VALUE_COUNT, 0);
    std::vector<uint32_t> aOddCount(VALUE_COUNT, 0);
    std::vector<uint16_t> aBlock(PIECE_BLOCK_KEYS);
    for (uint64_t uFirst = uFrom; uFirst < uTo; uFirst += PIECE_BLOCK_KEYS)
    {
        const size_t uKeys = size_t(std::min<uint64_t>(PIECE_BLOCK_KEYS, uTo - uFirst));
        if (!readAll(iDescriptor, aBlock.data(), uKeys * 2, off_t(uFirst * 2)))
            return false;
        countBlock(aBlock.data(), uKeys, aCount, aOddCount);
    }
    for (uint32_t v = 0; v < VALUE_COUNT; ++v)
        aCount[v] += aOddCount[v];
    return true;
}
}

// The count of countKeys, by pieces on up to uThreads threads (the calling
// one among them): the sort's first read of its range, while nothing else
// runs. A piece whose thread cannot start is counted on the calling thread.
bool countKeysAtOnce(int iDescriptor, uint64_t uKeyCount, std::vector<uint32_t>& aCount, unsigned uThreads)
{
    const uint64_t uPieces = std::min<uint64_t>(uThreads, uKeyCount / PIECE_KEYS);
    if (uPieces < 2)
        return countKeys(iDescriptor, uKeyCount, aCount);
    std::vector<std::vector<uint32_t> > aPieceCount(uPieces);
    std::vector<int> aError(uPieces, 0);
    const auto count = [&](uint64_t p) {
        try
        {
            errno = 0;
            if (!countRange(iDescriptor, uKeyCount * p / uPieces, uKeyCount * (p + 1) / uPieces, aPieceCount[p]))
                aError[p] = errno != 0 ? errno : EIO;
        }
        catch (const std::bad_alloc&)
        {
            aError[p] = ENOMEM;
        }
    };
    std::vector<std::thread> aThread;
    uint64_t uStarted = 1;
    try
    {
        for (; uStarted < uPieces; ++uStarted)
            aThread.emplace_back(count, uStarted);
    }
    catch (const std::system_error&)
    {
        // Counted below, here.
    }
    count(0);
    for (uint64_t p = uStarted; p < uPieces; ++p)
        count(p);
    for (std::thread& thread : aThread)
        thread.join();
    aCount.assign(VALUE_COUNT, 0);
    for (uint64_t p = 0; p < uPieces; ++p)
    {
        if (aError[p] != 0)
        {
            errno = aError[p];
            return false;
        }
        for (uint32_t v = 0; v < VALUE_COUNT; ++v)
            aCount[v] += aPieceCount[p][v];
    }
    return true;
}

std::string bootId()
{
    char aId[BOOT_ID_BYTES] = {};
    const int iFile = open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    if (iFile < 0)
        return "";
    const ssize_t iRead = read(iFile, aId, sizeof aId - 1);
    close(iFile);
    return iRead > 0 ? std::string(aId, size_t(iRead)) : std::string();
}

BirthTime birthTimeOf(int iDescriptor)
{
    BirthTime birth;
    struct statx status;
    if (statx(iDescriptor, "", AT_EMPTY_PATH, STATX_BTIME, &status) == 0 && (status.stx_mask & STATX_BTIME) != 0)
    {
        birth.isKnown = true;
        birth.iSeconds = status.stx_btime.tv_sec;
        birth.uNanoseconds = status.stx_btime.tv_nsec;
    }
    return birth;
}
}
