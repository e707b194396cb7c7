/*
 * Starts built programs as child processes with fork and execv and turns each ending into an
 * Outcome. Output is captured through a file, a pipe or a FIFO, while errors go to tool.err in the
 * working directory, which is read back once the child has been waited for and then removed. That
 * name is fixed, so runs in one directory must follow one another. The remaining helpers poll for
 * conditions and folder entries, and check sorted results.
 */
#include "toolrunner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "keyfiles/keyfile.h"

const char* const CLI_PATH = SORTBENCH_CLI_PATH;
const char* const KEYS_PATH = SORTBENCH_KEYS_PATH;

std::string slurp(const std::string& sPath)
{
    std::ifstream file(sPath);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

pid_t start(const char* sProgram, const std::vector<std::string>& aArgument, const char* sOut, const char* sErr,
            void (*prepare)())
{
    // The pointers lead into aArgument's strings, so nothing may change them before execv. The
    // array starts with the program's name and ends with a null pointer, as execv requires.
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
        // prepare runs after the redirection, so what it prints lands in the named files, and what
        // it changes, such as the environment, reaches the program but not the test process.
        if (prepare != nullptr)
            prepare();
        execv(sProgram, const_cast<char* const*>(argv.data()));
        // Reached only when execv failed. _exit skips the exit handlers and unflushed buffers
        // inherited from the test process; 127 is what a shell reports for a command it cannot
        // find.
        _exit(127);
    }
    return pid;
}

Outcome run(const char* sProgram, const std::vector<std::string>& aArgument, const char* sOut, void (*prepare)())
{
    const pid_t pid = start(sProgram, aArgument, sOut, "tool.err", prepare);
    const int iStatus = waitStatus(pid);
    // A device such as /dev/full reads endlessly: only a file is read back.
    const bool isFile = std::strncmp(sOut, "/dev/", 5) != 0;
    Outcome outcome = {iStatus, isFile ? slurp(sOut) : "", slurp("tool.err")};
    // Only the default output name is removed: a file the caller named stays for it to examine.
    std::remove("tool.out");
    std::remove("tool.err");
    return outcome;
}

// Everything a descriptor gives until its end, then closes it.
static std::string drain(int iIn)
{
    std::string sContent;
    char aByte[65536];
    ssize_t iRead;
    // Zero is the end: no writer is left. A read broken off by a signal is tried again; another
    // error ends the loop with what came so far.
    while ((iRead = read(iIn, aByte, sizeof aByte)) != 0)
    {
        if (iRead > 0)
            sContent.append(aByte, size_t(iRead));
        else if (errno != EINTR)
            break;
    }
    close(iIn);
    return sContent;
}

Outcome runIntoPipe(const char* sProgram, const std::vector<std::string>& aArgument)
{
    int aPipe[2];
    if (pipe(aPipe) != 0)
        return {-1, "", "cannot make a pipe"};
    std::vector<const char*> argv = {sProgram};
    for (const std::string& sArgument : aArgument)
        argv.push_back(sArgument.c_str());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int err = open("tool.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(aPipe[1], STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // Standard output already refers to the pipe. A read end left open in the program would
        // keep it from noticing that its reader has gone.
        close(aPipe[0]);
        close(aPipe[1]);
        execv(sProgram, const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    // While this process held a write end too, drain would never see the end of the pipe.
    close(aPipe[1]);
    // Draining comes before waiting: a child that writes more than the pipe holds blocks until
    // someone reads, so waiting first could hang both.
    const std::string sOut = drain(aPipe[0]);
    Outcome outcome = {waitStatus(pid), sOut, slurp("tool.err")};
    std::remove("tool.err");
    return outcome;
}

Outcome runIntoFifo(const char* sProgram, const std::vector<std::string>& aArgument, const char* sFifo)
{
    // The program's open of the FIFO waits for this reader, and this one for it.
    const pid_t pid = start(sProgram, aArgument, sFifo, "tool.err");
    const std::string sOut = drain(open(sFifo, O_RDONLY));
    Outcome outcome = {waitStatus(pid), sOut, slurp("tool.err")};
    std::remove("tool.err");
    return outcome;
}

Outcome cli(const std::vector<std::string>& aArgument)
{
    return run(CLI_PATH, aArgument);
}

Outcome keys(const std::vector<std::string>& aArgument)
{
    return run(KEYS_PATH, aArgument);
}

int waitStatus(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives -1, which no real exit status can equal, as those run from
    // 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool waitUntil(const std::function<bool()>& isDone, int iDeadlineMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(iDeadlineMs);
    while (!isDone())
    {
        // The condition is asked once more after the deadline, so that one that came true during
        // the last sleep still counts.
        if (std::chrono::steady_clock::now() >= deadline)
            return isDone();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<std::string> entriesStartingWith(const std::string& sFolder, const std::string& sPrefix)
{
    std::vector<std::string> aName;
    DIR* pFolder = opendir(sFolder.c_str());
    // A folder that cannot be opened gives an empty list, so waitForEntry also waits for a folder
    // that is yet to be made.
    if (pFolder == nullptr)
        return aName;
    while (const dirent* pEntry = readdir(pFolder))
    {
        // A name shorter than the prefix does not match; an empty prefix matches every entry, "."
        // and ".." included.
        if (std::string(pEntry->d_name).compare(0, sPrefix.size(), sPrefix) == 0)
            aName.push_back(pEntry->d_name);
    }
    closedir(pFolder);
    return aName;
}

std::string waitForEntry(const std::string& sFolder, const std::string& sPrefix)
{
    std::vector<std::string> aName;
    // aName keeps the last listing after the wait. readdir promises no order, so which of several
    // matches comes first is not fixed.
    waitUntil([&] {
        aName = entriesStartingWith(sFolder, sPrefix);
        return !aName.empty();
    });
    return aName.empty() ? "" : aName.front();
}

size_t lineCount(const std::string& sText)
{
    // Newlines are counted, so a last line without one is left out: "a\nb" gives 1.
    return size_t(std::count(sText.begin(), sText.end(), '\n'));
}

void expectSortedCopy(const std::vector<int16_t>& aResult, const std::vector<int16_t>& aInput)
{
    // Order alone would pass a result that had lost or doubled keys; the histograms are compared
    // for that.
    EXPECT_EQ(KeyFile::histogram(aResult, 0, aResult.size()), KeyFile::histogram(aInput, 0, aInput.size()));
    EXPECT_TRUE(std::is_sorted(aResult.begin(), aResult.end()));
}

bool canInjectFaults()
{
    // Tries a real injection on a harmless program. A missing strace or a forbidden ptrace gives a
    // status other than 0, hence false.
    return std::system(
               "strace -f -qq -o /dev/null -e trace=getpid -e inject=getpid:error=EIO true "
               ">/dev/null 2>&1") == 0;
}

void withoutLeakCheck()
{
    const char* sOptions = std::getenv("ASAN_OPTIONS");
    // Options are separated by colons and a later one wins, so appending keeps the caller's other
    // options and overrides an earlier leak setting.
    setenv("ASAN_OPTIONS", (std::string(sOptions != nullptr ? sOptions : "") + ":detect_leaks=0").c_str(), 1);
}
