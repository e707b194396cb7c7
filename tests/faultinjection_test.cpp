// Failed system calls injected into a real sort (strace -e inject): a sort
// whose read, write or seek fails either reports the failure or, when the
// failed call did not matter, finishes with a right result; it never
// reports a wrong result as a success, and never loses a key of the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "keyfiles/keyfile.h"
#include "testfiles.h"

namespace
{
struct Injection
{
    const char* sMethod;
    const char* sCall;  // read, write or lseek
    unsigned uWhen;     // the call that fails, counting from 1
};

// Exit status of a shell command, or -1 when it did not exit.
int statusOf(const std::string& sCommand)
{
    const int iStatus = std::system(sCommand.c_str());
    return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
}

bool canInject()
{
    return statusOf("strace -f -qq -o /dev/null -e trace=getpid -e inject=getpid:retval=1 true >/dev/null 2>&1") == 0;
}
}

class FaultInjectionTest : public WorkingDirectoryTest
{
};

TEST_F(FaultInjectionTest, AFailedCallNeverYieldsAWrongResult)
{
    if (!canInject())
        GTEST_SKIP() << "strace cannot inject system call failures here";
    // LeakSanitizer cannot work under ptrace: the traced tool would abort at
    // its exit in a sanitizer build. This process has read its options.
    const char* sAsanOptions = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(sAsanOptions != nullptr ? sAsanOptions : "") + ":detect_leaks=0").c_str(), 1);
    const std::vector<int16_t> aKey = KeyFile::makeKeys(100000, KeyFile::Distribution::Random, 31);
    const KeyFile::Histogram inputCounts = KeyFile::histogram(aKey, 0, aKey.size());
    const Injection aInjection[] = {
        {"quicksort", "lseek", 3},    {"quicksort", "lseek", 50},   {"quicksort", "lseek", 2000},
        {"quicksort", "read", 40},    {"quicksort", "write", 30},   {"multiway", "lseek", 3},
        {"multiway", "lseek", 20},    {"multiway", "read", 40},     {"multiway", "write", 3},
        {"replacement", "lseek", 20}, {"replacement", "read", 40},  {"replacement", "write", 20},
        {"polyphase", "lseek", 3},    {"polyphase", "lseek", 20},   {"polyphase", "read", 60},
        {"polyphase", "write", 25},
    };
    unsigned uFailed = 0;
    for (const Injection& injection : aInjection)
    {
        const std::string sCase =
            std::string(injection.sMethod) + ", " + injection.sCall + " " + std::to_string(injection.uWhen);
        SCOPED_TRACE(sCase);
        writeFile("input.bin", aKey);
        std::remove("SortedFile.bin");
        // Only calls on the sort's own files count, not the loader's or the
        // sanitizer's.
        std::string sPaths = " -P " + path("input.bin") + " -P " + path("SortedFile.bin");
        for (int i = 0; i < 6; ++i)
            sPaths += " -P " + path("tmpfile" + std::to_string(i) + ".bin");
        const int iStatus = statusOf(
            std::string("strace -f -qq -o /dev/null") + sPaths + " -e trace=" + injection.sCall + " -e inject=" +
            injection.sCall +
            ":error=EIO:when=" + std::to_string(injection.uWhen) + " '" SORTBENCH_CLI_PATH "' sort -m " +
            injection.sMethod + " --memory 20000 --buffer 64 input.bin >/dev/null 2>&1");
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
    EXPECT_GT(uFailed, 8u);
}
