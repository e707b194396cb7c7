#include "tools/longpath.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tools/clifailure.h"

namespace Cli
{
// The working directory as a path through one of this process's
// descriptors: a folder deeper than PATH_MAX has no absolute path that the
// system takes, but /proc/self/fd/N leads into it at any depth. Each folder
// keeps its descriptor open until the program ends.
static std::string heldDirectory()
{
    static std::vector<std::pair<std::pair<dev_t, ino_t>, int>> aHeld;
    struct stat here;
    if (stat(".", &here) != 0)
        fail("cannot tell the working directory: " + std::string(std::strerror(errno)));
    const std::pair<dev_t, ino_t> identity(here.st_dev, here.st_ino);
    for (const auto& held : aHeld)
    {
        if (held.first == identity)
            return "/proc/self/fd/" + std::to_string(held.second);
    }
    const int iDescriptor = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (iDescriptor < 0)
        fail("cannot tell the working directory: " + std::string(std::strerror(errno)));
    aHeld.push_back({identity, iDescriptor});
    return "/proc/self/fd/" + std::to_string(iDescriptor);
}

std::string currentDirectory()
{
    char sCurrent[PATH_MAX];
    if (getcwd(sCurrent, sizeof sCurrent) != nullptr)
        return sCurrent;
    if (errno != ERANGE && errno != ENAMETOOLONG)
        fail("cannot tell the working directory: " + std::string(std::strerror(errno)));
    return heldDirectory();
}

std::string absolutePath(const std::string& sPath)
{
    if (!sPath.empty() && sPath[0] == '/')
        return sPath;
    const std::string sAbsolute = currentDirectory() + "/" + sPath;
    return sAbsolute.size() < PATH_MAX ? sAbsolute : heldDirectory() + "/" + sPath;
}
}
