// Removing the private folders of killed runs: only the tool's own folders
// whose process is gone, only the files a run leaves, and never through a
// link.
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "keyfiles/privatefolder.h"
#include "testfiles.h"

namespace
{
// The id of a process that has ended.
pid_t deadProcess()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}
}

namespace
{
// The type of the file system that holds sFolder, as coreutils' stat -f
// names it ("tmpfs", "ramfs", "ext2/ext3", ...); "" when it cannot tell.
std::string fileSystemType(const std::string& sFolder)
{
    FILE* pOutput = popen(("stat -f -c %T '" + sFolder + "' 2>/dev/null").c_str(), "r");
    if (pOutput == nullptr)
        return "";
    char sLine[256] = "";
    const bool isRead = std::fgets(sLine, sizeof sLine, pOutput) != nullptr;
    const bool isDone = pclose(pOutput) == 0;
    std::string sType = isRead && isDone ? sLine : "";
    if (!sType.empty() && sType.back() == '\n')
        sType.pop_back();
    return sType;
}
}

class PrivateFolderTest : public WorkingDirectoryTest
{
};

// A folder whose files stay in memory is told from one on a disk, as stat
// -f tells them apart; a folder that is not there is on no disk it knows.
TEST_F(PrivateFolderTest, AFolderInMemoryIsToldFromOneOnADisk)
{
    bool isMemorySeen = false;
    for (const char* sFolder : {".", "/", "/dev/shm", "/run", "/tmp", "/proc"})
    {
        SCOPED_TRACE(sFolder);
        const std::string sType = fileSystemType(sFolder);
        if (sType.empty())
            continue;
        const bool isMemory = sType == "tmpfs" || sType == "ramfs";
        const char* sFound = PrivateFolder::memoryFileSystem(sFolder);
        EXPECT_EQ(sFound != nullptr ? sFound : "", isMemory ? sType : "");
        isMemorySeen = isMemorySeen || isMemory;
    }
    EXPECT_EQ(PrivateFolder::memoryFileSystem("no-such-folder"), nullptr);
    if (!isMemorySeen)
        GTEST_SKIP() << "no folder here is in memory";
}

TEST_F(PrivateFolderTest, MakeNamesTheFolderAfterItsProcess)
{
    const std::string sPath = PrivateFolder::make(".", "prefix");
    EXPECT_EQ(sPath.substr(0, sPath.size() - 6), "./prefix." + std::to_string(getpid()) + ".");
    struct stat status;
    ASSERT_EQ(stat(sPath.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    try
    {
        PrivateFolder::make("no-such-folder", "prefix");
        ADD_FAILURE() << "a folder in a missing folder came out as made";
    }
    catch (const std::system_error& error)
    {
        EXPECT_STREQ(error.what(), "cannot create a private folder in no-such-folder: No such file or directory");
    }
}

TEST_F(PrivateFolderTest, OnlyAbandonedFoldersOfThePrefixGo)
{
    const std::string sDead = std::to_string(deadProcess());
    const std::string sLive = std::to_string(getpid());
    writeFile("precious.bin", {1, 2, 3});
    ASSERT_EQ(mkdir("elsewhere", 0700), 0);
    writeFile("elsewhere/tmpfile0.bin", {4});
    const struct
    {
        std::string sName;
        std::vector<std::string> aFile;  // files inside; "@NAME" is a link to ../precious.bin
        bool isRemoved;
    } CASES[] = {
        {".sort." + sDead + ".abcdef", {"tmpfile0.bin", "tmpfile5.bin", "SortedFile.bin"}, true},
        {".sort." + sDead + ".ghijkl", {"@tmpfile1.bin"}, true},
        {".sort." + sDead + ".EMPTY0", {}, true},
        {".sort." + sDead + ".mnopqr", {"tmpfile0.bin", "notes.txt"}, false},  // something else is inside
        {".sort." + sLive + ".stuvwx", {"tmpfile0.bin"}, false},               // its process runs
        {".sort." + sDead, {"tmpfile0.bin"}, false},                           // not the pattern
        {".sort." + sDead + ".abcdefg", {"tmpfile0.bin"}, false},
        {".sort.x" + sDead + ".abcdef", {"tmpfile0.bin"}, false},
        {".sortx." + sDead + ".abcdef", {"tmpfile0.bin"}, false},
        {"sort." + sDead + ".abcdef", {"tmpfile0.bin"}, false},
    };
    for (const auto& testCase : CASES)
    {
        ASSERT_EQ(mkdir(testCase.sName.c_str(), 0700), 0) << testCase.sName;
        for (const std::string& sFile : testCase.aFile)
        {
            if (sFile[0] == '@')
                ASSERT_EQ(symlink("../precious.bin", (testCase.sName + "/" + sFile.substr(1)).c_str()), 0);
            else
                writeFile(testCase.sName + "/" + sFile, {7});
        }
    }
    // A link with a folder's name leads elsewhere: it is never entered.
    const std::string sLink = ".sort." + sDead + ".link00";
    ASSERT_EQ(symlink("elsewhere", sLink.c_str()), 0);
    // A folder that a sort holds locked is in use, whatever its name says.
    const std::string sLocked = ".sort." + sDead + ".locked";
    ASSERT_EQ(mkdir(sLocked.c_str(), 0700), 0);
    writeFile(sLocked + "/tmpfile0.bin", {7});
    const int iLock = open(sLocked.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(iLock, LOCK_EX), 0);

    EXPECT_EQ(PrivateFolder::removeAbandoned(".", ".sort",
                                             {"tmpfile0.bin", "tmpfile1.bin", "tmpfile5.bin", "SortedFile.bin"}),
              3u);
    close(iLock);
    for (const auto& testCase : CASES)
        EXPECT_EQ(exists(testCase.sName), !testCase.isRemoved) << testCase.sName;
    EXPECT_TRUE(exists(".sort." + sDead + ".mnopqr/notes.txt"));
    EXPECT_TRUE(exists(".sort." + sLive + ".stuvwx/tmpfile0.bin"));
    EXPECT_TRUE(exists(sLocked + "/tmpfile0.bin"));
    EXPECT_TRUE(exists(sLink));
    EXPECT_EQ(readFile("elsewhere/tmpfile0.bin"), std::vector<int16_t>{4});
    EXPECT_EQ(readFile("precious.bin"), (std::vector<int16_t>{1, 2, 3}));
}
