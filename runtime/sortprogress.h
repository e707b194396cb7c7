#ifndef SORTBENCH_SORTPROGRESS_H
#define SORTBENCH_SORTPROGRESS_H

#include <cstdint>
#include <string>
#include <vector>

// How far the sort under way is, for the front ends to show while it runs.
// A sorter names its stage when one begins (at points where it pumps
// anyway, never per key) with the keys the stage will move, a read and a
// write counting one each; the keys moved so far come from IoCount's block
// counts, so following progress costs the sort nothing per key. What a
// sorter cannot know in advance is 0: the number of steps of a quicksort,
// the merge passes of replacement selection before its runs are made, the
// keys the whole sort will move.
namespace SortProgress
{
enum class Stage
{
    None,           // no sort under way
    RunGeneration,  // reading the input into initial runs
    MergePass,      // merge pass uStep of uSteps
    MergePhase,     // polyphase merge phase uStep of uSteps
    Partition       // quicksort partition step uStep (uSteps unknown)
};

struct State
{
    Stage stage = Stage::None;
    uint64_t uStep = 0;           // from 1; 0 for run generation
    uint64_t uSteps = 0;          // 0 when not known
    uint64_t uKeysDone = 0;       // keys moved in this stage so far (read-ahead may pass the total)
    uint64_t uKeysTotal = 0;      // keys the stage moves; 0 when not known
    uint64_t uSortKeysDone = 0;   // keys moved since the sort began
    uint64_t uSortKeysTotal = 0;  // keys the whole sort moves; 0 when not known
};

void reset();
void beginStage(Stage stage, uint64_t uStep, uint64_t uSteps, uint64_t uKeysTotal);
// The keys the whole sort moves, once the sorter can tell.
void setSortTotal(uint64_t uKeys);
State current();

// Told of each stage as it ends (the next one begins, or the sort ends),
// with its final figures: for tests and logs.
typedef void (*StageObserver)(const State& finished);
void setStageObserver(StageObserver observer);

// One stage of a sort, as it ended: its time, less the syncs inside it
// (they are the disk's, and the front ends show them apart), and the keys
// it moved. Taken at the stage's boundaries only, from the steady clock and
// IoCount's totals, so it costs the sort nothing per key.
struct StageTime
{
    Stage stage = Stage::None;
    uint64_t uStep = 0;  // as in State
    double seconds = 0.0;
    uint64_t uKeysRead = 0;
    uint64_t uKeysWritten = 0;
};
// The stages ended since the last call, oldest first, and forgets them;
// reset() ends the stage under way.
std::vector<StageTime> takeStageTimes();

// Percent of the stage done (0 to 100), or -1 when its size is not known.
int stagePercent(const State& state);

// The figures both front ends show beside the stage, in units that read the
// same in their languages. The time left is the time so far stretched over
// the keys the whole sort still moves, in whole seconds and at least one; -1
// when the sort's total or its progress is not known yet, or it is done.
int64_t secondsLeft(const State& state, double seconds);
// "14.0 s": the time so far, to a tenth of a second.
std::string elapsedText(double seconds);
// "9 s", "2 min 05 s", "1 h 03 min": a time left in whole seconds.
std::string durationText(int64_t iSeconds);
}

#endif
