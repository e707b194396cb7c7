/*
 * Replaces a file by way of a temporary one in the same folder, so that the final rename stays
 * within one directory. Permissions are set on the descriptor first, then the caller's callback
 * writes the content, usually through writeAll, then come close and rename. Each step runs only if
 * those before it succeeded.
 */
#include "keyfiles/atomicwrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
std::string directoryOf(const std::string& sPath)
{
    const size_t iSlash = sPath.rfind('/');
    if (iSlash == std::string::npos)
        return ".";
    return iSlash == 0 ? "/" : sPath.substr(0, iSlash);
}
}

bool writeAll(int iDescriptor, const void* pData, size_t uBytes)
{
    const char* pByte = static_cast<const char*>(pData);
    while (uBytes > 0)
    {
        // write may take only part of the buffer, so the loop moves on by what was accepted and
        // tries again; a signal before any byte was taken just repeats the call.
        const ssize_t iWritten = write(iDescriptor, pByte, uBytes);
        if (iWritten < 0 && errno == EINTR)
            continue;
        if (iWritten <= 0)
            return false;
        pByte += iWritten;
        uBytes -= size_t(iWritten);
    }
    return true;
}

bool writeAtomically(const std::string& sPath, const std::function<bool(int)>& writeContent, std::string& sError)
{
    struct stat existing;
    const bool isReplacing = stat(sPath.c_str(), &existing) == 0;
    std::string sTemporary = directoryOf(sPath) + "/.sortbench-write.XXXXXX";
    // mkstemp overwrites the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> aName(sTemporary.begin(), sTemporary.end());
    aName.push_back('\0');
    const int iDescriptor = mkstemp(aName.data());
    if (iDescriptor < 0)
    {
        sError = "cannot write " + sPath + ": " + std::strerror(errno);
        return false;
    }
    sTemporary = aName.data();
    // mkstemp makes the file private; the result gets ordinary permissions.
    mode_t mode = existing.st_mode & 07777;
    if (!isReplacing)
    {
        // The mask can only be read by setting it, hence the second call to restore it. A mask of
        // 022 gives mode 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool isWritten = fchmod(iDescriptor, mode) == 0 && writeContent(iDescriptor);
    // Saved now because close and remove may change errno.
    int iError = errno;
    if (close(iDescriptor) != 0 && isWritten)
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
        std::remove(sTemporary.c_str());
        sError = "cannot write " + sPath + ": " + std::strerror(iError != 0 ? iError : EIO);
    }
    return isWritten;
}
