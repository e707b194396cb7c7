/*
 * Turns IoCount's running totals into stage and whole-sort progress, kept in the current session's
 * Record. A stage's figures are differences between the totals at its start and at its end, so
 * those totals must not be zeroed while a stage is under way. Beginning a stage or resetting first
 * closes the stage before it. The done counts are derived on demand by current(), and the percent,
 * per mille and time-left functions work only on the State handed to them.
 */
#include "runtime/sortprogress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "runtime/sortcounters.h"
#include "runtime/sortsession.h"

namespace SortProgress
{
namespace
{
typedef std::chrono::steady_clock Clock;
StageObserver stageObserver = nullptr;

Record& record()
{
    return SortSession::current().progressRecord();
}

uint64_t keysMoved()
{
    const IoCount::Totals totals = IoCount::totals();
    return totals.uKeysRead + totals.uKeysWritten;
}

void markStageStart(Record& progress)
{
    progress.stageStartTime = Clock::now();
    const IoCount::Totals totals = IoCount::totals();
    progress.uStageStartRead = totals.uKeysRead;
    progress.uStageStartWritten = totals.uKeysWritten;
    progress.uStageStartSync = SortStatistics::figures().uSyncNanoseconds;
}
}

namespace
{
void endStage(Record& progress)
{
    // Nothing is recorded when no stage is under way, as on a second reset() in a row.
    if (progress.state.stage == Stage::None)
        return;
    const IoCount::Totals totals = IoCount::totals();
    const uint64_t uSync = SortStatistics::figures().uSyncNanoseconds - progress.uStageStartSync;
    StageTime time;
    time.stage = progress.state.stage;
    time.uStep = progress.state.uStep;
    // A stage of 5 s with 2 s of syncs counts as 3 s.
    time.seconds = std::max(0.0, std::chrono::duration<double>(Clock::now() - progress.stageStartTime).count() -
                                     double(uSync) / 1e9);
    time.uKeysRead = totals.uKeysRead - progress.uStageStartRead;
    time.uKeysWritten = totals.uKeysWritten - progress.uStageStartWritten;
    progress.aStageTime.push_back(time);
    // The state still describes the finished stage here, because the callers overwrite it only
    // after this returns.
    if (stageObserver != nullptr)
        stageObserver(SortProgress::current());
}
}

void setStageObserver(StageObserver observer)
{
    stageObserver = observer;
}

void reset()
{
    Record& progress = record();
    // Must precede the clearing below, which wipes the stage and step it records. The list of
    // stage times survives a reset until takeStageTimes() empties it.
    endStage(progress);
    progress.state = State();
    progress.uStageStart = keysMoved();
    progress.uPartitionArea = 0;
    progress.uPendingMoves = 0;
}

void beginStage(Stage stage, uint64_t uStep, uint64_t uSteps, uint64_t uKeysTotal)
{
    Record& progress = record();
    endStage(progress);
    progress.state.stage = stage;
    progress.state.uStep = uStep;
    progress.state.uSteps = uSteps;
    progress.state.uKeysTotal = uKeysTotal;
    progress.uStageStart = keysMoved();
    markStageStart(progress);
}

void setSortTotal(uint64_t uKeys)
{
    record().state.uSortKeysTotal = uKeys;
}

void setKeysLeft(uint64_t uKeys)
{
    // With 300 keys moved and 700 left the total becomes 1000, on the same scale as uSortKeysDone.
    record().state.uSortKeysTotal = keysMoved() + uKeys;
}

uint64_t mergePasses(uint64_t uRuns, uint64_t uWays)
{
    // For 10 runs and 4 ways uJoined goes 1, 4, 16, so two passes. With fewer than two ways it
    // could never grow, and the result is 0.
    uint64_t uPasses = 0;
    // Counted in integers: a floating-point logarithm can land on the
    // wrong side of a power.
    for (uint64_t uJoined = 1; uJoined < uRuns && uWays > 1; uJoined *= uWays)
        ++uPasses;
    return uPasses;
}

uint64_t expectedPartitionMoves(uint64_t uKeys, uint64_t uAreaKeys)
{
    // A step ends with up to uAreaKeys - 1 keys in the area, written in
    // place; the pieces are taken level by level, as equal halves.
    const double settled = double(std::max<uint64_t>(uAreaKeys, 2) - 1);
    // With 30 keys and an area of 11, settled is 10: the first level moves 60, two pieces of 10
    // move 40 more and end the loop, giving 100.
    double stretch = double(uKeys);
    double stretches = 1.0;
    double moves = 0.0;
    while (stretch >= 2.0)
    {
        moves += 2.0 * stretch * stretches;
        if (stretch <= settled)
            break;
        stretch = (stretch - settled) / 2.0;
        stretches *= 2.0;
    }
    return uint64_t(std::llround(moves));
}

void beginPartitions(uint64_t uKeys, uint64_t uAreaKeys)
{
    Record& progress = record();
    progress.uPartitionArea = uAreaKeys;
    progress.uPendingMoves = expectedPartitionMoves(uKeys, uAreaKeys);
    progress.state.isSortTotalEstimated = true;
    setKeysLeft(progress.uPendingMoves);
}

void partitioned(uint64_t uStretch, uint64_t uLower, uint64_t uUpper)
{
    // The step's stretch gives way to its pieces, and what it moved is done.
    Record& progress = record();
    const uint64_t uArea = progress.uPartitionArea;
    const uint64_t uStep = expectedPartitionMoves(uStretch, uArea);
    // Cancels the estimate added when this stretch became pending, which matches only for the same
    // key count and area; the min keeps the unsigned count from wrapping.
    progress.uPendingMoves -= std::min(progress.uPendingMoves, uStep);
    progress.uPendingMoves += expectedPartitionMoves(uLower, uArea) + expectedPartitionMoves(uUpper, uArea);
    setKeysLeft(progress.uPendingMoves);
}

std::vector<StageTime> takeStageTimes()
{
    std::vector<StageTime> aTaken;
    aTaken.swap(record().aStageTime);
    return aTaken;
}

State current()
{
    const Record& kept = SortSession::current().progressRecord();
    State now = kept.state;
    const uint64_t uMoved = keysMoved();
    // Read-ahead may pass a stage's end by a block; the percent stops at 100.
    now.uKeysDone = uMoved - std::min(uMoved, kept.uStageStart);
    // Without a total the plain count is reported, uncapped.
    now.uSortKeysDone = now.uSortKeysTotal > 0 ? std::min(uMoved, now.uSortKeysTotal) : uMoved;
    return now;
}

int stagePercent(const State& state)
{
    if (state.uKeysTotal == 0)
        return -1;
    return int(std::min<uint64_t>(100, state.uKeysDone * 100 / state.uKeysTotal));
}

int sortPerMille(const State& state)
{
    if (state.uSortKeysTotal == 0)
        return -1;
    return int(std::min<uint64_t>(999, state.uSortKeysDone * 1000 / state.uSortKeysTotal));
}

int64_t secondsLeft(const State& state, double seconds)
{
    if (state.uSortKeysTotal == 0 || state.uSortKeysDone == 0 || state.uSortKeysDone >= state.uSortKeysTotal)
        return -1;
    // After 30 s with 200 of 800 keys done, 30 * 600 / 200 gives 90 s.
    const double left = seconds * double(state.uSortKeysTotal - state.uSortKeysDone) / double(state.uSortKeysDone);
    // Whole seconds, at least one: a sort that is not done has time left.
    return std::max<int64_t>(1, std::llround(left));
}

std::string elapsedText(double seconds)
{
    char sText[32];
    std::snprintf(sText, sizeof sText, "%.1f s", seconds);
    return sText;
}

std::string durationText(int64_t iSeconds)
{
    // The type that %lld expects, whatever int64_t is on the platform.
    const long long iLeft = iSeconds;
    char sText[64];
    // From an hour up the seconds are cut off, not rounded: 7199 gives "1 h 59 min".
    if (iLeft < 60)
        std::snprintf(sText, sizeof sText, "%lld s", iLeft);
    else if (iLeft < 3600)
        std::snprintf(sText, sizeof sText, "%lld min %02lld s", iLeft / 60, iLeft % 60);
    else
        std::snprintf(sText, sizeof sText, "%lld h %02lld min", iLeft / 3600, iLeft % 3600 / 60);
    return sText;
}
}
