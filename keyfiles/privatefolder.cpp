/*
 * Creates per-process work folders and clears away those whose process has ended. make writes the
 * process id into the folder name; removeAbandoned reads it back through ownerOf, asks isGone
 * whether that process still exists, and hands the leftovers to removeFolder, which deletes only a
 * folder it can lock. The two lookups at the end, for the temporary parent and for a memory-backed
 * file system, stand alone and share no state.
 */
#include "keyfiles/privatefolder.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

#include "runtime/sortfailure.h"

namespace PrivateFolder
{
namespace
{
const size_t SUFFIX_LENGTH = 6;  // mkdtemp's XXXXXX

// The owner's process id when sName is sPrefix.PID.XXXXXX, else 0.
pid_t ownerOf(const std::string& sName, const std::string& sPrefix)
{
    const std::string sStart = sPrefix + ".";
    if (sName.compare(0, sStart.size(), sStart) != 0)
        return 0;
    const size_t iDot = sName.find('.', sStart.size());
    // The id must have 1 to 9 digits, so the sum below stays under 1000000000 and fits a 32-bit
    // pid_t. With prefix "work", "work.123.abcDEF" gives an sStart of 5 characters and iDot 8, and
    // must be 8 + 1 + 6 = 15 long.
    if (iDot == std::string::npos || iDot == sStart.size() || iDot - sStart.size() > 9 ||
        sName.size() != iDot + 1 + SUFFIX_LENGTH)
        return 0;
    long iPid = 0;
    for (size_t i = sStart.size(); i < iDot; ++i)
    {
        if (sName[i] < '0' || sName[i] > '9')
            return 0;
        iPid = iPid * 10 + (sName[i] - '0');
    }
    for (size_t i = iDot + 1; i < sName.size(); ++i)
    {
        if (!std::isalnum(static_cast<unsigned char>(sName[i])))
            return 0;
    }
    return pid_t(iPid);
}

bool isGone(pid_t owner)
{
    // The 0 that ownerOf returns for a foreign name must not reach kill, which takes it as the
    // caller's own process group. An error other than ESRCH, such as EPERM, means that the process
    // exists, so its folder stays.
    return owner > 0 && owner != getpid() && kill(owner, 0) != 0 && errno == ESRCH;
}

// Empties and removes one abandoned folder, if it is what it seems.
bool removeFolder(int iParent, const std::string& sName, const std::vector<std::string>& aContentName)
{
    const int iFolder = openat(iParent, sName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (iFolder < 0)
        return false;
    struct stat status;
    // Another user's folder is not ours to judge, and a folder a sort holds
    // locked is in use, whatever its name says.
    const bool isOurs =
        fstat(iFolder, &status) == 0 && status.st_uid == geteuid() && flock(iFolder, LOCK_EX | LOCK_NB) == 0;
    if (isOurs)
    {
        for (const std::string& sContent : aContentName)
            unlinkat(iFolder, sContent.c_str(), 0);  // a name, never followed
    }
    close(iFolder);
    return isOurs && unlinkat(iParent, sName.c_str(), AT_REMOVEDIR) == 0;
}
}

std::string make(const std::string& sParent, const std::string& sPrefix)
{
    const std::string sTemplate = sParent + "/" + sPrefix + "." + std::to_string(getpid()) + ".XXXXXX";
    std::vector<char> aName(sTemplate.begin(), sTemplate.end());
    // mkdtemp writes the final name over the X's, so it needs a writable, terminated buffer.
    aName.push_back('\0');
    if (mkdtemp(aName.data()) == nullptr)
        throwSystemError("cannot create a private folder in " + sParent);
    return aName.data();
}

unsigned removeAbandoned(const std::string& sParent, const std::string& sPrefix,
                         const std::vector<std::string>& aContentName)
{
    const int iParent = open(sParent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (iParent < 0)
        return 0;
    // closedir also closes the descriptor given to fdopendir, so the listing gets a duplicate and
    // iParent stays open for removeFolder.
    const int iListed = dup(iParent);
    DIR* pFolder = iListed >= 0 ? fdopendir(iListed) : nullptr;
    if (pFolder == nullptr)
    {
        if (iListed >= 0)
            close(iListed);
        close(iParent);
        return 0;
    }
    // The names are collected first and removed after the listing, so that the folder does not
    // change under readdir.
    std::vector<std::string> aAbandoned;
    while (const dirent* pEntry = readdir(pFolder))
    {
        if (isGone(ownerOf(pEntry->d_name, sPrefix)))
            aAbandoned.push_back(pEntry->d_name);
    }
    closedir(pFolder);
    unsigned uRemoved = 0;
    for (const std::string& sName : aAbandoned)
        uRemoved += removeFolder(iParent, sName, aContentName) ? 1 : 0;
    close(iParent);
    return uRemoved;
}

std::string temporaryParent()
{
    const char* sTemporary = std::getenv("TMPDIR");
    return sTemporary != nullptr && *sTemporary != '\0' ? sTemporary : "/tmp";
}

const char* memoryFileSystem(const std::string& sFolder)
{
    struct statfs status;
    if (statfs(sFolder.c_str(), &status) != 0)
        return nullptr;
    // f_type's type differs between architectures; the magics fit 32 bits.
    switch (static_cast<uint32_t>(status.f_type))
    {
    case TMPFS_MAGIC:
        return "tmpfs";
    case RAMFS_MAGIC:
        return "ramfs";
    default:
        return nullptr;
    }
}
}
