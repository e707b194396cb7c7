// The terminal tools end to end, through the built binaries.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "keyfiles/keyfile.h"
#include "testfiles.h"

namespace
{
struct Outcome
{
    int iStatus;
    std::string sOut;
    std::string sErr;
};

std::string slurp(const std::string& sPath)
{
    std::ifstream file(sPath);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// Starts a program with its output and errors going to the named files.
pid_t start(const char* sProgram, const std::vector<std::string>& aArgument, const char* sOut, const char* sErr)
{
    std::vector<const char*> argv = {sProgram};
    for (const std::string& sArgument : aArgument)
        argv.push_back(sArgument.c_str());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int out = open(sOut, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(sErr, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(sProgram, const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    return pid;
}

Outcome run(const char* sProgram, const std::vector<std::string>& aArgument)
{
    const pid_t pid = start(sProgram, aArgument, "tool.out", "tool.err");
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome outcome = {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp("tool.out"), slurp("tool.err")};
    std::remove("tool.out");
    std::remove("tool.err");
    return outcome;
}

Outcome cli(const std::vector<std::string>& aArgument)
{
    return run(SORTBENCH_CLI_PATH, aArgument);
}

Outcome keys(const std::vector<std::string>& aArgument)
{
    return run(SORTBENCH_KEYS_PATH, aArgument);
}

size_t lineCount(const std::string& sText)
{
    return size_t(std::count(sText.begin(), sText.end(), '\n'));
}
}

class ToolsTest : public WorkingDirectoryTest
{
};

TEST_F(ToolsTest, KeyGeneratorWritesEveryDistribution)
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

TEST_F(ToolsTest, KeyGeneratorRefusesBadArgumentsAndLeavesNoFile)
{
    const std::vector<std::vector<std::string>> BAD = {
        {"12x", "out.bin"}, {"--dist", "zigzag", "10", "out.bin"}, {"10"}, {"--seed"}, {"--bogus", "10", "out.bin"},
        {"10", "no/such/dir/out.bin"}};
    for (const std::vector<std::string>& aArgument : BAD)
    {
        const Outcome outcome = keys(aArgument);
        EXPECT_EQ(outcome.iStatus, 2);
        EXPECT_EQ(lineCount(outcome.sErr), 1u) << outcome.sErr;
    }
    EXPECT_TRUE(listFiles().empty());
}

TEST_F(ToolsTest, SortRunsEachMethodAndVerifies)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(5000, KeyFile::Distribution::Random, 3);
    for (const char* sMethod : {"multiway", "replacement", "polyphase"})
    {
        writeFile("keys.bin", aKey);
        const Outcome outcome =
            cli({"sort", "--method", sMethod, "--memory", "2000", "--buffer", "64", "--verify", "keys.bin"});
        EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
        EXPECT_NE(outcome.sOut.find("keys/s"), std::string::npos);
        EXPECT_NE(outcome.sOut.find("result: ./SortedFile.bin"), std::string::npos);
        EXPECT_NE(outcome.sOut.find("verified"), std::string::npos);
        EXPECT_EQ(readFile("SortedFile.bin"), sortedPrefix(aKey, aKey.size()));
        EXPECT_TRUE(outcome.sErr.empty());  // no status line off a terminal
    }
    const Outcome outcome = cli({"sort", "--method", "quicksort", "--percent", "40", "--verify", "keys.bin"});
    EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
    const std::vector<int16_t> aResult = readFile("keys.bin");
    const std::vector<int16_t> aExpected = sortedPrefix(aKey, 2000);
    EXPECT_TRUE(std::equal(aExpected.begin(), aExpected.end(), aResult.begin()));
}

TEST_F(ToolsTest, CheckExitsLikeAUnixChecker)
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

TEST_F(ToolsTest, ErrorsAreOneLineAndNonZero)
{
    writeFile("keys.bin", {3, 1});
    writeFile("SortedFile.bin", {3, 1});
    const std::vector<std::vector<std::string>> BAD = {
        {},
        {"shuffle", "keys.bin"},
        {"sort", "keys.bin"},
        {"sort", "--method", "bubble", "keys.bin"},
        {"sort", "--method", "multiway", "--percent", "50", "keys.bin"},
        {"sort", "--method", "multiway", "--memory", "lots", "keys.bin"},
        {"sort", "--method", "multiway", "missing.bin"},
        {"sort", "--method", "multiway", "."},
        {"sort", "--method", "polyphase", "SortedFile.bin"},
        {"check", "--verify", "keys.bin"},
        {"compare"},
        {"compare", "--methods", "multiway,heap", "keys.bin"},
    };
    for (const std::vector<std::string>& aArgument : BAD)
    {
        const Outcome outcome = cli(aArgument);
        EXPECT_NE(outcome.iStatus, 0);
        EXPECT_GE(lineCount(outcome.sErr), 1u);
        if (!aArgument.empty())
        {
            EXPECT_EQ(lineCount(outcome.sErr), 1u) << outcome.sErr;
        }
    }
    EXPECT_EQ(readFile("SortedFile.bin"), (std::vector<int16_t>{3, 1}));
    for (const char* sCommand : {"sort", "check", "compare"})
        EXPECT_EQ(cli({sCommand, "--help"}).iStatus, 0);
}

TEST_F(ToolsTest, CompareTabulatesEveryMethodAndWritesCsv)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000, KeyFile::Distribution::Sawtooth, 1);
    writeFile("a.bin", aKey);
    writeFile("b.bin", KeyFile::makeKeys(1000, KeyFile::Distribution::Random, 2));
    const Outcome outcome = cli({"compare", "--memory", "4000", "--buffer", "32", "--csv", "rows.csv", "a.bin", "b.bin"});
    EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
    EXPECT_EQ(lineCount(outcome.sOut), 9u) << outcome.sOut;  // header and eight rows
    for (const char* sColumn : {"method", "keys", "elapsed s", "keys/s", "peak MiB", "runs", "passes", "moved/N"})
        EXPECT_NE(outcome.sOut.find(sColumn), std::string::npos) << sColumn;
    size_t uVerified = 0;
    for (size_t i = outcome.sOut.find("verified"); i != std::string::npos; i = outcome.sOut.find("verified", i + 1))
        ++uVerified;
    EXPECT_EQ(uVerified, 8u) << outcome.sOut;
    const std::string sCsv = slurp("rows.csv");
    EXPECT_EQ(lineCount(sCsv), 9u);
    EXPECT_EQ(sCsv.substr(0, sCsv.find('\n')),
              "file,method,keys,elapsed_s,keys_per_s,peak_memory_kib,runs,passes,moved_per_key,verified");
    EXPECT_NE(sCsv.find("\na.bin,quicksort,3000,"), std::string::npos);
    // The inputs are untouched and nothing is left behind.
    EXPECT_EQ(readFile("a.bin"), aKey);
    EXPECT_EQ(listFiles(), (std::vector<std::string>{"a.bin", "b.bin", "rows.csv"}));
}

TEST_F(ToolsTest, ComparePlotsWithGnuplot)
{
    if (std::system("command -v gnuplot >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gnuplot is not installed";
    // Neither a temporary folder nor a file name is ever read by a shell
    // or taken as gnuplot code.
    const std::string sTemporary = "tmp';touch injected;'`touch injected`";
    ASSERT_EQ(mkdir(sTemporary.c_str(), 0700), 0);
    setenv("TMPDIR", path(sTemporary).c_str(), 1);
    writeFile("a'`touch injected`.bin", KeyFile::makeKeys(2000, KeyFile::Distribution::Random, 1));
    const Outcome outcome =
        cli({"compare", "--methods", "multiway,quicksort", "--plot", "chart.png", "a'`touch injected`.bin"});
    unsetenv("TMPDIR");
    EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
    EXPECT_FALSE(exists("injected"));
    EXPECT_EQ(listFiles(), (std::vector<std::string>{"a'`touch injected`.bin", "chart.png", sTemporary}));
    const std::vector<unsigned char> aImage = readBytes("chart.png");
    ASSERT_GT(aImage.size(), 8u);
    EXPECT_EQ(aImage[1], 'P');
    EXPECT_EQ(aImage[2], 'N');
    EXPECT_EQ(aImage[3], 'G');
}

namespace
{
// Waits until a file exists (the sort has started), at most a few seconds.
bool waitFor(const char* sName)
{
    for (int i = 0; i < 2000 && access(sName, F_OK) != 0; ++i)
        usleep(2000);
    return access(sName, F_OK) == 0;
}

int waitStatus(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}

// Every polite way to stop the CLI in the middle of an in-place quicksort:
// it exits 130 and the file holds exactly its keys.
TEST_F(ToolsTest, AStoppedQuicksortKeepsEveryKey)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000000, KeyFile::Distribution::Random, 5);
    const KeyFile::Histogram expected = KeyFile::histogram(aKey, 0, aKey.size());
    for (int iSignal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    {
        SCOPED_TRACE(strsignal(iSignal));
        writeFile("keys.bin", aKey);
        const pid_t pid = start(SORTBENCH_CLI_PATH,
                                {"sort", "--method", "quicksort", "--memory", "100000", "--buffer", "8192", "keys.bin"},
                                "tool.out", "tool.err");
        // The signal comes once the sort has begun to move keys.
        for (int i = 0; i < 2500 && readFile("keys.bin") == aKey; ++i)
            usleep(2000);
        kill(pid, iSignal);
        const int iStatus = waitStatus(pid);
        const std::vector<int16_t> aResult = readFile("keys.bin");
        EXPECT_EQ(KeyFile::histogram(aResult, 0, aResult.size()), expected);
        if (iStatus == 0)
            continue;  // the sort finished before the signal came
        EXPECT_EQ(iStatus, 130);
        EXPECT_NE(slurp("tool.err").find("keeps all its keys"), std::string::npos) << slurp("tool.err");
    }
}

TEST_F(ToolsTest, InterruptedMergeLeavesNoWorkFile)
{
    writeFile("keys.bin", KeyFile::makeKeys(3000000, KeyFile::Distribution::Random, 6));
    const pid_t pid = start(SORTBENCH_CLI_PATH, {"sort", "--method", "multiway", "--memory", "20000", "keys.bin"},
                            "/dev/null", "/dev/null");
    ASSERT_TRUE(waitFor("tmpfile0.bin"));
    kill(pid, SIGINT);
    EXPECT_EQ(waitStatus(pid), 130);
    EXPECT_EQ(listFiles(), std::vector<std::string>{"keys.bin"});
}

// Two sorts in one folder: the second is refused at once with exit 2, and
// the first finishes with the right result.
TEST_F(ToolsTest, ASecondSortInTheFolderIsRefused)
{
    const std::vector<int16_t> aFirst = KeyFile::makeKeys(2000000, KeyFile::Distribution::Random, 7);
    writeFile("first.bin", aFirst);
    writeFile("second.bin", {3, 2, 1});
    const pid_t pid = start(SORTBENCH_CLI_PATH, {"sort", "--method", "polyphase", "--memory", "40000", "first.bin"},
                            "/dev/null", "/dev/null");
    ASSERT_TRUE(waitFor("tmpfile0.bin"));
    const Outcome second = cli({"sort", "--method", "polyphase", "second.bin"});
    EXPECT_EQ(waitStatus(pid), 0);
    EXPECT_EQ(second.iStatus, 2);
    EXPECT_NE(second.sErr.find("another sort"), std::string::npos) << second.sErr;
    EXPECT_EQ(lineCount(second.sErr), 1u);
    EXPECT_EQ(readFile("SortedFile.bin"), sortedPrefix(aFirst, aFirst.size()));
}

// The buffer settings the window refuses, the CLI refuses too.
TEST_F(ToolsTest, BufferSettingsOutsideTheWindowsRangeAreRefused)
{
    writeFile("keys.bin", {3, 1, 2});
    const struct
    {
        const char* sMethod;
        const char* sBuffer;
        int iStatus;
    } CASES[] = {
        {"multiway", "0", 2},          {"multiway", "99999994", 0},  {"multiway", "99999995", 2},
        {"polyphase", "99999988", 0},  {"polyphase", "99999989", 2}, {"quicksort", "4294967295", 2},
    };
    for (const auto& testCase : CASES)
    {
        const Outcome outcome =
            cli({"sort", "--method", testCase.sMethod, "--memory", "100mb", "--buffer", testCase.sBuffer, "keys.bin"});
        EXPECT_EQ(outcome.iStatus, testCase.iStatus) << testCase.sMethod << " " << testCase.sBuffer << outcome.sErr;
    }
}

// sortbench-keys writes where a shell redirection would.
TEST_F(ToolsTest, KeyGeneratorWritesLikeARedirection)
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

// Each tool's command lines: the good ones run, the bad ones stop with one
// line and exit 2 before anything is done.
TEST_F(ToolsTest, CommandLinesGoodAndBad)
{
    writeFile("keys.bin", {3, 1, 2});
    writeFile("unsorted.bin", {3, 1, 2});
    const struct
    {
        bool isKeys;
        std::vector<std::string> aArgument;
        int iStatus;
    } CASES[] = {
        {false, {"--version"}, 0},
        {false, {"sort", "--version"}, 0},
        {false, {"sort", "--method=multiway", "--memory=1MiB", "keys.bin"}, 0},
        {false, {"sort", "-m", "replacement", "-b", "64", "-p", "70", "keys.bin"}, 0},
        {false, {"sort", "-m", "quicksort", "--", "keys.bin"}, 0},
        {false, {"check", "-p", "20", "unsorted.bin"}, 0},
        {false, {"check", "unsorted.bin"}, 1},
        {false, {"sort", "--method", "multiway", "--method", "quicksort", "keys.bin"}, 2},
        {false, {"sort", "-m", "multiway", "--bogus", "keys.bin"}, 2},
        {false, {"check", "--memory", "1", "keys.bin"}, 2},
        {false, {"check", "--percent", "", "keys.bin"}, 2},
        {false, {"compare", "--methods", "", "keys.bin"}, 2},
        {false, {"compare", "--csv", "", "keys.bin"}, 2},
        {false, {"sort", "-m", "quicksort", "-o", "out.bin", "keys.bin"}, 2},
        {false, {"sort", "-m", "multiway", "--memory", "5tb", "keys.bin"}, 2},
        {false, {"sort", "-m", "multiway", "-T", "no-such-dir", "keys.bin"}, 2},
        {true, {"--version"}, 0},
        {true, {"--dist=sawtooth", "-s", "4", "2KiB", "two.bin"}, 0},
        {true, {"--", "10", "-"}, 0},
        {true, {"--seed", "1", "--seed", "2", "10", "x.bin"}, 2},
        {true, {"--dist", "", "10", "x.bin"}, 2},
        {true, {"10", "x.bin", "y.bin"}, 2},
    };
    for (const auto& testCase : CASES)
    {
        std::string sLine;
        for (const std::string& sArgument : testCase.aArgument)
            sLine += sArgument + " ";
        const Outcome outcome = testCase.isKeys ? keys(testCase.aArgument) : cli(testCase.aArgument);
        EXPECT_EQ(outcome.iStatus, testCase.iStatus) << sLine << outcome.sErr;
        if (testCase.iStatus == 2)
        {
            EXPECT_EQ(lineCount(outcome.sErr), 1u) << sLine << outcome.sErr;
        }
    }
    EXPECT_EQ(readFile("two.bin").size(), 1024u);
    EXPECT_FALSE(exists("x.bin"));
    const Outcome version = cli({"--version"});
    EXPECT_EQ(version.sOut.substr(0, 14), "sortbench-cli ");
}

// An output path that cannot be created, or a missing second input, stops
// compare before its first sort, with the reason.
TEST_F(ToolsTest, CompareChecksEverythingBeforeTheFirstSort)
{
    writeFile("a.bin", KeyFile::makeKeys(1000, KeyFile::Distribution::Random, 3));
    const struct
    {
        std::vector<std::string> aArgument;
        const char* sReason;
    } CASES[] = {
        {{"compare", "--csv", "no-such-dir/rows.csv", "a.bin"}, "No such file or directory"},
        {{"compare", "--plot", "a.bin/chart.png", "a.bin"}, "Not a directory"},
        {{"compare", "a.bin", "missing.bin"}, "missing.bin"},
    };
    for (const auto& testCase : CASES)
    {
        const Outcome outcome = cli(testCase.aArgument);
        EXPECT_EQ(outcome.iStatus, 2);
        EXPECT_NE(outcome.sErr.find(testCase.sReason), std::string::npos) << outcome.sErr;
        EXPECT_EQ(outcome.sOut.find("verified"), std::string::npos) << "a sort ran: " << outcome.sOut;
    }
}

// A CSV reader reads back exactly the names the rows were made from.
TEST_F(ToolsTest, CsvRowsReadBackThroughACsvReader)
{
    if (std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    const std::string sName = "we\"ird, name.bin";
    writeFile(sName, KeyFile::makeKeys(500, KeyFile::Distribution::Random, 4));
    ASSERT_EQ(cli({"compare", "--methods", "multiway,quicksort", "--csv", "rows.csv", sName}).iStatus, 0);
    const std::string sCommand =
        "python3 -c 'import csv,sys; rows=list(csv.reader(open(\"rows.csv\", newline=\"\")));"
        " sys.stdout.write(\"\\n\".join(\"%d|%s|%s\" % (len(r), r[0], r[1]) for r in rows[1:]))' > parsed.txt";
    ASSERT_EQ(std::system(sCommand.c_str()), 0);
    EXPECT_EQ(slurp("parsed.txt"), "10|" + sName + "|multiway\n10|" + sName + "|quicksort");
}

// -o puts the result where asked and leaves SortedFile.bin alone; -T puts
// the work files and the default output in another folder.
TEST_F(ToolsTest, OutputAndWorkFolderOptions)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(20000, KeyFile::Distribution::Random, 5);
    writeFile("keys.bin", aKey);
    writeFile("SortedFile.bin", {1});
    ASSERT_EQ(mkdir("work", 0700), 0);
    ASSERT_EQ(mkdir("out", 0700), 0);
    for (const char* sMethod : {"multiway", "replacement", "polyphase"})
    {
        SCOPED_TRACE(sMethod);
        Outcome outcome = cli({"sort", "-m", sMethod, "--memory", "4000", "-o", "out/sorted.bin", "keys.bin"});
        EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
        EXPECT_EQ(readFile("out/sorted.bin"), sortedPrefix(aKey, aKey.size()));
        EXPECT_EQ(readFile("SortedFile.bin"), std::vector<int16_t>{1});
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "keys.bin", "out", "work"}));

        outcome = cli({"sort", "-m", sMethod, "--memory", "4000", "-T", "work", "keys.bin"});
        EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
        EXPECT_NE(outcome.sOut.find("result: work/SortedFile.bin"), std::string::npos) << outcome.sOut;
        EXPECT_EQ(readFile("work/SortedFile.bin"), sortedPrefix(aKey, aKey.size()));
        EXPECT_EQ(readFile("SortedFile.bin"), std::vector<int16_t>{1});
        std::remove("work/SortedFile.bin");
        std::remove("out/sorted.bin");
    }
}
