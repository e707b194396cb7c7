#include "runtime/inputchecks.h"

#include <string>
#include <sys/stat.h>

#include "runtime/workfileset.h"

namespace InputChecks
{
bool isSameFile(const char* sFileName0, const char* sFileName1)
{
    struct stat status0;
    struct stat status1;
    if (stat(sFileName0, &status0) != 0 || stat(sFileName1, &status1) != 0)
        return false;
    return status0.st_dev == status1.st_dev && status0.st_ino == status1.st_ino;
}

namespace
{
// The sorter's names are replaced as names (a link there is removed, not
// followed), so only the entry itself can be the input.
bool isEntryOf(const char* sFileName, const std::string& sEntry)
{
    struct stat input;
    struct stat entry;
    if (stat(sFileName, &input) != 0 || lstat(sEntry.c_str(), &entry) != 0)
        return false;
    return input.st_dev == entry.st_dev && input.st_ino == entry.st_ino;
}
}

bool isSorterOwnedFile(const char* sFileName, unsigned uWorkFileCount)
{
    if (isEntryOf(sFileName, WorkFileSet::SORTED_FILE_NAME))
        return true;
    for (unsigned i = 0; i < uWorkFileCount; ++i)
    {
        if (isEntryOf(sFileName, WorkFileSet::name(i)))
            return true;
    }
    return false;
}
}
