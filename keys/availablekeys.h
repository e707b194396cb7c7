#ifndef SORTBENCH_AVAILABLEKEYS_H
#define SORTBENCH_AVAILABLEKEYS_H

#include <cstdint>

// The number of keys a sort can take from a key file: uKeyQuantity, or
// fewer when the file holds fewer whole keys (a missing file, or anything
// but a regular file, holds none), so that no sorter reads past the end.
uint32_t availableKeys(const char* sFileName, uint32_t uKeyQuantity);
// The same for a file already open: what it holds now, whatever its name.
uint32_t availableKeys(int iDescriptor, uint32_t uKeyQuantity);

#endif
