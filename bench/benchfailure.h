#ifndef SORTBENCH_BENCHFAILURE_H
#define SORTBENCH_BENCHFAILURE_H

#include <stdexcept>
#include <string>

// How the bench stops when it cannot go on: a refused setting found late,
// a file or a process it could not make, a sort that failed.
//
// Errors: fail throws Failure; main prints "sortbench-bench: MESSAGE" and
// ends with status 2.
namespace Bench
{
// A failure of the bench itself: main prints it and ends with status 2.
class Failure : public std::runtime_error
{
public:
    explicit Failure(const std::string& sMessage) : std::runtime_error(sMessage) {}
};

[[noreturn]] void fail(const std::string& sMessage);
}

#endif
