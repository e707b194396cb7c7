#ifndef SORTBENCH_COMPARECOMMAND_H
#define SORTBENCH_COMPARECOMMAND_H

#include <string>
#include <vector>

namespace Cli
{
// sortbench-cli compare: every method asked for on a private copy of each
// file, measured in a child process, verified and reported. Returns 0; a
// failure throws Failure, and a usage error exits at once with status 2.
int runCompare(const std::vector<std::string>& aArgument);
}

#endif
