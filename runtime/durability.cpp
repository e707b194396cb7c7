/*
 * Forces files and the folders that name them onto storage, and adds the time spent to the sort
 * statistics. syncFile runs the sync on another thread while the caller keeps pumping events,
 * whereas syncFolderOf blocks. Both record their time before they report a failure, so failed
 * syncs count too.
 */
#include "runtime/durability.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <system_error>
#include <unistd.h>

#include "runtime/eventpump.h"
#include "runtime/sortcounters.h"
#include "runtime/sortfailure.h"

namespace Durability
{
namespace
{
typedef std::chrono::steady_clock Clock;

void addTimeSince(Clock::time_point start)
{
    SortStatistics::addSyncTime(
        uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()));
}

SyncCall syncCall = fsync;

// The sync's errno, 0 on success.
int errorOfSync(int iDescriptor)
{
    // errno belongs to the thread that made the call, so the error travels back as the return
    // value.
    return syncCall(iDescriptor) == 0 ? 0 : errno;
}
}

void setSyncCall(SyncCall call)
{
    syncCall = call != nullptr ? call : fsync;
}

void syncFile(int iDescriptor, const std::string& sName)
{
    const Clock::time_point start = Clock::now();
    std::future<int> result;
    try
    {
        result = std::async(std::launch::async, errorOfSync, iDescriptor);
    }
    catch (const std::system_error&)
    {
        // No thread to spare: the window waits, but the result is still
        // made durable.
    }
    int iError = 0;
    if (result.valid())
    {
        // Returning only once the worker has finished means the caller may close iDescriptor
        // afterwards.
        while (result.wait_for(std::chrono::milliseconds(EventPump::PUMP_PERIOD_MS)) != std::future_status::ready)
            EventPump::pumpIfDue();
        iError = result.get();
    }
    else
        iError = errorOfSync(iDescriptor);
    addTimeSince(start);
    if (iError != 0)
        throwSystemError(iError, "cannot sync " + sName);
}

void syncFolderOf(const std::string& sPath)
{
    const size_t iSlash = sPath.rfind('/');
    // out/a.key gives out, a.key gives the current folder, and /a.key gives the root, where
    // cutting at the slash would leave an empty name.
    const std::string sFolder = iSlash == std::string::npos ? "." : iSlash == 0 ? "/" : sPath.substr(0, iSlash);
    const Clock::time_point start = Clock::now();
    const int iFolder = open(sFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A file system that cannot sync a folder (EINVAL) keeps no name apart
    // from its data.
    int iStatus = iFolder < 0 ? -1 : fsync(iFolder);
    // Saved now because close may change errno. It is meaningful only when iStatus is not 0.
    const int iError = errno;
    if (iStatus != 0 && iFolder >= 0 && iError == EINVAL)
        iStatus = 0;
    if (iFolder >= 0)
        close(iFolder);
    addTimeSince(start);
    if (iStatus != 0)
        throwSystemError(iError, "cannot sync the folder of " + sPath);
}
}
