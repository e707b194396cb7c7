#ifndef SORTBENCH_STATUSTEXT_H
#define SORTBENCH_STATUSTEXT_H

#include <string>

#include "runtime/sortprogress.h"

// The words of sortbench-cli's live status line: the method, the stage,
// how much of the whole sort is done, the time so far and the time left,
// once the whole sort's size is known and some of it is done. Before that,
// the share of the stage, named as such; the quicksort's share and time
// left are estimates, and say "about". A figure that is not known is left
// out, never guessed.
namespace StatusText
{
// For example "multiway | merge pass 2 of 3 | 60% | 14.0 s | about 9 s left"
// or "replacement | run generation | 45% of this stage | 1.0 s".
// isFinished: the sort has ended well, so it is done (100%) and nothing is
// left.
std::string line(const char* sMethod, const SortProgress::State& state, double seconds, bool isFinished);

// The stage alone: "run generation", "merge pass 2 of 3", "merge pass 2",
// "merge phase 3 of 9", "partition step 12", "starting".
std::string stage(const SortProgress::State& state);

// "60%", "about 40%" (an estimate), "45% of this stage" (the sort's size
// not known yet), "100%" once finished, or "" when nothing is known.
std::string share(const SortProgress::State& state, bool isFinished);

// "about 9 s left", "about 2 min 05 s left", "about 1 h 03 min left", or ""
// when the sort's total or its progress is not known yet.
std::string timeLeft(const SortProgress::State& state, double seconds);
}

#endif
