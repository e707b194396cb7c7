#include "sorters/keyjournal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstddef>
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

namespace
{
const uint32_t VALUE_COUNT = 65536;
const char JOURNAL_SUFFIX[] = ".sortbench-journal";
const char MAGIC[16] = "sortbench-jrnl2";
// The format before the checks of content: recognised, never applied.
const char OLD_MAGIC[16] = "sortbench-jrnl1";
// Keys read or rewritten at a time: 1 MB.
const size_t BLOCK_KEYS = size_t(1) << 19;
const size_t BOOT_ID_BYTES = 40;
// How long after its last heartbeat a sort may still have written the file:
// the heartbeat's period, a write that blocked, the coarse clock's tick.
const int64_t WRITE_AFTER_BEAT_NANOSECONDS = 1000000000;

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

struct Header
{
    char aMagic[16];
    uint64_t uDevice;
    uint64_t uInode;
    uint64_t uSize;  // of the whole file, in bytes
    uint64_t uKeyCount;
    int64_t iBirthSeconds;
    uint32_t uBirthNanoseconds;
    uint32_t isBirthKnown;
    uint64_t uMostHeld;
    char aBootId[BOOT_ID_BYTES];
};

// Rewritten in place as the sort goes, with a checksum of its own.
struct Progress
{
    enum : uint32_t
    {
        NONE = 0,
        IN_STEP = 1,
        BETWEEN_STEPS = 2
    };
    uint32_t uState;
    uint32_t uPadding;
    int64_t iLeft;
    int64_t iRight;
    // Between steps the file's st_ctim after the last step; in a step the
    // time the sort was last alive.
    int64_t iChangeSeconds;
    int64_t iChangeNanoseconds;
    uint64_t uChecksum;
};

const off_t COUNTS_OFFSET = off_t(sizeof(Header));
const off_t CHECKSUM_OFFSET = COUNTS_OFFSET + off_t(VALUE_COUNT * sizeof(uint32_t));
const off_t PROGRESS_OFFSET = CHECKSUM_OFFSET + off_t(sizeof(uint64_t));
const off_t JOURNAL_SIZE = PROGRESS_OFFSET + off_t(sizeof(Progress));
// The old format's size: a header of 40 bytes, the counts, a checksum.
const off_t OLD_JOURNAL_SIZE = 40 + off_t(VALUE_COUNT * sizeof(uint32_t)) + 8;

// A journal as it lies on disk.
struct Content
{
    Header header;
    std::vector<uint32_t> aCount;
    Progress progress;
};

uint64_t fnv1a(uint64_t uHash, const void* pData, size_t uBytes)
{
    const unsigned char* pByte = static_cast<const unsigned char*>(pData);
    for (size_t i = 0; i < uBytes; ++i)
        uHash = (uHash ^ pByte[i]) * 1099511628211ull;
    return uHash;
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

using Durability::folderOf;
using Durability::syncFolderQuietly;

// Reads exactly uBytes at iOffset; a file shorter than that is an error.
bool readAll(int iDescriptor, void* pData, size_t uBytes, off_t iOffset)
{
    const ssize_t iRead = PositionedIo::readAt(iDescriptor, pData, uBytes, iOffset);
    if (iRead >= 0 && size_t(iRead) != uBytes)
        errno = EIO;  // shorter than its size said
    return iRead >= 0 && size_t(iRead) == uBytes;
}

// Counts each key value among the first uKeyCount keys; false (errno set)
// when they cannot all be read. Keys at positions iInFirst..iInLast are
// counted into aInCount as well, when it is given.
bool countKeys(int iDescriptor, uint64_t uKeyCount, std::vector<uint32_t>& aCount,
               std::vector<uint32_t>* pInCount = nullptr, int64_t iInFirst = 0, int64_t iInLast = -1)
{
    aCount.assign(VALUE_COUNT, 0);
    if (pInCount != nullptr)
        pInCount->assign(VALUE_COUNT, 0);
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

std::string reasonOf(const std::string& sWhat)
{
    return sWhat + ": " + std::strerror(errno != 0 ? errno : EIO);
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

struct BirthTime
{
    bool isKnown = false;
    int64_t iSeconds = 0;
    uint32_t uNanoseconds = 0;
};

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

std::string ownerName(uid_t uOwner)
{
    struct passwd entry;
    struct passwd* pFound = nullptr;
    std::vector<char> aText(4096);
    if (getpwuid_r(uOwner, &entry, aText.data(), aText.size(), &pFound) == 0 && pFound != nullptr)
        return pFound->pw_name;
    return "uid " + std::to_string(uOwner);
}

const char* kindOf(mode_t mode)
{
    return S_ISLNK(mode)                    ? "a symbolic link"
           : S_ISFIFO(mode)                 ? "a named pipe"
           : S_ISDIR(mode)                  ? "a folder"
           : S_ISSOCK(mode)                 ? "a socket"
           : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                            : "a file";
}

// Whether the link at sLink may be followed, by the kernel's
// fs.protected_symlinks rule whatever the sysctl says: in a sticky folder
// that anyone may write, only a link of the follower or of the folder's
// owner leads on.
bool isFollowable(const std::string& sLink, const struct stat& link)
{
    if (link.st_uid == geteuid())
        return true;
    struct stat folder;
    if (stat(folderOf(sLink).c_str(), &folder) != 0)
        return false;
    const mode_t shared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & shared) != shared || folder.st_uid == link.st_uid;
}

// Opens the key file for a recovery's writes; -1 (errno set) when it
// cannot, or may not: a link another user planted is not followed.
int openForRewrite(const std::string& sFileName)
{
    const int iFile = open(sFileName.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (iFile >= 0 || errno != ELOOP)
        return iFile;
    struct stat link;
    if (lstat(sFileName.c_str(), &link) != 0)
        return -1;
    if (!S_ISLNK(link.st_mode) || !isFollowable(sFileName, link))
    {
        errno = EACCES;
        return -1;
    }
    return open(sFileName.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

// An open key file and its journal, checked as far as the journal's
// content goes; what recover() writes with and inspect() reads.
class Examination
{
public:
    Examination() : iFile(-1), iJournal(-1) {}
    ~Examination()
    {
        if (iFile >= 0)
            close(iFile);
        if (iJournal >= 0)
            close(iJournal);
    }
    Examination(const Examination&) = delete;
    Examination& operator=(const Examination&) = delete;

    // isWriting: the file is opened for the recovery's writes and locked
    // for them; else for reading, and only looked at.
    KeyJournal::Finding run(const std::string& sFileName, bool isWriting);

    // The checks that tell newer content apart are waived: the user said
    // the file is the interrupted sort's (recover --force).
    bool isForced = false;

    int iFile;
    int iJournal;
    Content content;
    std::vector<uint32_t> aFileCount;
    bool isStepRange = false;  // the excess lies only in the step's range
    int64_t iStepLeft = 0;
    int64_t iStepRight = -1;

private:
    KeyJournal::Finding finding;
    KeyJournal::Finding& with(KeyJournal::Finding::State state, const std::string& sReason)
    {
        finding.state = state;
        finding.sReason = sReason;
        return finding;
    }
    KeyJournal::Finding& changed(const std::string& sFileName, const std::string& sHow)
    {
        finding.isChanged = true;
        return with(KeyJournal::Finding::State::Unusable,
                    sFileName + " changed after the interrupted sort (" + sHow + "); its journal is left alone");
    }
};

KeyJournal::Finding Examination::run(const std::string& sFileName, bool isWriting)
{
    using State = KeyJournal::Finding::State;
    finding.sJournal = SortJournal::pathFor(sFileName);
    if (finding.sJournal.empty())
        return finding;  // no journal can have this name
    // No link is followed and no FIFO waited on; a FIFO opened for reading
    // without blocking is still no regular file, and is turned away below.
    iJournal = open(finding.sJournal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat journal;
    if (iJournal < 0)
    {
        if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
            return finding;
        const int iError = errno;
        if (lstat(finding.sJournal.c_str(), &journal) != 0)
        {
            errno = iError;
            return with(State::Failed, reasonOf("cannot read the journal " + finding.sJournal));
        }
    }
    else if (fstat(iJournal, &journal) != 0)
        return with(State::Failed, reasonOf("cannot read the journal " + finding.sJournal));

    iFile = isWriting ? openForRewrite(sFileName) : open(sFileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat file;
    if (iFile < 0 || fstat(iFile, &file) != 0)
        return with(State::Failed, reasonOf("cannot open " + sFileName));
    if (!S_ISREG(file.st_mode))
        return with(State::Failed, sFileName + ": not a regular file");
    finding.uFileKeys = uint64_t(file.st_size) / 2;

    // Only a regular file of the file's owner (or of root) that no one else
    // may write can be this user's journal; anything else is never read.
    const std::string sOwner = "owner " + ownerName(journal.st_uid);
    if (!S_ISREG(journal.st_mode) || iJournal < 0)
        return with(State::Foreign, sOwner + ", " + kindOf(journal.st_mode));
    if (journal.st_uid != file.st_uid && journal.st_uid != 0)
        return with(State::Foreign, sOwner);
    if ((journal.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return with(State::Foreign, sOwner + ", writable by others");
    if (journal.st_size != JOURNAL_SIZE && journal.st_size != OLD_JOURNAL_SIZE)
        return with(State::Unusable, "its journal " + finding.sJournal + " is damaged (" +
                                         std::to_string(journal.st_size) + " bytes); it is left alone");

    // A sort that holds the file now wrote the journal: it is not a
    // leftover. A recovery's lock, kept to its end, keeps a sort out.
    if (flock(iFile, (isWriting ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? with(State::Busy, "another sort is using it")
                                    : with(State::Failed, reasonOf("cannot lock " + sFileName));

    content.aCount.assign(VALUE_COUNT, 0);
    uint64_t uChecksum = 0;
    if (!readAll(iJournal, content.header.aMagic, sizeof content.header.aMagic, 0))
        return with(State::Failed, reasonOf("cannot read the journal " + finding.sJournal));
    if (std::memcmp(content.header.aMagic, OLD_MAGIC, sizeof OLD_MAGIC) == 0)
        return with(State::Unusable, "its journal " + finding.sJournal +
                                         " was written by an earlier version, which recorded too little to tell "
                                         "this file's content from a newer one; it is left alone");
    if (journal.st_size != JOURNAL_SIZE)
        return with(State::Unusable, "its journal " + finding.sJournal + " is damaged; it is left alone");
    if (!readAll(iJournal, &content.header, sizeof(Header), 0) ||
        !readAll(iJournal, content.aCount.data(), VALUE_COUNT * sizeof(uint32_t), COUNTS_OFFSET) ||
        !readAll(iJournal, &uChecksum, sizeof uChecksum, CHECKSUM_OFFSET) ||
        !readAll(iJournal, &content.progress, sizeof(Progress), PROGRESS_OFFSET))
        return with(State::Failed, reasonOf("cannot read the journal " + finding.sJournal));
    uint64_t uJournalKeys = 0;
    for (uint32_t uCount : content.aCount)
        uJournalKeys += uCount;
    if (std::memcmp(content.header.aMagic, MAGIC, sizeof MAGIC) != 0 ||
        uChecksum != checksumOf(content.header, content.aCount) || uJournalKeys != content.header.uKeyCount)
        return with(State::Unusable, "its journal " + finding.sJournal + " is damaged; it is left alone");
    finding.uKeysCovered = content.header.uKeyCount;

    // This very file: its inode (a copy of the disk keeps it), its birth,
    // its size.
    if (content.header.uInode != uint64_t(file.st_ino))
        return with(State::Unusable, "its journal " + finding.sJournal + " is of another file; it is left alone");
    const BirthTime birth = birthTimeOf(iFile);
    if (content.header.isBirthKnown != 0 && birth.isKnown && !isForced &&
        (content.header.iBirthSeconds != birth.iSeconds || content.header.uBirthNanoseconds != birth.uNanoseconds))
        return changed(sFileName, "it was made anew");
    if (2 * content.header.uKeyCount > uint64_t(file.st_size))
        return with(State::Unusable, "its journal " + finding.sJournal + " counts more keys than " + sFileName +
                                         " holds; it is left alone");
    if (content.header.uSize != uint64_t(file.st_size) && !isForced)
        return changed(sFileName, "its size is " + std::to_string(file.st_size) + " bytes, not " +
                                      std::to_string(content.header.uSize));

    // The page cache the sort wrote is the one read now: no power cut came
    // between, so the unsynced records and the bound on lost keys hold.
    const std::string sBoot = bootId();
    const bool isSameCache =
        !sBoot.empty() && content.header.uDevice == uint64_t(file.st_dev) &&
        sBoot == std::string(content.header.aBootId, strnlen(content.header.aBootId, sizeof content.header.aBootId));
    const Progress& progress = content.progress;
    const bool isProgressKnown = isSameCache && progress.uChecksum == checksumOf(progress);
    if (isProgressKnown && progress.uState == Progress::BETWEEN_STEPS &&
        (progress.iChangeSeconds != int64_t(file.st_ctim.tv_sec) ||
         progress.iChangeNanoseconds != int64_t(file.st_ctim.tv_nsec)) &&
        !isForced)
        return changed(sFileName, "it was written after the sort's last write");
    if (isProgressKnown && progress.uState == Progress::IN_STEP &&
        nanosecondsOf(file.st_ctim.tv_sec, file.st_ctim.tv_nsec) >
            nanosecondsOf(progress.iChangeSeconds, progress.iChangeNanoseconds) + WRITE_AFTER_BEAT_NANOSECONDS &&
        !isForced)
        return changed(sFileName, "it was written after the sort had stopped");
    isStepRange = !isForced && isProgressKnown && progress.uState == Progress::IN_STEP && progress.iLeft >= 0 &&
                  progress.iLeft <= progress.iRight && uint64_t(progress.iRight) < content.header.uKeyCount;
    iStepLeft = isStepRange ? progress.iLeft : 0;
    iStepRight = isStepRange ? progress.iRight : -1;

    std::vector<uint32_t> aInCount;
    if (!countKeys(iFile, content.header.uKeyCount, aFileCount, isStepRange ? &aInCount : nullptr, iStepLeft,
                   iStepRight))
        return with(State::Failed, reasonOf("cannot read " + sFileName));
    uint64_t uExcess = 0;
    bool isOutsideStep = false;
    for (uint32_t v = 0; v < VALUE_COUNT; ++v)
    {
        const uint32_t uExcessOfValue = aFileCount[v] > content.aCount[v] ? aFileCount[v] - content.aCount[v] : 0;
        uExcess += uExcessOfValue;
        isOutsideStep = isOutsideStep || (isStepRange && aInCount[v] < uExcessOfValue);
    }
    if (isSameCache && uExcess > content.header.uMostHeld && !isForced)
        return changed(sFileName, std::to_string(uExcess) + " keys differ, more than the sort held in memory");
    if (isOutsideStep)
        return changed(sFileName, "keys differ outside the stretch the sort was partitioning");
    finding.uKeysToRestore = uExcess;
    return with(State::Pending, "");
}
}

std::string SortJournal::pathFor(const std::string& sFileName)
{
    const size_t iSlash = sFileName.rfind('/');
    const std::string sName = iSlash == std::string::npos ? sFileName : sFileName.substr(iSlash + 1);
    if (sName.size() + 1 + sizeof JOURNAL_SUFFIX - 1 > NAME_MAX)
        return "";
    if (iSlash == std::string::npos)
        return "." + sFileName + JOURNAL_SUFFIX;
    return sFileName.substr(0, iSlash + 1) + "." + sName + JOURNAL_SUFFIX;
}

SortJournal::SortJournal(int iDescriptor, const std::string& sFileName, uint32_t uKeyCount, uint64_t uMostHeld,
                         unsigned uThreads)
    : iDescriptor(iDescriptor), iJournal(-1), iStepLeft(0), iStepRight(-1), iLastBeatNanoseconds(0),
      sFileName(sFileName), sPath(pathFor(sFileName)), isRemoved(false)
{
    if (sPath.empty())
        throwSystemError(ENAMETOOLONG, sFileName +
                                           ": its name leaves no room for the journal that an in-place "
                                           "sort keeps beside it; rename the file to sort it in place");
    struct stat status;
    if (lstat(sPath.c_str(), &status) == 0)
        throwSystemError(EEXIST, sFileName + ": " + sPath +
                                     " is in the way of the sort's journal; restore the file with "
                                     "sortbench-cli recover, or discard a journal of an interrupted sort with "
                                     "sortbench-cli recover --discard");
    Content content;
    if (fstat(iDescriptor, &status) != 0 || !countKeysAtOnce(iDescriptor, uKeyCount, content.aCount, uThreads))
        throwSystemError("cannot count the keys of " + sFileName + " for its journal");
    std::memset(&content.header, 0, sizeof content.header);
    std::memcpy(content.header.aMagic, MAGIC, sizeof MAGIC);
    content.header.uDevice = uint64_t(status.st_dev);
    content.header.uInode = uint64_t(status.st_ino);
    content.header.uSize = uint64_t(status.st_size);
    content.header.uKeyCount = uKeyCount;
    const BirthTime birth = birthTimeOf(iDescriptor);
    content.header.isBirthKnown = birth.isKnown ? 1 : 0;
    content.header.iBirthSeconds = birth.iSeconds;
    content.header.uBirthNanoseconds = birth.uNanoseconds;
    content.header.uMostHeld = uMostHeld;
    const std::string sBoot = bootId();
    std::memcpy(content.header.aBootId, sBoot.data(), std::min(sBoot.size(), BOOT_ID_BYTES - 1));
    const uint64_t uChecksum = checksumOf(content.header, content.aCount);
    std::memset(&content.progress, 0, sizeof content.progress);
    content.progress.uChecksum = checksumOf(content.progress);

    // Written whole under a temporary name, synced, then named: a journal
    // under its name is always whole. mkostemp makes it 0600.
    std::string sTemporary = folderOf(sPath) + "/.sortbench-journal.XXXXXX";
    const int iNew = mkostemp(&sTemporary[0], O_CLOEXEC);
    if (iNew < 0)
        throwSystemError("cannot write the journal of " + sFileName);
    bool isWritten =
        PositionedIo::writeAt(iNew, &content.header, sizeof(Header), 0) &&
        PositionedIo::writeAt(iNew, content.aCount.data(), VALUE_COUNT * sizeof(uint32_t), COUNTS_OFFSET) &&
        PositionedIo::writeAt(iNew, &uChecksum, sizeof uChecksum, CHECKSUM_OFFSET) &&
        PositionedIo::writeAt(iNew, &content.progress, sizeof(Progress), PROGRESS_OFFSET) && fsync(iNew) == 0;
    int iError = errno;
    // A plain rename would replace an entry planted meanwhile.
    if (isWritten && renameat2(AT_FDCWD, sTemporary.c_str(), AT_FDCWD, sPath.c_str(), RENAME_NOREPLACE) != 0)
    {
        // A file system without the flag: the entry was looked for above.
        const bool isUnsupported = errno == EINVAL || errno == ENOSYS || errno == ENOTSUP;
        if (!isUnsupported || std::rename(sTemporary.c_str(), sPath.c_str()) != 0)
        {
            isWritten = false;
            iError = errno;
        }
    }
    if (!isWritten)
    {
        close(iNew);
        unlink(sTemporary.c_str());
        throwSystemError(iError, "cannot write the journal of " + sFileName);
    }
    iJournal = iNew;
    if (!syncFolderQuietly(folderOf(sPath)))
    {
        iError = errno;
        close(iJournal);
        iJournal = -1;
        unlink(sPath.c_str());
        throwSystemError(iError, "cannot write the journal of " + sFileName);
    }
    aCount.swap(content.aCount);
}

SortJournal::~SortJournal()
{
    if (iJournal >= 0)
        close(iJournal);
}

void SortJournal::beginStep(int64_t iLeft, int64_t iRight) noexcept
{
    {
        const std::lock_guard<std::mutex> lock(recordMutex);
        iStepLeft = iLeft;
        iStepRight = iRight;
        iLastBeatNanoseconds.store(0, std::memory_order_relaxed);
    }
    heartbeat();
}

void SortJournal::heartbeat() noexcept
{
    const int64_t iNow = coarseNow();
    if (iNow - iLastBeatNanoseconds.load(std::memory_order_relaxed) < int64_t(HEARTBEAT_MS) * 1000000)
        return;
    std::unique_lock<std::mutex> lock(recordMutex, std::try_to_lock);
    if (!lock.owns_lock() ||
        iNow - iLastBeatNanoseconds.load(std::memory_order_relaxed) < int64_t(HEARTBEAT_MS) * 1000000)
        return;
    iLastBeatNanoseconds.store(iNow, std::memory_order_relaxed);
    Progress progress;
    std::memset(&progress, 0, sizeof progress);
    progress.uState = Progress::IN_STEP;
    progress.iLeft = iStepLeft;
    progress.iRight = iStepRight;
    progress.iChangeSeconds = iNow / 1000000000;
    progress.iChangeNanoseconds = iNow % 1000000000;
    progress.uChecksum = checksumOf(progress);
    if (iJournal >= 0 && !PositionedIo::writeAt(iJournal, &progress, sizeof progress, PROGRESS_OFFSET))
        return;
}

void SortJournal::endStep() noexcept
{
    const std::lock_guard<std::mutex> lock(recordMutex);
    struct stat file;
    Progress progress;
    std::memset(&progress, 0, sizeof progress);
    if (fstat(iDescriptor, &file) == 0)
    {
        progress.uState = Progress::BETWEEN_STEPS;
        progress.iChangeSeconds = int64_t(file.st_ctim.tv_sec);
        progress.iChangeNanoseconds = int64_t(file.st_ctim.tv_nsec);
    }
    progress.uChecksum = checksumOf(progress);
    if (iJournal >= 0 && !PositionedIo::writeAt(iJournal, &progress, sizeof progress, PROGRESS_OFFSET))
        return;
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
    if (!syncFolderQuietly(folderOf(sPath)))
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
Finding inspect(const std::string& sFileName)
{
    Examination examination;
    return examination.run(sFileName, false);
}

Recovery recover(const std::string& sFileName, bool isForced)
{
    Recovery recovery;
    Examination examination;
    examination.isForced = isForced;
    recovery.finding = examination.run(sFileName, true);
    const Finding& finding = recovery.finding;
    if (finding.state == Finding::State::None)
        return recovery;
    const auto refuse = [&](const std::string& sReason) {
        recovery.status = Recovery::Status::Refused;
        recovery.sReason = sReason;
        return recovery;
    };
    if (finding.state != Finding::State::Pending)
        return refuse(finding.sReason);

    const Content& content = examination.content;
    std::vector<uint32_t> aExcess(VALUE_COUNT, 0);
    std::vector<uint32_t> aMissing(VALUE_COUNT, 0);
    for (uint32_t v = 0; v < VALUE_COUNT; ++v)
    {
        const uint32_t uFile = examination.aFileCount[v];
        aExcess[v] = uFile > content.aCount[v] ? uFile - content.aCount[v] : 0;
        aMissing[v] = content.aCount[v] > uFile ? content.aCount[v] - uFile : 0;
    }
    // Keys are 2 bytes at even offsets, never across a sector, and a disk
    // writes a sector whole or not at all: after a power cut each position
    // holds the key it had or the key written over it, never half of each.
    // So the range holds keyCount whole keys, and what a crash lost shows
    // as values in excess (stale copies left where a key was taken away)
    // exactly balanced by values missing (the keys that were in memory).
    // Where a step was under way, only its stretch holds stale copies.
    const int iFile = examination.iFile;
    const uint64_t uKeyCount = content.header.uKeyCount;
    const uint64_t uFrom = examination.isStepRange ? uint64_t(examination.iStepLeft) : 0;
    const uint64_t uTo = examination.isStepRange ? uint64_t(examination.iStepRight) + 1 : uKeyCount;
    std::vector<uint16_t> aBlock(BLOCK_KEYS);
    uint32_t iMissing = 0;
    for (uint64_t uFirst = uFrom; uFirst < uTo && recovery.uKeysRestored < finding.uKeysToRestore; uFirst += BLOCK_KEYS)
    {
        const size_t uKeys = size_t(std::min<uint64_t>(BLOCK_KEYS, uTo - uFirst));
        if (!readAll(iFile, aBlock.data(), uKeys * 2, off_t(uFirst * 2)))
            return refuse(reasonOf("cannot read " + sFileName));
        bool isChanged = false;
        for (size_t i = 0; i < uKeys; ++i)
        {
            if (aExcess[aBlock[i]] == 0)
                continue;
            --aExcess[aBlock[i]];
            while (aMissing[iMissing] == 0)
                ++iMissing;
            --aMissing[iMissing];
            aBlock[i] = uint16_t(iMissing);
            ++recovery.uKeysRestored;
            isChanged = true;
        }
        if (isChanged && !PositionedIo::writeAt(iFile, aBlock.data(), uKeys * 2, off_t(uFirst * 2)))
            return refuse(reasonOf("cannot write " + sFileName));
    }
    // The keys are on disk before the journal that could restore them goes.
    if (fsync(iFile) != 0)
        return refuse(reasonOf("cannot sync " + sFileName));
    // Whether the journal's range is in order, now that it is whole.
    bool isSorted = true;
    int32_t iPrevious = INT32_MIN;
    for (uint64_t uFirst = 0; uFirst < uKeyCount && isSorted; uFirst += BLOCK_KEYS)
    {
        const size_t uKeys = size_t(std::min<uint64_t>(BLOCK_KEYS, uKeyCount - uFirst));
        if (!readAll(iFile, aBlock.data(), uKeys * 2, off_t(uFirst * 2)))
            return refuse(reasonOf("cannot read " + sFileName));
        for (size_t i = 0; i < uKeys && isSorted; ++i)
        {
            const int32_t iKey = int16_t(aBlock[i]);
            isSorted = iPrevious <= iKey;
            iPrevious = iKey;
        }
    }
    if (unlink(finding.sJournal.c_str()) != 0 || !syncFolderQuietly(folderOf(finding.sJournal)))
        return refuse(reasonOf("the keys are restored, but the journal " + finding.sJournal + " could not be removed"));
    recovery.isSorted = isSorted;
    recovery.status = Recovery::Status::Restored;
    return recovery;
}

Recovery discard(const std::string& sFileName)
{
    Recovery recovery;
    recovery.finding = inspect(sFileName);
    const Finding& finding = recovery.finding;
    switch (finding.state)
    {
    case Finding::State::None:
        return recovery;
    case Finding::State::Pending:
    case Finding::State::Unusable:
        break;
    case Finding::State::Foreign:
    case Finding::State::Busy:
    case Finding::State::Failed:
        recovery.status = Recovery::Status::Refused;
        recovery.sReason = finding.sReason;
        return recovery;
    }
    if (unlink(finding.sJournal.c_str()) != 0 || !syncFolderQuietly(folderOf(finding.sJournal)))
    {
        recovery.status = Recovery::Status::Refused;
        recovery.sReason = reasonOf("cannot remove the journal " + finding.sJournal);
        return recovery;
    }
    recovery.status = Recovery::Status::Discarded;
    return recovery;
}
}
