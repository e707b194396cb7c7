#ifndef SORTBENCH_SORTCOMMAND_H
#define SORTBENCH_SORTCOMMAND_H

#include <string>
#include <vector>

namespace Cli
{
// sortbench-cli sort: one key file with one method, in this process, as the
// window sorts it. Returns 0; a failure throws Failure, and a usage error
// exits at once with status 2.
int runSort(const std::vector<std::string>& aArgument);
}

#endif
