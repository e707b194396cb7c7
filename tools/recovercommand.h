#ifndef SORTBENCH_RECOVERCOMMAND_H
#define SORTBENCH_RECOVERCOMMAND_H

#include <string>
#include <vector>

namespace Cli
{
// sortbench-cli recover [--discard] FILE: makes a file whole again from the
// journal an interrupted in-place sort left beside it, or removes that
// journal, and nothing else. Returns 0 when the file was restored, the
// journal discarded, or there was none; a journal left alone or a failure
// throws Failure (status 1); a missing file, a refusal or a usage error,
// status 2.
int runRecover(const std::vector<std::string>& aArgument);

// What sort, check and compare do first with each file they are given:
// nothing is ever written. A journal of an interrupted sort (or one of the
// user's that no longer fits the file) stops the command with the way out
// (status 2): its keys are incomplete. Anything under the journal's name
// that is not the user's journal is said once and ignored, unless the
// command is an in-place sort (isInPlaceSort), which needs the name for its
// own journal and refuses.
void requireNoJournal(const std::string& sFileName, const std::string& sShownName, bool isInPlaceSort);
}

#endif
