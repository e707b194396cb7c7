/*
 * Holds a flock for as long as its descriptor stays open, and opens streams on such descriptors
 * through /proc.
 */
#include "runtime/filelock.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "runtime/sortfailure.h"

FileLock::FileLock(const char* sPath, int iOpenFlags, Mode mode) : iDescriptor(open(sPath, iOpenFlags | O_CLOEXEC))
{
    if (iDescriptor < 0)
        throwSystemError(std::string(sPath));
    if (flock(iDescriptor, (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
    {
        // Saved because close may change errno; the close is needed here since a throwing
        // constructor never runs the destructor.
        const int iError = errno;
        close(iDescriptor);
        if (iError == EWOULDBLOCK)
            throw SortBusy(std::string(sPath) == "." ? std::string("another sort is running in this folder")
                                                     : std::string(sPath) + ": another sort is using it");
        throwSystemError(iError, std::string(sPath));
    }
}

FileLock::~FileLock()
{
    close(iDescriptor);  // releases the lock
}

int FileLock::descriptor() const
{
    return iDescriptor;
}

void openStream(std::fstream& file, int iDescriptor, const std::string& sName, std::ios::openmode mode)
{
    file.open("/proc/self/fd/" + std::to_string(iDescriptor), mode);
    if (file.is_open())
        return;
    // Reached when the /proc path did not open. Clearing errno keeps that first failure from being
    // reported as the cause of this one.
    errno = 0;
    file.open(sName, mode);
    if (!file.is_open())
        throwStreamFailure(file, "cannot open " + sName);
}
