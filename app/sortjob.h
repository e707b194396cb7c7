#ifndef SORTJOB_H
#define SORTJOB_H

#include <cstdint>
#include <string>

// The front ends' rules around a sort, shared by the window and the
// terminal tools: the key count, the memory budgets, what is refused before
// a sort, what is checked after it, and which sorter runs. No Qt here.
namespace SortJob
{
enum class Method
{
    Multiway,
    ReplacementSelection,
    Polyphase,
    Quicksort
};

const uint32_t MEMORY_100MB = 100000000;
const uint32_t MEMORY_500MB = 500000000;

// Keys to process: the file's key count (size / 2, a trailing odd byte not
// counted) times percent / 100, in double precision, truncated. False when
// the count does not fit 32 bits.
bool keyCount(int64_t iFileSizeBytes, double percent, uint32_t& uKeyCount);

enum class Problem
{
    None,
    Missing,             // no such file
    Unreadable,          // a directory, not a regular file, or not readable
    NotWritable,         // the quicksort rewrites its input in place
    SorterOwnedFile,     // the merge output or one of the method's work files
    OutputNotCreatable   // the working directory takes no output
};

// What stands in the way of sorting the file with the method, checked
// before anything is written. Files are compared as files, not spellings.
Problem checkInput(Method method, const std::string& sFileName);
// What stands in the way of checking the file.
Problem checkReadable(const std::string& sFileName);

bool isMergeMethod(Method method);
// After a merge sort: the output holds exactly uKeyCount keys.
bool isOutputComplete(uint32_t uKeyCount);

// Runs the method's sorter once, synchronously.
void runSort(Method method, const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize,
             uint32_t uBufferSize);

// Tests replace the sorter call to see exactly what a front end passes.
typedef void (*Runner)(Method method, const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize,
                       uint32_t uBufferSize);
void setRunner(Runner runner);  // nullptr restores the real sorters

const char* methodName(Method method);
}

#endif
