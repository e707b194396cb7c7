/*
 * Makes a private folder and records its files twice, in aName for the destructor and in the
 * interruption list for a signal. Call ownAll() after the last own(): the handler goes through its
 * list in order, and a folder must be empty to be removed.
 */
#include "tools/privatedirectory.h"

#include <unistd.h>

#include "keyfiles/privatefolder.h"
#include "runtime/workfileset.h"
#include "tools/interruption.h"

namespace Cli
{
const char* const COMPARE_FOLDER_PREFIX = "sortbench-compare";

std::vector<std::string> privateFileNames()
{
    std::vector<std::string> aName = {WorkFileSet::SORTED_FILE_NAME, "input.bin", "rows.dat", "chart.gp", "chart.png"};
    for (unsigned i = 0; i < WorkFileSet::MAX_FILE_COUNT; ++i)
        aName.push_back(WorkFileSet::name(i));
    return aName;
}

PrivateDirectory::PrivateDirectory() : PrivateDirectory(PrivateFolder::temporaryParent()) {}

PrivateDirectory::PrivateDirectory(const std::string& sParent)
{
    sPath = PrivateFolder::make(sParent, COMPARE_FOLDER_PREFIX);
}

PrivateDirectory::~PrivateDirectory()
{
    for (const std::string& sName : aName)
        unlink(file(sName).c_str());
    rmdir(sPath.c_str());
    // Comes last, so a signal during the removal still finds the paths. It empties the whole list.
    Interruption::forgetPaths();
}

void PrivateDirectory::own(const std::vector<std::string>& aNewName)
{
    for (const std::string& sName : aNewName)
    {
        aName.push_back(sName);
        Interruption::removeOnInterrupt(file(sName));
    }
}

void PrivateDirectory::ownAll()
{
    Interruption::removeOnInterrupt(sPath);
}
}
