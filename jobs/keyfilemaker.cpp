/*
 * Generates keys block by block into a hidden temporary file and puts it in place with one rename.
 * The write function first resolves the path to a target, since the temporary file's folder, its
 * permission bits and the rename all depend on it. A scoped object owns the descriptor and the
 * temporary name, so an exception or a cancelled run cleans up through its destructor. The order
 * sync, close, rename, release, folder sync must stay.
 */
#include "jobs/keyfilemaker.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "runtime/durability.h"
#include "runtime/sortfailure.h"

namespace KeyFileMaker
{
namespace
{
// The temporary file until it has its name: removed by whoever leaves
// before the rename, on every path.
class TemporaryFile
{
public:
    explicit TemporaryFile(const std::string& sTarget)
    {
        const std::string sFolder = Durability::folderOf(sTarget);
        const size_t iSlash = sTarget.rfind('/');
        const std::string sBase = iSlash == std::string::npos ? sTarget : sTarget.substr(iSlash + 1);
        // The same folder keeps the rename within one file system, where it replaces the target
        // atomically. A base name of keys.bin gives .keys.bin. and six characters that mkostemp
        // fills in, inside this very string.
        std::string sPattern = sFolder + "/." + sBase + ".XXXXXX";
        iDescriptor = mkostemp(&sPattern[0], O_CLOEXEC);
        if (iDescriptor < 0)
            throwSystemError("cannot create a file beside " + sTarget);
        sName = sPattern;
    }

    ~TemporaryFile()
    {
        if (iDescriptor >= 0)
            ::close(iDescriptor);
        if (!sName.empty())
            ::unlink(sName.c_str());
    }

    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int descriptor() const { return iDescriptor; }
    const std::string& name() const { return sName; }

    void close()
    {
        const int iClosed = iDescriptor;
        // Forgotten before the close, so that the destructor does not close the same number again
        // when this throws.
        iDescriptor = -1;
        if (::close(iClosed) != 0)
            throwSystemError("cannot close " + sName);
    }

    // The file has its name: nothing is left to remove.
    void release() { sName.clear(); }

private:
    int iDescriptor = -1;
    std::string sName;
};

// Where a link leads; the path itself for anything else, a dangling link
// included (it is replaced as a name).
std::string targetOf(const std::string& sPath)
{
    struct stat status;
    if (lstat(sPath.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return sPath;
    char sResolved[PATH_MAX];
    return realpath(sPath.c_str(), sResolved) != nullptr ? std::string(sResolved) : sPath;
}

// The bits the file will have: a replaced file's own, or 0666 less the
// umask for a new one.
mode_t modeFor(const std::string& sTarget)
{
    struct stat status;
    // The mask drops the file type but keeps the set-user-ID, set-group-ID and sticky bits.
    if (stat(sTarget.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        return status.st_mode & 07777;
    return Durability::newFileMode();
}

bool writeAll(int iDescriptor, const int16_t* pKey, size_t uCount)
{
    const char* pByte = reinterpret_cast<const char*>(pKey);
    size_t uLeft = uCount * sizeof(int16_t);
    while (uLeft > 0)
    {
        const ssize_t iWritten = ::write(iDescriptor, pByte, uLeft);
        if (iWritten < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take only part of the bytes; the next round goes on from there.
        pByte += iWritten;
        uLeft -= size_t(iWritten);
    }
    return true;
}
}

Result write(const std::string& sPath, uint64_t uKeyCount, KeyGenerator::Distribution distribution, uint64_t uSeed,
             const Progress& progress)
{
    const std::string sTarget = targetOf(sPath);
    TemporaryFile file(sTarget);
    // mkostemp creates the file with mode 0600, and fchmod sets the bits regardless of the umask.
    if (fchmod(file.descriptor(), modeFor(sTarget)) != 0)
        throwSystemError("cannot set the permissions of " + file.name());
    KeyGenerator::KeyMaker maker(uKeyCount, distribution, uSeed);
    // With no keys the block is empty and the loop never runs, so an empty file is put in place.
    std::vector<int16_t> aBlock(size_t(std::min(BLOCK_KEYS, uKeyCount)));
    for (uint64_t uFirst = 0; uFirst < uKeyCount; uFirst += aBlock.size())
    {
        // 150000 keys go out as 65536, 65536 and 18928.
        const size_t uCount = size_t(std::min<uint64_t>(aBlock.size(), uKeyCount - uFirst));
        maker.fill(aBlock.data(), uCount, uFirst);
        if (!writeAll(file.descriptor(), aBlock.data(), uCount))
            throwSystemError("cannot write " + file.name());
        // Asked after the last block too, so even a complete file can still be cancelled here.
        if (progress && !progress(uFirst + uCount))
            return Result::Cancelled;
    }
    Durability::syncFile(file.descriptor(), file.name());
    file.close();
    if (std::rename(file.name().c_str(), sTarget.c_str()) != 0)
        throwSystemError("cannot rename " + file.name() + " to " + sTarget);
    // Only after the rename: released earlier, a failed rename would leave the temporary file
    // behind.
    file.release();
    if (!Durability::syncFolderQuietly(Durability::folderOf(sTarget)))
        throw Durability::FolderNotSynced(errno, sTarget);
    return Result::Written;
}
}
