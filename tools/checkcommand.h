#ifndef SORTBENCH_CHECKCOMMAND_H
#define SORTBENCH_CHECKCOMMAND_H

#include <string>
#include <vector>

namespace Cli
{
// sortbench-cli check: whether a key file is sorted. Returns 0 sorted, 1 not
// sorted; an error throws Failure with status 2, and a usage error exits at
// once with status 2.
int runCheck(const std::vector<std::string>& aArgument);
}

#endif
