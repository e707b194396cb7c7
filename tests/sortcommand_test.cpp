// sortbench-cli sort end to end, through the built binary: each method, its
// settings and options, a second sort and a stop, and failed system calls
// injected into a real sort (strace -e inject): a sort whose read, write or
// seek fails either reports the failure or, when the failed call did not
// matter, finishes with a right result; it never reports a wrong result as
// a success, and never loses a key of the input.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "jobs/methods.h"
#include "keyfiles/keyfile.h"
#include "testfiles.h"
#include "toolrunner.h"

class SortCommandTest : public ToolsTest
{
};

TEST_F(SortCommandTest, RunsEachMethodAndVerifies)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(5000, KeyFile::Distribution::Random, 3);
    for (SortJob::Method method : SortJob::MERGE_METHODS)
    {
        const char* sMethod = SortJob::methodName(method);
        writeFile("keys.bin", aKey);
        const Outcome outcome =
            cli({"sort", "--method", sMethod, "--memory", "2000", "--buffer", "64", "--verify", "keys.bin"});
        EXPECT_EQ(outcome.iStatus, 0) << sMethod << ": " << outcome.sErr;
        EXPECT_NE(outcome.sOut.find("keys/s"), std::string::npos);
        EXPECT_NE(outcome.sOut.find("result: ./SortedFile.bin"), std::string::npos);
        EXPECT_NE(outcome.sOut.find("verified"), std::string::npos);
        EXPECT_EQ(readFile("SortedFile.bin"), sortedPrefix(aKey, aKey.size()));
        // No status line off a terminal; the note says what the small budget is.
        EXPECT_EQ(outcome.sErr, "sortbench-cli: note: --memory 2000 is 2,000 bytes\n");
    }
    const Outcome outcome = cli({"sort", "--method", "quicksort", "--percent", "40", "--verify", "keys.bin"});
    EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
    const std::vector<int16_t> aResult = readFile("keys.bin");
    const std::vector<int16_t> aExpected = sortedPrefix(aKey, 2000);
    EXPECT_TRUE(std::equal(aExpected.begin(), aExpected.end(), aResult.begin()));
}

// sort and compare default to the bench's buffer setting, lowered to what a
// small budget allows; a setting given is taken or refused as given.
TEST_F(SortCommandTest, TheDefaultBufferSettingIsTheBenchs)
{
    writeFile("keys.bin", KeyFile::makeKeys(1000, KeyFile::Distribution::Random, 24));
    const struct
    {
        std::vector<std::string> aArgument;
        int iStatus;
        const char* sSettings;
    } CASES[] = {
        {{"sort", "-m", "quicksort", "keys.bin"}, 0, "settings: budget 500000000 bytes, buffer setting 8192\n"},
        {{"sort", "-m", "multiway", "--memory", "1M", "keys.bin"},
         0,
         "settings: budget 1048576 bytes, buffer setting 8192\n"},
        {{"sort", "-m", "multiway", "--memory", "4000", "keys.bin"},
         0,
         "settings: budget 4000 bytes, buffer setting 3994\n"},
        {{"sort", "-m", "polyphase", "--memory", "4000", "keys.bin"},
         0,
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

// The buffer settings the window refuses, the CLI refuses too.
TEST_F(SortCommandTest, BufferSettingsOutsideTheWindowsRangeAreRefused)
{
    writeFile("keys.bin", {3, 1, 2});
    const struct
    {
        const char* sMethod;
        const char* sBuffer;
        int iStatus;
    } CASES[] = {
        {"multiway", "0", 2},         {"multiway", "99999994", 0},  {"multiway", "99999995", 2},
        {"polyphase", "99999988", 0}, {"polyphase", "99999989", 2}, {"quicksort", "4294967295", 2},
    };
    for (const auto& testCase : CASES)
    {
        const Outcome outcome =
            cli({"sort", "--method", testCase.sMethod, "--memory", "100mb", "--buffer", testCase.sBuffer, "keys.bin"});
        EXPECT_EQ(outcome.iStatus, testCase.iStatus) << testCase.sMethod << " " << testCase.sBuffer << outcome.sErr;
    }
}

namespace
{
// Leaves the program only the first CPU it may run on, as taskset -c 0
// starts it.
void onOneCpu()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        _exit(120);
    int iFirst = 0;
    while (iFirst < CPU_SETSIZE - 1 && !CPU_ISSET(iFirst, &set))
        ++iFirst;
    CPU_ZERO(&set);
    CPU_SET(iFirst, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        _exit(121);
}

std::string lineStartingWith(const std::string& sText, const std::string& sStart)
{
    std::istringstream lines(sText);
    std::string sLine;
    while (std::getline(lines, sLine))
    {
        if (sLine.compare(0, sStart.size(), sStart) == 0)
            return sLine;
    }
    return "";
}
}

// --threads gives the sort its workers, never more than the CPUs the process
// may run on (as taskset leaves them), and the sort says how many it had;
// the runs, passes and keys moved are the same at any count. One chunk of
// more than a million keys is sorted in pieces on the workers.
TEST_F(SortCommandTest, TheSortsThreadsAreTheOnesAskedForUpToTheCpus)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(1500000, KeyFile::Distribution::Random, 31);
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    const std::string sCpus = std::to_string(CPU_COUNT(&set));
    const std::string sAllowed = CPU_COUNT(&set) == 1 ? "1 CPU)" : sCpus + " CPUs)";
    const struct
    {
        std::vector<std::string> aThreads;
        void (*prepare)();
        std::string sThreads;
    } CASES[] = {
        {{"--threads", "1"}, nullptr, "threads: 1 (this process may run on " + sAllowed},
        {{}, nullptr, "threads: " + sCpus + " (this process may run on " + sAllowed},
        {{"--threads", "9999"}, nullptr, "threads: " + sCpus + " (this process may run on " + sAllowed},
        {{"--threads", "8"}, onOneCpu, "threads: 1 (this process may run on 1 CPU)"},
        {{}, onOneCpu, "threads: 1 (this process may run on 1 CPU)"},
    };
    std::string sFirstFigures;
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sThreads);
        writeFile("keys.bin", aKey);
        std::vector<std::string> aArgument = {"sort", "-m", "multiway", "--memory", "100mb", "--verify"};
        aArgument.insert(aArgument.end(), testCase.aThreads.begin(), testCase.aThreads.end());
        aArgument.push_back("keys.bin");
        const Outcome outcome = run(CLI_PATH, aArgument, "tool.out", testCase.prepare);
        ASSERT_EQ(outcome.iStatus, 0) << outcome.sErr;
        EXPECT_EQ(lineStartingWith(outcome.sOut, "threads: "), testCase.sThreads) << outcome.sOut;
        EXPECT_NE(outcome.sOut.find("verified: sorted"), std::string::npos) << outcome.sOut;
        expectSortedCopy(readFile("SortedFile.bin"), aKey);
        const std::string sFigures = lineStartingWith(outcome.sOut, "initial runs: ");
        if (sFirstFigures.empty())
            sFirstFigures = sFigures;
        EXPECT_EQ(sFigures, sFirstFigures);
    }
    EXPECT_EQ(sFirstFigures, "initial runs: 1, passes: 0, keys read: 1500000, written: 1500000, moved/N: 1.00");
    for (const char* sThreads : {"0", "-2", "two", "1.5"})
    {
        const Outcome outcome = cli({"sort", "-m", "multiway", "--threads", sThreads, "keys.bin"});
        EXPECT_EQ(outcome.iStatus, 2) << sThreads;
        EXPECT_EQ(outcome.sErr,
                  "sortbench-cli: --threads " + std::string(sThreads) + " is not a count of threads (1 or more)\n");
    }
}

// -o puts the result where asked and leaves SortedFile.bin alone; -T puts
// the work files and the default output in another folder.
TEST_F(SortCommandTest, OutputAndWorkFolderOptionsPlaceTheResultAndTheWorkFiles)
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

// sort -o f f sorts f onto itself, as coreutils' sort does: the merge's
// result replaces f only when whole and synced, so no key is lost; a part
// of f alone (--percent) would drop the rest, and is refused.
TEST_F(SortCommandTest, AMergeSortsAFileOntoItself)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(20000, KeyFile::Distribution::Random, 6);
    ASSERT_EQ(mkdir("work", 0700), 0);
    const std::vector<std::vector<std::string>> OPTIONS = {{}, {"--verify"}, {"-T", "work"}};
    for (const char* sMethod : {"multiway", "replacement", "polyphase"})
    {
        for (const std::vector<std::string>& aOption : OPTIONS)
        {
            SCOPED_TRACE(std::string(sMethod) + (aOption.empty() ? "" : " " + aOption.front()));
            writeFile("f.bin", aKey);
            std::vector<std::string> aArgument = {"sort", "-m", sMethod, "--memory", "4000", "-o", "f.bin", "f.bin"};
            aArgument.insert(aArgument.begin() + 1, aOption.begin(), aOption.end());
            const Outcome outcome = cli(aArgument);
            EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
            expectSortedCopy(readFile("f.bin"), aKey);
            EXPECT_EQ(listFiles(), (std::vector<std::string>{"f.bin", "work"}));
            EXPECT_TRUE(entriesStartingWith("work", "").size() == 2u);  // . and ..
        }
    }
    writeFile("f.bin", aKey);
    const Outcome outcome = cli({"sort", "-m", "multiway", "-p", "40", "-o", "f.bin", "f.bin"});
    EXPECT_EQ(outcome.iStatus, 2);
    EXPECT_EQ(outcome.sErr,
              "sortbench-cli: --output f.bin is the input file, and --percent 40 would drop the rest of its keys\n");
    EXPECT_EQ(readFile("f.bin"), aKey);
}

// A folder that takes no output is named, with the reason.
TEST_F(SortCommandTest, AnOutputThatCannotBeMadeNamesTheFolderAndTheReason)
{
    writeFile("keys.bin", {3, 1});
    ASSERT_EQ(mkdir("SortedFile.bin", 0755), 0);
    const Outcome outcome = cli({"sort", "-m", "multiway", "keys.bin"});
    EXPECT_EQ(outcome.iStatus, 2);
    EXPECT_NE(outcome.sErr.find("the working directory " + sDirectory +
                                " does not take SortedFile.bin: "
                                "SortedFile.bin is a folder"),
              std::string::npos)
        << outcome.sErr;
}

// Two sorts in one folder: the second is refused at once with exit 2, and
// the first finishes with the right result.
TEST_F(SortCommandTest, ASecondSortInTheFolderIsRefused)
{
    const std::vector<int16_t> aFirst = KeyFile::makeKeys(2000000, KeyFile::Distribution::Random, 7);
    writeFile("first.bin", aFirst);
    writeFile("second.bin", {3, 2, 1});
    const pid_t pid =
        start(CLI_PATH, {"sort", "--method", "polyphase", "--memory", "40000", "first.bin"}, "/dev/null", "/dev/null");
    ASSERT_TRUE(waitUntil([&] { return exists("tmpfile0.bin"); }));
    const Outcome second = cli({"sort", "--method", "polyphase", "second.bin"});
    EXPECT_EQ(waitStatus(pid), 0);
    EXPECT_EQ(second.iStatus, 2);
    EXPECT_NE(second.sErr.find("another sort"), std::string::npos) << second.sErr;
    EXPECT_EQ(lineCount(second.sErr), 1u);
    EXPECT_EQ(readFile("SortedFile.bin"), sortedPrefix(aFirst, aFirst.size()));
}

// The quicksort's steps in flight share its budget: on 8 threads as on
// one, the process's peak memory stays within 1.10 times a budget of 20 MB,
// which several steps at once fit (the area the budget sizes is a
// capacity, not memory). Not under the address sanitizer, whose shadow
// memory is no part of the sort's.
TEST_F(SortCommandTest, TheQuicksortsStepsInFlightStayWithinItsBudget)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's memory is not the sort's";
#endif
    const uint64_t uBudget = 20000000;
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000000, KeyFile::Distribution::Random, 8);
    for (const char* sThreads : {"1", "8"})
    {
        SCOPED_TRACE(std::string(sThreads) + " threads");
        writeFile("keys.bin", aKey);
        const pid_t pid = start(CLI_PATH,
                                {"sort", "-m", "quicksort", "--memory", std::to_string(uBudget), "--threads", sThreads,
                                 "--stages", "keys.bin"},
                                "tool.out", "tool.err");
        int iStatus = 0;
        struct rusage usage;
        ASSERT_EQ(wait4(pid, &iStatus, 0, &usage), pid);
        ASSERT_TRUE(WIFEXITED(iStatus));
        EXPECT_EQ(WEXITSTATUS(iStatus), 0) << slurp("tool.err");
        // Several steps: the pieces of the first one were partitioned.
        EXPECT_NE(slurp("tool.out").find("partition steps 2-3"), std::string::npos) << slurp("tool.out");
        EXPECT_LE(uint64_t(usage.ru_maxrss) * 1024, uBudget * 110 / 100);
    }
}

// Every polite way to stop the CLI in the middle of an in-place quicksort:
// it exits 130 and the file holds exactly its keys.
TEST_F(SortCommandTest, AStoppedQuicksortKeepsEveryKey)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000000, KeyFile::Distribution::Random, 5);
    const KeyFile::Histogram expected = KeyFile::histogram(aKey, 0, aKey.size());
    for (int iSignal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    {
        SCOPED_TRACE(strsignal(iSignal));
        writeFile("keys.bin", aKey);
        const pid_t pid =
            start(CLI_PATH, {"sort", "--method", "quicksort", "--memory", "100000", "--buffer", "8192", "keys.bin"},
                  "tool.out", "tool.err");
        // The signal comes once the sort has begun to move keys.
        waitUntil([&] { return readFile("keys.bin") != aKey; });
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

TEST_F(SortCommandTest, AnInterruptedMergeLeavesNoWorkFile)
{
    writeFile("keys.bin", KeyFile::makeKeys(3000000, KeyFile::Distribution::Random, 6));
    const pid_t pid =
        start(CLI_PATH, {"sort", "--method", "multiway", "--memory", "20000", "keys.bin"}, "/dev/null", "/dev/null");
    ASSERT_TRUE(waitUntil([&] { return exists("tmpfile0.bin"); }));
    kill(pid, SIGINT);
    EXPECT_EQ(waitStatus(pid), 130);
    EXPECT_EQ(listFiles(), std::vector<std::string>{"keys.bin"});
}

// The keys the sorter took are the keys reported: an input that shrinks
// while it is sorted fails the sort instead of announcing the count asked.
TEST_F(SortCommandTest, AnInputThatShrinksFailsTheSort)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000000, KeyFile::Distribution::Random, 14);
    writeFile("keys.bin", aKey);
    writeFile("earlier.bin", {4, 5});
    const pid_t pid = start(CLI_PATH, {"sort", "-m", "multiway", "--memory", "20000", "-o", "earlier.bin", "keys.bin"},
                            "tool.out", "tool.err");
    // Cut once the sort has taken the input's measure: its work files come
    // after that. The folder alone appears before, and a cut then made a
    // smaller input that sorted well.
    const std::string sFolder = waitForEntry(".", ".sortbench-sort.");
    ASSERT_FALSE(sFolder.empty());
    ASSERT_TRUE(waitUntil([&] { return exists(sFolder + "/tmpfile0.bin"); }));
    ASSERT_EQ(truncate("keys.bin", 3000000), 0);  // half the keys
    const int iStatus = waitStatus(pid);
    if (iStatus == 0)
        GTEST_SKIP() << "the sort had read its input before it shrank";
    EXPECT_EQ(iStatus, 1);
    EXPECT_NE(slurp("tool.err").find("the input changed while it was sorted"), std::string::npos) << slurp("tool.err");
    EXPECT_EQ(slurp("tool.out").find("keys in"), std::string::npos) << slurp("tool.out");
    EXPECT_EQ(readFile("earlier.bin"), (std::vector<int16_t>{4, 5}));
}

namespace
{
struct Injection
{
    const char* sMethod;
    const char* sCall;     // the system call that fails
    unsigned uWhen;        // the call that fails, counting from 1
    const char* sMemory;   // the budget; null: 20000 bytes
    const char* sThreads;  // null: every CPU
};

// Exit status of a shell command, or -1 when it did not exit.
int statusOf(const std::string& sCommand)
{
    const int iStatus = std::system(sCommand.c_str());
    return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
}
}

TEST_F(SortCommandTest, AFailedCallNeverYieldsAWrongResult)
{
    if (!canInjectFaults())
        GTEST_SKIP() << "strace cannot inject system call failures here";
    // This process has read its sanitizer options: only the tool is affected.
    withoutLeakCheck();
    const std::vector<int16_t> aKey = KeyFile::makeKeys(100000, KeyFile::Distribution::Random, 31);
    const KeyFile::Histogram inputCounts = KeyFile::histogram(aKey, 0, aKey.size());
    const Injection aInjection[] = {
        {"quicksort", "lseek", 3, nullptr, nullptr},
        {"quicksort", "lseek", 50, nullptr, nullptr},
        {"quicksort", "lseek", 2000, nullptr, nullptr},
        {"quicksort", "read", 40, nullptr, nullptr},
        {"quicksort", "write", 30, nullptr, nullptr},
        {"multiway", "lseek", 3, nullptr, nullptr},
        {"multiway", "lseek", 20, nullptr, nullptr},
        {"multiway", "read", 40, nullptr, nullptr},
        {"multiway", "write", 3, nullptr, nullptr},
        {"replacement", "lseek", 20, nullptr, nullptr},
        {"replacement", "read", 40, nullptr, nullptr},
        {"replacement", "write", 20, nullptr, nullptr},
        {"polyphase", "lseek", 3, nullptr, nullptr},
        {"polyphase", "lseek", 20, nullptr, nullptr},
        {"polyphase", "read", 60, nullptr, nullptr},
        {"polyphase", "write", 25, nullptr, nullptr},
        // A budget for two steps in flight, whose area the keys outgrow:
        // the first step's pieces are partitioned on workers. strace
        // counts each thread's calls apart: the workers make every lseek
        // (the calling thread's streams start in place), and the second
        // upper read or lower writev of any thread fails.
        {"quicksort", "lseek", 1, "2000000", "4"},
        {"quicksort", "lseek", 2, "2000000", "4"},
        {"quicksort", "pread64", 2, "2000000", "4"},
        {"quicksort", "writev", 2, "2000000", "4"},
    };
    unsigned uFailed = 0;
    for (const Injection& injection : aInjection)
    {
        const std::string sCase = std::string(injection.sMethod) + ", " + injection.sCall + " " +
                                  std::to_string(injection.uWhen) +
                                  (injection.sThreads != nullptr ? std::string(", threads ") + injection.sThreads : "");
        SCOPED_TRACE(sCase);
        writeFile("input.bin", aKey);
        std::remove("SortedFile.bin");
        // Only calls on the sort's own files count, not the loader's or the
        // sanitizer's.
        std::string sPaths = " -P " + path("input.bin") + " -P " + path("SortedFile.bin");
        for (int i = 0; i < 6; ++i)
            sPaths += " -P " + path("tmpfile" + std::to_string(i) + ".bin");
        const int iStatus =
            statusOf(std::string("strace -f -qq -o /dev/null") + sPaths + " -e trace=" + injection.sCall +
                     " -e inject=" + injection.sCall + ":error=EIO:when=" + std::to_string(injection.uWhen) + " '" +
                     std::string(CLI_PATH) + "' sort -m " + injection.sMethod + " --memory " +
                     (injection.sMemory != nullptr ? injection.sMemory : "20000") +
                     (injection.sThreads != nullptr ? std::string(" --threads ") + injection.sThreads : "") +
                     " --buffer 64 input.bin >/dev/null 2>&1");
        const bool isMerge = std::string(injection.sMethod) != "quicksort";
        const std::vector<int16_t> aInput = readFile("input.bin");
        EXPECT_EQ(KeyFile::histogram(aInput, 0, aInput.size()), inputCounts) << "the input lost keys";
        if (iStatus == 0)
        {
            const std::vector<int16_t> aResult = isMerge ? readFile("SortedFile.bin") : aInput;
            EXPECT_EQ(aResult, sortedPrefix(aKey, aKey.size())) << "a success with a wrong result";
        }
        else
        {
            ++uFailed;
            EXPECT_EQ(iStatus, 1);
            EXPECT_FALSE(exists("SortedFile.bin"));
        }
        if (isMerge)
        {
            std::vector<std::string> aLeft = listFiles();
            aLeft.erase(std::remove(aLeft.begin(), aLeft.end(), "SortedFile.bin"), aLeft.end());
            EXPECT_EQ(aLeft, std::vector<std::string>{"input.bin"});
        }
    }
    // Most of these calls matter: a run where none failed injected nothing.
    EXPECT_GT(uFailed, 12u);
}

// A chunk of several blocks is read on the workers with positioned reads:
// one that fails, the first block's or a later one's, fails the sort with
// the reason; the input keeps every key, an earlier result stays as it was
// and no work file is left.
TEST_F(SortCommandTest, AFailedReadOfAChunkOnTheWorkersFailsTheSortAndKeepsEveryKey)
{
    if (!canInjectFaults())
        GTEST_SKIP() << "strace cannot inject system call failures here";
    // Three blocks of a million keys and more, in one chunk.
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000000, KeyFile::Distribution::Random, 41);
    const std::vector<int16_t> aEarlier = {4, 5, 6};
    // strace counts each thread's calls on its own: the first read of
    // every worker fails, or the second of one of two workers, which is
    // never the first block's.
    const struct
    {
        const char* sThreads;
        const char* sWhen;
    } CASES[] = {{"4", "1"}, {"2", "2"}};
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(std::string(testCase.sThreads) + " threads, read " + testCase.sWhen + " of a thread");
        writeFile("keys.bin", aKey);
        writeFile("SortedFile.bin", aEarlier);
        // Only the reads of the input: the merge passes read work files.
        const Outcome outcome =
            run("/usr/bin/strace",
                {"-f", "-qq", "-o", "/dev/null", "-P", path("keys.bin"), "-e", "trace=pread64", "-e",
                 std::string("inject=pread64:error=EIO:when=") + testCase.sWhen, CLI_PATH, "sort", "-m", "multiway",
                 "--threads", testCase.sThreads, "--memory", "100mb", "keys.bin"},
                "tool.out", withoutLeakCheck);
        EXPECT_EQ(outcome.iStatus, 1) << outcome.sErr;
        EXPECT_NE(outcome.sErr.find("cannot read the input"), std::string::npos) << outcome.sErr;
        const std::vector<int16_t> aInput = readFile("keys.bin");
        EXPECT_EQ(KeyFile::histogram(aInput, 0, aInput.size()), KeyFile::histogram(aKey, 0, aKey.size()));
        EXPECT_EQ(readFile("SortedFile.bin"), aEarlier);
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "keys.bin"}));
    }
}

// The replacement's merge pass on the workers (three runs, merged as one
// group cut by value): a failed positioned read of an input run or write
// of the merged run, the first of each thread or a later one, fails the
// sort with the reason; the input keeps every key, an earlier result stays
// as it was and no work file is left.
TEST_F(SortCommandTest, AFailedTransferOfAParallelPassFailsTheSortAndKeepsEveryKey)
{
    if (!canInjectFaults())
        GTEST_SKIP() << "strace cannot inject system call failures here";
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof(cpus), &cpus) != 0 || CPU_COUNT(&cpus) < 2)
        GTEST_SKIP() << "the process may run on one CPU only";
    const std::vector<int16_t> aKey = KeyFile::makeKeys(1000000, KeyFile::Distribution::Random, 43);
    const std::vector<int16_t> aEarlier = {4, 5, 6};
    const struct
    {
        const char* sCall;
        const char* sWhen;
        const char* sReason;
    } CASES[] = {
        {"pread64", "1", "cannot read a work file"},
        {"pread64", "5", "cannot read a work file"},
        {"pwrite64", "1", "cannot write a work file"},
        {"pwrite64", "2", "cannot write a work file"},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(std::string(testCase.sCall) + " " + testCase.sWhen + " of a thread");
        writeFile("keys.bin", aKey);
        writeFile("SortedFile.bin", aEarlier);
        std::vector<std::string> aArgument = {"-f", "-qq", "-o", "/dev/null"};
        // The work files only: run generation reads the input as a stream.
        for (int i = 0; i < 6; ++i)
        {
            aArgument.push_back("-P");
            aArgument.push_back(path("tmpfile" + std::to_string(i) + ".bin"));
        }
        for (const std::string& sArgument :
             {std::string("-e"), std::string("trace=") + testCase.sCall, std::string("-e"),
              std::string("inject=") + testCase.sCall + ":error=EIO:when=" + testCase.sWhen, std::string(CLI_PATH),
              std::string("sort"), std::string("-m"), std::string("replacement"), std::string("--threads"),
              std::string("4"), std::string("--memory"), std::string("1mb"), std::string("keys.bin")})
            aArgument.push_back(sArgument);
        const Outcome outcome = run("/usr/bin/strace", aArgument, "tool.out", withoutLeakCheck);
        EXPECT_EQ(outcome.iStatus, 1) << outcome.sErr;
        EXPECT_NE(outcome.sErr.find(testCase.sReason), std::string::npos) << outcome.sErr;
        const std::vector<int16_t> aInput = readFile("keys.bin");
        EXPECT_EQ(KeyFile::histogram(aInput, 0, aInput.size()), KeyFile::histogram(aKey, 0, aKey.size()));
        EXPECT_EQ(readFile("SortedFile.bin"), aEarlier);
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "keys.bin"}));
    }
}

// --stages lists run generation and every merge pass of a sort with many
// passes, then what lies outside them, after the result line; a
// quicksort's steps come grouped by powers of two.
TEST_F(SortCommandTest, StagesListEveryStageAfterTheResult)
{
    writeFile("keys.bin", KeyFile::makeKeys(20000, KeyFile::Distribution::Random, 5));
    // Runs of 10 keys merged three ways: ceil(log3(2000)) = 7 passes.
    const Outcome outcome = cli({"sort", "-m", "multiway", "--memory", "20", "--buffer", "1", "--stages", "keys.bin"});
    ASSERT_EQ(outcome.iStatus, 0) << outcome.sErr;
    const size_t iResult = outcome.sOut.find("multiway: 20000 keys in");
    const size_t iTable = outcome.sOut.find("stage ");
    ASSERT_NE(iResult, std::string::npos) << outcome.sOut;
    ASSERT_NE(iTable, std::string::npos) << outcome.sOut;
    EXPECT_LT(iResult, iTable);
    for (const char* sRow : {"\nrun generation ", "\nmerge pass 1 ", "\nmerge pass 7 ", "\nother "})
        EXPECT_NE(outcome.sOut.find(sRow), std::string::npos) << sRow << outcome.sOut;
    EXPECT_EQ(outcome.sOut.find("merge pass 8 "), std::string::npos) << outcome.sOut;
    // Every stage reads and writes each key once, in columns of their own:
    // the keys written are the "moved" of moved/N.
    const size_t iHeader = outcome.sOut.rfind('\n', iTable) + 1;
    std::istringstream header(outcome.sOut.substr(iHeader, outcome.sOut.find('\n', iTable) - iHeader));
    std::vector<std::string> aHeading;
    for (std::string sWord; header >> sWord;)
        aHeading.push_back(sWord);
    EXPECT_EQ(aHeading, (std::vector<std::string>{"stage", "keys", "read", "keys", "written", "seconds", "share"}));
    const size_t iPass = outcome.sOut.find("\nmerge pass 4 ") + 1;
    std::istringstream pass(outcome.sOut.substr(iPass, outcome.sOut.find('\n', iPass) - iPass));
    std::vector<std::string> aField;
    for (std::string sField; pass >> sField;)
        aField.push_back(sField);
    ASSERT_EQ(aField.size(), 7u) << outcome.sOut;
    EXPECT_EQ(aField[3], "20,000");
    EXPECT_EQ(aField[4], "20,000");

    writeFile("keys.bin", KeyFile::makeKeys(20000, KeyFile::Distribution::Random, 6));
    const Outcome quicksort =
        cli({"sort", "-m", "quicksort", "--memory", "400", "--buffer", "16", "--stages", "keys.bin"});
    ASSERT_EQ(quicksort.iStatus, 0) << quicksort.sErr;
    for (const char* sRow : {"\npartition step 1 ", "\npartition steps 2-3 ", "\npartition steps 4-7 "})
        EXPECT_NE(quicksort.sOut.find(sRow), std::string::npos) << sRow << quicksort.sOut;
    EXPECT_EQ(quicksort.sOut.find("\npartition step 2 "), std::string::npos) << quicksort.sOut;
}

namespace
{
// The first child of a process, or 0 while it has none.
pid_t childOf(pid_t pid)
{
    const std::string sChildren = slurp("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    return sChildren.empty() ? 0 : pid_t(std::stol(sChildren));
}
}

// The inotify watch for other writers cannot be set up (strace makes
// inotify_add_watch fail with ENOSPC, the "watchers limit reached"), and
// another program writes one block into the file while it is sorted, as
// dd conv=notrunc would: the sort reads its result back and fails, and
// keeps the journal for the keys that went missing. strace stops the sort
// (SIGSTOP) at that very call, which comes after the journal counted the
// keys and before the first key moves, so the block is written at a known
// point of the sort, whatever the clock says.
TEST_F(SortCommandTest, AQuicksortWithoutItsWatchStillProvesItsResult)
{
    if (!canInjectFaults())
        GTEST_SKIP() << "strace cannot inject system call failures here";
    const std::vector<int16_t> aKey = KeyFile::makeKeys(300000, KeyFile::Distribution::Random, 42);
    const char* const JOURNAL = ".keys.bin.sortbench-journal";
    const struct
    {
        const char* sName;
        bool isWritten;
        int iStatus;
        const char* sText;  // on its output or its errors
    } CASES[] = {
        {"4 KB written while the watch is down", true, 1,
         "keys.bin: the input changed while it was sorted (it does not hold its keys; its journal is kept)\n"},
        {"nothing written", false, 0, "\ncheck: "},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sName);
        writeFile("keys.bin", aKey);
        std::remove("trace.txt");
        const pid_t tracer = start("/usr/bin/strace",
                                   {"-f", "-o", "trace.txt", "-e", "trace=inotify_add_watch", "-e",
                                    "inject=inotify_add_watch:error=ENOSPC:signal=SIGSTOP", CLI_PATH, "sort", "-m",
                                    "quicksort", "--memory", "1mb", "keys.bin"},
                                   "tool.out", "tool.err", withoutLeakCheck);
        // Whatever fails below, no stopped sort outlives the test.
        struct Reaper
        {
            pid_t tracer;
            pid_t sorter;
            bool isReaped;
            ~Reaper()
            {
                if (isReaped)
                    return;
                if (sorter > 0)
                    kill(sorter, SIGKILL);
                kill(tracer, SIGKILL);
                waitpid(tracer, nullptr, 0);
            }
        } reaper = {tracer, 0, false};
        // Held at the watch's set-up, as strace says once the stop has taken
        // hold (a stop seen before would also be one of its stops at each
        // call, and a SIGCONT sent then would be overtaken by the SIGSTOP).
        ASSERT_TRUE(waitUntil(
            [&] {
                return slurp("trace.txt").find("--- stopped by SIGSTOP ---") != std::string::npos &&
                       (reaper.sorter = childOf(tracer)) > 0;
            },
            30000));
        EXPECT_TRUE(exists(JOURNAL));
        if (testCase.isWritten)
        {
            const int iFile = open("keys.bin", O_WRONLY);
            ASSERT_GE(iFile, 0);
            const std::vector<int16_t> aBlock(2048, 12345);
            EXPECT_EQ(pwrite(iFile, aBlock.data(), 4096, 4096 * 10), 4096);
            close(iFile);
        }
        EXPECT_EQ(kill(reaper.sorter, SIGCONT), 0);
        int iRaw = 0;
        ASSERT_TRUE(waitUntil([&] { return waitpid(tracer, &iRaw, WNOHANG) == tracer; }, 60000));
        reaper.isReaped = true;
        EXPECT_EQ(WIFEXITED(iRaw) ? WEXITSTATUS(iRaw) : -1, testCase.iStatus);
        const std::string sOutput = slurp("tool.out") + slurp("tool.err");
        EXPECT_NE(sOutput.find(testCase.sText), std::string::npos) << sOutput;
        const std::vector<int16_t> aResult = readFile("keys.bin");
        const bool isWhole = KeyFile::histogram(aResult, 0, aResult.size()) == KeyFile::histogram(aKey, 0, aKey.size());
        if (testCase.iStatus == 0)
            expectSortedCopy(aResult, aKey);
        // The journal stays exactly when keys are missing.
        EXPECT_EQ(exists(JOURNAL), !isWhole);
        std::remove(JOURNAL);
    }
}
