#ifndef SORTBENCH_PROGRESSTEXT_H
#define SORTBENCH_PROGRESSTEXT_H

#include <QString>

#include "runtime/sortprogress.h"

// The window's words for how far a sort is, seconds into it, for example
// "Intercalação: passo 1 de 2 · 38 % · 14.0 s · faltam cerca de 9 s". The
// time so far and the time left are the terminal status line's figures,
// from the same code. What the sorter cannot know (the passes of
// replacement selection, the quicksort's steps, the time left of a sort
// whose total is not known) is left out, never guessed; no stage yet, no
// text.
QString progressText(const SortProgress::State& state, double seconds);

#endif
