#include "keyfiles/outputfile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "runtime/durability.h"
#include "runtime/stopsignals.h"

namespace OutputFile
{
namespace
{
// The temporary file being written, for a signal handler to remove.
char aTemporary[PATH_MAX];
volatile sig_atomic_t isTemporary = 0;

// Blocks the stopping signals while the temporary file is created or
// renamed, so that a handler never misses one that exists, nor removes one
// that is already in place.
class StopSignalsHeld
{
public:
    StopSignalsHeld()
    {
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        for (int iSignal : StopSignals::SIGNALS)
            sigaddset(&stopSignals, iSignal);
        sigprocmask(SIG_BLOCK, &stopSignals, &previous);
    }
    ~StopSignalsHeld() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t previous;
};

// Nanoseconds spent in syncs since the last takeSyncSeconds().
std::atomic<uint64_t> uSyncNanoseconds{0};

void addSyncTime(uint64_t uNanoseconds)
{
    uSyncNanoseconds += uNanoseconds;
}

// Puts a file's content on the disk; false (errno set) when it failed.
bool syncFile(int iDescriptor)
{
    const Durability::SyncTimer timer(addSyncTime);
    return Durability::syncFileQuietly(iDescriptor);
}

// The same for a device or a FIFO: a pipe, a terminal or a character
// device has nothing to sync and says so, which is no failure.
bool syncThrough(int iDescriptor)
{
    const Durability::SyncTimer timer(addSyncTime);
    if (Durability::syncFileQuietly(iDescriptor))
        return true;
    return errno == EINVAL || errno == EROFS || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EBADF;
}

// Puts the rename that gave sPath its name on the disk, by the program's
// one rule for folders. A failure leaves the new file in place, whole: it
// is said so, never that nothing was written.
void syncFolderAfterRename(const std::string& sPath, const std::string& sShownPath)
{
    bool isSynced;
    {
        const Durability::SyncTimer timer(addSyncTime);
        isSynced = Durability::syncFolderQuietly(Durability::folderOf(sPath));
    }
    if (!isSynced)
        throw Durability::FolderNotSynced(errno, sShownPath);
}

// Where a redirection to sPath writes in the end.
struct Target
{
    std::string sPath;        // links followed, also to a target that does not exist yet
    bool isExisting = false;  // and then status is its status
    struct stat status;
    int iError = 0;        // a link loop, say: nothing can be written
    int iDescriptor = -1;  // the path names this process's descriptor
    bool isThrough() const { return iDescriptor >= 0 || (isExisting && !S_ISREG(status.st_mode)); }
};

// The number that ends sPath after sPrefix, or -1.
int descriptorAfter(const std::string& sPath, const std::string& sPrefix)
{
    if (sPath.size() <= sPrefix.size() || sPath.size() > sPrefix.size() + 9 ||
        sPath.compare(0, sPrefix.size(), sPrefix) != 0)
        return -1;
    int iDescriptor = 0;
    for (size_t i = sPrefix.size(); i < sPath.size(); ++i)
    {
        if (sPath[i] < '0' || sPath[i] > '9')
            return -1;
        iDescriptor = iDescriptor * 10 + (sPath[i] - '0');
    }
    return iDescriptor;
}

// Whether the link at sLink may be followed, by the kernel's
// fs.protected_symlinks rule, applied whatever the sysctl says: in a
// sticky folder that anyone may write (/tmp), only a link of the follower
// or of the folder's owner leads on, so that a link planted by another
// user cannot turn a write elsewhere. 0, or the error the kernel gives.
int followError(const std::string& sLink, const struct stat& link)
{
    if (link.st_uid == geteuid())
        return 0;
    struct stat folder;
    if (stat(Durability::folderOf(sLink).c_str(), &folder) != 0)
        return errno;
    const mode_t shared = S_ISVTX | S_IWOTH;
    if ((folder.st_mode & shared) != shared || folder.st_uid == link.st_uid)
        return 0;
    return EACCES;
}

Target resolve(const std::string& sPath)
{
    Target target;
    target.sPath = sPath;
    struct stat entry;
    // A link's text is read as the kernel reads it: relative to the folder
    // that holds the link, reached by the path that led to the link.
    int iStatus = 0;
    for (int iHop = 0; (target.iDescriptor = descriptorNamed(target.sPath)) < 0 &&
                       (iStatus = lstat(target.sPath.c_str(), &entry)) == 0 && S_ISLNK(entry.st_mode);
         ++iHop)
    {
        std::vector<char> aText(size_t(entry.st_size > 0 ? entry.st_size : PATH_MAX) + 1);
        const int iRefused = iHop == 40 ? ELOOP : followError(target.sPath, entry);
        const ssize_t iLength = iRefused != 0 ? -1 : readlink(target.sPath.c_str(), aText.data(), aText.size());
        if (iRefused != 0 || iLength < 0 || size_t(iLength) >= aText.size())
        {
            target.iError = iRefused != 0 ? iRefused : iLength < 0 ? errno : ENAMETOOLONG;
            return target;
        }
        const std::string sText(aText.data(), size_t(iLength));
        target.sPath = sText[0] == '/' ? sText : Durability::folderOf(target.sPath) + "/" + sText;
    }
    if (target.iDescriptor >= 0)
        return target;
    // Only a missing entry is a new file: a status that could not be read
    // would otherwise cost a replaced file its mode, or replace a device.
    if (iStatus == 0)
    {
        target.isExisting = true;
        target.status = entry;
    }
    else if (errno != ENOENT)
        target.iError = errno;
    return target;
}

// A write, a sync, the close or the rename failed.
[[noreturn]] void failWrite(const std::string& sPath, int iError)
{
    throw std::system_error(iError != 0 ? iError : EIO, std::generic_category(), "cannot write " + sPath);
}

// Gives the new file the mode (and owner) it should have: the replaced
// file's, or a new file's.
bool setMode(int iDescriptor, const Target& target)
{
    if (!target.isExisting)
        return fchmod(iDescriptor, Durability::newFileMode()) == 0;
    if ((target.status.st_uid != geteuid() || target.status.st_gid != getegid()) &&
        fchown(iDescriptor, target.status.st_uid, target.status.st_gid) != 0)
    {
        // Not ours to give away: the file becomes this user's, as any
        // replacement would.
    }
    return fchmod(iDescriptor, target.status.st_mode & 07777) == 0;
}

// A regular file, new or old, written whole or not at all.
void replace(const Target& target, const std::string& sPath, const std::function<bool(int)>& writeContent)
{
    const std::string sTemplate = Durability::folderOf(target.sPath) + "/.sortbench-write.XXXXXX";
    if (sTemplate.size() >= sizeof aTemporary)
        throw NotCreated(ENAMETOOLONG, sPath);
    int iDescriptor;
    {
        StopSignalsHeld held;
        std::memcpy(aTemporary, sTemplate.c_str(), sTemplate.size() + 1);
        iDescriptor = mkostemp(aTemporary, O_CLOEXEC);
        isTemporary = iDescriptor >= 0;
    }
    if (iDescriptor < 0)
        throw NotCreated(errno, sPath);
    bool isWritten = setMode(iDescriptor, target) && writeContent(iDescriptor) && syncFile(iDescriptor);
    int iError = errno;
    if (close(iDescriptor) != 0 && isWritten)
    {
        isWritten = false;
        iError = errno;
    }
    {
        StopSignalsHeld held;
        if (isWritten && std::rename(aTemporary, target.sPath.c_str()) != 0)
        {
            isWritten = false;
            iError = errno;
        }
        if (!isWritten)
            unlink(aTemporary);
        isTemporary = 0;
    }
    if (!isWritten)
        failWrite(sPath, iError);
    // Until its folder is synced, the new name may not survive a power cut.
    syncFolderAfterRename(target.sPath, sPath);
}

// A device, a FIFO or the like, opened and written as it is; a descriptor
// of this process written where it stands (a copy of it is closed after).
void writeThrough(const Target& target, const std::string& sPath, const std::function<bool(int)>& writeContent)
{
    // What the program printed before goes first.
    if (target.iDescriptor == STDOUT_FILENO)
        std::fflush(stdout);
    const int iDescriptor = target.iDescriptor >= 0 ? fcntl(target.iDescriptor, F_DUPFD_CLOEXEC, 3)
                                                    : open(target.sPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (iDescriptor < 0)
        throw NotCreated(errno, sPath);
    bool isWritten = writeContent(iDescriptor) && syncThrough(iDescriptor);
    int iError = errno;
    if (close(iDescriptor) != 0 && isWritten)
    {
        isWritten = false;
        iError = errno;
    }
    if (!isWritten)
        failWrite(sPath, iError);
}

// Copies a whole file to a descriptor; false (errno set) on failure.
bool copyTo(const std::string& sFrom, int iTo)
{
    const int iFrom = open(sFrom.c_str(), O_RDONLY | O_CLOEXEC);
    if (iFrom < 0)
        return false;
    std::vector<char> aBlock(1 << 20);
    ssize_t iRead;
    bool isCopied = true;
    while (isCopied && (iRead = read(iFrom, aBlock.data(), aBlock.size())) != 0)
    {
        if (iRead < 0 && errno == EINTR)
            continue;
        isCopied = iRead > 0 && writeAll(iTo, aBlock.data(), size_t(iRead));
    }
    const int iError = errno;
    close(iFrom);
    errno = iError;
    return isCopied;
}
}

NotCreated::NotCreated(int iError, const std::string& sPath)
    : std::system_error(iError != 0 ? iError : EIO, std::generic_category(), "cannot write " + sPath)
{
}

void write(const std::string& sPath, const std::function<bool(int)>& writeContent)
{
    const Target target = resolve(sPath);
    if (target.iError != 0)
        throw NotCreated(target.iError, sPath);
    if (target.isThrough())
        writeThrough(target, sPath, writeContent);
    else
        replace(target, sPath, writeContent);
}

void move(const std::string& sFrom, const std::string& sPath)
{
    const Target target = resolve(sPath);
    if (target.iError != 0)
        throw NotCreated(target.iError, sPath);
    const auto copy = [&](int iTo) { return copyTo(sFrom, iTo); };
    if (target.isThrough())
    {
        writeThrough(target, sPath, copy);
        unlink(sFrom.c_str());
        return;
    }
    // On one file system the finished file itself takes the target's place.
    const int iDescriptor = open(sFrom.c_str(), O_RDONLY | O_CLOEXEC);
    bool isReady = iDescriptor >= 0 && setMode(iDescriptor, target) && syncFile(iDescriptor);
    int iError = errno;
    if (iDescriptor >= 0)
        close(iDescriptor);
    if (isReady && std::rename(sFrom.c_str(), target.sPath.c_str()) == 0)
    {
        syncFolderAfterRename(target.sPath, sPath);
        return;
    }
    if (isReady)
        iError = errno;
    if (iError != EXDEV)
        failWrite(sPath, iError);
    replace(target, sPath, copy);
    unlink(sFrom.c_str());
}

std::string whyNotWritable(const std::string& sPath)
{
    const Target target = resolve(sPath);
    const auto errorOf = [&target]() -> int {
        if (target.iError != 0)
            return target.iError;
        if (target.iDescriptor >= 0)
        {
            const int iFlags = fcntl(target.iDescriptor, F_GETFL);
            struct stat status;
            if (iFlags < 0 || (iFlags & O_ACCMODE) == O_RDONLY || (iFlags & O_PATH) != 0)
                return EBADF;
            return fstat(target.iDescriptor, &status) == 0 && S_ISDIR(status.st_mode) ? EISDIR : 0;
        }
        if (target.isExisting && S_ISDIR(target.status.st_mode))
            return EISDIR;
        if (target.isThrough())
            return access(target.sPath.c_str(), W_OK) == 0 ? 0 : errno;
        // The temporary file beside the target needs the folder.
        const std::string sDirectory = Durability::folderOf(target.sPath);
        struct stat status;
        if (stat(sDirectory.c_str(), &status) != 0)
            return errno;
        if (!S_ISDIR(status.st_mode))
            return ENOTDIR;
        return access(sDirectory.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
    };
    const int iError = errorOf();
    return iError == 0 ? "" : std::strerror(iError);
}

int descriptorNamed(const std::string& sPath)
{
    if (sPath == "-" || sPath == "/dev/stdout")
        return STDOUT_FILENO;
    if (sPath == "/dev/stdin")
        return STDIN_FILENO;
    if (sPath == "/dev/stderr")
        return STDERR_FILENO;
    for (const std::string& sFolder :
         {std::string("/dev/fd/"), std::string("/proc/self/fd/"), std::string("/proc/thread-self/fd/"),
          "/proc/" + std::to_string(getpid()) + "/fd/"})
    {
        const int iDescriptor = descriptorAfter(sPath, sFolder);
        if (iDescriptor >= 0)
            return iDescriptor;
    }
    return -1;
}

void removeTemporary()
{
    if (isTemporary)
        unlink(aTemporary);
}

bool writeAll(int iDescriptor, const void* pData, size_t uBytes)
{
    const char* pByte = static_cast<const char*>(pData);
    while (uBytes > 0)
    {
        const ssize_t iWritten = ::write(iDescriptor, pByte, uBytes);
        if (iWritten < 0 && errno == EINTR)
            continue;
        if (iWritten == 0)
            errno = EIO;  // no progress, and no errno to tell why
        if (iWritten <= 0)
            return false;
        pByte += iWritten;
        uBytes -= size_t(iWritten);
    }
    return true;
}

double takeSyncSeconds()
{
    return double(uSyncNanoseconds.exchange(0)) / 1e9;
}
}
