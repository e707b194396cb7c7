/*
 * Works on the bench's files by bare name: enterWorkFolder changes the process's current
 * directory, and the later functions rely on that. One list of names drives the clearing of
 * abandoned folders, the dropping of cached pages and the final removal, so a new file of the
 * bench belongs in it.
 */
#include "bench/benchfiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/benchfailure.h"
#include "keyfiles/privatefolder.h"
#include "runtime/workfileset.h"

extern char** environ;

namespace Bench
{
namespace
{
const char* const PRIVATE_FOLDER_PREFIX = "sortbench-bench";
}

std::vector<std::string> privateFileNames()
{
    std::vector<std::string> aName = {"input.bin",  "work.bin",  "SortedFile.bin", "stdsort.bin", "stxxl.bin",
                                      "stxxl.disk", "stxxl.log", "stxxl.errlog",   "floor.bin"};
    // Lists each work file name a merge could use, whether or not it was created; the users of the
    // list tolerate absent files.
    for (unsigned i = 0; i < WorkFileSet::MAX_FILE_COUNT; ++i)
        aName.push_back(WorkFileSet::name(i));
    return aName;
}

std::string enterWorkFolder(const Options& options)
{
    std::string sDirectory = options.sDirectory;
    bool isPrivate = false;
    if (sDirectory.empty())
    {
        // A bench killed in an earlier run left its folder and files behind.
        PrivateFolder::removeAbandoned(PrivateFolder::temporaryParent(), PRIVATE_FOLDER_PREFIX, privateFileNames());
        sDirectory = PrivateFolder::make(PrivateFolder::temporaryParent(), PRIVATE_FOLDER_PREFIX);
        isPrivate = true;
    }
    else
        mkdir(sDirectory.c_str(), 0755);
    // This is the test that counts: mkdir also fails when the folder already exists, which is fine
    // here.
    if (chdir(sDirectory.c_str()) != 0)
        fail("cannot enter " + sDirectory + ": " + std::strerror(errno));
    return isPrivate ? sDirectory : std::string();
}

void leaveWorkFolder(const std::string& sPrivateFolder)
{
    for (const std::string& sName : privateFileNames())
        std::remove(sName.c_str());
    // Leaves the folder before removing it. rmdir takes only an empty folder, so a file not on the
    // list keeps it in place; a --dir folder is never removed.
    if (!sPrivateFolder.empty() && chdir("/") == 0)
        rmdir(sPrivateFolder.c_str());
}

void generate(const Options& options)
{
    const std::string sCount = std::to_string(options.uKeyCount);
    const std::string sSeed = std::to_string(options.uSeed);
    // Holds pointers into sCount and sSeed, which must live until the spawn; the nullptr ends the
    // argument list.
    std::vector<const char*> aArgument = {
        SORTBENCH_KEYS_PATH, "--dist", options.sDistribution.c_str(), "--seed", sSeed.c_str(), sCount.c_str(),
        "input.bin",         nullptr};
    pid_t pid;
    if (posix_spawn(&pid, SORTBENCH_KEYS_PATH, nullptr, nullptr, const_cast<char**>(aArgument.data()), environ) != 0)
        fail("cannot start sortbench-keys");
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit status, so WIFEXITED is tested first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("sortbench-keys failed");
}

void settleDirtyPages(const Options& options)
{
    ::sync();
    // Without a cache limit the files stay cached, and only the writeback is wanted.
    if (options.uCacheLimit == 0)
        return;
    for (const std::string& sName : privateFileNames())
    {
        const int iFile = open(sName.c_str(), O_RDONLY);
        if (iFile < 0)
            continue;
        posix_fadvise(iFile, 0, 0, POSIX_FADV_DONTNEED);
        close(iFile);
    }
}

void syncFile(const char* sName)
{
    const int iFile = open(sName, O_WRONLY);
    if (iFile < 0 || fsync(iFile) != 0)
        fail(std::string("cannot sync ") + sName + ": " + std::strerror(errno));
    close(iFile);
}

bool verify(const std::string& sResult, const KeyFile::Histogram& inputCounts, uint64_t uKeyCount)
{
    return KeyFile::isSortedResult(sResult, inputCounts, uKeyCount);
}
}
