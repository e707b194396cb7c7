/*
 * Syncs files and folders through the replaceable syncCall and turns failures into errno values or
 * exceptions. syncFile hands the sync to a second thread and pumps events until it ends, while
 * folder syncs run on the calling thread. Both note a pending stop in isStopSeen, which
 * isStopDuringSync reports afterwards. errno carries the folder's failure from syncFolderQuietly
 * to syncFolderOf, so the steps between must preserve it.
 */
#include "runtime/durability.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/eventpump.h"
#include "runtime/sortcounters.h"
#include "runtime/sortfailure.h"

namespace Durability
{
namespace
{
SyncCall syncCall = fsync;

// The sync's errno, 0 on success.
int errorOfSync(int iDescriptor)
{
    return syncCall(iDescriptor) == 0 ? 0 : errno;
}

// A stop asked for while the result was being synced.
std::atomic<bool> isStopSeen{false};

void noteStop()
{
    if (EventPump::isStopRequested())
        isStopSeen = true;
}

// The sync's errno, 0 on success; the calling thread pumps meanwhile.
int syncWhilePumping(int iDescriptor)
{
    std::future<int> result;
    try
    {
        // errno belongs to each thread, so the worker returns its value through the future.
        result = std::async(std::launch::async, errorOfSync, iDescriptor);
    }
    catch (const std::system_error&)
    {
        // No thread to spare: the window waits, but the result is still
        // made durable.
    }
    if (!result.valid())
        return errorOfSync(iDescriptor);
    while (result.wait_for(std::chrono::milliseconds(EventPump::PUMP_PERIOD_MS)) != std::future_status::ready)
        EventPump::pumpIfDue();
    return result.get();
}

const char* const IN_PLACE = " is in place, whole, but its folder could not be synced (";
const char* const MAY_NOT_SURVIVE = "): it may not survive a power cut";
}

void setSyncCall(SyncCall call)
{
    syncCall = call != nullptr ? call : fsync;
}

bool syncFileQuietly(int iDescriptor)
{
    return syncCall(iDescriptor) == 0;
}

SyncTimer::SyncTimer(Record recordTime) : record(recordTime), start(std::chrono::steady_clock::now()) {}

SyncTimer::~SyncTimer()
{
    // The record callback may change errno, which the caller still has to read.
    const int iError = errno;
    record(uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count()));
    errno = iError;
}

void syncFile(int iDescriptor, const std::string& sName)
{
    isStopSeen = false;
    int iError = 0;
    {
        // The inner scope ends the timing before a failure is thrown.
        const SyncTimer timer(SortStatistics::addSyncTime);
        iError = syncWhilePumping(iDescriptor);
    }
    noteStop();
    if (iError != 0)
        throwSystemError(iError, "cannot sync " + sName);
}

std::string folderOf(const std::string& sPath)
{
    const size_t iSlash = sPath.rfind('/');
    // "a/b" gives "a", "/b" gives "/" and "b" gives ".".
    return iSlash == std::string::npos ? "." : iSlash == 0 ? "/" : sPath.substr(0, iSlash);
}

mode_t newFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string sLine;
    while (std::getline(status, sLine))
    {
        // The value is octal: a umask of 0022 gives mode 0644.
        if (sLine.compare(0, 6, "Umask:") == 0)
            return 0666 & ~mode_t(std::strtoul(sLine.c_str() + 6, nullptr, 8));
    }
    // Fallback: the mask can only be read by setting one, so it is put back at once.
    const mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

bool syncFolderQuietly(const std::string& sFolder)
{
    const int iFolder = open(sFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (iFolder < 0)
    {
        noteStop();
        return errno == EACCES;
    }
    const bool isSynced = syncCall(iFolder) == 0 || errno == EINVAL || errno == EROFS;
    // close may overwrite the sync's errno, so it is saved here and restored below.
    const int iError = errno;
    close(iFolder);
    noteStop();
    errno = iError;
    return isSynced;
}

void syncFolderOf(const std::string& sPath)
{
    bool isSynced;
    {
        const SyncTimer timer(SortStatistics::addSyncTime);
        isSynced = syncFolderQuietly(folderOf(sPath));
    }
    if (!isSynced)
        throw FolderNotSynced(errno, sPath);
}

// An error of 0 would read as success, so EIO stands in; the message uses the code already stored
// in the base.
FolderNotSynced::FolderNotSynced(int iError, const std::string& sPath)
    : std::system_error(iError != 0 ? iError : EIO, std::generic_category(), sPath),
      sMessage(folderNotSyncedText(sPath, code().value()))
{
}

const char* FolderNotSynced::what() const noexcept
{
    return sMessage.c_str();
}

std::string folderNotSyncedText(const std::string& sPath, int iError)
{
    return sPath + IN_PLACE + std::strerror(iError) + MAY_NOT_SURVIVE;
}

bool isStopDuringSync()
{
    return isStopSeen;
}
}
