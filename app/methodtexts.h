#ifndef SORTBENCH_METHODTEXTS_H
#define SORTBENCH_METHODTEXTS_H

#include <QString>

#include "jobs/methods.h"

// The window's words for a method, beside the facts of its row in
// jobs/methods.cpp: what its buffer setting does, and the names of the
// figures it measures. A method without its own words fails to compile here
// (the switch in bufferHelp names every method).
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
}

#endif
