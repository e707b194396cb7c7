#ifndef SORTBENCH_RECOVERCOMMAND_H
#define SORTBENCH_RECOVERCOMMAND_H

#include <string>
#include <vector>

namespace Cli
{
// sortbench-cli recover: makes a file whole again from the journal an
// interrupted in-place sort left beside it, and nothing else. Returns 0
// when the file was restored or had no journal; a journal left alone or a
// failure throws Failure (status 1), a usage error exits with status 2.
int runRecover(const std::vector<std::string>& aArgument);

// What sort and check do first with each file they are given: a file with
// an interrupted sort's journal is restored, with one line on standard
// error. A journal of another file, or one that a running sort holds, is
// left alone (said on standard error); a failed recovery fails the command.
void recoverFirst(const std::string& sFileName, const std::string& sShownName);
}

#endif
