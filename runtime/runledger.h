#ifndef SORTBENCH_RUNLEDGER_H
#define SORTBENCH_RUNLEDGER_H

#include <cstdint>
#include <deque>
#include <vector>

#include "runtime/sortprogress.h"

// The runs on the work files after every stage of the sort under way, and
// the quicksort's partition steps by depth: what a textbook draws of a
// method at work. The sorters record a stage once it has ended, from the
// run tables they keep anyway, and a partition step once per step, never
// per key, so that keeping the ledger costs the sort nothing measurable.
// The ledger is the current SortSession's (runtime/sortsession.h), which
// starts with an empty one; steps may be recorded from several threads.
// Nothing here throws but std::bad_alloc.
namespace RunLedger
{
// The runs one work file ("tmpfile<iFile>.bin") holds after a stage.
struct FileRuns
{
    unsigned iFile = 0;
    uint64_t uRuns = 0;        // runs that hold keys
    uint64_t uDummyRuns = 0;   // the polyphase's dummy runs (no keys, no I/O)
    uint64_t uKeys = 0;        // keys in all its runs
    uint64_t uFewestKeys = 0;  // in its shortest run that holds keys; 0 without runs
    uint64_t uMostKeys = 0;    // in its longest run

    // Adds one run of uLength keys; a run of 0 keys is a dummy.
    void addRun(uint64_t uLength);
    // uKeys / uRuns; 0 without runs.
    double averageKeys() const;
};

// One stage as it ended: run generation (uStep 0), a merge pass or a
// polyphase phase (uStep from 1, as SortProgress numbers them), with each
// work file the method keeps runs on at that point, in file order.
struct StageRuns
{
    SortProgress::Stage stage = SortProgress::Stage::None;
    uint64_t uStep = 0;
    std::vector<FileRuns> aFile;

    uint64_t runs() const;  // all files together, dummies not counted
    uint64_t keys() const;
};

// The quicksort's partition steps at one depth of its recursion (0: the
// step over the whole range; a step over a piece of a depth-d step is at
// depth d + 1).
struct DepthSteps
{
    uint32_t uDepth = 0;
    uint64_t uSteps = 0;
    uint64_t uKeys = 0;          // keys partitioned: the stretches' lengths, summed
    uint64_t uAreaCapacity = 0;  // keys the area holds
};

struct Ledger
{
    // What the method's memory holds, in keys, as the sorter sized it: the
    // multiway's chunk S, the replacement selection's heap H, the
    // quicksort's area M; 0 before a sort began.
    uint64_t uCapacity = 0;
    std::vector<StageRuns> aStage;   // oldest first
    std::vector<DepthSteps> aDepth;  // by depth, from 0; quicksort only

    bool isEmpty() const;
};

// Forgets what was recorded; a sorter calls it as it starts (with its
// memory's capacity), the front ends before a sort.
void reset();
void beginSort(uint64_t uCapacity);
// A stage that has ended, with one entry per work file.
void addStage(SortProgress::Stage stage, uint64_t uStep, const std::vector<FileRuns>& aFile);
// One file's entry from its run table (the lengths of its runs in keys,
// 0 for a dummy).
FileRuns fileRuns(unsigned iFile, const std::deque<uint32_t>& aLength);
// One partition step at uDepth over uKeys keys with an area of
// uAreaCapacity keys.
void addPartitionStep(uint32_t uDepth, uint64_t uKeys, uint64_t uAreaCapacity);

// What was recorded since the last reset, which it keeps.
const Ledger& current();
// The same, and forgets it.
Ledger take();

// The ledger as bytes and back, for a sort in a child process to hand its
// ledger to its parent. False when the bytes are not a whole ledger.
std::vector<unsigned char> toBytes(const Ledger& ledger);
bool fromBytes(const std::vector<unsigned char>& aByte, Ledger& ledger);
}

#endif
