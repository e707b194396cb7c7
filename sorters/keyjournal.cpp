#include "sorters/keyjournal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "runtime/positionedio.h"
#include "runtime/sortfailure.h"

namespace
{
const uint32_t VALUE_COUNT = 65536;
const char JOURNAL_SUFFIX[] = ".sortbench-journal";
const char MAGIC[16] = "sortbench-jrnl1";
// Keys read or rewritten at a time: 1 MB.
const size_t BLOCK_KEYS = size_t(1) << 19;

struct Header
{
    char aMagic[16];
    uint64_t uInode;
    uint64_t uSize;  // of the whole file, in bytes
    uint64_t uKeyCount;
};

// A journal as it lies on disk: the header, a count per key value (indexed
// by the key's 16 bits), and a checksum of both.
struct Content
{
    Header header;
    std::vector<uint32_t> aCount;
};

uint64_t checksumOf(const Header& header, const std::vector<uint32_t>& aCount)
{
    // FNV-1a over the bytes: enough to tell a journal from anything else.
    uint64_t uHash = 14695981039346656037ull;
    const auto add = [&uHash](const void* pData, size_t uBytes) {
        const unsigned char* pByte = static_cast<const unsigned char*>(pData);
        for (size_t i = 0; i < uBytes; ++i)
            uHash = (uHash ^ pByte[i]) * 1099511628211ull;
    };
    add(&header, sizeof header);
    add(aCount.data(), aCount.size() * sizeof(uint32_t));
    return uHash;
}

std::string folderOf(const std::string& sPath)
{
    const size_t iSlash = sPath.rfind('/');
    return iSlash == std::string::npos ? "." : iSlash == 0 ? "/" : sPath.substr(0, iSlash);
}

// A folder that cannot be synced (EINVAL) keeps no name apart from its data.
bool syncFolder(const std::string& sFolder)
{
    const int iFolder = open(sFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (iFolder < 0)
        return false;
    const bool isSynced = fsync(iFolder) == 0 || errno == EINVAL;
    const int iError = errno;
    close(iFolder);
    errno = iError;
    return isSynced;
}

// Reads exactly uBytes at iOffset; a file shorter than that is an error.
bool readAll(int iDescriptor, void* pData, size_t uBytes, off_t iOffset)
{
    const ssize_t iRead = PositionedIo::readAt(iDescriptor, pData, uBytes, iOffset);
    if (iRead >= 0 && size_t(iRead) != uBytes)
        errno = EIO;  // shorter than its size said
    return iRead >= 0 && size_t(iRead) == uBytes;
}

// Counts each key value among the first uKeyCount keys; false (errno set)
// when they cannot all be read.
bool countKeys(int iDescriptor, uint64_t uKeyCount, std::vector<uint32_t>& aCount)
{
    aCount.assign(VALUE_COUNT, 0);
    // Two tables, for even and odd places: one table's increments of equal
    // keys in a row wait on each other.
    std::vector<uint32_t> aOddCount(VALUE_COUNT, 0);
    std::vector<uint16_t> aBlock(BLOCK_KEYS);
    for (uint64_t uFirst = 0; uFirst < uKeyCount; uFirst += BLOCK_KEYS)
    {
        const size_t uKeys = size_t(std::min<uint64_t>(BLOCK_KEYS, uKeyCount - uFirst));
        if (!readAll(iDescriptor, aBlock.data(), uKeys * 2, off_t(uFirst * 2)))
            return false;
        size_t i = 0;
        for (; i + 1 < uKeys; i += 2)
        {
            ++aCount[aBlock[i]];
            ++aOddCount[aBlock[i + 1]];
        }
        if (i < uKeys)
            ++aCount[aBlock[i]];
    }
    for (uint32_t v = 0; v < VALUE_COUNT; ++v)
        aCount[v] += aOddCount[v];
    return true;
}

// Reads a journal; false when it is not one (short, or its checksum wrong).
bool readJournal(int iJournal, Content& content)
{
    content.aCount.assign(VALUE_COUNT, 0);
    uint64_t uChecksum = 0;
    struct stat status;
    const off_t iSize = off_t(sizeof(Header) + VALUE_COUNT * sizeof(uint32_t) + sizeof uChecksum);
    return fstat(iJournal, &status) == 0 && status.st_size == iSize &&
           readAll(iJournal, &content.header, sizeof(Header), 0) &&
           readAll(iJournal, content.aCount.data(), VALUE_COUNT * sizeof(uint32_t), off_t(sizeof(Header))) &&
           readAll(iJournal, &uChecksum, sizeof uChecksum, iSize - off_t(sizeof uChecksum)) &&
           std::memcmp(content.header.aMagic, MAGIC, sizeof MAGIC) == 0 &&
           uChecksum == checksumOf(content.header, content.aCount);
}

std::string reasonOf(const std::string& sWhat)
{
    return sWhat + ": " + std::strerror(errno != 0 ? errno : EIO);
}
}

std::string SortJournal::pathFor(const std::string& sFileName)
{
    const size_t iSlash = sFileName.rfind('/');
    if (iSlash == std::string::npos)
        return "." + sFileName + JOURNAL_SUFFIX;
    return sFileName.substr(0, iSlash + 1) + "." + sFileName.substr(iSlash + 1) + JOURNAL_SUFFIX;
}

SortJournal::SortJournal(int iDescriptor, const std::string& sFileName, uint32_t uKeyCount)
    : iDescriptor(iDescriptor), sFileName(sFileName), sPath(pathFor(sFileName)), isRemoved(false)
{
    struct stat status;
    if (lstat(sPath.c_str(), &status) == 0)
        throwSystemError(EEXIST, sFileName + ": an interrupted sort left its journal " + sPath +
                                     "; recover the file first (sortbench-cli recover)");
    Content content;
    if (fstat(iDescriptor, &status) != 0 || !countKeys(iDescriptor, uKeyCount, content.aCount))
        throwSystemError("cannot count the keys of " + sFileName + " for its journal");
    std::memcpy(content.header.aMagic, MAGIC, sizeof MAGIC);
    content.header.uInode = uint64_t(status.st_ino);
    content.header.uSize = uint64_t(status.st_size);
    content.header.uKeyCount = uKeyCount;
    const uint64_t uChecksum = checksumOf(content.header, content.aCount);

    // Written whole under a temporary name, synced, then named: a journal
    // under its name is always whole.
    std::string sTemporary = folderOf(sPath) + "/.sortbench-journal.XXXXXX";
    const int iJournal = mkostemp(&sTemporary[0], O_CLOEXEC);
    if (iJournal < 0)
        throwSystemError("cannot write the journal of " + sFileName);
    bool isWritten =
        PositionedIo::writeAt(iJournal, &content.header, sizeof(Header), 0) &&
        PositionedIo::writeAt(iJournal, content.aCount.data(), VALUE_COUNT * sizeof(uint32_t), sizeof(Header)) &&
        PositionedIo::writeAt(iJournal, &uChecksum, sizeof uChecksum,
                              off_t(sizeof(Header) + VALUE_COUNT * sizeof(uint32_t))) &&
        fsync(iJournal) == 0;
    int iError = errno;
    if (close(iJournal) != 0 && isWritten)
    {
        isWritten = false;
        iError = errno;
    }
    if (isWritten && std::rename(sTemporary.c_str(), sPath.c_str()) != 0)
    {
        isWritten = false;
        iError = errno;
    }
    if (!isWritten)
    {
        unlink(sTemporary.c_str());
        throwSystemError(iError, "cannot write the journal of " + sFileName);
    }
    if (!syncFolder(folderOf(sPath)))
    {
        iError = errno;
        unlink(sPath.c_str());
        throwSystemError(iError, "cannot write the journal of " + sFileName);
    }
    aCount.swap(content.aCount);
}

const std::vector<uint32_t>& SortJournal::keyCounts() const
{
    return aCount;
}

void SortJournal::remove()
{
    if (isRemoved)
        return;
    if (unlink(sPath.c_str()) != 0 && errno != ENOENT)
        throwSystemError("cannot remove the journal of " + sFileName);
    isRemoved = true;
    if (!syncFolder(folderOf(sPath)))
        throwSystemError("cannot remove the journal of " + sFileName);
}

bool SortJournal::removeAtExit() noexcept
{
    if (isRemoved)
        return true;
    if (fsync(iDescriptor) != 0 || unlink(sPath.c_str()) != 0)
        return false;
    isRemoved = true;
    return true;
}

namespace KeyJournal
{
Recovery recover(const std::string& sFileName)
{
    Recovery recovery;
    const std::string sPath = SortJournal::pathFor(sFileName);
    const int iJournal = open(sPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (iJournal < 0)
    {
        if (errno != ENOENT)
        {
            recovery.status = Recovery::Status::Failed;
            recovery.sReason = reasonOf("cannot read the journal " + sPath);
        }
        return recovery;
    }
    Content content;
    const bool isJournal = readJournal(iJournal, content);
    close(iJournal);

    const int iFile = open(sFileName.c_str(), O_RDWR | O_CLOEXEC);
    if (iFile < 0)
    {
        recovery.status = Recovery::Status::Failed;
        recovery.sReason = reasonOf("cannot open " + sFileName);
        return recovery;
    }
    // A sort that holds the file now wrote the journal: it is not a
    // leftover. The lock, kept to the end, keeps a sort out meanwhile.
    if (flock(iFile, LOCK_EX | LOCK_NB) != 0)
    {
        recovery.status = errno == EWOULDBLOCK ? Recovery::Status::Busy : Recovery::Status::Failed;
        recovery.sReason = errno == EWOULDBLOCK ? "another sort is using it" : reasonOf("cannot lock " + sFileName);
        close(iFile);
        return recovery;
    }
    const auto finish = [&](Recovery::Status status, const std::string& sReason) {
        recovery.status = status;
        recovery.sReason = sReason;
        close(iFile);
        return recovery;
    };
    struct stat status;
    if (fstat(iFile, &status) != 0)
        return finish(Recovery::Status::Failed, reasonOf("cannot read the size of " + sFileName));
    uint64_t uJournalKeys = 0;
    for (uint32_t uCount : content.aCount)
        uJournalKeys += uCount;
    if (!isJournal || uJournalKeys != content.header.uKeyCount)
        return finish(Recovery::Status::Mismatch, "its journal " + sPath + " is damaged; left alone");
    if (content.header.uInode != uint64_t(status.st_ino))
        return finish(Recovery::Status::Mismatch, "its journal " + sPath + " is of another file; left alone");
    if (content.header.uSize != uint64_t(status.st_size) || 2 * content.header.uKeyCount > uint64_t(status.st_size))
        return finish(Recovery::Status::Mismatch, "its journal " + sPath + " is of a file of another size; left alone");

    std::vector<uint32_t> aFileCount;
    if (!countKeys(iFile, content.header.uKeyCount, aFileCount))
        return finish(Recovery::Status::Failed, reasonOf("cannot read " + sFileName));
    // Keys are 2 bytes at even offsets, never across a sector, and a disk
    // writes a sector whole or not at all: after a power cut each position
    // holds the key it had or the key written over it, never half of each.
    // So the range holds keyCount whole keys, and what a crash lost shows
    // as values in excess (stale copies left where a key was taken away)
    // exactly balanced by values missing (the keys that were in memory).
    std::vector<uint32_t> aExcess(VALUE_COUNT, 0);
    std::vector<uint32_t> aMissing(VALUE_COUNT, 0);
    for (uint32_t v = 0; v < VALUE_COUNT; ++v)
    {
        aExcess[v] = aFileCount[v] > content.aCount[v] ? aFileCount[v] - content.aCount[v] : 0;
        aMissing[v] = content.aCount[v] > aFileCount[v] ? content.aCount[v] - aFileCount[v] : 0;
    }
    std::vector<uint16_t> aBlock(BLOCK_KEYS);
    uint32_t iMissing = 0;
    bool isSorted = true;
    int32_t iPrevious = INT32_MIN;
    for (uint64_t uFirst = 0; uFirst < content.header.uKeyCount; uFirst += BLOCK_KEYS)
    {
        const size_t uKeys = size_t(std::min<uint64_t>(BLOCK_KEYS, content.header.uKeyCount - uFirst));
        if (!readAll(iFile, aBlock.data(), uKeys * 2, off_t(uFirst * 2)))
            return finish(Recovery::Status::Failed, reasonOf("cannot read " + sFileName));
        bool isChanged = false;
        for (size_t i = 0; i < uKeys; ++i)
        {
            if (aExcess[aBlock[i]] > 0)
            {
                --aExcess[aBlock[i]];
                while (aMissing[iMissing] == 0)
                    ++iMissing;
                --aMissing[iMissing];
                aBlock[i] = uint16_t(iMissing);
                ++recovery.uKeysRestored;
                isChanged = true;
            }
            const int32_t iKey = int16_t(aBlock[i]);
            isSorted = isSorted && iPrevious <= iKey;
            iPrevious = iKey;
        }
        if (isChanged && !PositionedIo::writeAt(iFile, aBlock.data(), uKeys * 2, off_t(uFirst * 2)))
            return finish(Recovery::Status::Failed, reasonOf("cannot write " + sFileName));
    }
    // The keys are on disk before the journal that could restore them goes.
    if (fsync(iFile) != 0)
        return finish(Recovery::Status::Failed, reasonOf("cannot sync " + sFileName));
    if (unlink(sPath.c_str()) != 0 || !syncFolder(folderOf(sPath)))
        return finish(Recovery::Status::Failed, reasonOf("cannot remove the journal " + sPath));
    recovery.isSorted = isSorted;
    return finish(Recovery::Status::Restored, "");
}

std::string grouped(uint64_t uCount)
{
    std::string sDigits = std::to_string(uCount);
    for (size_t i = sDigits.size(); i > 3; i -= 3)
        sDigits.insert(i - 3, " ");
    return sDigits;
}

std::string describe(const Recovery& recovery, const std::string& sShownName)
{
    switch (recovery.status)
    {
    case Recovery::Status::None:
        return "";
    case Recovery::Status::Restored:
        return sShownName + ": " + grouped(recovery.uKeysRestored) + (recovery.uKeysRestored == 1 ? " key" : " keys") +
               " restored after an interrupted sort; the file is " + (recovery.isSorted ? "sorted" : "not sorted");
    case Recovery::Status::Busy:
    case Recovery::Status::Mismatch:
    case Recovery::Status::Failed:
        break;
    }
    return sShownName + ": " + recovery.sReason;
}
}
