#ifndef SORTBENCH_TOOLRUNNER_H
#define SORTBENCH_TOOLRUNNER_H

// Running the built terminal tools from a test, as a shell would: their
// exit status and what they wrote, waits on what they do meanwhile, and
// the checks their results share.
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "testfiles.h"

// The built sortbench-cli and sortbench-keys.
extern const char* const CLI_PATH;
extern const char* const KEYS_PATH;

class ToolsTest : public WorkingDirectoryTest
{
};

// How a tool ended: its exit status (-1 when it did not exit) and what it
// wrote to its output and its errors.
struct Outcome
{
    int iStatus;
    std::string sOut;
    std::string sErr;
};

std::string slurp(const std::string& sPath);

// Starts a program with its output and errors going to the named files;
// prepare runs in the child just before the program starts.
pid_t start(const char* sProgram, const std::vector<std::string>& aArgument, const char* sOut, const char* sErr,
            void (*prepare)() = nullptr);

// Runs a program to its end.
Outcome run(const char* sProgram, const std::vector<std::string>& aArgument, const char* sOut = "tool.out",
            void (*prepare)() = nullptr);
Outcome cli(const std::vector<std::string>& aArgument);
// Runs a program with its output going into a pipe, as in "PROGRAM | cat";
// sOut is what came through.
Outcome runIntoPipe(const char* sProgram, const std::vector<std::string>& aArgument);
// The same with its output going into the FIFO sFifo, read here.
Outcome runIntoFifo(const char* sProgram, const std::vector<std::string>& aArgument, const char* sFifo);
Outcome keys(const std::vector<std::string>& aArgument);

// The exit status of a started program once it has ended, -1 when it did
// not exit.
int waitStatus(pid_t pid);

// Polls until the condition holds, at most iDeadlineMs; says whether it
// holds.
bool waitUntil(const std::function<bool()>& isDone, int iDeadlineMs = 5000);

// Names in a folder (hidden ones too) that start with sPrefix.
std::vector<std::string> entriesStartingWith(const std::string& sFolder, const std::string& sPrefix);

// Waits until an entry starting with sPrefix appears in sFolder and returns
// its name, or "" when none came before the deadline.
std::string waitForEntry(const std::string& sFolder, const std::string& sPrefix);

size_t lineCount(const std::string& sText);

// The sorted keys and nothing else: the same histogram as the input, in order.
void expectSortedCopy(const std::vector<int16_t>& aResult, const std::vector<int16_t>& aInput);

// strace can make a system call fail here (ptrace is permitted).
bool canInjectFaults();

// LeakSanitizer cannot work under ptrace: a traced tool of a sanitizer
// build would abort at its exit. Turns leak checks off for this process
// and the programs it starts; the sanitizers' other checks still run.
void withoutLeakCheck();

#endif
