#ifndef SORTBENCH_SORTPROGRESS_H
#define SORTBENCH_SORTPROGRESS_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// How far the sort under way is, for the front ends to show while it runs.
// A sorter names its stage when one begins (at points where it pumps
// anyway, never per key) with the keys the stage will move, a read and a
// write counting one each; the keys moved so far come from IoCount's block
// counts, so following progress costs the sort nothing per key. The keys
// the whole sort moves are known where its work left is: the multiway's
// from the start, replacement selection's and the polyphase's once their
// runs are made (the passes of a balanced merge, the phases of the plan).
// The quicksort's are an estimate from the stretches it still has to
// partition, renewed at every step. What a sorter cannot know is 0: the
// number of steps of a quicksort, the merges' totals before their runs.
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
    uint64_t uStep = 0;                 // from 1; 0 for run generation
    uint64_t uSteps = 0;                // 0 when not known
    uint64_t uKeysDone = 0;             // keys moved in this stage so far (read-ahead may pass the total)
    uint64_t uKeysTotal = 0;            // keys the stage moves; 0 when not known
    uint64_t uSortKeysDone = 0;         // keys moved since the sort began
    uint64_t uSortKeysTotal = 0;        // keys the whole sort moves; 0 when not known
    bool isSortTotalEstimated = false;  // uSortKeysTotal is an estimate (the quicksort's)
};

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

// What a session keeps (runtime/sortsession.h); the functions below read
// and change the current session's.
struct Record
{
    State state;
    uint64_t uStageStart = 0;  // keys moved when the stage began
    // The quicksort's estimate: its area, and the keys its stretches still
    // to partition are expected to move, the step under way's included.
    uint64_t uPartitionArea = 0;
    uint64_t uPendingMoves = 0;
    // Where the stage under way began, for its StageTime.
    std::chrono::steady_clock::time_point stageStartTime;
    uint64_t uStageStartRead = 0;
    uint64_t uStageStartWritten = 0;
    uint64_t uStageStartSync = 0;  // sync nanoseconds when the stage began
    std::vector<StageTime> aStageTime;
};

void reset();
void beginStage(Stage stage, uint64_t uStep, uint64_t uSteps, uint64_t uKeysTotal);
// The keys the whole sort moves, once the sorter can tell.
void setSortTotal(uint64_t uKeys);
// The keys the sort still moves from now on, once the sorter can tell.
void setKeysLeft(uint64_t uKeys);
State current();

// The passes a balanced merge of uWays ways takes to join uRuns runs into
// one: the least P with uWays^P >= uRuns, 0 for one run or none.
uint64_t mergePasses(uint64_t uRuns, uint64_t uWays);

// The quicksort's work left, estimated from what it still has to partition.
// beginPartitions: uKeys keys to sort, with an area of uAreaKeys keys;
// partitioned: a step over uStretch keys left pieces of uLower and uUpper
// keys still to partition (the rest is in place). A stretch of n keys is
// expected to move about 2n * (1 + log2(n / area)) keys: a step reads and
// writes its n keys once, settles what the area holds at its end and leaves
// two pieces of about half the rest; a stretch the area holds takes one
// step, a key alone none. Each step puts the pieces it really left in place
// of its stretch, so the estimate follows the sort, and it never counts
// less than the 2n keys of the step under way.
void beginPartitions(uint64_t uKeys, uint64_t uAreaKeys);
void partitioned(uint64_t uStretch, uint64_t uLower, uint64_t uUpper);
// The keys a quicksort of uKeys keys is expected to move, as above.
uint64_t expectedPartitionMoves(uint64_t uKeys, uint64_t uAreaKeys);

// Told of each stage as it ends (the next one begins, or the sort ends),
// with its final figures: for tests and logs.
typedef void (*StageObserver)(const State& finished);
void setStageObserver(StageObserver observer);

// The stages ended since the last call, oldest first, and forgets them;
// reset() ends the stage under way.
std::vector<StageTime> takeStageTimes();

// Percent of the stage done (0 to 100), or -1 when its size is not known.
int stagePercent(const State& state);
// Per mille of the whole sort done, or -1 when its total is not known: at
// most 999 while it runs (read-ahead may reach the total before the last
// key is written), so that only a sort that ended shows as done.
int sortPerMille(const State& state);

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
