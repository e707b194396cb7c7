#ifndef SORTBENCH_PROGRESSTEXT_H
#define SORTBENCH_PROGRESSTEXT_H

#include <QString>

#include "runtime/sortprogress.h"

class QProgressBar;

// The window's words for how far a sort is, seconds into it, for example
// "Intercalação: passo 1 de 2 · 60 % · 14.0 s · faltam cerca de 9 s": the
// stage, the whole sort's share done, the time so far and the time left,
// the terminal status line's figures from the same code. Before the sort's
// size is known (a merge's run generation, but the multiway's) the share is
// the stage's, named as such ("45 % desta etapa"); the quicksort's share is
// an estimate ("cerca de 40 %"). What the sorter cannot know (the
// quicksort's steps, the time left of a sort whose total is not known) is
// left out, never guessed; no stage yet, no text.
QString progressText(const SortProgress::State& state, double seconds);

// The busy bar fills with the whole sort's share once it is known (per
// mille, with the text's percent on it) and stays busy, range (0, 0),
// until then.
void showShare(QProgressBar* bar, const SortProgress::State& state);

#endif
