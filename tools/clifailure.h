#ifndef SORTBENCH_CLIFAILURE_H
#define SORTBENCH_CLIFAILURE_H

#include <stdexcept>
#include <string>

#include "cmdline/commandline.h"

// How a sortbench-cli command ends early, and the program's name that
// begins each of its messages.
//
// Errors: a command ends early by throwing Failure (its message and one of
// the statuses of CommandLine::ExitStatus); main prints it and exits. A
// std::system_error that reaches main (a key file that could not be
// written or copied) is a failure too, with status 1.
namespace Cli
{
extern const char* const PROGRAM;

// A one-line error (what()) and a non-zero exit.
class Failure : public std::runtime_error
{
public:
    Failure(const std::string& sMessage, int iStatus);
    int status() const;

private:
    int iStatus;
};

[[noreturn]] void fail(const std::string& sMessage, int iStatus = CommandLine::ExitStatus::USAGE);
}

#endif
