#ifndef SORTBENCH_PROGRESSTEXT_H
#define SORTBENCH_PROGRESSTEXT_H

#include <QString>

#include "runtime/sortprogress.h"

// The window's words for how far a sort is, for example "Intercalação:
// passo 1 de 2 · 38 %". What the sorter cannot know (the passes of
// replacement selection, the quicksort's steps) is left out, never guessed.
QString progressText(const SortProgress::State& state);

#endif
