#ifndef SORTBENCH_PRIVATEDIRECTORY_H
#define SORTBENCH_PRIVATEDIRECTORY_H

#include <string>
#include <vector>

namespace Cli
{
// The name of a comparison's private folders in the temporary directory.
extern const char* const COMPARE_FOLDER_PREFIX;

// What a killed run may leave in its private folders: a merge's work files
// and result, the copy a comparison sorts, and the chart's files.
std::vector<std::string> privateFileNames();

// A private temporary directory that removes itself and the files it was
// told about on every way out that runs code; a signal removes the same
// files through the interruption list.
class PrivateDirectory
{
public:
    // In $TMPDIR (or /tmp).
    PrivateDirectory();
    // In sParent; a failure throws std::system_error (PrivateFolder::make).
    explicit PrivateDirectory(const std::string& sParent);
    ~PrivateDirectory();
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    const std::string& path() const { return sPath; }
    std::string file(const std::string& sName) const { return sPath + "/" + sName; }
    // Files that may appear inside, removed with the directory.
    void own(const std::vector<std::string>& aNewName);
    void ownAll();

private:
    std::string sPath;
    std::vector<std::string> aName;
};
}

#endif
