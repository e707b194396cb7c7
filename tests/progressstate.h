#ifndef SORTBENCH_TESTS_PROGRESSSTATE_H
#define SORTBENCH_TESTS_PROGRESSSTATE_H

#include <cstdint>

#include "runtime/sortprogress.h"

// A sort's progress at one moment, for the tests of the texts that report
// it: the stage's step and keys, then the whole sort's keys (0: not known).
SortProgress::State progressState(SortProgress::Stage stage, uint64_t uStep, uint64_t uSteps, uint64_t uKeysDone,
                                  uint64_t uKeysTotal, uint64_t uSortKeysDone = 0, uint64_t uSortKeysTotal = 0);

#endif
