#ifndef WORKFILES_H
#define WORKFILES_H

#include <cstdint>

// Questions about the files a sort is asked to read, shared by the sorters
// and the front ends.
namespace WorkFiles
{
// True when both names lead to the same existing file (not the same spelling).
bool isSameFile(const char* sFileName0, const char* sFileName1);

// True when sFileName is the merge output or one of the first uWorkFileCount
// work files: a merge sort would destroy such an input before reading it.
bool isSorterOwnedFile(const char* sFileName, unsigned uWorkFileCount);

// The number of keys to sort: uKeyQuantity, or fewer when the file holds
// fewer (a missing file holds none), so that no sorter reads past the end.
uint32_t availableKeys(const char* sFileName, uint32_t uKeyQuantity);
}

#endif
