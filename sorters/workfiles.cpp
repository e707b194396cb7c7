/*
 * Creates, empties, closes and deletes the numbered work files, and checks by file identity
 * whether a path is one of them or the sorted output. createSet hands out heap-allocated streams
 * that closeSet later closes and deletes; the files themselves stay on disk until removeAll.
 */
#include "workfiles.h"

#include <cstdio>
#include <sys/stat.h>

namespace WorkFiles
{
const char* const SORTED_FILE_NAME = "SortedFile.bin";
const char* const NAME_FORMAT = "tmpfile%u.bin";

void formatName(char* sBuffer, unsigned iFile)
{
    std::snprintf(sBuffer, NAME_BUFFER_SIZE, NAME_FORMAT, iFile);
}

std::fstream* create(const char* sFileName)
{
    // The trunc flag creates a missing file and empties an existing one. A failed open still
    // returns a stream, in a failed state.
    return new std::fstream(sFileName, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
}

void truncate(std::fstream* file, const char* sFileName)
{
    // Closed first, because open() fails on a stream that is already open.
    file->close();
    file->open(sFileName, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
}

void createSet(std::vector<std::fstream*>& aFile, char* sFileName, unsigned iFirst, unsigned uCount)
{
    for (unsigned i = iFirst; i < iFirst + uCount; ++i)
    {
        formatName(sFileName, i);
        aFile.push_back(create(sFileName));
    }
}

void closeSet(std::vector<std::fstream*>& aFile)
{
    for (std::fstream* file : aFile)
    {
        file->close();
        delete file;
    }
    aFile.clear();
}

void removeAll(char* sFileName, unsigned uCount)
{
    for (unsigned i = 0; i < uCount; ++i)
    {
        formatName(sFileName, i);
        std::remove(sFileName);
    }
}

bool isSameFile(const char* sFileName0, const char* sFileName1)
{
    struct stat status0;
    struct stat status1;
    if (stat(sFileName0, &status0) != 0 || stat(sFileName1, &status1) != 0)
        return false;
    // Device and inode together identify a file, so links and different spellings of a path also
    // match.
    return status0.st_dev == status1.st_dev && status0.st_ino == status1.st_ino;
}

bool isSorterOwnedFile(const char* sFileName, unsigned uWorkFileCount)
{
    if (isSameFile(sFileName, SORTED_FILE_NAME))
        return true;
    char sWorkFileName[NAME_BUFFER_SIZE];
    for (unsigned i = 0; i < uWorkFileCount; ++i)
    {
        formatName(sWorkFileName, i);
        if (isSameFile(sFileName, sWorkFileName))
            return true;
    }
    return false;
}

uint32_t availableKeys(const char* sFileName, uint32_t uKeyQuantity)
{
    struct stat status;
    if (stat(sFileName, &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    // Two bytes per key; an odd last byte is dropped, so 7 bytes give 3 keys.
    const uint64_t uKeysInFile = uint64_t(status.st_size) / 2;
    return uKeysInFile < uKeyQuantity ? uint32_t(uKeysInFile) : uKeyQuantity;
}
}
