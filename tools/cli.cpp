// sortbench-cli: the workbench from a terminal. Runs one sort as the window
// would, checks a file, or compares every method on private copies of files
// and prints a table (with CSV rows and a gnuplot chart on request).
#include <algorithm>
#include <climits>
#include <memory>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "jobs/sortjob.h"
#include "cmdline/commandline.h"
#include "keyfiles/keyfile.h"
#include "keyfiles/outputfile.h"
#include "keyfiles/privatefolder.h"
#include "sorters/checksort.h"
#include "sorters/eventpump.h"
#include "sorters/sortprogress.h"
#include "sorters/workfiles.h"
#include "sorters/workfileset.h"
#include "tools/statustext.h"

namespace
{
typedef std::chrono::steady_clock Clock;

const char* const PROGRAM = "sortbench-cli";

const char* const USAGE =
    "Usage: sortbench-cli COMMAND [options] FILE...\n"
    "The external-sorting workbench from a terminal.\n"
    "\n"
    "Commands:\n"
    "  sort     sort one key file with one method, as the window does\n"
    "  check    tell whether a key file is sorted (exit 0 sorted, 1 not, 2 error)\n"
    "  compare  run several methods on private copies of files and tabulate them\n"
    "\n"
    "Options:\n"
    "  -h, --help  Show this help and exit.\n"
    "  --version   Show the version and exit.\n"
    "\n"
    "Run 'sortbench-cli COMMAND --help' for a command's options.\n"
    "\n"
    "Exit status: 0 success (check: sorted), 1 a failure (check: not sorted),\n"
    "2 a usage error or a refusal (check: also any error), 130 interrupted.\n";

// A one-line error and a non-zero exit.
struct Failure
{
    std::string sMessage;
    int iStatus;
};

[[noreturn]] void fail(const std::string& sMessage, int iStatus = 2)
{
    throw Failure{sMessage, iStatus};
}

// The terminal tools sort at the bench's buffer setting: at the window's 1
// the quicksort moves one key per system call (see the README).
const uint32_t DEFAULT_BUFFER_SETTING = 8192;

struct Settings
{
    std::vector<SortJob::Method> aMethod;
    uint32_t uMemorySize = SortJob::MEMORY_500MB;
    uint32_t uBufferSize = DEFAULT_BUFFER_SETTING;
    bool isBufferGiven = false;
    double percent = 100;
    bool isVerify = false;
    std::string sCsvPath;
    std::string sPlotPath;
    std::string sOutputPath;
    std::string sWorkDirectory;
    std::vector<std::string> aFile;
};

const SortJob::Method ALL_METHODS[] = {SortJob::Method::Multiway, SortJob::Method::ReplacementSelection,
                                       SortJob::Method::Polyphase, SortJob::Method::Quicksort};

SortJob::Method parseMethod(const CommandLine::Parser& parser, const std::string& sName)
{
    for (SortJob::Method method : ALL_METHODS)
    {
        if (sName == SortJob::methodName(method))
            return method;
    }
    parser.fail("unknown method '" + sName + "' (multiway, replacement, polyphase or quicksort)");
}

// The options that several commands share.
const QCommandLineOption MEMORY_OPTION(
    "memory", QString("The memory budget: 100mb, 500mb or any size (%1). Default 500mb.").arg(CommandLine::SIZE_SYNTAX),
    "SIZE");
const QCommandLineOption BUFFER_OPTION({"b", "buffer"},
                                       "The buffer setting, as the window's spin box: 1 up to the budget less 6 "
                                       "(less 12 for polyphase), in the same size syntax. Default 8192 (or the most "
                                       "the budget allows, if less); the window's default is 1.",
                                       "SIZE");
const QCommandLineOption PERCENT_OPTION({"p", "percent"},
                                        "How much of the file: 100, 70, 40 or 20, with or without %. Default 100.",
                                        "PERCENT");

void addBudgetOptions(CommandLine::Parser& parser)
{
    parser.add(MEMORY_OPTION);
    parser.add(BUFFER_OPTION);
}

void readBudget(const CommandLine::Parser& parser, Settings& settings)
{
    settings.uMemorySize = uint32_t(parser.size("memory", SortJob::MEMORY_500MB, UINT32_MAX));
    if (settings.uMemorySize == 0)
        parser.fail("bad --memory 0 (a budget of at least one byte)");
    settings.isBufferGiven = parser.isSet("buffer");
    settings.uBufferSize = uint32_t(parser.size("buffer", DEFAULT_BUFFER_SETTING, UINT32_MAX));
}

void readPercent(const CommandLine::Parser& parser, Settings& settings)
{
    if (!parser.isSet("percent"))
        return;
    const std::string sPercent = parser.value("percent");
    unsigned uPercent = 0;
    if (!CommandLine::parsePercent(sPercent, uPercent) ||
        (uPercent != 100 && uPercent != 70 && uPercent != 40 && uPercent != 20))
        parser.fail("bad --percent '" + sPercent + "' (100, 70, 40 or 20, with or without %)");
    settings.percent = uPercent;
}

// A small budget lowers the default buffer setting to the most it allows
// for every method asked for; a setting given outright is checked as given.
void fitDefaultBuffer(Settings& settings)
{
    if (settings.isBufferGiven)
        return;
    for (SortJob::Method method : settings.aMethod)
        settings.uBufferSize =
            std::max<uint32_t>(1, std::min(settings.uBufferSize, SortJob::maxBufferSetting(method, settings.uMemorySize)));
}

std::vector<std::string> commandArguments(const char* sCommand, const std::vector<std::string>& aArgument)
{
    std::vector<std::string> aList = {std::string(PROGRAM) + " " + sCommand};
    aList.insert(aList.end(), aArgument.begin(), aArgument.end());
    return aList;
}

Settings parseSort(const std::vector<std::string>& aArgument)
{
    CommandLine::Parser parser(PROGRAM, "sortbench-cli sort --method METHOD [options] FILE",
                               "Sorts the first PERCENT of FILE, as the window does: the merge methods write\n"
                               "SortedFile.bin in the working directory, the quicksort rewrites FILE in place.");
    parser.add(QCommandLineOption({"m", "method"}, "multiway, replacement, polyphase or quicksort.", "METHOD"));
    addBudgetOptions(parser);
    parser.add(PERCENT_OPTION);
    parser.add(QCommandLineOption("verify", "Check that the result is sorted and holds exactly the input's keys."));
    parser.add(QCommandLineOption({"o", "output"},
                                  "Put the merge result at PATH when the sort succeeds, as a shell redirection "
                                  "would (a regular file is replaced atomically, keeping its mode); not for the "
                                  "in-place quicksort. SortedFile.bin is then left alone.",
                                  "PATH"));
    parser.add(QCommandLineOption({"T", "workdir"},
                                  "Put the work files and the default output in DIR instead of the working "
                                  "directory.",
                                  "DIR"));
    parser.addPositional("FILE", "The key file to sort.");
    parser.parse(commandArguments("sort", aArgument));
    Settings settings;
    if (!parser.isSet("method"))
        parser.fail("sort needs --method (see --help)");
    settings.aMethod = {parseMethod(parser, parser.value("method"))};
    readBudget(parser, settings);
    readPercent(parser, settings);
    settings.isVerify = parser.isSet("verify");
    if (parser.isSet("output"))
        settings.sOutputPath = parser.value("output");
    if (parser.isSet("workdir"))
        settings.sWorkDirectory = parser.value("workdir");
    settings.aFile = parser.positional();
    if (settings.aFile.size() != 1)
        parser.fail("sort takes one FILE (see --help)");
    if (!settings.sOutputPath.empty() && !SortJob::isMergeMethod(settings.aMethod.front()))
        parser.fail("--output is for the merge methods; the quicksort sorts FILE in place");
    fitDefaultBuffer(settings);
    return settings;
}

Settings parseCheck(const std::vector<std::string>& aArgument)
{
    CommandLine::Parser parser(PROGRAM, "sortbench-cli check [options] FILE",
                               "Prints whether the first PERCENT of FILE is in non-decreasing order and, where\n"
                               "it is not, the first key out of order, counting from 1.\n"
                               "Exit status: 0 sorted, 1 not sorted, 2 error.");
    parser.add(PERCENT_OPTION);
    parser.addPositional("FILE", "The key file to check.");
    parser.parse(commandArguments("check", aArgument));
    Settings settings;
    readPercent(parser, settings);
    settings.aFile = parser.positional();
    if (settings.aFile.size() != 1)
        parser.fail("check takes one FILE (see --help)");
    return settings;
}

Settings parseCompare(const std::vector<std::string>& aArgument)
{
    CommandLine::Parser parser(PROGRAM, "sortbench-cli compare [options] FILE...",
                               "Runs each method on a private copy of each FILE with the same settings, verifies\n"
                               "every result and prints one table: method, keys, elapsed time, keys per second\n"
                               "and peak memory. The input files are never changed.");
    parser.add(QCommandLineOption("methods",
                                  "Comma-separated methods. Default multiway,replacement,polyphase,quicksort.",
                                  "LIST"));
    addBudgetOptions(parser);
    parser.add(PERCENT_OPTION);
    parser.add(QCommandLineOption("csv", "Also write the rows as CSV (RFC 4180) to PATH.", "PATH"));
    parser.add(QCommandLineOption("plot", "Also draw the elapsed times as a PNG chart (needs gnuplot).", "PATH"));
    parser.addPositional("FILE...", "The key files to sort.");
    parser.parse(commandArguments("compare", aArgument));
    Settings settings;
    if (parser.isSet("methods"))
    {
        std::stringstream list(parser.value("methods"));
        std::string sName;
        while (std::getline(list, sName, ','))
            settings.aMethod.push_back(parseMethod(parser, sName));
    }
    else
        settings.aMethod.assign(std::begin(ALL_METHODS), std::end(ALL_METHODS));
    readBudget(parser, settings);
    readPercent(parser, settings);
    if (parser.isSet("csv"))
        settings.sCsvPath = parser.value("csv");
    if (parser.isSet("plot"))
        settings.sPlotPath = parser.value("plot");
    settings.aFile = parser.positional();
    if (settings.aFile.empty())
        parser.fail("compare needs at least one FILE (see --help)");
    fitDefaultBuffer(settings);
    return settings;
}

// The window's refusals, in English.
void requireUsable(SortJob::Problem problem, const std::string& sFileName)
{
    switch (problem)
    {
    case SortJob::Problem::None:
        return;
    case SortJob::Problem::Missing:
        fail(sFileName + ": no such file");
    case SortJob::Problem::Unreadable:
        fail(sFileName + ": not a readable key file");
    case SortJob::Problem::NotWritable:
        fail(sFileName + ": not writable (the quicksort rewrites it in place)");
    case SortJob::Problem::SorterOwnedFile:
        fail(sFileName + ": is the sorter's own output or work file");
    case SortJob::Problem::OutputNotCreatable:
    {
        const int iProblem = SortJob::outputProblem();
        char sFolder[PATH_MAX];
        const std::string sWhere = getcwd(sFolder, sizeof sFolder) != nullptr ? sFolder : ".";
        fail("the working directory " + sWhere + " does not take SortedFile.bin: " +
             (iProblem == EISDIR  ? std::string("SortedFile.bin is a folder")
              : iProblem == EPERM ? std::string("SortedFile.bin belongs to another user")
                                  : std::string(std::strerror(iProblem))));
    }
    }
}

int64_t fileSize(const std::string& sFileName)
{
    struct stat status;
    return stat(sFileName.c_str(), &status) == 0 ? int64_t(status.st_size) : 0;
}

uint32_t keyCountOf(const std::string& sFileName, double percent)
{
    uint32_t uKeyCount = 0;
    if (!SortJob::keyCount(fileSize(sFileName), percent, uKeyCount))
        fail(sFileName + ": too many keys to count in 32 bits");
    return uKeyCount;
}

// A live status line on a terminal: the method, its stage, how much of the
// stage is done, the time so far and the time left where it can be told,
// redrawn in place at the sorters' pump points. A sort that ends well shows
// its last stage at 100% before the line is cleared for the result lines,
// which say the same in full; off a terminal nothing is drawn.
namespace Status
{
const double REDRAW_SECONDS = 0.1;  // a terminal needs no more than ten lines a second

const char* sMethod = "";
Clock::time_point start;
Clock::time_point lastDraw;
bool isShown = false;
SortProgress::State shown;        // the stage and step drawn last
SortProgress::State lastFinished;  // the stage that ended last, with its figures
bool hasFinished = false;

double secondsSoFar()
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void draw(const std::string& sLine)
{
    // Back to the line's start, the new text, and the rest of the old one erased.
    std::fprintf(stderr, "\r%s\033[K", sLine.c_str());
    std::fflush(stderr);
    isShown = true;
    lastDraw = Clock::now();
}

void onPump()
{
    const SortProgress::State now = SortProgress::current();
    // A new kind of stage shows at once; the quicksort's many short steps
    // wait their turn.
    const bool isNewStage = !isShown || now.stage != shown.stage;
    if (!isNewStage && std::chrono::duration<double>(Clock::now() - lastDraw).count() < REDRAW_SECONDS)
        return;
    shown = now;
    draw(StatusText::line(sMethod, now, secondsSoFar(), false));
}

void onStageEnd(const SortProgress::State& finished)
{
    lastFinished = finished;
    hasFinished = true;
}

void begin(SortJob::Method method)
{
    sMethod = SortJob::methodName(method);
    start = Clock::now();
    isShown = false;
    hasFinished = false;
    const bool isTerminal = isatty(STDERR_FILENO) != 0;
    EventPump::setObserver(isTerminal ? onPump : nullptr);
    SortProgress::setStageObserver(isTerminal ? onStageEnd : nullptr);
}

// isSorted: the sort ended well, so its last stage is complete.
void end(bool isSorted)
{
    EventPump::setObserver(nullptr);
    SortProgress::setStageObserver(nullptr);
    if (isSorted && hasFinished)
        draw(StatusText::line(sMethod, lastFinished, secondsSoFar(), true));
    hasFinished = false;
    if (isShown)
    {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    isShown = false;
}
}

// Interruption (Ctrl-C, a polite kill, a closed terminal). A running sort
// is asked to stop at its next pump point: a merge then removes its work
// files, and the in-place quicksort puts every key it holds back into the
// file. Outside a sort, the files of a comparison are removed at once.
namespace Interruption
{
const size_t MAX_PATHS = 16;
const size_t MAX_PATH_LENGTH = 4096;
const int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
char aPath[MAX_PATHS][MAX_PATH_LENGTH];
volatile sig_atomic_t uPathCount = 0;
volatile sig_atomic_t isSorting = 0;
volatile pid_t child = 0;

void say(const char* sText)
{
    if (write(STDERR_FILENO, sText, std::strlen(sText)) < 0)
        return;
}

void onSignal(int)
{
    if (isSorting)
    {
        if (!EventPump::isStopRequested())
            say("\nsortbench-cli: stopping the sort\n");
        EventPump::requestStop();
        return;
    }
    if (child > 0)
        kill(child, SIGKILL);
    OutputFile::removeTemporary();
    for (sig_atomic_t i = 0; i < uPathCount; ++i)
    {
        unlink(aPath[i]);
        rmdir(aPath[i]);
    }
    say("\nsortbench-cli: interrupted\n");
    _exit(130);
}

// Paths to remove if interrupted: files first, their directory last.
void removeOnInterrupt(const std::string& sPath)
{
    if (uPathCount < sig_atomic_t(MAX_PATHS) && sPath.size() < MAX_PATH_LENGTH)
    {
        std::memcpy(aPath[uPathCount], sPath.c_str(), sPath.size() + 1);
        uPathCount = uPathCount + 1;
    }
}

void forgetPaths()
{
    uPathCount = 0;
}

void install()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int iSignal : SIGNALS)
        sigaction(iSignal, &action, nullptr);
    // A file-size limit makes a write fail (and be reported), not kill us.
    signal(SIGXFSZ, SIG_IGN);
}

// The child of a comparison dies on a signal, and with its parent.
void resetInChild()
{
    for (int iSignal : SIGNALS)
        signal(iSignal, SIG_DFL);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}
}

// The sort in this process, interruptible.
SortJob::Outcome runInterruptibly(SortJob::Method method, const char* sFileName, uint32_t uKeyCount,
                                  const Settings& settings)
{
    Interruption::isSorting = 1;
    const SortJob::Outcome outcome =
        SortJob::run(method, sFileName, uKeyCount, settings.uMemorySize, settings.uBufferSize);
    Interruption::isSorting = 0;
    return outcome;
}

// One line for a sort that did not finish, and its exit status.
[[noreturn]] void failSort(const SortJob::Outcome& outcome, SortJob::Method method, const std::string& sFileName)
{
    switch (outcome.status)
    {
    case SortJob::Outcome::Status::Sorted:
        break;
    case SortJob::Outcome::Status::Busy:
        fail(outcome.sReason, 2);
    case SortJob::Outcome::Status::Interrupted:
        fail(SortJob::isMergeMethod(method) ? "interrupted; no result was written"
                                             : "interrupted; " + sFileName + " keeps all its keys",
             130);
    case SortJob::Outcome::Status::Failed:
        fail(outcome.sReason + (outcome.iError == ENOSPC ? " (disk full?)" : ""), 1);
    }
    fail("the sort failed", 1);
}

// The window's limits on the buffer setting.
void requireBufferSetting(const Settings& settings)
{
    for (SortJob::Method method : settings.aMethod)
    {
        const uint32_t uMaximum = SortJob::maxBufferSetting(method, settings.uMemorySize);
        if (uMaximum == 0)
            fail("--memory " + std::to_string(settings.uMemorySize) + " is too small for " +
                 SortJob::methodName(method) + " (it leaves no byte for a buffer)");
        if (settings.uBufferSize < 1 || settings.uBufferSize > uMaximum)
            fail("bad --buffer " + std::to_string(settings.uBufferSize) + " for " + SortJob::methodName(method) +
                 " (1 to " + std::to_string(uMaximum) + " with this memory budget)");
    }
}

std::string formatRate(double keysPerSecond)
{
    char sText[32];
    std::snprintf(sText, sizeof sText, "%.0f", keysPerSecond);
    return sText;
}

std::string currentDirectory()
{
    char sCurrent[PATH_MAX];
    if (getcwd(sCurrent, sizeof sCurrent) == nullptr)
        fail("cannot tell the working directory: " + std::string(std::strerror(errno)));
    return sCurrent;
}

// The absolute form of a path, resolved against the working directory now.
std::string absolutePath(const std::string& sPath)
{
    if (!sPath.empty() && sPath[0] == '/')
        return sPath;
    return currentDirectory() + "/" + sPath;
}

// Refuses, before any sort runs, an output path that cannot be written.
void requireCreatable(const std::string& sPath, const char* sOption)
{
    const std::string sReason = OutputFile::whyNotWritable(sPath);
    if (!sReason.empty())
        fail(std::string(sOption) + " " + sPath + ": cannot be created: " + sReason);
}

// The result of a failed read of a key file, in one line.
std::string unreadable(const std::string& sFileName, const std::system_error& error)
{
    return sFileName + ": cannot be read: " + std::strerror(error.code().value());
}

// What a killed run may leave in its private folders: a merge's work files
// and result, the copy a comparison sorts, and the chart's files.
std::vector<std::string> privateFileNames()
{
    std::vector<std::string> aName = {WorkFileSet::SORTED_FILE_NAME, "input.bin", "rows.dat", "chart.gp", "chart.png"};
    for (unsigned i = 0; i < WorkFileSet::countFor(false); ++i)
        aName.push_back(WorkFileSet::name(i));
    return aName;
}

const char* const SORT_FOLDER_PREFIX = ".sortbench-sort";
const char* const COMPARE_FOLDER_PREFIX = "sortbench-compare";

// A folder of its own inside the work directory, for a sort whose result
// goes elsewhere (-o): it leaves the work directory's SortedFile.bin alone.
class SortFolder
{
public:
    SortFolder()
    {
        std::string sError;
        sPath = PrivateFolder::make(currentDirectory(), SORT_FOLDER_PREFIX, sError);
        if (sPath.empty())
            fail("cannot create a folder for the sort: " + sError);
        Interruption::removeOnInterrupt(sPath + "/SortedFile.bin");
        Interruption::removeOnInterrupt(sPath);
    }
    ~SortFolder()
    {
        std::remove((sPath + "/SortedFile.bin").c_str());
        rmdir(sPath.c_str());
        Interruption::forgetPaths();
    }
    const std::string& path() const { return sPath; }

private:
    std::string sPath;
};

int runSort(const std::vector<std::string>& aArgument)
{
    const Settings settings = parseSort(aArgument);
    const SortJob::Method method = settings.aMethod.front();
    requireBufferSetting(settings);
    // Paths are taken as given from here, whatever directory the sort runs in.
    const std::string sFileName = absolutePath(settings.aFile.front());
    requireUsable(SortJob::checkReadable(sFileName), settings.aFile.front());
    const std::string sOutputPath = settings.sOutputPath.empty() ? "" : absolutePath(settings.sOutputPath);
    if (!sOutputPath.empty())
    {
        requireCreatable(sOutputPath, "--output");
        if (WorkFiles::isSameFile(sOutputPath.c_str(), sFileName.c_str()))
            fail("--output " + settings.sOutputPath + " is the input file");
    }
    if (!settings.sWorkDirectory.empty() && chdir(settings.sWorkDirectory.c_str()) != 0)
        fail("--workdir " + settings.sWorkDirectory + ": " + std::strerror(errno));
    PrivateFolder::removeAbandoned(".", SORT_FOLDER_PREFIX, privateFileNames());
    std::unique_ptr<SortFolder> sortFolder;
    if (!sOutputPath.empty())
    {
        sortFolder.reset(new SortFolder());
        if (chdir(sortFolder->path().c_str()) != 0)
            fail("cannot enter " + sortFolder->path() + ": " + std::strerror(errno));
    }
    requireUsable(SortJob::checkInput(method, sFileName), settings.aFile.front());
    const uint32_t uKeyCount = keyCountOf(sFileName, settings.percent);

    KeyFile::Histogram inputCounts;
    if (settings.isVerify && !KeyFile::fileHistogram(sFileName, uKeyCount, inputCounts))
        fail(settings.aFile.front() + ": cannot be read");

    Status::begin(method);
    const Clock::time_point start = Clock::now();
    const SortJob::Outcome outcome = runInterruptibly(method, sFileName.c_str(), uKeyCount, settings);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Status::end(outcome.status == SortJob::Outcome::Status::Sorted);
    if (outcome.status != SortJob::Outcome::Status::Sorted)
        failSort(outcome, method, settings.aFile.front());

    const bool isMerge = SortJob::isMergeMethod(method);
    std::string sResult = isMerge ? absolutePath("SortedFile.bin") : sFileName;
    if (!sOutputPath.empty())
    {
        std::string sError;
        if (OutputFile::move(sResult, sOutputPath, sError) != OutputFile::Result::Written)
            fail(sError, 1);
        sResult = sOutputPath;
    }
    // What the sorter took, not what was asked of it.
    const uint32_t uKeysSorted = outcome.uKeysSorted;
    std::printf("%s: %u keys in %.3f s (%s keys/s)\n", SortJob::methodName(method), uKeysSorted, seconds,
                formatRate(uKeysSorted / std::max(seconds, 1e-9)).c_str());
    const SortStatistics::Figures& figures = outcome.figures;
    std::printf("%s: %llu, %s: %llu, keys read: %llu, written: %llu, moved/N: %.2f\n",
                isMerge ? "initial runs" : "runs", static_cast<unsigned long long>(figures.uInitialRuns),
                isMerge ? "passes" : "partition steps", static_cast<unsigned long long>(figures.uPasses),
                static_cast<unsigned long long>(figures.uKeysRead),
                static_cast<unsigned long long>(figures.uKeysWritten), SortJob::movedPerKey(figures, uKeysSorted));
    const std::string sShownResult = !isMerge                           ? settings.aFile.front()
                                     : !sOutputPath.empty()              ? settings.sOutputPath
                                     : settings.sWorkDirectory.empty()   ? std::string("./SortedFile.bin")
                                                                         : settings.sWorkDirectory + "/SortedFile.bin";
    std::printf("result: %s%s\n", sShownResult.c_str(), isMerge ? "" : " (sorted in place)");
    std::printf("settings: budget %u bytes, buffer setting %u\n", settings.uMemorySize, settings.uBufferSize);
    if (settings.isVerify)
    {
        KeyFile::Histogram resultCounts;
        int64_t iOutOfOrder = -1;
        try
        {
            iOutOfOrder = CheckSort().firstOutOfOrder(sResult.c_str(), uKeyCount);
        }
        catch (const std::system_error& error)
        {
            fail(unreadable(sShownResult, error), 1);
        }
        if (!KeyFile::fileHistogram(sResult, uKeyCount, resultCounts) || resultCounts != inputCounts)
            fail("verify: the result does not hold the input's keys", 1);
        if (iOutOfOrder >= 0)
            fail("verify: the result is not sorted at key " + std::to_string(iOutOfOrder + 1) +
                     " (counting from 1)",
                 1);
        std::puts("verified: sorted, and the same keys as the input");
    }
    return 0;
}

int runCheck(const std::vector<std::string>& aArgument)
{
    const Settings settings = parseCheck(aArgument);
    const std::string& sFileName = settings.aFile.front();
    requireUsable(SortJob::checkReadable(sFileName), sFileName);
    const uint32_t uKeyCount = keyCountOf(sFileName, settings.percent);
    int64_t iOutOfOrder = -1;
    try
    {
        iOutOfOrder = CheckSort().firstOutOfOrder(sFileName.c_str(), uKeyCount);
    }
    catch (const std::system_error& error)
    {
        fail(unreadable(sFileName, error), 2);
    }
    if (iOutOfOrder < 0)
    {
        std::printf("%s: sorted (%u keys checked)\n", sFileName.c_str(), uKeyCount);
        return 0;
    }
    std::printf("%s: not sorted: key %lld (counting from 1) is smaller than the key before it\n", sFileName.c_str(),
                static_cast<long long>(iOutOfOrder) + 1);
    return 1;
}

// One method on one file, measured.
struct Row
{
    std::string sFile;
    std::string sMethod;
    uint32_t uKeyCount;  // the keys the sorter sorted
    double seconds;
    long uPeakKib;
    bool isVerified;
    SortStatistics::Figures figures;
};

// A private temporary directory that removes itself and the files it was
// told about on every way out that runs code; a signal removes the same
// files through the interruption list.
class PrivateDirectory
{
public:
    PrivateDirectory()
    {
        std::string sError;
        sPath = KeyFile::makePrivateFolder(COMPARE_FOLDER_PREFIX, sError);
        if (sPath.empty())
            fail(sError, 1);
    }
    ~PrivateDirectory()
    {
        for (const std::string& sName : aName)
            unlink(file(sName).c_str());
        rmdir(sPath.c_str());
        Interruption::forgetPaths();
    }
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    const std::string& path() const { return sPath; }
    std::string file(const std::string& sName) const { return sPath + "/" + sName; }
    // Files that may appear inside, removed with the directory.
    void own(const std::vector<std::string>& aNewName)
    {
        for (const std::string& sName : aNewName)
        {
            aName.push_back(sName);
            Interruption::removeOnInterrupt(file(sName));
        }
    }
    void ownAll() { Interruption::removeOnInterrupt(sPath); }

private:
    std::string sPath;
    std::vector<std::string> aName;
};

// What the child of a comparison tells its parent.
struct Report
{
    SortStatistics::Figures figures;
    uint32_t uKeysSorted;
};

// Sorts a copy in a child process, so that its peak memory is its own.
Row measure(const std::string& sFile, SortJob::Method method, const Settings& settings,
            const KeyFile::Histogram& inputCounts, uint32_t uKeyCount)
{
    PrivateDirectory directory;
    std::vector<std::string> aName = {"input.bin", "SortedFile.bin"};
    for (unsigned i = 0; i < WorkFileSet::countFor(method == SortJob::Method::Polyphase); ++i)
        aName.push_back(WorkFileSet::name(i));
    directory.own(aName);
    directory.ownAll();
    const std::string sCopy = directory.file("input.bin");
    std::string sError;
    if (!KeyFile::copyFile(sFile, sCopy, sError))
        fail(sError, 1);
    CommandLine::flushStandardOutput();
    Status::begin(method);
    // The child hands its sort's figures and the keys it sorted back
    // through a pipe.
    int aPipe[2];
    if (pipe2(aPipe, O_CLOEXEC) != 0)
        fail("cannot make a pipe: " + std::string(std::strerror(errno)), 1);
    const Clock::time_point start = Clock::now();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
    {
        // The copy is private: the child may simply die on a signal, and it
        // dies with its parent.
        Interruption::resetInChild();
        close(aPipe[0]);
        if (getppid() != parent || chdir(directory.path().c_str()) != 0)
            _exit(3);
        const SortJob::Outcome outcome =
            SortJob::run(method, "input.bin", uKeyCount, settings.uMemorySize, settings.uBufferSize);
        const bool isSorted = outcome.status == SortJob::Outcome::Status::Sorted;
        Status::end(isSorted);
        const Report report = {outcome.figures, outcome.uKeysSorted};
        if (write(aPipe[1], &report, sizeof report) != ssize_t(sizeof report))
            _exit(4);
        _exit(isSorted ? 0 : 1);
    }
    close(aPipe[1]);
    Report report = {SortStatistics::Figures(), 0};
    const bool isFigured = read(aPipe[0], &report, sizeof report) == ssize_t(sizeof report);
    close(aPipe[0]);
    int status = 0;
    struct rusage usage;
    std::memset(&usage, 0, sizeof usage);
    Interruption::child = pid;
    bool isStarted = pid > 0;
    pid_t waited;
    while (isStarted && (waited = wait4(pid, &status, 0, &usage)) != pid)
        isStarted = waited < 0 && errno == EINTR;
    Interruption::child = 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The child drew and cleared its own status line.
    Status::end(false);
    // The keys the sorter took and sorted: none when it failed.
    const uint32_t uKeysSorted = isFigured ? report.uKeysSorted : 0;
    Row row = {sFile, SortJob::methodName(method), uKeysSorted, seconds, usage.ru_maxrss, false, report.figures};
    if (isStarted && isFigured && WIFEXITED(status) && WEXITSTATUS(status) == 0)
    {
        const std::string sResult = directory.file(SortJob::isMergeMethod(method) ? "SortedFile.bin" : "input.bin");
        row.isVerified = uKeysSorted == uKeyCount && KeyFile::isSortedResult(sResult, inputCounts, uKeyCount);
    }
    return row;
}

// Writes a whole file as a redirection would.
void writeWhole(const std::string& sPath, const std::string& sContent)
{
    std::string sError;
    if (OutputFile::write(
            sPath, [&](int iDescriptor) { return OutputFile::writeAll(iDescriptor, sContent.data(), sContent.size()); },
            sError) != OutputFile::Result::Written)
        fail(sError, 1);
}

// Runs a program with an argument list (no shell) in sDirectory, its
// output discarded; true when it exits with status 0.
bool runProgram(const std::vector<std::string>& aArgument, const std::string& sDirectory)
{
    std::vector<char*> aArgv;
    for (const std::string& sArgument : aArgument)
        aArgv.push_back(const_cast<char*>(sArgument.c_str()));
    aArgv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        Interruption::resetInChild();
        const int iNull = open("/dev/null", O_RDWR);
        if (iNull >= 0)
        {
            dup2(iNull, STDOUT_FILENO);
            dup2(iNull, STDERR_FILENO);
        }
        if (!sDirectory.empty() && chdir(sDirectory.c_str()) != 0)
            _exit(127);
        execvp(aArgv[0], aArgv.data());
        _exit(127);
    }
    if (pid < 0)
        return false;
    Interruption::child = pid;
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR)
    {
    }
    Interruption::child = 0;
    return waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool hasGnuplot()
{
    return runProgram({"gnuplot", "--version"}, "");
}

// A gnuplot string expression that reads back as exactly sText, so that
// a file name of any bytes stays itself and is never taken as gnuplot
// code: in single quotes, where gnuplot runs no `command` and expands no
// @macro and only a doubled quote stands for a quote; a control character,
// which single quotes cannot hold, joins them as an octal escape in double
// quotes ('a' . "\012" . 'b'). The terminal is noenhanced, so ^ _ { } @ &
// print as themselves.
std::string gnuplotString(const std::string& sText)
{
    std::string sExpression = "'";
    for (char c : sText)
    {
        const unsigned char uByte = static_cast<unsigned char>(c);
        if (c == '\'')
            sExpression += "''";
        else if (uByte < 0x20 || uByte == 0x7f)
        {
            char sOctal[16];
            std::snprintf(sOctal, sizeof sOctal, "' . \"\\%03o\" . '", unsigned(uByte));
            sExpression += sOctal;
        }
        else
            sExpression += c;
    }
    return sExpression + "'";
}

// "20000000 keys" when every file gave the same count, else the range.
std::string keysText(const std::vector<Row>& aRow)
{
    if (aRow.empty())
        return "no keys";
    uint32_t uLeast = aRow.front().uKeyCount;
    uint32_t uMost = uLeast;
    for (const Row& row : aRow)
    {
        uLeast = std::min(uLeast, row.uKeyCount);
        uMost = std::max(uMost, row.uKeyCount);
    }
    return uLeast == uMost ? std::to_string(uLeast) + " keys"
                           : std::to_string(uLeast) + " to " + std::to_string(uMost) + " keys";
}

// Draws elapsed seconds per method, one cluster of bars per file, labelled
// with the file names as given and titled with the settings. gnuplot runs
// without a shell, in a private directory on fixed file names; the names
// reach its script only as string constants.
void plot(const std::vector<Row>& aRow, const Settings& settings)
{
    std::ostringstream data;
    for (const std::string& sFile : settings.aFile)
    {
        for (SortJob::Method method : settings.aMethod)
        {
            for (const Row& row : aRow)
            {
                if (row.sFile == sFile && row.sMethod == SortJob::methodName(method))
                    data << row.seconds << ' ';
            }
        }
        data << '\n';
    }
    std::ostringstream labels;
    for (size_t i = 0; i < settings.aFile.size(); ++i)
        labels << (i == 0 ? "" : ", ") << gnuplotString(settings.aFile[i]) << ' ' << i;
    const std::string sTitle = "sortbench: elapsed time per method, " + keysText(aRow) + ", budget " +
                               std::to_string(settings.uMemorySize) + " bytes, buffer setting " +
                               std::to_string(settings.uBufferSize);
    PrivateDirectory directory;
    directory.own({"rows.dat", "chart.gp", "chart.png"});
    directory.ownAll();
    std::ofstream(directory.file("rows.dat")) << data.str();
    std::ofstream script(directory.file("chart.gp"));
    script << "set terminal pngcairo size 900,500 noenhanced\n"
           << "set output 'chart.png'\n"
           << "set title " << gnuplotString(sTitle) << "\n"
           << "set ylabel 'seconds'\nset style data histogram\nset style histogram cluster gap 1\n"
           << "set style fill solid 0.8 border -1\nset boxwidth 0.9\nset key top left\nset grid ytics\n"
           << "set yrange [0:*]\n"
           << "set xtics (" << labels.str() << ")\n"
           << "plot";
    for (size_t i = 0; i < settings.aMethod.size(); ++i)
        script << (i == 0 ? " " : ", ") << "'rows.dat' using " << i + 1 << " title "
               << gnuplotString(SortJob::methodName(settings.aMethod[i]));
    script << '\n';
    script.close();
    const bool isDrawn = runProgram({"gnuplot", "chart.gp"}, directory.path());
    std::ifstream image(directory.file("chart.png"), std::ios::binary);
    std::stringstream content;
    content << image.rdbuf();
    if (!isDrawn || content.str().empty())
        fail("gnuplot could not draw " + settings.sPlotPath, 1);
    writeWhole(settings.sPlotPath, content.str());
}

// A CSV field (RFC 4180): quoted when it holds a comma, a quote or a line
// break, with its quotes doubled.
std::string csvField(const std::string& sField)
{
    if (sField.find_first_of(",\"\r\n") == std::string::npos)
        return sField;
    std::string sQuoted = "\"";
    for (char c : sField)
    {
        if (c == '"')
            sQuoted += '"';
        sQuoted += c;
    }
    return sQuoted + "\"";
}

int runCompare(const std::vector<std::string>& aArgument)
{
    const Settings settings = parseCompare(aArgument);
    requireBufferSetting(settings);
    PrivateFolder::removeAbandoned(PrivateFolder::temporaryParent(), COMPARE_FOLDER_PREFIX, privateFileNames());
    // Everything that can be checked is checked before the first sort.
    for (const std::string& sFile : settings.aFile)
        requireUsable(SortJob::checkReadable(sFile), sFile);
    if (!settings.sCsvPath.empty())
        requireCreatable(settings.sCsvPath, "--csv");
    if (!settings.sPlotPath.empty())
        requireCreatable(settings.sPlotPath, "--plot");
    if (!settings.sPlotPath.empty() && !hasGnuplot())
        fail("--plot needs gnuplot, which is not installed (apt-get install gnuplot-nox)");

    std::vector<Row> aRow;
    std::printf("%-24s %-12s %12s %12s %14s %12s %8s %8s %8s  %s\n", "file", "method", "keys", "elapsed s", "keys/s",
                "peak MiB", "runs", "passes", "moved/N", "result");
    for (const std::string& sFile : settings.aFile)
    {
        const uint32_t uKeyCount = keyCountOf(sFile, settings.percent);
        KeyFile::Histogram inputCounts;
        if (!KeyFile::fileHistogram(sFile, uKeyCount, inputCounts))
            fail(sFile + ": cannot be read");
        for (SortJob::Method method : settings.aMethod)
        {
            const Row row = measure(sFile, method, settings, inputCounts, uKeyCount);
            std::printf("%-24s %-12s %12u %12.3f %14s %12.1f %8llu %8llu %8.2f  %s\n", row.sFile.c_str(),
                        row.sMethod.c_str(), row.uKeyCount, row.seconds,
                        formatRate(row.uKeyCount / std::max(row.seconds, 1e-9)).c_str(), row.uPeakKib / 1024.0,
                        static_cast<unsigned long long>(row.figures.uInitialRuns),
                        static_cast<unsigned long long>(row.figures.uPasses),
                        SortJob::movedPerKey(row.figures, row.uKeyCount), row.isVerified ? "verified" : "FAILED");
            CommandLine::flushStandardOutput();
            aRow.push_back(row);
        }
    }
    if (!settings.sCsvPath.empty())
    {
        std::ostringstream csv;
        csv << "file,method,keys,elapsed_s,keys_per_s,peak_memory_kib,runs,passes,moved_per_key,verified\n";
        for (const Row& row : aRow)
        {
            char sMoved[32];
            std::snprintf(sMoved, sizeof sMoved, "%.3f", SortJob::movedPerKey(row.figures, row.uKeyCount));
            csv << csvField(row.sFile) << ',' << csvField(row.sMethod) << ',' << row.uKeyCount << ',' << row.seconds << ','
                << formatRate(row.uKeyCount / std::max(row.seconds, 1e-9)) << ',' << row.uPeakKib << ','
                << row.figures.uInitialRuns << ',' << row.figures.uPasses << ',' << sMoved << ','
                << (row.isVerified ? "yes" : "no") << '\n';
        }
        writeWhole(settings.sCsvPath, csv.str());
    }
    if (!settings.sPlotPath.empty())
        plot(aRow, settings);
    for (const Row& row : aRow)
    {
        if (!row.isVerified)
            fail(row.sMethod + " failed on " + row.sFile, 1);
    }
    return 0;
}
}

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fputs(USAGE, stderr);
        return 2;
    }
    const std::string sCommand = argv[1];
    const std::vector<std::string> aArgument(argv + 2, argv + argc);
    // check's exit status 1 means "not sorted": its other failures are 2.
    CommandLine::checkStandardOutputAtExit(PROGRAM, sCommand == "check" ? 2 : 1);
    Interruption::install();
    try
    {
        if (sCommand == "--help" || sCommand == "-h" || sCommand == "help")
        {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (sCommand == "--version")
        {
            std::printf("%s %s\n", PROGRAM, CommandLine::version());
            return 0;
        }
        if (sCommand == "sort")
            return runSort(aArgument);
        if (sCommand == "check")
            return runCheck(aArgument);
        if (sCommand == "compare")
            return runCompare(aArgument);
        fail("unknown command '" + sCommand + "' (sort, check or compare; see --help)");
    }
    catch (const Failure& failure)
    {
        Status::end(false);
        std::fprintf(stderr, "sortbench-cli: %s\n", failure.sMessage.c_str());
        return failure.iStatus;
    }
    catch (const std::exception& error)
    {
        Status::end(false);
        std::fprintf(stderr, "sortbench-cli: %s\n", error.what());
        return 2;
    }
}
