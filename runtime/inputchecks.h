#ifndef SORTBENCH_INPUTCHECKS_H
#define SORTBENCH_INPUTCHECKS_H

// Questions about the files a sort is asked to read, shared by the sorters
// and the front ends.
namespace InputChecks
{
// True when both names lead to the same existing file (not the same spelling).
bool isSameFile(const char* sFileName0, const char* sFileName1);

// True when sFileName is the merge output or one of the first uWorkFileCount
// work files: a merge sort would destroy such an input before reading it.
bool isSorterOwnedFile(const char* sFileName, unsigned uWorkFileCount);
}

#endif
