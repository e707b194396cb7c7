#ifndef SORTBENCH_EXPECTEDTEXT_H
#define SORTBENCH_EXPECTEDTEXT_H

#include <QString>

#include "jobs/expectedfigures.h"

// The window's words for the textbook's figures of a sort (ExpectedFigures)
// and for what a sort measured far from them.

// The whole of it, with what the budget becomes and the formulas, for
// example "Previsto: S = 50 000 000 chaves por sequência · sequências
// ⌈N/S⌉ = 3 · passos ⌈log₃ 3⌉ = 1 · movidas/N 2.00".
QString expectedText(const SortJob::ExpectedFigures& expected);
// Only the figures a sort's line shows, to stand beside the measured ones:
// "previsto: 3 sequências · 1 passo · movidas/N 2.00".
QString expectedBrief(const SortJob::ExpectedFigures& expected);
// "entrada já ordenada: 1 sequência", ...
QString noteText(SortJob::Note note);
// The notes on a sort's figures against the expected ones, joined; empty
// when there is none.
QString notesText(const SortJob::ExpectedFigures& expected, const SortStatistics::Figures& measured);

#endif
