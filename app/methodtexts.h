#ifndef SORTBENCH_METHODTEXTS_H
#define SORTBENCH_METHODTEXTS_H

#include <QString>

#include "jobs/expectedfigures.h"
#include "jobs/methods.h"

// The window's words for a method, beside the facts of its row in
// jobs/methods.cpp: what its buffer setting does, the names of the figures
// it measures and the words of its textbook figures. A method without its
// own words fails to compile here (the switches name every method).
namespace MethodTexts
{
// What the buffer setting does for the method, under the buffer spin box's
// maximum in its tool tip (from the sorter's capacity rules: the setting
// counts bytes, the buffers keys).
QString bufferHelp(SortJob::Method method);
// The figures line's name for the initial runs, empty for a method that
// makes none.
QString runsLabel(SortJob::Method method);
// The figures line's name for its steps (passes, phases or partition
// steps), from their kind; empty for a method that takes none.
QString stepsLabel(SortJob::Method method);

// Its textbook figures with what the budget becomes and the formulas, for
// expectedText(): "S = 50 000 000 chaves por sequência · sequências ⌈N/S⌉ =
// 3 · passos ⌈log₃ 3⌉ = 1 · movidas/N 2.00".
QString expectedFigures(const SortJob::ExpectedFigures& expected);
// What the budget becomes, in short ("S = 50 000 000 chaves"), and the
// figures in short ("3 sequências · 1 passo · movidas/N 2.00"), for
// expectedBrief().
QString expectedCapacity(const SortJob::ExpectedFigures& expected);
QString expectedBriefFigures(const SortJob::ExpectedFigures& expected);
}

#endif
