#include "tools/comparecommand.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include "cmdline/commandline.h"
#include "jobs/expectedfigures.h"
#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "keyfiles/outputfile.h"
#include "keyfiles/privatefolder.h"
#include "runtime/workfileset.h"
#include "tools/clifailure.h"
#include "tools/clioptions.h"
#include "tools/clirefusals.h"
#include "tools/interruption.h"
#include "tools/privatedirectory.h"
#include "tools/recovercommand.h"
#include "tools/report.h"
#include "tools/runstable.h"
#include "tools/shellescape.h"
#include "tools/statusline.h"

namespace Cli
{
namespace
{
typedef std::chrono::steady_clock Clock;

Settings parseCompare(const std::vector<std::string>& aArgument)
{
    CommandLine::Parser parser(PROGRAM, "sortbench-cli compare [options] FILE...",
                               "Runs each method on a private copy of each FILE with the same settings, verifies\n"
                               "every result and prints one table, a row per sort, with the columns: file,\n"
                               "method, keys (sorted; 0 for a sort that failed), elapsed s (syncs not counted),\n"
                               "sync s, keys/s, peak MiB, runs (a merge's initial runs), passes (its merge\n"
                               "passes; the polyphase's phases), steps (the quicksort's partition steps), each\n"
                               "\"-\" where it does not apply, moved/N (keys written per key sorted) and result\n"
                               "(verified or FAILED). The input files are never changed.");
    parser.add(QCommandLineOption(
        "methods", QString::fromStdString("Comma-separated methods. Default " + SortJob::methodNames(",", ",") + "."),
        "LIST"));
    addBudgetOptions(parser);
    parser.add(PERCENT_OPTION);
    parser.add(THREADS_OPTION);
    parser.add(QCommandLineOption("csv",
                                  "Also write the rows as CSV (RFC 4180) to PATH, and the runs on the work files "
                                  "after each stage with the expected figures (as sort --runs shows them, a row "
                                  "per sort, stage and work file, or per depth of the quicksort's steps) to PATH "
                                  "with -runs before its extension (results-runs.csv); no runs CSV when PATH is "
                                  "a descriptor (-, /dev/stdout).",
                                  "PATH"));
    parser.add(QCommandLineOption("plot",
                                  "Also draw the elapsed times and moved/N as a chart (needs gnuplot): PNG for "
                                  "a PATH ending .png, SVG for .svg.",
                                  "PATH"));
    parser.add(QCommandLineOption({"T", "workdir"},
                                  "Put the private copies, and the work files of their sorts, in a folder of their "
                                  "own inside DIR instead of $TMPDIR (or /tmp): the sorts run on DIR's disk. A "
                                  "folder in memory (tmpfs, ramfs) is warned of.",
                                  "DIR"));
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
        settings.aMethod.assign(std::begin(SortJob::ALL_METHODS), std::end(SortJob::ALL_METHODS));
    readBudget(parser, settings);
    readPercent(parser, settings);
    readThreads(parser, settings);
    if (parser.isSet("csv"))
        settings.sCsvPath = parser.value("csv");
    if (parser.isSet("plot"))
        settings.sPlotPath = parser.value("plot");
    if (parser.isSet("workdir"))
        settings.sWorkDirectory = parser.value("workdir");
    settings.aFile = parser.positional();
    if (settings.aFile.empty())
        parser.fail("compare needs at least one FILE (see --help)");
    fitDefaultBuffer(settings);
    return settings;
}

// Where the private copies go: -T's folder, or the temporary directory.
std::string copyParent(const Settings& settings)
{
    return settings.sWorkDirectory.empty() ? PrivateFolder::temporaryParent() : settings.sWorkDirectory;
}

// Refuses, before any sort, a folder that takes no private folder: a
// copy that could not be made would fail every sort of the comparison.
void requireCopyParent(const Settings& settings)
{
    try
    {
        PrivateDirectory probe(copyParent(settings));
    }
    catch (const std::system_error& error)
    {
        if (!settings.sWorkDirectory.empty())
            fail("-T " + shownName(settings.sWorkDirectory) +
                 ": cannot create a private folder there: " + error.code().message());
        fail(std::string(error.what()) + " (TMPDIR; -T DIR puts the copies elsewhere)");
    }
}

// Says where the copies go, and warns when that is memory: a merge whose
// work files never reach a disk is no external sort, whatever it is called.
void noteCopyParent(const Settings& settings)
{
    const std::string sParent = copyParent(settings);
    std::fprintf(stderr, "%s: note: each sort runs on a copy in a private folder in %s\n", PROGRAM,
                 shownName(sParent).c_str());
    if (const char* sFileSystem = PrivateFolder::memoryFileSystem(sParent))
        std::fprintf(stderr,
                     "%s: warning: %s is in memory (%s): the copies and the work files never reach a disk; "
                     "-T DIR compares on DIR's disk\n",
                     PROGRAM, shownName(sParent).c_str(), sFileSystem);
}

// What the child of a comparison tells its parent, as raw bytes: the
// stages travel summed into two figures.
struct ChildReport
{
    // The fields cross the pipe as a plain copy of their bytes, so none may be or hold a pointer:
    // it would mean nothing in the other process.
    SortStatistics::Figures figures;
    uint32_t uKeysSorted;
    double firstStageSeconds;
    double laterStagesSeconds;
};

// Sorts a copy in a child process, so that its peak memory is its own;
// the runs it recorded come back in runs.
Row measure(const std::string& sFile, SortJob::Method method, const Settings& settings,
            const KeyFile::Histogram& inputCounts, uint32_t uKeyCount, RunLedger::Ledger& runs)
{
    PrivateDirectory directory(copyParent(settings));
    std::vector<std::string> aName = {"input.bin", "SortedFile.bin"};
    for (unsigned i = 0; i < SortJob::methodRow(method).uWorkFileCount; ++i)
        aName.push_back(WorkFileSet::name(i));
    directory.own(aName);
    directory.ownAll();
    const std::string sCopy = directory.file("input.bin");
    KeyFile::copyFile(sFile, sCopy);
    CommandLine::flushStandardOutput();
    Status::begin(method, shownName(sFile));
    // The child hands its sort's figures and the keys it sorted back
    // through a pipe.
    int aPipe[2];
    if (pipe2(aPipe, O_CLOEXEC) != 0)
        fail("cannot make a pipe: " + std::string(std::strerror(errno)), CommandLine::ExitStatus::FAILURE);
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
            SortJob::run(method, "input.bin", uKeyCount, settings.uMemorySize, settings.uBufferSize, settings.uThreads);
        const bool isSorted = outcome.status == SortJob::Outcome::Status::Sorted;
        Status::end(isSorted);
        const ChildReport report = {outcome.figures, outcome.uKeysSorted, SortJob::firstStageSeconds(outcome.aStage),
                                    SortJob::laterStagesSeconds(outcome.aStage)};
        if (write(aPipe[1], &report, sizeof report) != ssize_t(sizeof report) || !sendLedger(aPipe[1], outcome.runs))
            _exit(4);
        _exit(isSorted ? 0 : 1);
    }
    close(aPipe[1]);
    ChildReport report = {SortStatistics::Figures(), 0, 0.0, 0.0};
    const bool isFigured = read(aPipe[0], &report, sizeof report) == ssize_t(sizeof report);
    if (isFigured)
        receiveLedger(aPipe[0], runs);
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
    const double seconds =
        SortJob::sortingSeconds(std::chrono::duration<double>(Clock::now() - start).count(), report.figures);
    // The child drew and cleared its own status line.
    Status::end(false);
    // The keys the sorter took and sorted: none when it failed.
    const uint32_t uKeysSorted = isFigured ? report.uKeysSorted : 0;
    Row row = {sFile,
               SortJob::methodName(method),
               uKeysSorted,
               seconds,
               usage.ru_maxrss,
               false,
               report.figures,
               report.firstStageSeconds,
               report.laterStagesSeconds};
    if (isStarted && isFigured && WIFEXITED(status) && WEXITSTATUS(status) == 0)
    {
        const std::string sResult = directory.file(SortJob::isMergeMethod(method) ? "SortedFile.bin" : "input.bin");
        row.isVerified = uKeysSorted == uKeyCount && KeyFile::isSortedResult(sResult, inputCounts, uKeyCount);
    }
    return row;
}
}

int runCompare(const std::vector<std::string>& aArgument)
{
    const Settings settings = parseCompare(aArgument);
    requireBufferSetting(settings);
    // Killed runs leave their folders where their copies or charts went.
    PrivateFolder::removeAbandoned(PrivateFolder::temporaryParent(), COMPARE_FOLDER_PREFIX, privateFileNames());
    if (!settings.sWorkDirectory.empty())
        PrivateFolder::removeAbandoned(settings.sWorkDirectory, COMPARE_FOLDER_PREFIX, privateFileNames());
    requireCopyParent(settings);
    // Everything that can be checked is checked before the first sort.
    for (const std::string& sFile : settings.aFile)
    {
        requireUsable(SortJob::checkReadable(sFile), sFile);
        // A copy of a file that an interrupted sort left short of keys would
        // compare the methods on the wrong keys; the inputs are never changed.
        requireNoJournal(sFile, sFile, false);
    }
    if (!settings.sCsvPath.empty())
        requireCreatable(settings.sCsvPath, "--csv");
    const bool isRunsCsv = !settings.sCsvPath.empty() && OutputFile::descriptorNamed(settings.sCsvPath) < 0;
    if (isRunsCsv)
        requireCreatable(runsCsvPath(settings.sCsvPath), "--csv");
    if (!settings.sPlotPath.empty())
    {
        requireChartName(settings.sPlotPath);
        requireCreatable(settings.sPlotPath, "--plot");
    }
    if (!settings.sPlotPath.empty() && !hasGnuplot())
        fail("--plot needs gnuplot, which is not installed (apt-get install gnuplot-nox)");

    // The CSV or the chart on standard output leaves no room there for the table.
    FILE* const pTable = OutputFile::descriptorNamed(settings.sCsvPath) == STDOUT_FILENO ||
                                 OutputFile::descriptorNamed(settings.sPlotPath) == STDOUT_FILENO
                             ? stderr
                             : stdout;
    noteBudget(settings);
    noteCopyParent(settings);
    std::vector<Row> aRow;
    std::vector<RunsRow> aRunsRow;
    printTableHeader(pTable);
    for (const std::string& sFile : settings.aFile)
    {
        const uint32_t uKeyCount = keyCountOf(sFile, settings.percent);
        KeyFile::Histogram inputCounts;
        if (!KeyFile::fileHistogram(sFile, uKeyCount, inputCounts))
            fail(sFile + ": cannot be read");
        for (SortJob::Method method : settings.aMethod)
        {
            RunLedger::Ledger runs;
            const Row row = measure(sFile, method, settings, inputCounts, uKeyCount, runs);
            aRunsRow.push_back({row.sFile, row.sMethod,
                                SortJob::expectedFigures(method, uKeyCount, settings.uMemorySize, settings.uBufferSize),
                                runs});
            // The table shows the name escaped; the CSV and the chart keep it as given.
            Row shown = row;
            shown.sFile = shownName(row.sFile);
            printTableRow(shown, pTable);
            aRow.push_back(row);
        }
    }
    if (!settings.sCsvPath.empty())
        writeCsv(aRow, settings.sCsvPath);
    if (isRunsCsv)
        writeRunsCsv(aRunsRow, runsCsvPath(settings.sCsvPath));
    if (!settings.sPlotPath.empty())
        plot(aRow, settings);
    for (const Row& row : aRow)
    {
        if (!row.isVerified)
            fail(row.sMethod + " failed on " + shownName(row.sFile), CommandLine::ExitStatus::FAILURE);
    }
    return 0;
}
}
