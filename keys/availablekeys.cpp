#include "keys/availablekeys.h"

#include <sys/stat.h>

namespace
{
uint32_t keysHeld(int iStatus, const struct stat& status, uint32_t uKeyQuantity)
{
    if (iStatus != 0 || !S_ISREG(status.st_mode))
        return 0;
    const uint64_t uKeysInFile = uint64_t(status.st_size) / 2;
    return uKeysInFile < uKeyQuantity ? uint32_t(uKeysInFile) : uKeyQuantity;
}
}

uint32_t availableKeys(const char* sFileName, uint32_t uKeyQuantity)
{
    struct stat status;
    const int iStatus = stat(sFileName, &status);
    return keysHeld(iStatus, status, uKeyQuantity);
}

uint32_t availableKeys(int iDescriptor, uint32_t uKeyQuantity)
{
    struct stat status;
    const int iStatus = fstat(iDescriptor, &status);
    return keysHeld(iStatus, status, uKeyQuantity);
}
