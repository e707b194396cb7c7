#ifndef SORTBENCH_METHODWORDS_H
#define SORTBENCH_METHODWORDS_H

#include <string>

#include "jobs/expectedfigures.h"
#include "jobs/methods.h"
#include "runtime/sortcounters.h"

// The terminal tools' words for what differs between methods, chosen from
// the facts of a method's row (in place or not, its kinds of stage), so a
// new method of a known kind needs no words of its own, but for its
// textbook figures, which are its own (the switch names every method).
namespace MethodWords
{
// sort's refusal of --output for a method that sorts its file in place:
// "--output is for the merge methods; the quicksort sorts FILE in place".
std::string outputRefusal(SortJob::Method method);
// A stopped sort, for its one line: what became of its input sShownFile.
std::string interruptedText(SortJob::Method method, const std::string& sShownFile);
// The runs and steps of a finished sort, each followed by ", ": "initial
// runs: 12, passes: 2, " or "partition steps: 31, "; empty for a method that
// makes none of them.
std::string shapeText(SortJob::Method method, const SortStatistics::Figures& figures);
// What follows the result's path: " (sorted in place)" or nothing.
const char* resultNote(SortJob::Method method);
// Its textbook figures with what the budget becomes and the formulas, for
// the runs table's "expected:" line: "S = 50,000,000 keys a chunk, runs
// ceil(N / S) = 3, passes ceil(log3 3) = 1, moved/N 2.00".
std::string expectedFigures(const SortJob::ExpectedFigures& expected);
}

#endif
