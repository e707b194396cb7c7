#ifndef SORTBENCH_STATUSLINE_H
#define SORTBENCH_STATUSLINE_H

#include <string>

#include "jobs/sortjob.h"

namespace Cli
{
// A live status line on a terminal: the method, its stage, how much of the
// stage is done, the time so far and the time left where it can be told,
// redrawn in place at the sorters' pump points. A sort that ends well shows
// its last stage at 100% before the line is cleared for the result lines,
// which say the same in full; off a terminal nothing is drawn.
namespace Status
{
// sFile, when given, leads the line ("keys.bin: multiway | ..."), for
// compare's many sorts; a long name is shortened to its end.
void begin(SortJob::Method method, const std::string& sFile = "");
// isSorted: the sort ended well, so its last stage is complete.
void end(bool isSorted);
}
}

#endif
