#ifndef SORTBENCH_LONGPATH_H
#define SORTBENCH_LONGPATH_H

#include <string>

// Paths that stay valid at any depth: a folder deeper than PATH_MAX has no
// absolute path that the system takes, so such a folder is reached through
// a descriptor held open to it.
//
// Errors: a working directory that cannot be told fails the command
// (Cli::Failure, with the reason).
namespace Cli
{
// The working directory: its absolute path, or where that is longer than
// the system takes, a path through a descriptor held open to it.
std::string currentDirectory();
// The absolute form of a path, resolved against the working directory now;
// it stays valid after a chdir, at any depth (see currentDirectory).
std::string absolutePath(const std::string& sPath);
}

#endif
