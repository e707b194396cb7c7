/*
 * Builds a crash journal beside a file about to be sorted in place, keeps a small progress record
 * in it current while the sort runs, and deletes it at the end. The constructor does all the
 * durable work, so it has to return before the sort's first write. After that, beginStep,
 * heartbeat and endStep overwrite one fixed slot through the descriptor the constructor left open,
 * taking turns under recordMutex. remove or removeAtExit ends the journal's life; destroying the
 * object without either leaves the journal on disk for a recovery.
 */
#include "sorters/sortjournal.h"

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

using namespace JournalFile;
using Durability::folderOf;
using Durability::syncFolderQuietly;

std::string SortJournal::pathFor(const std::string& sFileName)
{
    const size_t iSlash = sFileName.rfind('/');
    const std::string sName = iSlash == std::string::npos ? sFileName : sFileName.substr(iSlash + 1);
    // The limit applies to the last path component alone. The suffix's sizeof counts its
    // terminating zero, hence the minus one: with an 18-byte suffix, the leading dot and a
    // NAME_MAX of 255, names of up to 236 bytes fit.
    if (sName.size() + 1 + sizeof JOURNAL_SUFFIX - 1 > NAME_MAX)
        return "";
    if (iSlash == std::string::npos)
        return "." + sFileName + JOURNAL_SUFFIX;
    return sFileName.substr(0, iSlash + 1) + "." + sName + JOURNAL_SUFFIX;
}

SortJournal::SortJournal(int iFile, const std::string& sName, uint32_t uKeyCount, uint64_t uMostHeld, unsigned uThreads)
    : iDescriptor(iFile), iJournal(-1), iStepLeft(0), iStepRight(-1), iLastBeatNanoseconds(0), sFileName(sName),
      sPath(pathFor(sName)), isRemoved(false)
{
    if (sPath.empty())
        throwSystemError(ENAMETOOLONG, sFileName +
                                           ": its name leaves no room for the journal that an in-place "
                                           "sort keeps beside it; rename the file to sort it in place");
    struct stat status;
    // lstat does not follow links, so even a dangling symbolic link under the journal's name
    // counts as being in the way.
    if (lstat(sPath.c_str(), &status) == 0)
        throwSystemError(EEXIST, sFileName + ": " + sPath +
                                     " is in the way of the sort's journal; restore the file with "
                                     "sortbench-cli recover, or discard a journal of an interrupted sort with "
                                     "sortbench-cli recover --discard");
    Content content;
    // Size and identity come from the open descriptor, not from the name, so they describe the
    // very file whose keys are counted.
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
    // Copying at most BOOT_ID_BYTES - 1 bytes leaves the last byte zero from the memset, so the
    // field stays terminated.
    std::memcpy(content.header.aBootId, sBoot.data(), std::min(sBoot.size(), BOOT_ID_BYTES - 1));
    // This checksum covers only the parts that never change again. The progress record carries its
    // own, so rewriting it leaves this one valid.
    const uint64_t uChecksum = checksumOf(content.header, content.aCount);
    std::memset(&content.progress, 0, sizeof content.progress);
    content.progress.uChecksum = checksumOf(content.progress);

    // Written whole under a temporary name, synced, then named: a journal
    // under its name is always whole. mkostemp makes it 0600.
    std::string sTemporary = folderOf(sPath) + "/.sortbench-journal.XXXXXX";
    // The temporary file sits in the journal's own folder because a rename cannot cross file
    // systems.
    const int iNew = mkostemp(&sTemporary[0], O_CLOEXEC);
    if (iNew < 0)
        throwSystemError("cannot write the journal of " + sFileName);
    // The chain stops at the first failure, so errno still belongs to the call that failed; the
    // sync comes last to cover all four writes.
    bool isWritten =
        PositionedIo::writeAt(iNew, &content.header, sizeof(Header), 0) &&
        PositionedIo::writeAt(iNew, content.aCount.data(), VALUE_COUNT * sizeof(uint32_t), COUNTS_OFFSET) &&
        PositionedIo::writeAt(iNew, &uChecksum, sizeof uChecksum, CHECKSUM_OFFSET) &&
        PositionedIo::writeAt(iNew, &content.progress, sizeof(Progress), PROGRESS_OFFSET) &&
        Durability::syncFileQuietly(iNew);
    // Saved now, because the close and unlink of the cleanup may overwrite errno.
    int iError = errno;
    // A plain rename would replace an entry planted meanwhile.
    if (isWritten && renameat2(AT_FDCWD, sTemporary.c_str(), AT_FDCWD, sPath.c_str(), RENAME_NOREPLACE) != 0)
    {
        // A file system without the flag: the entry was looked for above.
        const bool isUnsupported = errno == EINVAL || errno == ENOSYS || errno == ENOTSUP;
        // Any other error, such as EEXIST for an entry that appeared since the lstat, skips the
        // plain rename and is the one reported.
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
    // The descriptor follows the file through the rename, so later progress records land in the
    // named journal.
    iJournal = iNew;
    // The new name survives a power cut only once the folder is synced. The destructor does not
    // run when a constructor throws, so this path closes and unlinks by itself.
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

// Closes only the journal's descriptor; the sorted file's stays open for the caller.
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
        // Zeroing the last beat makes the interval look expired, so the heartbeat below records
        // the new range at once instead of up to 20 ms later.
        iLastBeatNanoseconds.store(0, std::memory_order_relaxed);
    }
    heartbeat();
}

void SortJournal::heartbeat() noexcept
{
    const int64_t iNow = coarseNow();
    // A cheap test without the lock, since most calls end here; it is repeated under the lock
    // because another thread may have written a record in between.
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
    // The change time is read after the step's last write. If fstat fails, the record goes out
    // zeroed but with a valid checksum, replacing the finished step's range.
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
    // A journal that is already gone counts as removed.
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
    // The sync must come before the unlink: until the sorted file is on disk, the journal is what
    // a recovery would need.
    if (!Durability::syncFileQuietly(iDescriptor) || unlink(sPath.c_str()) != 0)
        return false;
    isRemoved = true;
    return true;
}
