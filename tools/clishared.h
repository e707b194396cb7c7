#ifndef SORTBENCH_CLISHARED_H
#define SORTBENCH_CLISHARED_H

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "cmdline/commandline.h"
#include "jobs/sortjob.h"

// What sortbench-cli's commands share: the failure that ends a command, the
// settings and the options that build them, the refusals made before any
// sort runs, paths and the programs it runs.
//
// Errors: a command ends early by throwing Failure (its message and one of
// the statuses of CommandLine::ExitStatus); main prints it and exits. A
// std::system_error that reaches main (a key file that could not be
// written or copied) is a failure too, with status 1.
namespace Cli
{
typedef std::chrono::steady_clock Clock;

extern const char* const PROGRAM;

// A one-line error (what()) and a non-zero exit.
class Failure : public std::runtime_error
{
public:
    Failure(const std::string& sMessage, int iStatus);
    int status() const;

private:
    int iStatus;
};

[[noreturn]] void fail(const std::string& sMessage, int iStatus = CommandLine::ExitStatus::USAGE);

// The terminal tools sort at the bench's buffer setting. It makes the same
// system calls as the window's 1 (strace -c counts them): a stream reads at
// least 8 KB at a time, a quicksort transfer moves 128 KB, a run writer
// writes 64 KB; what differs is a few thousand heap places, or a few
// hundred keys of the quicksort's area (see the README).
const uint32_t DEFAULT_BUFFER_SETTING = 8192;

struct Settings
{
    std::vector<SortJob::Method> aMethod;
    uint32_t uMemorySize = SortJob::MEMORY_500MB;
    uint32_t uBufferSize = DEFAULT_BUFFER_SETTING;
    bool isBufferGiven = false;
    double percent = 100;
    bool isVerify = false;
    bool isStages = false;                  // sort: the table of the stages after the result
    bool isRuns = false;                    // sort: the runs on the work files after each stage
    unsigned uThreads = SortJob::ALL_CPUS;  // the sort's worker threads, as asked
    std::string sCsvPath;
    std::string sPlotPath;
    std::string sOutputPath;
    std::string sWorkDirectory;
    std::vector<std::string> aFile;
    std::string sBudgetNote;  // what a surprising --memory was taken to be, said once the work starts
};

SortJob::Method parseMethod(const CommandLine::Parser& parser, const std::string& sName);

// The options that several commands share.
extern const QCommandLineOption PERCENT_OPTION;
void addBudgetOptions(CommandLine::Parser& parser);
void readBudget(const CommandLine::Parser& parser, Settings& settings);
// Says, once nothing more is refused, what a surprising budget was taken to
// be: a refusal stays the one line on standard error.
void noteBudget(const Settings& settings);
void readPercent(const CommandLine::Parser& parser, Settings& settings);
extern const QCommandLineOption THREADS_OPTION;
void readThreads(const CommandLine::Parser& parser, Settings& settings);
// A small budget lowers the default buffer setting to the most it allows
// for every method asked for; a setting given outright is checked as given.
void fitDefaultBuffer(Settings& settings);
// The arguments of a command, named "sortbench-cli COMMAND" in its help.
std::vector<std::string> commandArguments(const char* sCommand, const std::vector<std::string>& aArgument);

// The window's refusals, in English.
void requireUsable(SortJob::Problem problem, const std::string& sFileName);
// The window's limits on the buffer setting.
void requireBufferSetting(const Settings& settings);
// Refuses, before any sort runs, an output path that cannot be written.
void requireCreatable(const std::string& sPath, const char* sOption);

// The keys of PERCENT of a file; a size that cannot be read fails with
// the reason, before any work (a refusal).
uint32_t keyCountOf(const std::string& sFileName, double percent);
std::string formatRate(double keysPerSecond);
// "1 key", "2 keys".
std::string keyCountText(uint64_t uKeys);
// A whole number with its digits grouped by threes: 1,000,000.
std::string grouped(uint64_t uNumber);
// A percentage as given: 40, 12.5.
std::string formatPercent(double percent);
// Where the first uKeyCount keys of sFileName first break their order (-1
// when they are in order); a file that cannot be read fails the command
// with "SHOWN: cannot be read: REASON" and iStatus.
int64_t firstOutOfOrder(const std::string& sFileName, const std::string& sShownName, uint64_t uKeyCount, int iStatus);

// The working directory: its absolute path, or where that is longer than
// the system takes, a path through a descriptor held open to it.
std::string currentDirectory();
// The absolute form of a path, resolved against the working directory now;
// it stays valid after a chdir, at any depth (see currentDirectory).
std::string absolutePath(const std::string& sPath);

// A file name as a table shows it: as given, or when it holds a control
// character (a line break would break the table's rows), escaped as ls -b
// escapes it: \n, \t and the other C escapes, \ooo octal for the rest, and
// then \\ for a backslash, so that the escaped form reads back one way.
std::string shownName(const std::string& sName);

// Writes a whole file as a redirection would.
void writeWhole(const std::string& sPath, const std::string& sContent);

// Runs a program with an argument list (no shell) in sDirectory, its
// output discarded; true when it exits with status 0.
bool runProgram(const std::vector<std::string>& aArgument, const std::string& sDirectory);
}

#endif
