#include "keys/availablekeys.h"

#include <sys/stat.h>

uint32_t availableKeys(const char* sFileName, uint32_t uKeyQuantity)
{
    struct stat status;
    if (stat(sFileName, &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    const uint64_t uKeysInFile = uint64_t(status.st_size) / 2;
    return uKeysInFile < uKeyQuantity ? uint32_t(uKeysInFile) : uKeyQuantity;
}
