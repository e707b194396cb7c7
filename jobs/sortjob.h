#ifndef SORTBENCH_SORTJOB_H
#define SORTBENCH_SORTJOB_H

#include <cstdint>
#include <string>
#include <vector>

#include "jobs/methods.h"
#include "runtime/runledger.h"
#include "runtime/sortcounters.h"
#include "runtime/sortprogress.h"

// The front ends' rules around a sort, shared by the window and the
// terminal tools: the key count, the memory budgets, what is refused before
// a sort, what is checked after it, and the run of the method's sorter (the
// methods themselves are the table of jobs/methods.h). No Qt here.
//
// Errors: run() turns the core's exceptions into an Outcome; the checks
// before a sort answer with a Problem. Nothing here throws to its caller
// but runSort(), which lets the sorter's exception out.
namespace SortJob
{
const uint32_t MEMORY_100MB = 100000000;
const uint32_t MEMORY_500MB = 500000000;

// A request's thread count that asks for every CPU the process may run on
// (its affinity), the default. A count above those gets those.
const unsigned ALL_CPUS = 0;

// Keys to process: the file's key count (size / 2, a trailing odd byte not
// counted) times percent / 100, in double precision, truncated. False when
// the count does not fit 32 bits.
bool keyCount(int64_t iFileSizeBytes, double percent, uint32_t& uKeyCount);

enum class Problem
{
    None,
    Missing,            // no such file
    Unreadable,         // a directory, not a regular file, or not readable
    NotWritable,        // the quicksort rewrites its input in place
    SorterOwnedFile,    // the merge output or one of the method's work files
    OutputNotCreatable  // the working directory takes no output
};

// What stands in the way of sorting the file with the method, checked
// before anything is written. Files are compared as files, not spellings.
Problem checkInput(Method method, const std::string& sFileName);
// What stands in the way of checking the file.
Problem checkReadable(const std::string& sFileName);

// Why the working directory takes no merge output (OutputNotCreatable): the
// errno of its write check, EISDIR when "SortedFile.bin" is a folder, or
// EPERM when it is another user's file in a sticky folder; 0 when it does.
int outputProblem();

// How one sort ended.
struct Outcome
{
    enum class Status
    {
        Sorted,
        Failed,      // a read, write, truncation or rename failed: see iError
        Busy,        // another sort holds the folder or the file
        Interrupted  // stopped on request; the input keeps every key
    };
    Status status = Status::Sorted;
    int iError = 0;                   // errno of a failure, 0 when there is none
    std::string sReason;              // one line: what failed, and why
    SortStatistics::Figures figures;  // runs, passes, keys read and written
    uint32_t uKeysSorted = 0;         // the keys the sorter took and sorted
    bool isInputChanged = false;      // failed because the input changed under the sort
    // Failed only in the folder's sync after the result took its name: the
    // result is in place and whole, but its name may not survive a power cut.
    bool isFolderNotSynced = false;
    unsigned uThreads = 0;  // the worker threads the sort was given
    // The stages the sort went through, oldest first, with their times and
    // keys moved; what the sort's time holds beyond them is opening, the
    // journal, and checks (its syncs and the proof of its result are
    // counted apart, in figures).
    std::vector<SortProgress::StageTime> aStage;
    // The runs on the work files after each stage, and the quicksort's
    // partition steps by depth (whatever the sort recorded before it ended).
    RunLedger::Ledger runs;
};

// Stages taken together so that a report stays short: a quicksort's steps
// by powers of two (step 1, steps 2-3, 4-7, 8-15, ...), every other stage
// on its own.
struct StageGroup
{
    SortProgress::Stage stage = SortProgress::Stage::None;
    uint64_t uFirstStep = 0;
    uint64_t uLastStep = 0;
    double seconds = 0.0;
    uint64_t uKeysRead = 0;
    uint64_t uKeysWritten = 0;
};
std::vector<StageGroup> groupStages(const std::vector<SortProgress::StageTime>& aStage);
// The time of the first stage (run generation, or the quicksort's first
// partition step) and of all the later ones, for compare's columns.
double firstStageSeconds(const std::vector<SortProgress::StageTime>& aStage);
double laterStagesSeconds(const std::vector<SortProgress::StageTime>& aStage);
// The sorting time its stages do not account for (opening, the journal,
// checks); never below 0.
double otherSeconds(double sortingSeconds, const std::vector<SortProgress::StageTime>& aStage);

// Keys written per key sorted: how many times the sort moved its data.
double movedPerKey(const SortStatistics::Figures& figures, uint32_t uKeyCount);
// The time the sort spent making its result durable (syncs), the time it
// spent proving its result (the quicksort's last read of the range, for
// its order and its keys), and the sorting time: the elapsed time less
// both, which are the disk's and the proof's, not the method's. The front
// ends report the three, apart.
double syncSeconds(const SortStatistics::Figures& figures);
double checkSeconds(const SortStatistics::Figures& figures);
double sortingSeconds(double elapsedSeconds, const SortStatistics::Figures& figures);

// Runs the method's sorter once, synchronously, and says how it ended. A
// stop requested before the call is forgotten. A sort that took fewer keys
// than asked (the file shrank after it was counted) has failed: its result
// is not what the front end announced. A program that ignores SIGXFSZ at
// start-up (StopSignals) sees a file-size limit as a failed write (EFBIG).
// The sort runs in a SortSession of its own (runtime/sortsession.h),
// whose records the Outcome takes; its parallel parts use uThreads
// workers, and the runs, passes and keys moved do not depend on them.
Outcome run(Method method, const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t uBufferSize,
            unsigned uThreads = ALL_CPUS);

// The same sort in the current session, letting its failure out as an
// exception; the sorter takes at most the keys the file holds.
void runSort(Method method, const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t uBufferSize);

// Tests replace the sorter call to see exactly what a front end passes.
typedef void (*Runner)(Method method, const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize,
                       uint32_t uBufferSize);
void setRunner(Runner runner);  // nullptr restores the real sorters
}

#endif
