/*
 * Decides whether a file can be sorted, runs one sort and turns its end into an Outcome, then
 * derives the times a report shows. run() opens a session, calls runSort() inside it, and collects
 * stage times, run ledger and figures before that session closes. The report helpers work on those
 * records alone: sortingSeconds() takes syncs and checks out of the elapsed time, and
 * otherSeconds() takes the stages out of what is left. The one state kept here between calls is
 * the runner pointer, which runSort() consults before the method table.
 */
#include "jobs/sortjob.h"

#include <cerrno>
#include <new>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "runtime/durability.h"
#include "runtime/inputchecks.h"
#include "runtime/runledger.h"
#include "runtime/sortfailure.h"
#include "runtime/sortprogress.h"
#include "runtime/sortsession.h"
#include "runtime/workfileset.h"

namespace SortJob
{
namespace
{
Runner runner = nullptr;
}

bool keyCount(int64_t iFileSizeBytes, double percent, uint32_t& uKeyCount)
{
    // Integer division drops a trailing odd byte: 1001 bytes at 50 percent are 500 keys, of which
    // 250 are taken.
    const int64_t iKeys = iFileSizeBytes < 0 ? 0 : iFileSizeBytes / 2;
    const double fraction = percent / 100.0;
    const double product = double(iKeys) * fraction;
    // The bound is 2 to the power 32, the first value the cast below could not hold. Written as a
    // negated "less than", the test also refuses NaN, which a plain ">=" would let through. On
    // refusal uKeyCount keeps its old value.
    if (!(product < 4294967296.0))
        return false;
    uKeyCount = product <= 0.0 ? 0 : uint32_t(product);
    return true;
}

Problem checkReadable(const std::string& sFileName)
{
    struct stat status;
    // ENOTDIR means that a folder in the path is really a file, so nothing of that name can exist.
    // stat() follows links: a dangling link counts as missing, and a link to a regular file is
    // accepted.
    if (stat(sFileName.c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Problem::Missing : Problem::Unreadable;
    if (!S_ISREG(status.st_mode) || access(sFileName.c_str(), R_OK) != 0)
        return Problem::Unreadable;
    return Problem::None;
}

Problem checkInput(Method method, const std::string& sFileName)
{
    const Problem problem = checkReadable(sFileName);
    if (problem != Problem::None)
        return problem;
    const MethodRow& row = methodRow(method);
    // An in-place method needs no merge output, so it returns here, before the work-file and
    // output checks, and its input must be writable instead.
    if (row.isInPlace)
        return access(sFileName.c_str(), W_OK) == 0 ? Problem::None : Problem::NotWritable;
    if (InputChecks::isSorterOwnedFile(sFileName.c_str(), row.uWorkFileCount))
        return Problem::SorterOwnedFile;
    return outputProblem() == 0 ? Problem::None : Problem::OutputNotCreatable;
}

int outputProblem()
{
    // The output is renamed into place: whatever entry has its name is
    // replaced, unless it is a folder or may not be replaced.
    if (access(".", W_OK | X_OK) != 0)
        return errno;
    struct stat status;
    // lstat() looks at the entry itself, because a rename replaces a link and does not follow it.
    // A link to a folder is therefore no obstacle, while a real folder is.
    if (lstat(WorkFileSet::SORTED_FILE_NAME, &status) == 0 && S_ISDIR(status.st_mode))
        return EISDIR;
    if (!WorkFileSet::isOutputReplaceable())
        return EPERM;
    return 0;
}

Outcome run(Method method, const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t uBufferSize,
            unsigned uThreads)
{
    // The front end counted the keys from the file's size: a file that
    // holds fewer now changed, and is left as it is.
    SortSession::Request request;
    request.isCountedByFrontEnd = true;
    request.uThreads = uThreads;
    // Declared outside the try block, so the session outlives a failed sort and its records can
    // still be taken below.
    const SortSession session(request);
    Outcome outcome;
    outcome.uThreads = session.threads();
    try
    {
        runSort(method, sFileName, uKeyQuantity, uMemorySize, uBufferSize);
        // The sorters take what the file holds; the front end counted the
        // keys earlier and would announce a count that was not sorted.
        const uint64_t uKeysSorted = SortStatistics::figures().uKeysSorted;
        // Thrown inside the try block on purpose: the InputChanged handler below turns it into a
        // failed Outcome. Asked for 1000 keys, a sorter that found 900 ends there, even though it
        // returned normally.
        if (uKeysSorted != uKeyQuantity)
            throw InputChanged::fewerKeys(sFileName, uKeysSorted, uKeyQuantity);
    }
    catch (const SortInterrupted&)
    {
        outcome.status = Outcome::Status::Interrupted;
        outcome.sReason = "interrupted";
    }
    catch (const SortBusy& busy)
    {
        outcome.status = Outcome::Status::Busy;
        outcome.sReason = busy.what();
    }
    catch (const InputChanged& error)
    {
        // The first matching handler wins, so this one and the FolderNotSynced one stand before
        // the general std::system_error handler, which sets neither flag.
        outcome.status = Outcome::Status::Failed;
        outcome.isInputChanged = true;
        outcome.iError = errnoOf(error.code());
        outcome.sReason = error.what();
    }
    catch (const Durability::FolderNotSynced& error)
    {
        outcome.status = Outcome::Status::Failed;
        outcome.isFolderNotSynced = true;
        outcome.iError = errnoOf(error.code());
        outcome.sReason = error.what();
    }
    catch (const std::system_error& error)
    {
        outcome.status = Outcome::Status::Failed;
        outcome.iError = errnoOf(error.code());
        outcome.sReason = error.what();
    }
    catch (const std::bad_alloc&)
    {
        outcome.status = Outcome::Status::Failed;
        outcome.iError = ENOMEM;
        outcome.sReason = "out of memory";
    }
    // Reached after a finished sort and after each failure caught above, so an interrupted sort
    // still reports the stages it got through.
    SortProgress::reset();
    outcome.aStage = SortProgress::takeStageTimes();
    outcome.runs = RunLedger::take();
    outcome.figures = SortStatistics::figures();
    // The narrowing loses nothing: a sort still marked Sorted has passed the comparison with the
    // 32-bit uKeyQuantity. Any other ending leaves the count at 0.
    if (outcome.status == Outcome::Status::Sorted)
        outcome.uKeysSorted = uint32_t(outcome.figures.uKeysSorted);
    return outcome;
}

std::vector<StageGroup> groupStages(const std::vector<SortProgress::StageTime>& aStage)
{
    std::vector<StageGroup> aGroup;
    for (const SortProgress::StageTime& time : aStage)
    {
        // Step s joins the group that began at the power of two at or below it.
        const bool isJoined = time.stage == SortProgress::Stage::Partition && !aGroup.empty() &&
                              aGroup.back().stage == time.stage && time.uStep > aGroup.back().uFirstStep &&
                              time.uStep < 2 * aGroup.back().uFirstStep;
        // Steps 1 to 5 give the groups 1, 2-3 and 4-5: step 2 is not below 2 * 1 and opens a
        // group, step 3 is below 2 * 2 and joins it. A step number that falls back to the group's
        // first step or lower also opens a new group.
        if (!isJoined)
        {
            StageGroup group;
            group.stage = time.stage;
            group.uFirstStep = time.uStep;
            aGroup.push_back(group);
        }
        // Looked up only after the push_back, which may move the vector's elements and leave an
        // earlier reference dangling.
        StageGroup& group = aGroup.back();
        group.uLastStep = time.uStep;
        group.seconds += time.seconds;
        group.uKeysRead += time.uKeysRead;
        group.uKeysWritten += time.uKeysWritten;
    }
    return aGroup;
}

double firstStageSeconds(const std::vector<SortProgress::StageTime>& aStage)
{
    return aStage.empty() ? 0.0 : aStage.front().seconds;
}

double laterStagesSeconds(const std::vector<SortProgress::StageTime>& aStage)
{
    double seconds = 0.0;
    // Starting at 1 leaves out the stage firstStageSeconds() returns, so the two sums together
    // count each stage once.
    for (size_t i = 1; i < aStage.size(); ++i)
        seconds += aStage[i].seconds;
    return seconds;
}

double otherSeconds(double sortingSeconds, const std::vector<SortProgress::StageTime>& aStage)
{
    // With 10 s of sorting and stages of 4, 3 and 2 s, 1 s is left over. Should the stages add up
    // to slightly more than the total, the result is held at 0.
    const double other = sortingSeconds - firstStageSeconds(aStage) - laterStagesSeconds(aStage);
    return other > 0.0 ? other : 0.0;
}

double movedPerKey(const SortStatistics::Figures& figures, uint32_t uKeyCount)
{
    // 3000 keys written for 1000 sorted give 3.0; the zero test keeps an empty sort from dividing
    // by zero.
    return uKeyCount == 0 ? 0.0 : double(figures.uKeysWritten) / double(uKeyCount);
}

double syncSeconds(const SortStatistics::Figures& figures)
{
    return double(figures.uSyncNanoseconds) / 1e9;
}

double checkSeconds(const SortStatistics::Figures& figures)
{
    return double(figures.uCheckNanoseconds) / 1e9;
}

double sortingSeconds(double elapsedSeconds, const SortStatistics::Figures& figures)
{
    // 12 s elapsed with 1.5 s of syncs and 0.5 s of checks leave 10 s, the figure otherSeconds()
    // expects as its first argument.
    const double seconds = elapsedSeconds - syncSeconds(figures) - checkSeconds(figures);
    return seconds > 0.0 ? seconds : 0.0;
}

void setRunner(Runner newRunner)
{
    runner = newRunner;
}

void runSort(Method method, const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t uBufferSize)
{
    if (runner != nullptr)
    {
        // A stand-in sorter takes what it is given.
        SortStatistics::setKeysSorted(uKeyQuantity);
        // The key count is recorded before this call, so run() finds the count it asked for even
        // when the runner records nothing itself.
        runner(method, sFileName, uKeyQuantity, uMemorySize, uBufferSize);
        return;
    }
    methodRow(method).sort(sFileName, uKeyQuantity, uMemorySize, uBufferSize);
}
}
