#ifndef WORKFILES_H
#define WORKFILES_H

#include <cstdint>
#include <fstream>
#include <vector>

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
// Creates the work files numbered iFirst .. iFirst + uCount - 1 and appends
// their streams to aFile; sFileName is the buffer their names are formatted in.
void createSet(std::vector<std::fstream*>& aFile, char* sFileName, unsigned iFirst, unsigned uCount);
// Closes and deletes the streams of a set.
void closeSet(std::vector<std::fstream*>& aFile);
// Removes the work files numbered 0 .. uCount - 1 by name; a name that is
// gone (renamed to the output) is passed over.
void removeAll(char* sFileName, unsigned uCount);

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
