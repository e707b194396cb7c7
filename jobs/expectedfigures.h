#ifndef SORTBENCH_EXPECTEDFIGURES_H
#define SORTBENCH_EXPECTEDFIGURES_H

#include <cstdint>
#include <vector>

#include "jobs/methods.h"
#include "runtime/sortcounters.h"

// The textbook's figures for a method on N keys at the given settings, to
// show before a sort and beside what it measured: what the budget becomes
// (the multiway's chunk S, the replacement selection's heap H, the
// quicksort's area M, by the sorters' own capacity rules), the initial runs,
// the merge passes or polyphase phases, and the keys written. Facts only:
// the front ends word them. Nothing here throws but std::bad_alloc.
namespace SortJob
{
struct ExpectedFigures
{
    Method method = Method::Multiway;
    uint64_t uKeys = 0;  // N
    // S (multiway), H (replacement, polyphase) or M (quicksort), in keys.
    uint64_t uCapacity = 0;
    // Keys per initial run: S for the multiway (the last run holds the rest),
    // about 2H for replacement selection on random keys; 0 for the quicksort.
    uint64_t uRunKeys = 0;
    // Initial runs: ceil(N / S) for the multiway, about ceil(N / 2H) for
    // replacement selection on random keys (1 when N <= H); 0 for the
    // quicksort, which makes no runs.
    uint64_t uRuns = 0;
    // The polyphase's runs as run generation deals them (ceil and floor of
    // half the runs) and the dummy runs its plan adds; 0 for the others.
    uint64_t uRuns0 = 0;
    uint64_t uRuns1 = 0;
    uint64_t uDummyRuns = 0;
    // Merge passes, ceil(log3 runs), for the balanced merges; the phases of
    // the polyphase's plan; 0 for the quicksort (see levels).
    uint64_t uPasses = 0;
    // The quicksort's partition levels, log2(N / M) and at least 1 for a
    // range of 2 keys or more: each level reads and writes every key once.
    double levels = 0.0;
    // Keys written in all: N for run generation and N per pass for the
    // balanced merges; N plus the plan's merged runs for the polyphase; N per
    // level, about N log2(N / M), for the quicksort. Every key written is
    // read once as well: the keys moved are twice this, the quicksort's
    // 2N log2(N / M).
    double keysWritten = 0.0;
    // The whole input fits the method's memory: one run and no merge, or one
    // partition step.
    bool isInMemory = false;
    // The runs depend on the keys' order (replacement selection): the
    // figures are those of random keys.
    bool isForRandomKeys = false;

    // keysWritten / N, the textbook's moved/N; 0 for no keys.
    double movedPerKey() const;
    // Keys read and written: 2 keysWritten.
    double keysMoved() const;
};

ExpectedFigures expectedFigures(Method method, uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t uBufferSize);

// What a sort measured that is far from the textbook's figures, and why it
// likely is; the front ends have the words.
enum class Note
{
    // A merge's run generation left one run from more keys than a run of
    // random keys holds (2H): the input was already in order.
    InputSorted,
    // Far fewer runs than random keys make (under half), but more than one:
    // the runs are longer, the input partly in order.
    LongerRuns,
    // Runs of about H keys, half the random keys' 2H: the input is in
    // reverse order (each run fills the heap once).
    RunsOfHeap,
    // The quicksort settled more keys than its area holds in one partition
    // step: the input is in order, in reverse order or all equal (the band
    // takes every key).
    OneStep,
    // The quicksort wrote under half the keys of random input: few distinct
    // keys (a value equal to the band's limits goes through the area, and
    // the band takes every copy of it) or an input largely in order.
    FewerMoves,
};

// The notes on a sort that ended with these figures, against the figures
// expected for it (of its method, keys and settings); none for a sort
// that fits in memory or sorted nothing.
std::vector<Note> notesOn(const ExpectedFigures& expected, const SortStatistics::Figures& measured);
}

#endif
