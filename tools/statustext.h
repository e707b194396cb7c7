#ifndef SORTBENCH_STATUSTEXT_H
#define SORTBENCH_STATUSTEXT_H

#include <string>

#include "runtime/sortprogress.h"

// The words of sortbench-cli's live status line: the method, the stage,
// how much of the stage is done, the time so far and, once the whole sort's
// size is known and some of it is done, the time left. A figure that is
// not known is left out, never guessed.
namespace StatusText
{
// For example "multiway | merge pass 2 of 3 | 38% | 14.0 s | about 9 s left".
// isFinished: the sort has ended well, so its last stage is done (100%) and
// nothing is left.
std::string line(const char* sMethod, const SortProgress::State& state, double seconds, bool isFinished);

// The stage alone: "run generation", "merge pass 2 of 3", "merge pass 2",
// "merge phase 3 of 9", "partition step 12", "starting".
std::string stage(const SortProgress::State& state);

// "about 9 s left", "about 2 min 05 s left", "about 1 h 03 min left", or ""
// when the sort's total or its progress is not known yet.
std::string timeLeft(const SortProgress::State& state, double seconds);
}

#endif
