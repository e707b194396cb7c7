#include "sorters/journalrecovery.h"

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
#include "sorters/journalfile.h"
#include "sorters/sortjournal.h"

using namespace JournalFile;
using Durability::folderOf;
using Durability::syncFolderQuietly;

namespace
{
using JournalRecovery::EntryKind;
using Cause = JournalRecovery::Reason::Cause;

// The user's name, "" where the system knows none.
std::string ownerName(uid_t uOwner)
{
    struct passwd entry;
    struct passwd* pFound = nullptr;
    std::vector<char> aText(4096);
    if (getpwuid_r(uOwner, &entry, aText.data(), aText.size(), &pFound) == 0 && pFound != nullptr)
        return pFound->pw_name;
    return "";
}

EntryKind kindOf(mode_t mode)
{
    return S_ISLNK(mode)                    ? EntryKind::SymbolicLink
           : S_ISFIFO(mode)                 ? EntryKind::NamedPipe
           : S_ISDIR(mode)                  ? EntryKind::Folder
           : S_ISSOCK(mode)                 ? EntryKind::Socket
           : S_ISCHR(mode) || S_ISBLK(mode) ? EntryKind::Device
                                            : EntryKind::File;
}

// A failure's reason, with the errno of the call that just failed.
JournalRecovery::Reason failure(Cause cause)
{
    JournalRecovery::Reason reason;
    reason.cause = cause;
    reason.iError = errno != 0 ? errno : EIO;
    return reason;
}

JournalRecovery::Reason reasonFor(Cause cause, uint64_t uFigure = 0, uint64_t uExpected = 0)
{
    JournalRecovery::Reason reason;
    reason.cause = cause;
    reason.uFigure = uFigure;
    reason.uExpected = uExpected;
    return reason;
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
    JournalRecovery::Finding run(const std::string& sFileName, bool isWriting);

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
    JournalRecovery::Finding finding;
    JournalRecovery::Finding& with(JournalRecovery::Finding::State state,
                                   const JournalRecovery::Reason& reason = JournalRecovery::Reason())
    {
        finding.state = state;
        finding.reason = reason;
        return finding;
    }
    JournalRecovery::Finding& failed(Cause cause)
    {
        return with(JournalRecovery::Finding::State::Failed, failure(cause));
    }
    JournalRecovery::Finding& unusable(Cause cause, uint64_t uFigure = 0, uint64_t uExpected = 0)
    {
        return with(JournalRecovery::Finding::State::Unusable, reasonFor(cause, uFigure, uExpected));
    }
    JournalRecovery::Finding& foreign(Cause cause, const struct stat& entry)
    {
        JournalRecovery::Reason reason = reasonFor(cause);
        reason.kind = kindOf(entry.st_mode);
        reason.uOwner = entry.st_uid;
        reason.sOwnerName = ownerName(entry.st_uid);
        return with(JournalRecovery::Finding::State::Foreign, reason);
    }
};

JournalRecovery::Finding Examination::run(const std::string& sFileName, bool isWriting)
{
    using State = JournalRecovery::Finding::State;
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
            return failed(Cause::JournalUnreadable);
        }
    }
    else if (fstat(iJournal, &journal) != 0)
        return failed(Cause::JournalUnreadable);

    iFile = isWriting ? openForRewrite(sFileName) : open(sFileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat file;
    if (iFile < 0 || fstat(iFile, &file) != 0)
        return failed(Cause::FileUnopenable);
    if (!S_ISREG(file.st_mode))
        return with(State::Failed, reasonFor(Cause::FileNotRegular));
    finding.uFileKeys = uint64_t(file.st_size) / 2;

    // Only a regular file of the file's owner (or of root) that no one else
    // may write can be this user's journal; anything else is never read.
    if (!S_ISREG(journal.st_mode) || iJournal < 0)
        return foreign(Cause::NotARegularFile, journal);
    if (journal.st_uid != file.st_uid && journal.st_uid != 0)
        return foreign(Cause::OfAnotherOwner, journal);
    if ((journal.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return foreign(Cause::WritableByOthers, journal);
    if (journal.st_size != JOURNAL_SIZE && journal.st_size != OLD_JOURNAL_SIZE)
        return unusable(Cause::DamagedSize, uint64_t(journal.st_size));

    // A sort that holds the file now wrote the journal: it is not a
    // leftover. A recovery's lock, kept to its end, keeps a sort out.
    if (flock(iFile, (isWriting ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? with(State::Busy, reasonFor(Cause::AnotherSort)) : failed(Cause::FileUnlockable);

    content.aCount.assign(VALUE_COUNT, 0);
    uint64_t uChecksum = 0;
    if (!readAll(iJournal, content.header.aMagic, sizeof content.header.aMagic, 0))
        return failed(Cause::JournalUnreadable);
    if (std::memcmp(content.header.aMagic, OLD_MAGIC, sizeof OLD_MAGIC) == 0)
        return unusable(Cause::EarlierVersion);
    if (journal.st_size != JOURNAL_SIZE)
        return unusable(Cause::Damaged);
    if (!readAll(iJournal, &content.header, sizeof(Header), 0) ||
        !readAll(iJournal, content.aCount.data(), VALUE_COUNT * sizeof(uint32_t), COUNTS_OFFSET) ||
        !readAll(iJournal, &uChecksum, sizeof uChecksum, CHECKSUM_OFFSET) ||
        !readAll(iJournal, &content.progress, sizeof(Progress), PROGRESS_OFFSET))
        return failed(Cause::JournalUnreadable);
    uint64_t uJournalKeys = 0;
    for (uint32_t uCount : content.aCount)
        uJournalKeys += uCount;
    if (std::memcmp(content.header.aMagic, MAGIC, sizeof MAGIC) != 0 ||
        uChecksum != checksumOf(content.header, content.aCount) || uJournalKeys != content.header.uKeyCount)
        return unusable(Cause::Damaged);
    finding.uKeysCovered = content.header.uKeyCount;

    // This very file: its inode (a copy of the disk keeps it), its birth,
    // its size.
    if (content.header.uInode != uint64_t(file.st_ino))
        return unusable(Cause::OfAnotherFile);
    const BirthTime birth = birthTimeOf(iFile);
    if (content.header.isBirthKnown != 0 && birth.isKnown && !isForced &&
        (content.header.iBirthSeconds != birth.iSeconds || content.header.uBirthNanoseconds != birth.uNanoseconds))
        return unusable(Cause::MadeAnew);
    if (2 * content.header.uKeyCount > uint64_t(file.st_size))
        return unusable(Cause::MoreKeysThanFile);
    if (content.header.uSize != uint64_t(file.st_size) && !isForced)
        return unusable(Cause::SizeChanged, uint64_t(file.st_size), content.header.uSize);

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
        return unusable(Cause::WrittenAfterLastWrite);
    if (isProgressKnown && progress.uState == Progress::IN_STEP &&
        nanosecondsOf(file.st_ctim.tv_sec, file.st_ctim.tv_nsec) >
            nanosecondsOf(progress.iChangeSeconds, progress.iChangeNanoseconds) + WRITE_AFTER_BEAT_NANOSECONDS &&
        !isForced)
        return unusable(Cause::WrittenAfterStop);
    isStepRange = !isForced && isProgressKnown && progress.uState == Progress::IN_STEP && progress.iLeft >= 0 &&
                  progress.iLeft <= progress.iRight && uint64_t(progress.iRight) < content.header.uKeyCount;
    iStepLeft = isStepRange ? progress.iLeft : 0;
    iStepRight = isStepRange ? progress.iRight : -1;

    std::vector<uint32_t> aInCount;
    if (!countKeys(iFile, content.header.uKeyCount, aFileCount, isStepRange ? &aInCount : nullptr, iStepLeft,
                   iStepRight))
        return failed(Cause::FileUnreadable);
    uint64_t uExcess = 0;
    bool isOutsideStep = false;
    for (uint32_t v = 0; v < VALUE_COUNT; ++v)
    {
        const uint32_t uExcessOfValue = aFileCount[v] > content.aCount[v] ? aFileCount[v] - content.aCount[v] : 0;
        uExcess += uExcessOfValue;
        isOutsideStep = isOutsideStep || (isStepRange && aInCount[v] < uExcessOfValue);
    }
    if (isSameCache && uExcess > content.header.uMostHeld && !isForced)
        return unusable(Cause::TooManyKeysDiffer, uExcess);
    if (isOutsideStep)
        return unusable(Cause::KeysDifferOutsideStretch);
    finding.uKeysToRestore = uExcess;
    return with(State::Pending);
}
}

namespace JournalRecovery
{
bool isChange(Reason::Cause cause)
{
    switch (cause)
    {
    case Cause::MadeAnew:
    case Cause::SizeChanged:
    case Cause::WrittenAfterLastWrite:
    case Cause::WrittenAfterStop:
    case Cause::TooManyKeysDiffer:
    case Cause::KeysDifferOutsideStretch:
        return true;
    default:
        return false;
    }
}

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
    const auto refuse = [&](const Reason& reason) {
        recovery.status = Recovery::Status::Refused;
        recovery.reason = reason;
        return recovery;
    };
    if (finding.state != Finding::State::Pending)
        return refuse(finding.reason);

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
            return refuse(failure(Cause::FileUnreadable));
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
            return refuse(failure(Cause::FileUnwritable));
    }
    // The keys are on disk before the journal that could restore them goes.
    if (!Durability::syncFileQuietly(iFile))
        return refuse(failure(Cause::FileUnsyncable));
    // Whether the journal's range is in order, now that it is whole.
    bool isSorted = true;
    int32_t iPrevious = INT32_MIN;
    for (uint64_t uFirst = 0; uFirst < uKeyCount && isSorted; uFirst += BLOCK_KEYS)
    {
        const size_t uKeys = size_t(std::min<uint64_t>(BLOCK_KEYS, uKeyCount - uFirst));
        if (!readAll(iFile, aBlock.data(), uKeys * 2, off_t(uFirst * 2)))
            return refuse(failure(Cause::FileUnreadable));
        for (size_t i = 0; i < uKeys && isSorted; ++i)
        {
            const int32_t iKey = int16_t(aBlock[i]);
            isSorted = iPrevious <= iKey;
            iPrevious = iKey;
        }
    }
    if (unlink(finding.sJournal.c_str()) != 0 || !syncFolderQuietly(folderOf(finding.sJournal)))
        return refuse(failure(Cause::JournalNotRemovedAfterRestore));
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
        recovery.reason = finding.reason;
        return recovery;
    }
    if (unlink(finding.sJournal.c_str()) != 0 || !syncFolderQuietly(folderOf(finding.sJournal)))
    {
        recovery.status = Recovery::Status::Refused;
        recovery.reason = failure(Cause::JournalNotRemovable);
        return recovery;
    }
    recovery.status = Recovery::Status::Discarded;
    return recovery;
}
}
