/*
 * Loops over write(2) until the bytes are gone or a call fails; the text overload only measures
 * its string and joins that loop.
 */
#include "runtime/signalsafewrite.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace SignalSafe
{
void write(int iDescriptor, const void* pBytes, size_t uCount)
{
    const int iSavedError = errno;
    const char* pByte = static_cast<const char*>(pBytes);
    while (uCount > 0)
    {
        const ssize_t iWritten = ::write(iDescriptor, pByte, uCount);
        if (iWritten < 0 && errno == EINTR)
            continue;
        // A return of zero also ends the loop, which could otherwise spin.
        if (iWritten <= 0)
            break;
        pByte += iWritten;
        uCount -= size_t(iWritten);
    }
    errno = iSavedError;
}

void write(int iDescriptor, const char* sText)
{
    write(iDescriptor, sText, std::strlen(sText));
}
}
