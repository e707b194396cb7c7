/*
 * Copies its seven arguments unchanged into the matching fields of a SortProgress::State, checking
 * nothing, so a test can set up any mix of figures directly.
 */
#include "progressstate.h"

SortProgress::State progressState(SortProgress::Stage stage, uint64_t uStep, uint64_t uSteps, uint64_t uKeysDone,
                                  uint64_t uKeysTotal, uint64_t uSortKeysDone, uint64_t uSortKeysTotal)
{
    SortProgress::State state;
    state.stage = stage;
    state.uStep = uStep;
    state.uSteps = uSteps;
    state.uKeysDone = uKeysDone;
    state.uKeysTotal = uKeysTotal;
    state.uSortKeysDone = uSortKeysDone;
    state.uSortKeysTotal = uSortKeysTotal;
    return state;
}
