#ifndef SORTBENCH_INTERRUPTION_H
#define SORTBENCH_INTERRUPTION_H

#include <csignal>
#include <string>
#include <sys/types.h>

namespace Cli
{
// Interruption (Ctrl-C, a polite kill, a closed terminal). A running sort
// is asked to stop at its next pump point: a merge then removes its work
// files, and the in-place quicksort puts every key it holds back into the
// file. Outside a sort, the files of a comparison are removed at once.
namespace Interruption
{
// Set while a sort runs in this process.
extern volatile sig_atomic_t isSorting;
// The child process being waited for, killed on a signal; 0 for none.
extern volatile pid_t child;

// Paths to remove if interrupted: files first, their directory last.
void removeOnInterrupt(const std::string& sPath);
void forgetPaths();
void install();
// The child of a comparison dies on a signal, and with its parent.
void resetInChild();
}
}

#endif
