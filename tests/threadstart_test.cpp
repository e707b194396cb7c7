// sortbench-cli sort when the system refuses to start a thread (strace
// makes clone fail with EAGAIN, as a process at its thread limit sees it):
// the sort fails with one line that names the thread, and the merges, which
// only read their input, leave it and an earlier result as they were.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "keyfiles/keyfile.h"
#include "testfiles.h"
#include "toolrunner.h"

class ThreadStartTest : public ToolsTest
{
};

TEST_F(ThreadStartTest, AThreadThatCannotStartFailsTheSortAndNamesIt)
{
    if (!canInjectFaults())
        GTEST_SKIP() << "strace cannot inject system call failures here";
    // More than one piece of the chunk sort (a million keys), so that its
    // workers start at the larger budget.
    const std::vector<int16_t> aKey = KeyFile::makeKeys(2000000, KeyFile::Distribution::Random, 21);
    const std::vector<int16_t> aEarlier = {7, 8, 9};
    const struct
    {
        const char* sMethod;
        const char* sMemory;
        const char* sFirstFailing;  // strace's "when": the first clone that fails
        int iStatus;
        const char* sError;
    } CASES[] = {
        // The chunks are sorted on the sort's own thread and written
        // straight from it: the first merge pass's writer starts first.
        {"multiway", "1MiB", "1+", 1,
         "sortbench-cli: cannot start the block writer's thread: Resource temporarily unavailable\n"},
        // The chunk, two blocks, is read by two workers: the first starts,
        // the second does not.
        {"multiway", "100mb", "2+", 1,
         "sortbench-cli: cannot start a worker thread of the chunk read: Resource temporarily unavailable\n"},
        // Both readers start; the chunk sort's workers do not.
        {"multiway", "100mb", "3+", 1,
         "sortbench-cli: cannot start a worker thread of the chunk sort: Resource temporarily unavailable\n"},
        // Its run writers write on its own thread when theirs do not
        // start; the merge pass (three runs, one group cut by value) needs
        // its workers.
        {"replacement", "1MiB", "1+", 1,
         "sortbench-cli: cannot start a worker thread of the merge: Resource temporarily unavailable\n"},
        // Its only threads close files in the background: it closes them
        // itself and sorts.
        {"polyphase", "1MiB", "1+", 0, ""},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(std::string(testCase.sMethod) + " " + testCase.sMemory);
        writeFile("keys.bin", aKey);
        writeFile("SortedFile.bin", aEarlier);
        const std::string sWhen = std::string(":when=") + testCase.sFirstFailing;
        const Outcome outcome = run("/usr/bin/strace",
                                    {"-f", "-qq", "-o", "/dev/null", "-e", "inject=clone3:error=EAGAIN" + sWhen, "-e",
                                     "inject=clone:error=EAGAIN" + sWhen, CLI_PATH, "sort", "-m", testCase.sMethod,
                                     "--memory", testCase.sMemory, "keys.bin"},
                                    "tool.out", withoutLeakCheck);
        EXPECT_EQ(outcome.iStatus, testCase.iStatus) << outcome.sErr;
        EXPECT_EQ(readFile("keys.bin"), aKey);
        if (testCase.iStatus == 0)
        {
            EXPECT_EQ(outcome.sErr, "");
            expectSortedCopy(readFile("SortedFile.bin"), aKey);
        }
        else
        {
            EXPECT_EQ(outcome.sErr, testCase.sError);
            const std::vector<int16_t> aResult = readFile("SortedFile.bin");
            EXPECT_EQ(aResult, aEarlier);
            // No key of the input went missing on the way.
            const std::vector<int16_t> aInput = readFile("keys.bin");
            EXPECT_EQ(KeyFile::histogram(aInput, 0, aInput.size()), KeyFile::histogram(aKey, 0, aKey.size()));
        }
        // The work files went, whatever became of the sort.
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "keys.bin"}));
    }
}
