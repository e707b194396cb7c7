#ifndef SORTBENCH_STALLMEASURE_H
#define SORTBENCH_STALLMEASURE_H

#include "bench/benchoptions.h"
#include "keyfiles/keyfile.h"

// How long the window would go without repainting during a sort (--stall):
// each method under a live application with a 10 ms timer, whose longest
// gap between two ticks is the longest time the window would not repaint
// or react, with the number of real event pumps.
namespace Bench
{
// Runs each method once and prints its run's line and its longest gap.
// Needs the application object (a QApplication) made before.
void measureStalls(const Options& options, const KeyFile::Histogram& inputCounts);
}

#endif
