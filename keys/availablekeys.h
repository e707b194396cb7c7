#ifndef SORTBENCH_AVAILABLEKEYS_H
#define SORTBENCH_AVAILABLEKEYS_H

#include <cstdint>

// The number of keys a sort can take from a key file already open, whatever
// its name leads to meanwhile: uKeyQuantity, or fewer when the file holds
// fewer whole keys now (anything but a regular file holds none), so that no
// sorter reads past the end. A file whose status cannot be read throws
// std::system_error: it is not an empty file.
uint32_t availableKeys(int iDescriptor, uint32_t uKeyQuantity);

#endif
