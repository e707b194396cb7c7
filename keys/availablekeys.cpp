/*
 * Limits a requested key count to the whole keys in an open file; 7 bytes hold 3.
 */
#include "keys/availablekeys.h"

#include <sys/stat.h>

#include "runtime/sortfailure.h"

uint32_t availableKeys(int iDescriptor, uint32_t uKeyQuantity)
{
    struct stat status;
    if (fstat(iDescriptor, &status) != 0)
        throwSystemError("cannot read the size of the input");
    if (!S_ISREG(status.st_mode))
        return 0;
    const uint64_t uKeysInFile = uint64_t(status.st_size) / 2;
    // Comparing in 64 bits before narrowing keeps a huge file's count from wrapping.
    return uKeysInFile < uKeyQuantity ? uint32_t(uKeysInFile) : uKeyQuantity;
}
