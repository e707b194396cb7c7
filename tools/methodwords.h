#ifndef SORTBENCH_METHODWORDS_H
#define SORTBENCH_METHODWORDS_H

#include <string>

#include "jobs/methods.h"
#include "runtime/sortcounters.h"

// The terminal tools' words for what differs between methods, chosen from
// the facts of a method's row (in place or not, its kinds of stage), so a
// new method of a known kind needs no words of its own. The expected
// figures' words are the runs table's (tools/runstable.h).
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
}

#endif
