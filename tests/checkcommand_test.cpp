// sortbench-cli check end to end, through the built binary: it exits as a
// Unix checker does, and a file that cannot be read gets no verdict.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "keyfiles/keyfile.h"
#include "testfiles.h"
#include "toolrunner.h"

class CheckCommandTest : public ToolsTest
{
};

TEST_F(CheckCommandTest, ExitsLikeAUnixChecker)
{
    writeFile("sorted.bin", {-4, 0, 0, 8});
    writeFile("unsorted.bin", {1, 2, 3, 9, 4, 5});
    EXPECT_EQ(cli({"check", "sorted.bin"}).iStatus, 0);
    const Outcome outcome = cli({"check", "unsorted.bin"});
    EXPECT_EQ(outcome.iStatus, 1);
    EXPECT_NE(outcome.sOut.find("key 5 (counting from 1) is smaller"), std::string::npos) << outcome.sOut;
    EXPECT_EQ(cli({"check", "--percent", "40", "unsorted.bin"}).iStatus, 0);
    EXPECT_EQ(cli({"check", "missing.bin"}).iStatus, 2);
}

// A key file that cannot be read is neither sorted nor unsorted: check
// exits 2, and --verify fails the sort.
TEST_F(CheckCommandTest, AReadFailureIsNotAnAnswer)
{
    if (!canInjectFaults())
        GTEST_SKIP() << "strace cannot inject faults here";
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000, KeyFile::Distribution::Random, 13);
    writeFile("keys.bin", aKey);
    writeFile("r.bin", sortedPrefix(aKey, aKey.size()));
    const struct
    {
        const char* sFailingFile;
        std::vector<std::string> aArgument;
        int iStatus;
        const char* sError;
    } CASES[] = {
        {"r.bin", {"check", "r.bin"}, 2, "sortbench-cli: r.bin: cannot be read: Input/output error\n"},
        {"SortedFile.bin",
         {"sort", "-m", "multiway", "--verify", "keys.bin"},
         1,
         "sortbench-cli: ./SortedFile.bin: cannot be read: Input/output error\n"},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.aArgument.front());
        std::vector<std::string> aArgument = {"-f",    "-qq",
                                              "-o",    "/dev/null",
                                              "-P",    path(testCase.sFailingFile),
                                              "-e",    "trace=read",
                                              "-e",    "inject=read:error=EIO:when=1",
                                              CLI_PATH};
        aArgument.insert(aArgument.end(), testCase.aArgument.begin(), testCase.aArgument.end());
        const Outcome outcome = run("/usr/bin/strace", aArgument, "tool.out", withoutLeakCheck);
        EXPECT_EQ(outcome.iStatus, testCase.iStatus);
        EXPECT_NE(outcome.sErr.find(testCase.sError), std::string::npos) << outcome.sErr;
        EXPECT_EQ(outcome.sOut.find("verified"), std::string::npos) << outcome.sOut;
    }
    EXPECT_EQ(readFile("keys.bin"), aKey);
    EXPECT_EQ(readFile("r.bin"), sortedPrefix(aKey, aKey.size()));
}

// A size that cannot be read is no size: whichever stat of the file fails,
// check of an unsorted file never answers "sorted", and says why it cannot
// answer.
TEST_F(CheckCommandTest, AFailedStatIsNeverAnAnswer)
{
    if (!canInjectFaults())
        GTEST_SKIP() << "strace cannot inject faults here";
    writeFile("unsorted.bin", KeyFile::makeKeys(3000, KeyFile::Distribution::Reversed, 1));
    unsigned uFailed = 0;
    // strace -P matches the path as the tool is given it: a whole one here.
    for (unsigned uWhen = 1; uWhen <= 8; ++uWhen)
    {
        SCOPED_TRACE("stat " + std::to_string(uWhen));
        const Outcome outcome =
            run("/usr/bin/strace",
                {"-f", "-qq", "-o", "/dev/null", "-P", path("unsorted.bin"), "-e", "trace=newfstatat,statx", "-e",
                 "inject=newfstatat,statx:error=EIO:when=" + std::to_string(uWhen), CLI_PATH, "check",
                 path("unsorted.bin")},
                "tool.out", withoutLeakCheck);
        EXPECT_NE(outcome.iStatus, 0) << outcome.sOut;
        EXPECT_EQ(outcome.sOut.find("sorted ("), std::string::npos) << outcome.sOut;
        if (outcome.iStatus == 2)
        {
            ++uFailed;
            EXPECT_EQ(lineCount(outcome.sErr), 1u) << outcome.sErr;
            EXPECT_NE(outcome.sErr.find("unsorted.bin: "), std::string::npos) << outcome.sErr;
        }
        else
            EXPECT_EQ(outcome.iStatus, 1) << outcome.sErr;
    }
    // The stat that counts the keys was among those that failed.
    EXPECT_GE(uFailed, 2u);
}
