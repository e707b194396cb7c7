// The window's key files: the generator's keys, written whole under their
// name or not at all, whatever fails on the way.
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "jobs/keyfilemaker.h"
#include "keyfiles/keyfile.h"
#include "runtime/durability.h"
#include "testfiles.h"

class KeyFileMakerTest : public WorkingDirectoryTest
{
protected:
    void TearDown() override
    {
        Durability::setSyncCall(nullptr);
        WorkingDirectoryTest::TearDown();
    }

    mode_t modeOf(const std::string& sName) const
    {
        struct stat status;
        return stat(path(sName).c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
    }
};

namespace
{
using KeyGenerator::Distribution;

int failingSync(int)
{
    errno = EIO;
    return -1;
}

// Files sync, folders fail.
int folderFailingSync(int iDescriptor)
{
    struct stat status;
    if (fstat(iDescriptor, &status) == 0 && S_ISDIR(status.st_mode))
    {
        errno = EIO;
        return -1;
    }
    return fsync(iDescriptor);
}

// The errno of the std::system_error the action throws, 0 for none.
int errorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::system_error& error)
    {
        return error.code().value();
    }
    return 0;
}
}

// Across block boundaries and for every distribution, the file holds the
// keys the tools' generator makes for the same count and seed.
TEST_F(KeyFileMakerTest, WritesTheGeneratorsKeys)
{
    const uint64_t COUNTS[] = {0, 1, KeyFileMaker::BLOCK_KEYS - 1, KeyFileMaker::BLOCK_KEYS,
                               2 * KeyFileMaker::BLOCK_KEYS + 3};
    const mode_t previousMask = umask(022);
    for (Distribution distribution : KeyGenerator::distributions())
    {
        for (uint64_t uCount : COUNTS)
        {
            SCOPED_TRACE(std::string(KeyGenerator::distributionName(distribution)) + " " + std::to_string(uCount));
            uint64_t uLastReport = 0;
            const KeyFileMaker::Result result =
                KeyFileMaker::write("keys.bin", uCount, distribution, 5, [&](uint64_t uWritten) {
                    EXPECT_GT(uWritten, uLastReport);
                    uLastReport = uWritten;
                    return true;
                });
            EXPECT_EQ(result, KeyFileMaker::Result::Written);
            EXPECT_EQ(uLastReport, uCount);
            EXPECT_EQ(readFile("keys.bin"), KeyFile::makeKeys(uCount, distribution, 5));
            EXPECT_EQ(listFiles(), std::vector<std::string>{"keys.bin"});
            EXPECT_EQ(modeOf("keys.bin"), mode_t(0644));
            ASSERT_EQ(unlink("keys.bin"), 0);
        }
    }
    umask(previousMask);
}

// A file replaced keeps its permissions; a link leads to the file written.
TEST_F(KeyFileMakerTest, ReplacesAFileAndWritesWhereALinkLeads)
{
    writeFile("old.bin", {1, 2, 3});
    ASSERT_EQ(chmod(path("old.bin").c_str(), 0600), 0);
    ASSERT_EQ(KeyFileMaker::write("old.bin", 1000, Distribution::Reversed, 1), KeyFileMaker::Result::Written);
    EXPECT_EQ(readFile("old.bin"), KeyFile::makeKeys(1000, Distribution::Reversed, 1));
    EXPECT_EQ(modeOf("old.bin"), mode_t(0600));

    ASSERT_EQ(symlink("old.bin", path("link.bin").c_str()), 0);
    ASSERT_EQ(KeyFileMaker::write("link.bin", 500, Distribution::Random, 9), KeyFileMaker::Result::Written);
    struct stat status;
    ASSERT_EQ(lstat(path("link.bin").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(readFile("old.bin"), KeyFile::makeKeys(500, Distribution::Random, 9));
    EXPECT_EQ(listFiles(), (std::vector<std::string>{"link.bin", "old.bin"}));
}

// Whatever fails before the rename, and a stop from the progress, leave
// the old file with every one of its keys and no temporary file beside it.
TEST_F(KeyFileMakerTest, AFailureOrAStopLeavesTheOldFileWhole)
{
    const std::vector<int16_t> aOld = KeyFile::makeKeys(3000, Distribution::Random, 3);
    const uint64_t uCount = 3 * KeyFileMaker::BLOCK_KEYS;
    const struct
    {
        const char* sWhat;
        int iError;  // 0: stopped by the progress
    } CASES[] = {{"write", EFBIG}, {"sync", EIO}, {"stop", 0}};
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sWhat);
        writeFile("keys.bin", aOld);
        KeyFileMaker::Progress progress;
        struct rlimit previous;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
        const std::string sWhat = testCase.sWhat;
        if (sWhat == "write")
        {
            // The second block goes beyond the limit.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = previous;
            limit.rlim_cur = KeyFileMaker::BLOCK_KEYS * 2 + 100;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        else if (sWhat == "sync")
            Durability::setSyncCall(failingSync);
        else
            progress = [](uint64_t uWritten) { return uWritten < KeyFileMaker::BLOCK_KEYS; };
        KeyFileMaker::Result result = KeyFileMaker::Result::Written;
        const int iError =
            errorOf([&] { result = KeyFileMaker::write("keys.bin", uCount, Distribution::Sorted, 1, progress); });
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, SIG_DFL);
        Durability::setSyncCall(nullptr);
        EXPECT_EQ(iError, testCase.iError);
        if (testCase.iError == 0)
        {
            EXPECT_EQ(result, KeyFileMaker::Result::Cancelled);
        }
        const std::vector<int16_t> aLeft = readFile("keys.bin");
        EXPECT_EQ(KeyFile::histogram(aLeft, 0, aLeft.size()), KeyFile::histogram(aOld, 0, aOld.size()));
        EXPECT_EQ(aLeft, aOld);
        EXPECT_EQ(listFiles(), std::vector<std::string>{"keys.bin"});
    }
}

// A path that cannot take a file: nothing is made, nothing is left.
TEST_F(KeyFileMakerTest, APathThatTakesNoFileFails)
{
    ASSERT_EQ(mkdir(path("folder.bin").c_str(), 0755), 0);
    writeFile("folder.bin/inside.bin", {1});
    EXPECT_EQ(errorOf([] { KeyFileMaker::write("no/such/folder/keys.bin", 10, Distribution::Random, 1); }), ENOENT);
    EXPECT_EQ(errorOf([] { KeyFileMaker::write("folder.bin", 10, Distribution::Random, 1); }), EISDIR);
    EXPECT_EQ(listFiles(), std::vector<std::string>{"folder.bin"});
    EXPECT_EQ(readFile("folder.bin/inside.bin"), std::vector<int16_t>{1});
}

// The folder's sync fails after the rename: the file is in place and
// whole, and the failure says so rather than passing for a success.
TEST_F(KeyFileMakerTest, AFolderNotSyncedIsSaidWithTheFileInPlace)
{
    Durability::setSyncCall(folderFailingSync);
    bool isFolderNotSynced = false;
    try
    {
        KeyFileMaker::write("keys.bin", 1000, Distribution::Sawtooth, 1);
    }
    catch (const Durability::FolderNotSynced& error)
    {
        isFolderNotSynced = error.code().value() == EIO;
    }
    EXPECT_TRUE(isFolderNotSynced);
    EXPECT_EQ(readFile("keys.bin"), KeyFile::makeKeys(1000, Distribution::Sawtooth, 1));
    EXPECT_EQ(listFiles(), std::vector<std::string>{"keys.bin"});
}
