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
// The same in a line, under Sort! with what the budget becomes ("previsto:
// S = 50 000 000 chaves · 3 sequências · 1 passo · movidas/N 2.00"), and
// without it beside the measured figures.
QString expectedBrief(const SortJob::ExpectedFigures& expected, bool isWithCapacity);
// "sequências de cerca de H chaves, não 2H: a entrada está em ordem
// inversa", and in short for a line: "sequências de H, não 2H: entrada
// invertida".
QString noteText(SortJob::Note note);
QString shortNoteText(SortJob::Note note);
// The notes on a sort's figures against the expected ones, joined; empty
// when there is none.
QString notesText(const SortJob::ExpectedFigures& expected, const SortStatistics::Figures& measured,
                  bool isShort = false);

#endif
