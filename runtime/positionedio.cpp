/*
 * Repeats pread or pwrite until the count is moved, advancing buffer and offset by what each call
 * transferred.
 */
#include "runtime/positionedio.h"

#include <cerrno>
#include <unistd.h>

namespace PositionedIo
{
ssize_t readAt(int iDescriptor, void* pData, size_t uBytes, off_t iOffset)
{
    char* const pByte = static_cast<char*>(pData);
    size_t uDone = 0;
    while (uDone < uBytes)
    {
        const ssize_t iRead = pread(iDescriptor, pByte + uDone, uBytes - uDone, iOffset + off_t(uDone));
        if (iRead < 0 && errno == EINTR)
            continue;
        if (iRead < 0)
            return -1;
        // End of file: asked for 100 bytes with 60 left, the loop gets 60, then 0, and returns 60.
        if (iRead == 0)
            break;
        uDone += size_t(iRead);
    }
    return ssize_t(uDone);
}

bool writeAt(int iDescriptor, const void* pData, size_t uBytes, off_t iOffset)
{
    const char* pByte = static_cast<const char*>(pData);
    while (uBytes > 0)
    {
        const ssize_t iWritten = pwrite(iDescriptor, pByte, uBytes, iOffset);
        if (iWritten < 0 && errno == EINTR)
            continue;
        if (iWritten <= 0)
        {
            // A write of 0 bytes is no system error and leaves errno stale, so the caller gets a
            // definite code.
            if (iWritten == 0)
                errno = EIO;
            return false;
        }
        pByte += iWritten;
        uBytes -= size_t(iWritten);
        iOffset += iWritten;
    }
    return true;
}
}
