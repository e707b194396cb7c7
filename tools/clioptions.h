#ifndef SORTBENCH_CLIOPTIONS_H
#define SORTBENCH_CLIOPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "cmdline/commandline.h"
#include "jobs/sortjob.h"

// The settings of a sortbench-cli command and the options that several
// commands share, read into them: the method, the budget and the buffer
// setting, the share of the file, the threads.
//
// Errors: an option that cannot be read is a usage error
// (CommandLine::Parser::fail, status 2), said before any work.
namespace Cli
{
// The terminal tools sort at the bench's buffer setting. Its system calls
// are the window's at 1, give or take a few reads (strace -c counts them):
// a stream reads at least 8 KB at a time, a quicksort transfer moves
// 128 KB, a run writer writes 64 KB; what differs is a few thousand heap
// places, or a few hundred keys of the quicksort's area. A larger setting
// does cut the reads: the replacement-selection merges' above about 12 KB,
// the quicksort's above 512 KB (see the README).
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
}

#endif
