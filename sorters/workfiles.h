#ifndef WORKFILES_H
#define WORKFILES_H

#include <cstdint>
#include <fstream>

// File names and file handling shared by the merge sorters.
namespace WorkFiles
{
// The merge sorters' output, in the working directory.
extern const char* const SORTED_FILE_NAME;
// printf format of the work-file names: tmpfile0.bin, tmpfile1.bin, ...
extern const char* const NAME_FORMAT;
// Room for any name NAME_FORMAT gives, whatever the index.
const size_t NAME_BUFFER_SIZE = 24;

void formatName(char* sBuffer, unsigned iFile);

// Creates (or truncates) a work file opened for reading and writing.
std::fstream* create(const char* sFileName);
// Empties an open work file and puts both of its positions at the start.
void truncate(std::fstream* file, const char* sFileName);

// True when both names lead to the same existing file (not the same spelling).
bool isSameFile(const char* sFileName0, const char* sFileName1);

// True when sFileName is the output file or one of the first uWorkFileCount
// work files: a merge sort would destroy such an input before reading it.
bool isSorterOwnedFile(const char* sFileName, unsigned uWorkFileCount);

// The number of keys to sort: uKeyQuantity, or fewer when the file holds
// fewer (a missing file holds none), so that no sorter reads past the end.
uint32_t availableKeys(const char* sFileName, uint32_t uKeyQuantity);
}

#endif
