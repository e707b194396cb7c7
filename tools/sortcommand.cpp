/*
 * Runs one sort from its command line to its report: the options become a Settings, the paths and
 * the input are checked, the sort runs, and its result is moved, verified and described. With an
 * output path the sort works in a folder of its own inside the work directory, and the finished
 * SortedFile.bin is moved from there to its target. The process changes its working directory on
 * the way, so the order matters: the user's file paths are made absolute first, and relative names
 * used later resolve in the directory entered last. A sort that did not end as Sorted goes to
 * failSort before any result is reported.
 */
#include "tools/sortcommand.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <unistd.h>

#include "jobs/expectedfigures.h"
#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "keyfiles/outputfile.h"
#include "keyfiles/privatefolder.h"
#include "runtime/durability.h"
#include "runtime/inputchecks.h"
#include "runtime/workercount.h"
#include "tools/clifailure.h"
#include "tools/clioptions.h"
#include "tools/clirefusals.h"
#include "tools/interruption.h"
#include "tools/longpath.h"
#include "tools/methodwords.h"
#include "tools/numberformat.h"
#include "tools/ordercheck.h"
#include "tools/privatedirectory.h"
#include "tools/recovercommand.h"
#include "tools/runstable.h"
#include "tools/statusline.h"

namespace Cli
{
namespace
{
// A steady clock never steps back, so a change of the system's time during a sort cannot distort
// the seconds or the rate.
typedef std::chrono::steady_clock Clock;

// Turns the arguments into Settings that hold one method and one file, which is why the rest of
// the code may call front() on both lists. The default buffer is fitted last, once the method,
// budget and threads have been read.
Settings parseSort(const std::vector<std::string>& aArgument)
{
    CommandLine::Parser parser(PROGRAM, "sortbench-cli sort --method METHOD [options] FILE",
                               "Sorts the first PERCENT of FILE, as the window does: the merge methods write\n"
                               "SortedFile.bin in the working directory, the quicksort rewrites FILE in place.");
    parser.add(QCommandLineOption({"m", "method"}, QString::fromStdString(SortJob::methodNames(", ", " or ") + "."),
                                  "METHOD"));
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
    parser.add(QCommandLineOption("stages",
                                  "After the result, a table of the sort's stages: the keys each read and "
                                  "wrote, its seconds and its share of the sort's time (a quicksort's steps "
                                  "grouped by powers of two), and what the stages leave out (other). Where a "
                                  "quicksort's steps run at once, a row holds what all of them did until the "
                                  "next step ended."));
    parser.add(QCommandLineOption("runs",
                                  "After the result, the runs on the work files after each stage (a row per "
                                  "stage and work file: its runs and their fewest, average and most keys; the "
                                  "polyphase's dummy runs too), or the quicksort's partition steps by depth "
                                  "(steps, keys partitioned, area capacity); then a line expected: with the "
                                  "textbook's figures for these settings, and a note where the sort was far "
                                  "from them."));
    parser.add(THREADS_OPTION);
    parser.addPositional("FILE", "The key file to sort.");
    parser.parse(commandArguments("sort", aArgument));
    Settings settings;
    // Tested before the value is read, so that a missing option gets its own message instead of
    // being parsed as a method's name.
    if (!parser.isSet("method"))
        parser.fail("sort needs --method (see --help)");
    settings.aMethod = {parseMethod(parser, parser.value("method"))};
    readBudget(parser, settings);
    readPercent(parser, settings);
    readThreads(parser, settings);
    settings.isVerify = parser.isSet("verify");
    settings.isStages = parser.isSet("stages");
    settings.isRuns = parser.isSet("runs");
    if (parser.isSet("output"))
        settings.sOutputPath = parser.value("output");
    if (parser.isSet("workdir"))
        settings.sWorkDirectory = parser.value("workdir");
    settings.aFile = parser.positional();
    if (settings.aFile.size() != 1)
        parser.fail("sort takes one FILE (see --help)");
    // The quicksort leaves its result in FILE itself, so there is no separate result that could be
    // moved to an output path. The refusal comes here, before the file is touched.
    if (!settings.sOutputPath.empty() && !SortJob::isMergeMethod(settings.aMethod.front()))
        parser.fail(MethodWords::outputRefusal(settings.aMethod.front()));
    fitDefaultBuffer(settings);
    return settings;
}

// The sort in this process, interruptible.
SortJob::Outcome runInterruptibly(SortJob::Method method, const char* sFileName, uint32_t uKeyCount,
                                  const Settings& settings)
{
    // The flag is up only around SortJob::run. The checks before it, and the move and the report
    // after it, run with the flag at 0.
    Interruption::isSorting = 1;
    const SortJob::Outcome outcome =
        SortJob::run(method, sFileName, uKeyCount, settings.uMemorySize, settings.uBufferSize, settings.uThreads);
    Interruption::isSorting = 0;
    return outcome;
}

// One line for a sort that did not finish, and its exit status.
[[noreturn]] void failSort(const SortJob::Outcome& outcome, SortJob::Method method, const Settings& settings)
{
    const std::string& sFileName = settings.aFile.front();
    // The result took its name, and only its folder's sync failed: with -o
    // that name is in the sort's own folder, which goes with the result.
    if (outcome.isFolderNotSynced)
        fail(!settings.sOutputPath.empty()
                 ? "the sort's folder could not be synced (" + std::string(std::strerror(outcome.iError)) + "); " +
                       settings.sOutputPath + " was not written"
                 : Durability::folderNotSyncedText(settings.sWorkDirectory.empty()
                                                       ? std::string("./SortedFile.bin")
                                                       : settings.sWorkDirectory + "/SortedFile.bin",
                                                   outcome.iError),
             CommandLine::ExitStatus::FAILURE);
    // runSort calls this only for a status other than Sorted, and the other cases leave through
    // fail. The Sorted case falls out to the general message below the switch, so the function
    // never returns, as [[noreturn]] demands.
    switch (outcome.status)
    {
    case SortJob::Outcome::Status::Sorted:
        break;
    case SortJob::Outcome::Status::Busy:
        fail(outcome.sReason, CommandLine::ExitStatus::USAGE);
    case SortJob::Outcome::Status::Interrupted:
        fail(MethodWords::interruptedText(method, sFileName), CommandLine::ExitStatus::INTERRUPTED);
    case SortJob::Outcome::Status::Failed:
        fail(outcome.sReason + (outcome.iError == ENOSPC ? " (disk full?)" : ""), CommandLine::ExitStatus::FAILURE);
    }
    fail("the sort failed", CommandLine::ExitStatus::FAILURE);
}

// Fails unless the file at sResult holds the input's keys in order.
void verifyResult(const std::string& sResult, const std::string& sShownResult, uint32_t uKeyCount,
                  const KeyFile::Histogram& inputCounts)
{
    // The two tests complement each other. From the keys 3 1 2, a result of 1 1 3 is in order but
    // has lost the 2, which only the comparison of the histograms shows. Both cover the first
    // uKeyCount keys, the part that was sorted.
    KeyFile::Histogram resultCounts;
    // The position is kept until the keys have been compared, so a result that fails both tests is
    // reported as not holding the input's keys. A negative value means that no key was out of
    // order.
    const int64_t iOutOfOrder = firstOutOfOrder(sResult, sShownResult, uKeyCount, CommandLine::ExitStatus::FAILURE);
    if (!KeyFile::fileHistogram(sResult, uKeyCount, resultCounts) || resultCounts != inputCounts)
        fail("verify: the result does not hold the input's keys", CommandLine::ExitStatus::FAILURE);
    // The position counts from 0 and the message from 1: an iOutOfOrder of 6 is reported as key 7.
    if (iOutOfOrder >= 0)
        fail("verify: the result is not sorted at key " + std::to_string(iOutOfOrder + 1) + " (counting from 1)",
             CommandLine::ExitStatus::FAILURE);
}

// Only partition steps are shown as a range: a first step of 4 and a last step of 7 give
// "partition steps 4-7", while 4 and 4 give "partition step 4". The merge stages are named by
// their first step alone.
std::string stageName(const SortJob::StageGroup& group)
{
    const std::string sStep = std::to_string(group.uFirstStep);
    switch (group.stage)
    {
    case SortProgress::Stage::None:
        break;
    case SortProgress::Stage::RunGeneration:
        return "run generation";
    case SortProgress::Stage::MergePass:
        return "merge pass " + sStep;
    case SortProgress::Stage::MergePhase:
        return "polyphase phase " + sStep;
    case SortProgress::Stage::Partition:
        return group.uLastStep == group.uFirstStep ? "partition step " + sStep
                                                   : "partition steps " + sStep + "-" + std::to_string(group.uLastStep);
    }
    // Reached for Stage::None, whose row would have an empty name. The switch has no default, so a
    // compiler that warns of unhandled enumerators can point out a stage added later.
    return "";
}

// The stages' rows, then what the sort's time holds beyond them (opening,
// the journal, checks): the shares add up to the time of the result line.
void printStages(FILE* pReport, const SortJob::Outcome& outcome, double seconds)
{
    // Percent of the whole sort: 1.5 of 6.0 seconds gives 25.0. A sort too short to measure shows
    // 0.0 instead of dividing by zero.
    const auto share = [seconds](double part) { return seconds > 0.0 ? 100.0 * part / seconds : 0.0; };
    // Reads and writes apart: "moved" is the keys written, as in moved/N.
    std::fprintf(pReport, "%-24s %16s %16s %10s %7s\n", "stage", "keys read", "keys written", "seconds", "share");
    // Sums over the rows, subtracted from the sort's own totals afterwards to get the keys of the
    // "other" row.
    uint64_t uRead = 0;
    uint64_t uWritten = 0;
    for (const SortJob::StageGroup& group : SortJob::groupStages(outcome.aStage))
    {
        uRead += group.uKeysRead;
        uWritten += group.uKeysWritten;
        std::fprintf(pReport, "%-24s %16s %16s %10.3f %6.1f%%\n", stageName(group).c_str(),
                     grouped(group.uKeysRead).c_str(), grouped(group.uKeysWritten).c_str(), group.seconds,
                     share(group.seconds));
    }
    const double other = SortJob::otherSeconds(seconds, outcome.aStage);
    // The std::min keeps the unsigned subtraction from wrapping around. With 1,000 keys read in
    // total and 800 in the rows the result is 200; with 1,200 in the rows it is 0 and not a huge
    // number.
    std::fprintf(pReport, "%-24s %16s %16s %10.3f %6.1f%%\n", "other",
                 grouped(outcome.figures.uKeysRead - std::min(outcome.figures.uKeysRead, uRead)).c_str(),
                 grouped(outcome.figures.uKeysWritten - std::min(outcome.figures.uKeysWritten, uWritten)).c_str(),
                 other, share(other));
}

// Used both to make the folder and to find abandoned ones, so the two uses must keep the same
// prefix.
const char* const SORT_FOLDER_PREFIX = ".sortbench-sort";

// A folder of its own inside the work directory, for a sort whose result
// goes elsewhere (-o): it leaves the work directory's SortedFile.bin alone.
class SortFolder
{
public:
    // Makes the folder in the current directory, so the work directory must have been entered
    // before. An error from the system becomes a failure with a message, like the other failures
    // of the command.
    SortFolder()
    {
        try
        {
            // The path has to hold from any directory: runSort enters the folder afterwards, and
            // the destructor still uses sPath from inside it.
            sPath = PrivateFolder::make(currentDirectory(), SORT_FOLDER_PREFIX);
        }
        catch (const std::system_error& error)
        {
            fail(std::string("cannot create a folder for the sort: ") + error.what());
        }
        // The file is registered before its folder, the same order as in the destructor, because a
        // folder can be removed only when it is empty.
        Interruption::removeOnInterrupt(sPath + "/SortedFile.bin");
        Interruption::removeOnInterrupt(sPath);
    }
    // Also runs when an exception unwinds runSort, so a failed sort's partial result goes with the
    // folder. After a successful move there is no SortedFile.bin left to remove, and that error is
    // ignored. The paths are forgotten last, so they stay registered for an interrupt until the
    // folder has been dealt with.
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
}

int runSort(const std::vector<std::string>& aArgument)
{
    const Settings settings = parseSort(aArgument);
    const SortJob::Method method = settings.aMethod.front();
    requireBufferSetting(settings);
    // Paths are taken as given from here, whatever directory the sort runs in.
    const std::string sFileName = absolutePath(settings.aFile.front());
    // The absolute path is the one that is checked, while the path as typed is passed along for
    // the messages.
    requireUsable(SortJob::checkReadable(sFileName), settings.aFile.front());
    // A merge of a file that an interrupted sort left short of keys would
    // sort the wrong keys, and the quicksort needs the journal's name.
    requireNoJournal(sFileName, settings.aFile.front(), !SortJob::isMergeMethod(method));
    // A descriptor's name ("-", /dev/stdout) stays as given: it names no file.
    const bool isDescriptorOutput = OutputFile::descriptorNamed(settings.sOutputPath) >= 0;
    // An empty path has to stay empty, because the tests for -o further down are all
    // sOutputPath.empty().
    const std::string sOutputPath =
        settings.sOutputPath.empty() || isDescriptorOutput ? settings.sOutputPath : absolutePath(settings.sOutputPath);
    if (!sOutputPath.empty())
    {
        // Checked before the sort, so that an output which cannot be created fails at once and not
        // after a long run.
        requireCreatable(sOutputPath, "--output");
        // The merge's result replaces its target only once whole and synced,
        // so the input may be its own target (as with sort -o f f), unless
        // part of it would be dropped.
        if (settings.percent < 100 && InputChecks::isSameFile(sOutputPath.c_str(), sFileName.c_str()))
            fail("--output " + settings.sOutputPath + " is the input file, and --percent " +
                 formatPercent(settings.percent) + " would drop the rest of its keys");
    }
    // Keys on standard output leave no room there for the report.
    FILE* const pReport = OutputFile::descriptorNamed(sOutputPath) == STDOUT_FILENO ? stderr : stdout;
    // Has to follow the calls to absolutePath above: a relative FILE or output path would
    // otherwise be looked up in DIR.
    if (!settings.sWorkDirectory.empty() && chdir(settings.sWorkDirectory.c_str()) != 0)
        fail("-T " + settings.sWorkDirectory + ": cannot enter the work folder: " + std::strerror(errno));
    // The sweep looks in the work directory, which is the current one by now, and comes before
    // this sort's own folder is made, so that folder cannot be among those it finds.
    PrivateFolder::removeAbandoned(".", SORT_FOLDER_PREFIX, privateFileNames());
    // Stays null without -o. It is declared at this level so that the folder outlives the sort,
    // the move and the verification, and goes when runSort ends.
    std::unique_ptr<SortFolder> sortFolder;
    if (!sOutputPath.empty())
    {
        // Made while the work directory is current, then entered, so that the SortedFile.bin which
        // a merge writes lands inside it.
        sortFolder.reset(new SortFolder());
        if (chdir(sortFolder->path().c_str()) != 0)
            fail("cannot enter " + sortFolder->path() + ": " + std::strerror(errno));
    }
    // Comes after the last change of directory, so any relative name the check uses resolves where
    // the sort itself will run.
    requireUsable(SortJob::checkInput(method, sFileName), settings.aFile.front());
    // The one count that the histogram, the sort and the verification share: at 25 percent of
    // 1,000 keys, all of them deal with the first 250.
    const uint32_t uKeyCount = keyCountOf(sFileName, settings.percent);

    KeyFile::Histogram inputCounts;
    // The input has to be counted before the sort, since the quicksort overwrites it and nothing
    // would be left to compare with.
    if (settings.isVerify && !KeyFile::fileHistogram(sFileName, uKeyCount, inputCounts))
        fail(settings.aFile.front() + ": cannot be read");

    noteBudget(settings);
    Status::begin(method);
    // Taken after the status line is set up, and the end is read before Status::end draws its last
    // line, so neither is part of the time.
    const Clock::time_point start = Clock::now();
    const SortJob::Outcome outcome = runInterruptibly(method, sFileName.c_str(), uKeyCount, settings);
    const double seconds =
        SortJob::sortingSeconds(std::chrono::duration<double>(Clock::now() - start).count(), outcome.figures);
    // Called for failed sorts too, and before anything else is printed, so that the live line is
    // cleared and does not run into the message or the report.
    Status::end(outcome.status == SortJob::Outcome::Status::Sorted);
    if (outcome.status != SortJob::Outcome::Status::Sorted)
        failSort(outcome, method, settings);

    const bool isMerge = SortJob::isMergeMethod(method);
    // The name is resolved in the current directory: the private folder with -o, otherwise the
    // work directory.
    std::string sResult = isMerge ? absolutePath("SortedFile.bin") : sFileName;
    // The name for messages follows what the user typed. With -T out and no -o it is
    // out/SortedFile.bin; with -o the target is shown, even while the keys are still in the
    // private folder.
    const std::string sShownResult = !isMerge                          ? settings.aFile.front()
                                     : !sOutputPath.empty()            ? settings.sOutputPath
                                     : settings.sWorkDirectory.empty() ? std::string("./SortedFile.bin")
                                                                       : settings.sWorkDirectory + "/SortedFile.bin";
    // Keys that go to a descriptor cannot be read back: they are checked
    // before they go.
    const bool isVerifiedFirst = settings.isVerify && isDescriptorOutput;
    // A failure here stops the command before a single key has gone to the descriptor.
    if (isVerifiedFirst)
        verifyResult(sResult, sShownResult, uKeyCount, inputCounts);
    if (!sOutputPath.empty())
    {
        // From here sResult names the target, so a verification at the end reads the file that the
        // user gets and covers the move as well.
        OutputFile::move(sResult, sOutputPath);
        sResult = sOutputPath;
    }
    // The syncs let a stop wait for a pump point that never came: the sort
    // was done and its result is on disk.
    if (Durability::isStopDuringSync())
        std::fprintf(stderr, "%s: the sort had finished; stopped during the sync\n", PROGRAM);
    // What the sorter took, not what was asked of it.
    const uint32_t uKeysSorted = outcome.uKeysSorted;
    // 2,000,000 keys in 0.5 s make 4,000,000 keys/s. The floor of 1e-9 avoids a division by zero
    // when the time comes out as 0.
    std::fprintf(pReport, "%s: %s in %.3f s (%s keys/s)\n", SortJob::methodName(method),
                 keyCountText(uKeysSorted).c_str(), seconds, formatRate(uKeysSorted / std::max(seconds, 1e-9)).c_str());
    if (settings.isStages)
        printStages(pReport, outcome, seconds);
    if (settings.isRuns)
        printRuns(pReport, outcome.runs,
                  SortJob::expectedFigures(method, uKeysSorted, settings.uMemorySize, settings.uBufferSize),
                  outcome.figures);
    const SortStatistics::Figures& figures = outcome.figures;
    std::fprintf(pReport, "%skeys read: %llu, written: %llu, moved/N: %.2f\n",
                 MethodWords::shapeText(method, figures).c_str(), static_cast<unsigned long long>(figures.uKeysRead),
                 static_cast<unsigned long long>(figures.uKeysWritten), SortJob::movedPerKey(figures, uKeysSorted));
    std::fprintf(pReport, "result: %s%s\n", sShownResult.c_str(), MethodWords::resultNote(method));
    // The syncs of the sort and of the move to -o's path.
    std::fprintf(pReport, "sync: %.3f s to put the result on disk, not counted in the time above\n",
                 SortJob::syncSeconds(figures) + OutputFile::takeSyncSeconds());
    if (!isMerge)
        std::fprintf(pReport,
                     "check: %.3f s to read the result back for its order and its keys, not counted in the "
                     "time above\n",
                     SortJob::checkSeconds(figures));
    std::fprintf(pReport, "settings: budget %u bytes, buffer setting %u\n", settings.uMemorySize, settings.uBufferSize);
    const unsigned uCpus = ParallelSort::affinityCount();
    std::fprintf(pReport, "threads: %u (this process may run on %u %s)\n", outcome.uThreads, uCpus,
                 uCpus == 1 ? "CPU" : "CPUs");
    // A late verification runs after the report, so the figures are already printed when it fails.
    // The "verified" line is reached only when the check has passed, whether it ran here or before
    // the keys went to a descriptor.
    if (settings.isVerify)
    {
        if (!isVerifiedFirst)
            verifyResult(sResult, sShownResult, uKeyCount, inputCounts);
        std::fputs("verified: sorted, and the same keys as the input\n", pReport);
    }
    return 0;
}
}
