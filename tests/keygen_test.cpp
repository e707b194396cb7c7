// sortbench-keys end to end, through the built binary: every distribution,
// its size syntax, where it writes, and what it leaves when it is stopped.
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "keyfiles/keyfile.h"
#include "testfiles.h"
#include "toolrunner.h"

class KeyGenTest : public ToolsTest
{
};

TEST_F(KeyGenTest, WritesEveryDistribution)
{
    EXPECT_EQ(keys({"--help"}).iStatus, 0);
    ASSERT_EQ(keys({"1000", "random.bin"}).iStatus, 0);
    EXPECT_EQ(readBytes("random.bin").size(), 2000u);
    ASSERT_EQ(keys({"--seed", "1", "1000", "again.bin"}).iStatus, 0);
    EXPECT_EQ(readBytes("again.bin"), readBytes("random.bin"));  // seeded: reproducible
    ASSERT_EQ(keys({"--dist", "sorted", "2KB", "sorted.bin"}).iStatus, 0);
    const std::vector<int16_t> aSorted = readFile("sorted.bin");
    EXPECT_EQ(aSorted.size(), 1000u);
    EXPECT_TRUE(std::is_sorted(aSorted.begin(), aSorted.end()));
    for (const char* sDistribution : {"reversed", "equal", "few-distinct", "sawtooth"})
        EXPECT_EQ(keys({"--dist", sDistribution, "100", std::string(sDistribution) + ".bin"}).iStatus, 0);
    const std::vector<int16_t> aReversed = readFile("reversed.bin");
    EXPECT_TRUE(std::is_sorted(aReversed.rbegin(), aReversed.rend()));
}

TEST_F(KeyGenTest, RefusesBadArgumentsAndLeavesNoFile)
{
    const std::vector<std::vector<std::string>> BAD = {
        {"12x", "out.bin"}, {"--dist", "zigzag", "10", "out.bin"}, {"10"},
        {"--seed"},         {"--bogus", "10", "out.bin"},          {"10", "no/such/dir/out.bin"}};
    for (const std::vector<std::string>& aArgument : BAD)
    {
        const Outcome outcome = keys(aArgument);
        EXPECT_EQ(outcome.iStatus, 2);
        EXPECT_EQ(lineCount(outcome.sErr), 1u) << outcome.sErr;
    }
    EXPECT_TRUE(listFiles().empty());
}

// sortbench-keys writes where a shell redirection would.
TEST_F(KeyGenTest, WritesWhereARedirectionWould)
{
    const std::vector<int16_t> aExpected = KeyFile::makeKeys(1000, KeyFile::Distribution::Random, 1);
    // Standard output.
    const Outcome toStdout = keys({"--seed", "1", "1000", "-"});
    ASSERT_EQ(toStdout.iStatus, 0) << toStdout.sErr;
    ASSERT_EQ(toStdout.sOut.size(), 2000u);
    EXPECT_EQ(std::memcmp(toStdout.sOut.data(), aExpected.data(), 2000), 0);
    // A FIFO stays a FIFO and delivers the keys to its reader.
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    const pid_t reader = fork();
    if (reader == 0)
    {
        const int iIn = open("pipe", O_RDONLY);
        const int iOut = open("from-pipe.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char aByte[4096];
        ssize_t iRead;
        while ((iRead = read(iIn, aByte, sizeof aByte)) > 0)
            if (write(iOut, aByte, size_t(iRead)) != iRead)
                _exit(1);
        _exit(0);
    }
    EXPECT_EQ(keys({"--seed", "1", "1000", "pipe"}).iStatus, 0);
    EXPECT_EQ(waitStatus(reader), 0);
    struct stat status;
    ASSERT_EQ(lstat("pipe", &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(readFile("from-pipe.bin"), aExpected);
    // A regular file keeps its permissions; a link leads to its target.
    writeFile("private.bin", {1});
    ASSERT_EQ(chmod("private.bin", 0600), 0);
    ASSERT_EQ(symlink("private.bin", "link.bin"), 0);
    EXPECT_EQ(keys({"--seed", "1", "1000", "link.bin"}).iStatus, 0);
    ASSERT_EQ(lstat("link.bin", &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(stat("private.bin", &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile("private.bin"), aExpected);
}

// sortbench-keys, stopped or held to a file-size limit, removes its
// temporary file and leaves the target as it was.
TEST_F(KeyGenTest, LeavesNothingBehindWhenStoppedOrLimited)
{
    const std::vector<int16_t> aEarlier = KeyFile::makeKeys(1000, KeyFile::Distribution::Random, 11);
    for (int iSignal : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(strsignal(iSignal));
        writeFile("keys.bin", aEarlier);
        // A billion keys: far more than it writes before the signal comes.
        const pid_t pid = start(KEYS_PATH, {"1000000000", "keys.bin"}, "tool.out", "tool.err");
        ASSERT_FALSE(waitForEntry(".", ".sortbench-write.").empty());
        kill(pid, iSignal);
        EXPECT_EQ(waitStatus(pid), 130);
        EXPECT_TRUE(entriesStartingWith(".", ".sortbench-write.").empty());
        EXPECT_EQ(readFile("keys.bin"), aEarlier);
    }
    // Under "ulimit -f 100" (100 KiB) the write fails and says so.
    const Outcome limited = run(KEYS_PATH, {"100000", "keys.bin"}, "tool.out", [] {
        const struct rlimit limit = {100 * 1024, 100 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(limited.iStatus, 1);
    EXPECT_EQ(limited.sErr, "sortbench-keys: cannot write keys.bin: File too large\n");
    EXPECT_TRUE(entriesStartingWith(".", ".sortbench-write.").empty());
    EXPECT_EQ(readFile("keys.bin"), aEarlier);
}
