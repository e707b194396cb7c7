#ifndef SORTBENCH_PUMPOVERHEAD_H
#define SORTBENCH_PUMPOVERHEAD_H

#include "bench/benchoptions.h"
#include "keyfiles/keyfile.h"

// What the event pumping costs a sort (--pump-overhead): each method with a
// live application whose events are pumped, and with the pump disabled.
namespace Bench
{
// Runs each method twice and prints both runs' lines and the difference.
// Needs the application object (a QApplication) made before.
void measurePumpOverhead(const Options& options, const KeyFile::Histogram& inputCounts);
}

#endif
