#ifndef SORTBENCH_MERGEINPUT_H
#define SORTBENCH_MERGEINPUT_H

#include <cstdint>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "runtime/filelock.h"

class WorkFileSet;

// The input of a merge sort, held for the length of the sort, and what the
// three merge methods do with it before and after their work: refuse to
// read their own output or work files (emptying them first would destroy
// such an input), keep an in-place sort from rewriting the file meanwhile
// (a shared lock), open it, and publish the result only if the input is
// still the file it was at the start, of the same size and modification
// time. An input changed during the sort would otherwise give a result
// that is neither the old file sorted nor the new one.
//
// Failures throw std::system_error (EINVAL for a refused input, EIO for an
// input that changed), or SortBusy when an in-place sort holds the file.
class MergeInput
{
public:
    // Takes the first uKeyQuantity keys of the file, or as many as it holds,
    // and records that count as the keys sorted. Where the front end
    // counted uKeyQuantity from the file's size, a file that holds fewer has
    // changed since (InputChanged), before anything is written.
    MergeInput(const char* sFileName, uint32_t uKeyQuantity, unsigned uWorkFileCount);
    MergeInput(const MergeInput&) = delete;
    MergeInput& operator=(const MergeInput&) = delete;

    std::fstream& stream();
    // The keys the sort takes.
    uint32_t keyCount() const;

    // Checks that the input is unchanged, then gives work file iFile, which
    // must hold every key taken, the output's name.
    void publish(WorkFileSet& workFiles, unsigned iFile) const;

private:
    void requireUnchanged() const;

    std::string sFileName;
    FileLock lock;
    struct stat atStart;
    uint32_t uKeyCount;
    std::fstream file;
};

#endif
