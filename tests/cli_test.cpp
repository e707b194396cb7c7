// The terminal tools end to end, through the built binaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <pty.h>
#include <sstream>
#include <string>
#include <cstring>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// Starts a program with its output and errors going to the named files;
// prepare runs in the child just before the program starts.
pid_t start(const char* sProgram, const std::vector<std::string>& aArgument, const char* sOut, const char* sErr,
            void (*prepare)() = nullptr)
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
        if (prepare != nullptr)
            prepare();
        execv(sProgram, const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    return pid;
}

Outcome run(const char* sProgram, const std::vector<std::string>& aArgument, const char* sOut = "tool.out",
            void (*prepare)() = nullptr)
{
    const pid_t pid = start(sProgram, aArgument, sOut, "tool.err", prepare);
    int status = 0;
    waitpid(pid, &status, 0);
    // A device such as /dev/full reads endlessly: only a file is read back.
    const bool isFile = std::strncmp(sOut, "/dev/", 5) != 0;
    Outcome outcome = {WIFEXITED(status) ? WEXITSTATUS(status) : -1, isFile ? slurp(sOut) : "", slurp("tool.err")};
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

// A folder that takes no output is named, with the reason.
TEST_F(ToolsTest, AnOutputThatCannotBeMadeNamesTheFolderAndTheReason)
{
    writeFile("keys.bin", {3, 1});
    ASSERT_EQ(mkdir("SortedFile.bin", 0755), 0);
    const Outcome outcome = cli({"sort", "-m", "multiway", "keys.bin"});
    EXPECT_EQ(outcome.iStatus, 2);
    EXPECT_NE(outcome.sErr.find("the working directory " + sDirectory + " does not take SortedFile.bin: "
                                "SortedFile.bin is a folder"),
              std::string::npos)
        << outcome.sErr;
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
        {false, {"sort", "-m", "multiway", "--memory", "1M", "-b", "4K", "-p", "40%", "keys.bin"}, 0},
        {false, {"compare", "--methods", "quicksort", "--memory", "1M", "-p", "100%", "keys.bin"}, 0},
        {false, {"check", "--percent=20%", "unsorted.bin"}, 0},
        {false, {"sort", "-m", "multiway", "--memory", "1m", "keys.bin"}, 2},
        {false, {"sort", "-m", "multiway", "--memory", "5T", "keys.bin"}, 2},
        {false, {"sort", "-m", "multiway", "-p", "40%%", "keys.bin"}, 2},
        {false, {"check", "-p", "50%", "keys.bin"}, 2},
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
        {true, {"2K", "two.bin"}, 0},
        {true, {"2m", "two.bin"}, 2},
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

namespace
{
// The sorted keys and nothing else: the same histogram as the input, in order.
void expectSortedCopy(const std::vector<int16_t>& aResult, const std::vector<int16_t>& aInput)
{
    EXPECT_EQ(KeyFile::histogram(aResult, 0, aResult.size()), KeyFile::histogram(aInput, 0, aInput.size()));
    EXPECT_TRUE(std::is_sorted(aResult.begin(), aResult.end()));
}

mode_t modeOf(const std::string& sPath, bool isFollowing = true)
{
    struct stat status;
    std::memset(&status, 0, sizeof status);
    if ((isFollowing ? stat(sPath.c_str(), &status) : lstat(sPath.c_str(), &status)) != 0)
        return 0;
    return status.st_mode;
}

// Names in a folder (hidden ones too) that start with sPrefix.
std::vector<std::string> entriesStartingWith(const std::string& sFolder, const std::string& sPrefix)
{
    std::vector<std::string> aName;
    DIR* pFolder = opendir(sFolder.c_str());
    if (pFolder == nullptr)
        return aName;
    while (const dirent* pEntry = readdir(pFolder))
    {
        if (std::string(pEntry->d_name).compare(0, sPrefix.size(), sPrefix) == 0)
            aName.push_back(pEntry->d_name);
    }
    closedir(pFolder);
    return aName;
}

// Runs with umask 022, as a user's shell usually has it.
class Umask022
{
public:
    Umask022() : previous(umask(022)) {}
    ~Umask022() { umask(previous); }

private:
    mode_t previous;
};
}

// -o, --csv and --plot write their path as "> PATH" would: through a device
// or a link, replacing a regular file atomically but keeping its mode, and
// giving a new file 0666 less the umask.
TEST_F(ToolsTest, OutputsAreWrittenAsARedirectionWritesThem)
{
    const Umask022 umask022;
    const std::vector<int16_t> aKey = KeyFile::makeKeys(20000, KeyFile::Distribution::Random, 8);
    writeFile("keys.bin", aKey);
    const bool isDeviceMade = mknod("fakenull", S_IFCHR | 0666, makedev(1, 3)) == 0;  // root only
    writeFile("target.bin", {5});
    ASSERT_EQ(symlink("target.bin", "link.bin"), 0);
    ASSERT_EQ(symlink("created.bin", "dangling.bin"), 0);
    writeFile("shared.bin", {5});
    ASSERT_EQ(chmod("shared.bin", 0640), 0);
    const struct
    {
        const char* sOutput;
        const char* sWritten;  // where the keys end up ("" for a device)
        mode_t type;           // what sOutput is afterwards
        mode_t permissions;    // of sWritten, 0 for a device
    } CASES[] = {
        {"/dev/null", "", S_IFCHR, 0},
        {"fakenull", "", S_IFCHR, 0},
        {"link.bin", "target.bin", S_IFLNK, 0644},
        {"dangling.bin", "created.bin", S_IFLNK, 0644},
        {"shared.bin", "shared.bin", S_IFREG, 0640},
        {"new.bin", "new.bin", S_IFREG, 0644},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sOutput);
        if (std::string(testCase.sOutput) == "fakenull" && !isDeviceMade)
            continue;
        const Outcome outcome = cli({"sort", "-m", "multiway", "--memory", "4000", "-o", testCase.sOutput, "keys.bin"});
        EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
        EXPECT_EQ(modeOf(testCase.sOutput, false) & S_IFMT, testCase.type);
        if (*testCase.sWritten != '\0')
        {
            expectSortedCopy(readFile(testCase.sWritten), aKey);
            EXPECT_EQ(modeOf(testCase.sWritten) & 07777, testCase.permissions);
        }
    }
    EXPECT_EQ(readFile("keys.bin"), aKey);
    EXPECT_TRUE(entriesStartingWith(".", ".sortbench-").empty());

    // The table of a comparison goes the same ways.
    std::remove("target.bin");
    std::remove("created.bin");
    for (const char* sOutput : {"/dev/null", "link.bin", "dangling.bin", "shared.bin"})
    {
        SCOPED_TRACE(sOutput);
        const Outcome outcome = cli({"compare", "--methods", "quicksort", "--csv", sOutput, "keys.bin"});
        EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
    }
    EXPECT_EQ(modeOf("/dev/null") & S_IFMT, mode_t(S_IFCHR));
    EXPECT_EQ(modeOf("link.bin", false) & S_IFMT, mode_t(S_IFLNK));
    EXPECT_EQ(slurp("target.bin").substr(0, 12), "file,method,");
    EXPECT_EQ(slurp("created.bin").substr(0, 12), "file,method,");
    EXPECT_EQ(modeOf("created.bin") & 07777, 0644u);
    EXPECT_EQ(modeOf("shared.bin") & 07777, 0640u);
    EXPECT_EQ(slurp("shared.bin").substr(0, 12), "file,method,");
}

// A file name reaches the system as the bytes given, even when it is not
// valid UTF-8: it never turns into the name of another file.
TEST_F(ToolsTest, FileNamesAreBytes)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000, KeyFile::Distribution::Random, 9);
    writeFile("keys.bin", aKey);
    const std::string sReplaced = "\xef\xbf\xbd";  // U+FFFD, what a lossy decoding makes of a bad byte
    writeFile("other" + sReplaced + ".bin", {3, 2, 1});
    writeFile("res" + sReplaced, {3, 2, 1});
    const struct
    {
        bool isKeys;
        std::vector<std::string> aArgument;
        int iStatus;
        const char* sCreated;  // the file the run must make, "" for none
    } CASES[] = {
        {false, {"sort", "-m", "quicksort", "other\xff.bin"}, 2, ""},
        {false, {"check", "other\xff.bin"}, 2, ""},
        {false, {"sort", "-m", "multiway", "-o", "res\xfe", "keys.bin"}, 0, "res\xfe"},
        {false, {"compare", "--methods", "quicksort", "--csv", "rows\xfe.csv", "keys.bin"}, 0, "rows\xfe.csv"},
        {true, {"100", "keys\xff.bin"}, 0, "keys\xff.bin"},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.aArgument.back());
        const Outcome outcome = testCase.isKeys ? keys(testCase.aArgument) : cli(testCase.aArgument);
        EXPECT_EQ(outcome.iStatus, testCase.iStatus) << outcome.sErr;
        if (*testCase.sCreated != '\0')
        {
            EXPECT_TRUE(exists(testCase.sCreated));
        }
        EXPECT_EQ(readFile("other" + sReplaced + ".bin"), (std::vector<int16_t>{3, 2, 1}));
        EXPECT_EQ(readFile("res" + sReplaced), (std::vector<int16_t>{3, 2, 1}));
    }
    expectSortedCopy(readFile("res\xfe"), aKey);
    EXPECT_EQ(readFile("keys.bin"), aKey);
    // The name comes back as given in what the tool prints.
    writeFile("sorted\xff.bin", {1, 2});
    EXPECT_NE(cli({"check", "sorted\xff.bin"}).sOut.find("sorted\xff.bin: sorted"), std::string::npos);
}

namespace
{
// Waits until an entry starting with sPrefix appears in sFolder and returns
// its name, or "" after a few seconds.
std::string waitForEntry(const std::string& sFolder, const std::string& sPrefix)
{
    for (int i = 0; i < 2500; ++i)
    {
        const std::vector<std::string> aName = entriesStartingWith(sFolder, sPrefix);
        if (!aName.empty())
            return aName.front();
        usleep(2000);
    }
    return "";
}
}

// kill -9 leaves a sort's or a comparison's private folder; the next run
// that finds the folder's process gone removes it with its work files.
TEST_F(ToolsTest, AKilledRunsFolderIsRemovedByTheNextRun)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000000, KeyFile::Distribution::Random, 10);
    writeFile("keys.bin", aKey);
    ASSERT_EQ(mkdir("tmp", 0700), 0);
    const struct
    {
        std::vector<std::string> aArgument;
        const char* sFolder;
        const char* sPrefix;
    } CASES[] = {
        {{"sort", "-m", "multiway", "--memory", "20000", "-o", "out.bin", "keys.bin"}, ".", ".sortbench-sort."},
        {{"compare", "--methods", "multiway", "--memory", "20000", "keys.bin"}, "tmp", "sortbench-compare."},
    };
    setenv("TMPDIR", path("tmp").c_str(), 1);
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sPrefix);
        const pid_t pid = start(SORTBENCH_CLI_PATH, testCase.aArgument, "/dev/null", "/dev/null");
        const std::string sName = waitForEntry(testCase.sFolder, testCase.sPrefix);
        ASSERT_FALSE(sName.empty());
        const std::string sLeft = std::string(testCase.sFolder) + "/" + sName;
        // Killed once the sort has begun to write its work files.
        for (int i = 0; i < 2500 && !exists(sLeft + "/tmpfile0.bin"); ++i)
            usleep(2000);
        ASSERT_TRUE(exists(sLeft + "/tmpfile0.bin"));
        kill(pid, SIGKILL);
        waitStatus(pid);
        EXPECT_NE(sName.find("." + std::to_string(pid) + "."), std::string::npos) << sName;
        ASSERT_TRUE(exists(sLeft));
        const Outcome next = cli(testCase.aArgument);
        EXPECT_EQ(next.iStatus, 0) << next.sErr;
        EXPECT_FALSE(exists(sLeft));
        EXPECT_TRUE(entriesStartingWith(testCase.sFolder, testCase.sPrefix).empty());
    }
    unsetenv("TMPDIR");
    EXPECT_EQ(readFile("keys.bin"), aKey);
    expectSortedCopy(readFile("out.bin"), aKey);
}

// sortbench-keys, stopped or held to a file-size limit, removes its
// temporary file and leaves the target as it was.
TEST_F(ToolsTest, KeyGeneratorLeavesNothingBehindWhenStopped)
{
    const std::vector<int16_t> aEarlier = KeyFile::makeKeys(1000, KeyFile::Distribution::Random, 11);
    for (int iSignal : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(strsignal(iSignal));
        writeFile("keys.bin", aEarlier);
        // A billion keys: far more than it writes before the signal comes.
        const pid_t pid = start(SORTBENCH_KEYS_PATH, {"1000000000", "keys.bin"}, "tool.out", "tool.err");
        ASSERT_FALSE(waitForEntry(".", ".sortbench-write.").empty());
        kill(pid, iSignal);
        EXPECT_EQ(waitStatus(pid), 130);
        EXPECT_TRUE(entriesStartingWith(".", ".sortbench-write.").empty());
        EXPECT_EQ(readFile("keys.bin"), aEarlier);
    }
    // Under "ulimit -f 100" (100 KiB) the write fails and says so.
    const Outcome limited = run(SORTBENCH_KEYS_PATH, {"100000", "keys.bin"}, "tool.out", [] {
        const struct rlimit limit = {100 * 1024, 100 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(limited.iStatus, 1);
    EXPECT_EQ(limited.sErr, "sortbench-keys: cannot write keys.bin: File too large\n");
    EXPECT_TRUE(entriesStartingWith(".", ".sortbench-write.").empty());
    EXPECT_EQ(readFile("keys.bin"), aEarlier);
}

// Output that cannot be written is a failure, never a silent success.
TEST_F(ToolsTest, AFailedWriteToStandardOutputFails)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(2000, KeyFile::Distribution::Random, 12);
    writeFile("keys.bin", aKey);
    writeFile("sorted.bin", {1, 2, 3});
    const struct
    {
        bool isKeys;
        std::vector<std::string> aArgument;
        int iStatus;
        const char* sError;
    } CASES[] = {
        {false, {"check", "sorted.bin"}, 2, "sortbench-cli: write error: No space left on device\n"},
        {false, {"sort", "-m", "multiway", "keys.bin"}, 1, "sortbench-cli: write error: No space left on device\n"},
        {false, {"compare", "--methods", "quicksort", "keys.bin"}, 1,
         "sortbench-cli: write error: No space left on device\n"},
        {false, {"--version"}, 1, "sortbench-cli: write error: No space left on device\n"},
        {false, {"sort", "--help"}, 1, "sortbench-cli: write error: No space left on device\n"},
        {true, {"10", "-"}, 1, "sortbench-keys: cannot write standard output: No space left on device\n"},
        {true, {"10", "/dev/full"}, 1, "sortbench-keys: cannot write /dev/full: No space left on device\n"},
        {true, {"--help"}, 1, "sortbench-keys: write error: No space left on device\n"},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.aArgument.front() + " " + testCase.aArgument.back());
        const Outcome outcome =
            run(testCase.isKeys ? SORTBENCH_KEYS_PATH : SORTBENCH_CLI_PATH, testCase.aArgument, "/dev/full");
        EXPECT_EQ(outcome.iStatus, testCase.iStatus);
        EXPECT_EQ(outcome.sErr, testCase.sError);
    }
    // The sort itself was done: only its report was lost.
    EXPECT_EQ(readFile("keys.bin"), aKey);
    expectSortedCopy(readFile("SortedFile.bin"), aKey);
}

namespace
{
// strace can make a system call fail here (ptrace is permitted).
bool canInjectFaults()
{
    return std::system("strace -f -qq -o /dev/null -e trace=getpid -e inject=getpid:error=EIO true "
                       ">/dev/null 2>&1") == 0;
}
}

// A key file that cannot be read is neither sorted nor unsorted: check
// exits 2, and --verify fails the sort.
TEST_F(ToolsTest, AReadFailureIsNotAnAnswer)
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
        {"SortedFile.bin", {"sort", "-m", "multiway", "--verify", "keys.bin"}, 1,
         "sortbench-cli: ./SortedFile.bin: cannot be read: Input/output error\n"},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.aArgument.front());
        std::vector<std::string> aArgument = {"-f",        "-qq", "-o",        "/dev/null",
                                              "-P",        path(testCase.sFailingFile),
                                              "-e",        "trace=read",
                                              "-e",        "inject=read:error=EIO:when=1",
                                              SORTBENCH_CLI_PATH};
        aArgument.insert(aArgument.end(), testCase.aArgument.begin(), testCase.aArgument.end());
        // LeakSanitizer cannot work under ptrace; a sanitized build's other
        // checks still run.
        const Outcome outcome = run("/usr/bin/strace", aArgument, "tool.out", [] {
            const char* sOptions = std::getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string(sOptions != nullptr ? sOptions : "") + ":detect_leaks=0").c_str(), 1);
        });
        EXPECT_EQ(outcome.iStatus, testCase.iStatus);
        EXPECT_NE(outcome.sErr.find(testCase.sError), std::string::npos) << outcome.sErr;
        EXPECT_EQ(outcome.sOut.find("verified"), std::string::npos) << outcome.sOut;
    }
    EXPECT_EQ(readFile("keys.bin"), aKey);
    EXPECT_EQ(readFile("r.bin"), sortedPrefix(aKey, aKey.size()));
}

// The keys the sorter took are the keys reported: an input that shrinks
// while it is sorted fails the sort instead of announcing the count asked.
TEST_F(ToolsTest, AnInputThatShrinksFailsTheSort)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000000, KeyFile::Distribution::Random, 14);
    writeFile("keys.bin", aKey);
    writeFile("earlier.bin", {4, 5});
    const pid_t pid = start(SORTBENCH_CLI_PATH,
                            {"sort", "-m", "multiway", "--memory", "20000", "-o", "earlier.bin", "keys.bin"},
                            "tool.out", "tool.err");
    ASSERT_FALSE(waitForEntry(".", ".sortbench-sort.").empty());
    ASSERT_EQ(truncate("keys.bin", 3000000), 0);  // half the keys
    const int iStatus = waitStatus(pid);
    if (iStatus == 0)
        GTEST_SKIP() << "the sort had read its input before it shrank";
    EXPECT_EQ(iStatus, 1);
    EXPECT_NE(slurp("tool.err").find("the input changed while it was sorted"), std::string::npos)
        << slurp("tool.err");
    EXPECT_EQ(slurp("tool.out").find("keys in"), std::string::npos) << slurp("tool.out");
    EXPECT_EQ(readFile("earlier.bin"), (std::vector<int16_t>{4, 5}));
}

namespace
{
// Runs the CLI on a pseudo-terminal, as a user at a terminal would, and
// returns all it showed there; prepare runs in the child just before the
// program starts.
Outcome onTerminal(const std::vector<std::string>& aArgument, void (*prepare)() = nullptr)
{
    std::vector<const char*> argv = {SORTBENCH_CLI_PATH};
    for (const std::string& sArgument : aArgument)
        argv.push_back(sArgument.c_str());
    argv.push_back(nullptr);
    int iTerminal = -1;
    const pid_t pid = forkpty(&iTerminal, nullptr, nullptr, nullptr);
    if (pid == 0)
    {
        if (prepare != nullptr)
            prepare();
        execv(SORTBENCH_CLI_PATH, const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    Outcome outcome = {-1, "", ""};
    if (pid < 0)
        return outcome;
    // The terminal ends (EIO) when the program has gone.
    char aByte[4096];
    ssize_t iRead;
    while ((iRead = read(iTerminal, aByte, sizeof aByte)) > 0 || (iRead < 0 && errno == EINTR))
        outcome.sOut.append(aByte, size_t(std::max<ssize_t>(iRead, 0)));
    close(iTerminal);
    outcome.iStatus = waitStatus(pid);
    return outcome;
}

// The status lines drawn on a terminal: the pieces after each carriage
// return that begin with the method's name.
std::vector<std::string> statusLines(const std::string& sScreen, const std::string& sMethod)
{
    std::vector<std::string> aLine;
    size_t iStart = 0;
    while ((iStart = sScreen.find('\r', iStart)) != std::string::npos)
    {
        ++iStart;
        const size_t iEnd = sScreen.find_first_of("\r\n", iStart);
        std::string sPiece = sScreen.substr(iStart, iEnd == std::string::npos ? std::string::npos : iEnd - iStart);
        // Each line ends by erasing what a longer one before it left.
        const std::string sErase = "\033[K";
        if (sPiece.size() >= sErase.size() && sPiece.compare(sPiece.size() - sErase.size(), sErase.size(), sErase) == 0)
            sPiece.resize(sPiece.size() - sErase.size());
        if (sPiece.compare(0, sMethod.size() + 3, sMethod + " | ") == 0)
            aLine.push_back(sPiece);
    }
    return aLine;
}
}

// On a terminal a sort shows one line, redrawn in place, with its stage and
// how much of it is done; its last redraw says the final stage is done, and
// the line is cleared before the result lines.
TEST_F(ToolsTest, ASortShowsItsStageOnATerminal)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(200000, KeyFile::Distribution::Random, 21);
    const struct
    {
        const char* sMethod;
        const char* sLastStage;
    } CASES[] = {
        {"multiway", "merge pass "},
        {"replacement", "merge pass "},
        {"polyphase", "merge phase "},
        {"quicksort", "partition step "},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sMethod);
        writeFile("keys.bin", aKey);
        const Outcome outcome = onTerminal({"sort", "-m", testCase.sMethod, "--memory", "40000", "keys.bin"});
        EXPECT_EQ(outcome.iStatus, 0) << outcome.sOut;
        const std::vector<std::string> aLine = statusLines(outcome.sOut, testCase.sMethod);
        ASSERT_FALSE(aLine.empty()) << outcome.sOut;
        const std::string& sLast = aLine.back();
        EXPECT_NE(sLast.find(std::string(" | ") + testCase.sLastStage), std::string::npos) << sLast;
        EXPECT_NE(sLast.find(" | 100% | "), std::string::npos) << sLast;
        EXPECT_EQ(sLast.find("left"), std::string::npos) << sLast;
        // Cleared, then the result.
        EXPECT_NE(outcome.sOut.find(sLast + "\033[K\r\033[K" + testCase.sMethod + ": 200000 keys in"),
                  std::string::npos)
            << outcome.sOut;
        EXPECT_EQ(KeyFile::histogram(readFile("keys.bin"), 0, aKey.size()), KeyFile::histogram(aKey, 0, aKey.size()));
    }
    // The merges start with their run generation, with its percent.
    writeFile("keys.bin", aKey);
    const Outcome outcome = onTerminal({"sort", "-m", "multiway", "--memory", "40000", "keys.bin"});
    const std::vector<std::string> aLine = statusLines(outcome.sOut, "multiway");
    ASSERT_FALSE(aLine.empty());
    EXPECT_TRUE(std::any_of(aLine.begin(), aLine.end(), [](const std::string& sLine) {
        return sLine.find("multiway | run generation | ") == 0 && sLine.find("% | ") != std::string::npos;
    })) << outcome.sOut;
}

// Off a terminal nothing of the status line is written, even when the
// standard output is a terminal.
TEST_F(ToolsTest, NoStatusLineWhenErrorsGoToAFile)
{
    writeFile("keys.bin", KeyFile::makeKeys(200000, KeyFile::Distribution::Random, 22));
    const Outcome outcome = onTerminal({"sort", "-m", "multiway", "--memory", "40000", "keys.bin"}, [] {
        const int iFile = open("errors.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(iFile, STDERR_FILENO);
    });
    EXPECT_EQ(outcome.iStatus, 0);
    EXPECT_NE(outcome.sOut.find("multiway: 200000 keys in"), std::string::npos) << outcome.sOut;
    EXPECT_EQ(outcome.sOut.find(" | "), std::string::npos) << outcome.sOut;
    EXPECT_EQ(slurp("errors.txt"), "");
}

// A sort that fails on a terminal never shows its last stage as done: the
// line is cleared for the error, and the input keeps every key.
TEST_F(ToolsTest, AFailedSortOnATerminalEndsWithTheReason)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(200000, KeyFile::Distribution::Random, 23);
    writeFile("keys.bin", aKey);
    // Work files may not grow past a quarter of the input.
    const Outcome outcome = onTerminal({"sort", "-m", "multiway", "--memory", "40000", "keys.bin"}, [] {
        struct rlimit limit = {100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(outcome.iStatus, 1) << outcome.sOut;
    EXPECT_EQ(outcome.sOut.find("keys in"), std::string::npos) << outcome.sOut;
    const std::vector<std::string> aLine = statusLines(outcome.sOut, "multiway");
    ASSERT_FALSE(aLine.empty()) << outcome.sOut;
    EXPECT_NE(outcome.sOut.find(aLine.back() + "\033[K\r\033[Ksortbench-cli: "), std::string::npos) << outcome.sOut;
    EXPECT_EQ(KeyFile::histogram(readFile("keys.bin"), 0, aKey.size()), KeyFile::histogram(aKey, 0, aKey.size()));
    EXPECT_FALSE(exists("SortedFile.bin"));
}

// sort and compare default to the bench's buffer setting, lowered to what a
// small budget allows; a setting given is taken or refused as given.
TEST_F(ToolsTest, TheDefaultBufferSettingIsTheBenchs)
{
    writeFile("keys.bin", KeyFile::makeKeys(1000, KeyFile::Distribution::Random, 24));
    const struct
    {
        std::vector<std::string> aArgument;
        int iStatus;
        const char* sSettings;
    } CASES[] = {
        {{"sort", "-m", "quicksort", "keys.bin"}, 0, "settings: budget 500000000 bytes, buffer setting 8192\n"},
        {{"sort", "-m", "multiway", "--memory", "1M", "keys.bin"}, 0,
         "settings: budget 1048576 bytes, buffer setting 8192\n"},
        {{"sort", "-m", "multiway", "--memory", "4000", "keys.bin"}, 0,
         "settings: budget 4000 bytes, buffer setting 3994\n"},
        {{"sort", "-m", "polyphase", "--memory", "4000", "keys.bin"}, 0,
         "settings: budget 4000 bytes, buffer setting 3988\n"},
        {{"sort", "-m", "quicksort", "-b", "1", "keys.bin"}, 0, "settings: budget 500000000 bytes, buffer setting 1\n"},
        {{"sort", "-m", "multiway", "--memory", "4000", "-b", "8192", "keys.bin"}, 2, ""},
        {{"sort", "-m", "multiway", "--memory", "6", "keys.bin"}, 2, ""},
    };
    for (const auto& testCase : CASES)
    {
        const Outcome outcome = cli(testCase.aArgument);
        EXPECT_EQ(outcome.iStatus, testCase.iStatus) << testCase.aArgument[2] << " " << outcome.sErr;
        EXPECT_NE(outcome.sOut.find(testCase.sSettings), std::string::npos) << outcome.sOut;
        if (testCase.iStatus == 2)
        {
            EXPECT_EQ(lineCount(outcome.sErr), 1u) << outcome.sErr;
        }
    }
}

namespace
{
// A stand-in for gnuplot that keeps the script it was given in
// $SORTBENCH_TEST_SCRIPT and draws a token PNG, for machines without it.
void installFakeGnuplot(const std::string& sFolder)
{
    mkdir(sFolder.c_str(), 0700);
    const std::string sPath = sFolder + "/gnuplot";
    std::ofstream(sPath) << "#!/bin/sh\n"
                            "[ \"$1\" = --version ] && exit 0\n"
                            "cp \"$1\" \"$SORTBENCH_TEST_SCRIPT\" && printf '\\211PNG\\r\\n' > chart.png\n";
    chmod(sPath.c_str(), 0755);
}

}

// The chart's labels are the file names as given, whatever they hold, as
// gnuplot string constants; its title gives the keys, budget and buffer.
TEST_F(ToolsTest, ChartLabelsAreTheFileNamesGiven)
{
    // A space, a comma and quotes; gnuplot's own specials; a line break.
    const std::vector<std::string> aName = {"saw tooth,5M \"x\" 'y'.bin", "a\\b`touch injected`@c.bin",
                                            "two\nlines.bin"};
    for (const std::string& sName : aName)
        writeFile(sName, KeyFile::makeKeys(1000, KeyFile::Distribution::Sawtooth, 1));
    installFakeGnuplot(path("fake"));
    const std::string sPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (path("fake") + ":" + sPath).c_str(), 1);
    setenv("SORTBENCH_TEST_SCRIPT", path("chart.gp").c_str(), 1);
    const Outcome outcome = cli({"compare", "--methods", "multiway,quicksort", "--memory", "1M", "-b", "64", "--plot",
                                 "chart.png", aName[0], aName[1], aName[2]});
    setenv("PATH", sPath.c_str(), 1);
    unsetenv("SORTBENCH_TEST_SCRIPT");
    ASSERT_EQ(outcome.iStatus, 0) << outcome.sErr;
    const std::string sScript = slurp("chart.gp");
    // Each name as a gnuplot string expression.
    const std::vector<std::string> aExpression = {"'saw tooth,5M \"x\" ''y''.bin'", "'a\\b`touch injected`@c.bin'",
                                                  "'two' . \"\\012\" . 'lines.bin'"};
    std::string sLabels;
    for (size_t i = 0; i < aExpression.size(); ++i)
        sLabels += (i == 0 ? "" : ", ") + aExpression[i] + " " + std::to_string(i);
    EXPECT_NE(sScript.find("set xtics (" + sLabels + ")\n"), std::string::npos) << sScript;
    EXPECT_NE(sScript.find("set title 'sortbench: elapsed time per method, 1000 keys, budget 1048576 bytes, "
                           "buffer setting 64'\n"),
              std::string::npos)
        << sScript;
    EXPECT_NE(sScript.find("title 'multiway', 'rows.dat' using 2 title 'quicksort'\n"), std::string::npos) << sScript;
    EXPECT_EQ(readBytes("chart.png").size(), 6u);
    // gnuplot itself reads the labels back as the very names, and runs
    // nothing in them.
    if (std::system("command -v gnuplot >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gnuplot is not installed to read the labels back";
    std::ofstream readBack("readback.gp");
    readBack << "set print 'readback.txt'\nset xtics (" << sLabels << ")\n";
    for (const std::string& sExpression : aExpression)
        readBack << "print " << sExpression << "\n";
    readBack.close();
    ASSERT_EQ(std::system("gnuplot readback.gp > readback.err 2>&1"), 0) << slurp("readback.err");
    EXPECT_EQ(slurp("readback.txt"), aName[0] + "\n" + aName[1] + "\n" + aName[2] + "\n");
    EXPECT_FALSE(exists("injected"));
}

// A sort that fails in a comparison is a failed row with no keys sorted,
// and the comparison fails; the input is never touched.
TEST_F(ToolsTest, AFailedSortInAComparisonSortedNoKeys)
{
    if (!canInjectFaults())
        GTEST_SKIP() << "strace cannot inject faults here";
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000, KeyFile::Distribution::Random, 25);
    writeFile("keys.bin", aKey);
    // The merges cannot publish their result; the quicksort renames nothing.
    const Outcome outcome = run("/usr/bin/strace",
                                {"-f", "-qq", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2", "-e",
                                 "inject=rename,renameat,renameat2:error=EIO", SORTBENCH_CLI_PATH, "compare",
                                 "--methods", "multiway,quicksort", "--memory", "4000", "keys.bin"},
                                "tool.out", [] {
                                    const char* sOptions = std::getenv("ASAN_OPTIONS");
                                    setenv("ASAN_OPTIONS",
                                           (std::string(sOptions != nullptr ? sOptions : "") + ":detect_leaks=0").c_str(),
                                           1);
                                });
    EXPECT_EQ(outcome.iStatus, 1) << outcome.sErr;
    EXPECT_NE(outcome.sErr.find("multiway failed on keys.bin"), std::string::npos) << outcome.sErr;
    std::istringstream rows(outcome.sOut);
    std::string sLine;
    std::vector<std::vector<std::string>> aRow;
    while (std::getline(rows, sLine))
    {
        std::istringstream fields(sLine);
        std::vector<std::string> aField;
        std::string sField;
        while (fields >> sField)
            aField.push_back(sField);
        aRow.push_back(aField);
    }
    ASSERT_EQ(aRow.size(), 3u) << outcome.sOut;
    EXPECT_EQ(aRow[1][1], "multiway");
    EXPECT_EQ(aRow[1][2], "0");
    EXPECT_EQ(aRow[1].back(), "FAILED");
    EXPECT_EQ(aRow[2][1], "quicksort");
    EXPECT_EQ(aRow[2][2], "3000");
    EXPECT_EQ(aRow[2].back(), "verified");
    EXPECT_EQ(KeyFile::histogram(readFile("keys.bin"), 0, aKey.size()), KeyFile::histogram(aKey, 0, aKey.size()));
    EXPECT_EQ(readFile("keys.bin"), aKey);
}

// Whatever the user's language, the terminal tools speak English: none of
// the window's Portuguese reaches them, and no translated system message.
TEST_F(ToolsTest, TheToolsSpeakEnglishOnly)
{
    writeFile("keys.bin", KeyFile::makeKeys(3000, KeyFile::Distribution::Random, 26));
    writeFile("unsorted.bin", {3, 1, 2});
    const std::vector<std::vector<std::string>> COMMANDS = {
        {"--help"},
        {"sort", "--help"},
        {"check", "--help"},
        {"compare", "--help"},
        {"sort", "-m", "multiway", "--memory", "4000", "--verify", "keys.bin"},
        {"sort", "-m", "quicksort", "--verify", "keys.bin"},
        {"check", "unsorted.bin"},
        {"check", "missing.bin"},
        {"sort", "-m", "bubble", "keys.bin"},
        {"sort", "-m", "polyphase", "SortedFile.bin"},
        {"compare", "--methods", "replacement,polyphase", "--memory", "4000", "keys.bin"},
        {"compare", "--csv", "no/such/folder/rows.csv", "keys.bin"},
    };
    const char* const PORTUGUESE[] = {"arquivo", "Arquivo", "ordena", "Falha", "Intercala", "Parti", "Gera",
                                      "passo", "fase", "entrada", "mem\xc3\xb3ria"};
    auto expectEnglish = [&](const Outcome& outcome, const std::string& sCommand) {
        for (const std::string& sText : {outcome.sOut, outcome.sErr})
        {
            for (unsigned char c : sText)
                EXPECT_LT(c, 0x80) << sCommand << ": " << sText;
            for (const char* sWord : PORTUGUESE)
                EXPECT_EQ(sText.find(sWord), std::string::npos) << sCommand << ": " << sText;
        }
    };
    const auto portuguese = [] {
        setenv("LANG", "pt_BR.UTF-8", 1);
        setenv("LC_ALL", "pt_BR.UTF-8", 1);
        setenv("LANGUAGE", "pt_BR:pt", 1);
    };
    for (const std::vector<std::string>& aArgument : COMMANDS)
        expectEnglish(run(SORTBENCH_CLI_PATH, aArgument, "tool.out", portuguese), aArgument.front());
    for (const std::vector<std::string>& aArgument :
         std::vector<std::vector<std::string>>{{"--help"}, {"2K", "k.bin"}, {"12x", "k.bin"}, {"10", "no/such/k.bin"}})
        expectEnglish(run(SORTBENCH_KEYS_PATH, aArgument, "tool.out", portuguese), "sortbench-keys");
}
