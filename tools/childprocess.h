#ifndef SORTBENCH_CHILDPROCESS_H
#define SORTBENCH_CHILDPROCESS_H

#include <string>
#include <vector>

// The programs sortbench-cli runs (gnuplot): forked and executed without a
// shell, with the stop signals back to their defaults, killed when the
// tool dies, and known to the interruption while they run, so that a stop
// kills them too.
namespace Cli
{
// Runs a program with an argument list (no shell) in sDirectory, its
// output discarded; true when it exits with status 0.
bool runProgram(const std::vector<std::string>& aArgument, const std::string& sDirectory);
}

#endif
