/*
 * Goes through the descriptors upwards, so those below the one being probed are already open when
 * open() picks a number.
 */
#include "runtime/standarddescriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace StandardDescriptors
{
bool ensureOpen()
{
    for (int iDescriptor = 0; iDescriptor <= 2; ++iDescriptor)
    {
        // Only EBADF means closed; any other outcome leaves the descriptor as it is.
        if (fcntl(iDescriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free descriptor, which is this one.
        const int iOpened = open("/dev/null", iDescriptor == 0 ? O_RDONLY : O_WRONLY);
        if (iOpened != iDescriptor)
        {
            if (iOpened >= 0)
                close(iOpened);
            return false;
        }
    }
    return true;
}
}
