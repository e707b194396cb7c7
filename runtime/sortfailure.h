#ifndef SORTBENCH_SORTFAILURE_H
#define SORTBENCH_SORTFAILURE_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>

// Errors in the core (runtime, keys, buffers, sorters): every failure is an
// exception, never a return code: std::system_error with its errno for a
// failed transfer, or one of the classes below. Nothing in the core exits.
//
// Why a sort stopped before it finished, besides a failed transfer, which
// the buffers and work files report as std::system_error with its errno.
// The sorters throw these to the front ends' shared rules (SortJob); every
// owner of a file on the way out puts it right as the exception passes.

// A stop was asked for (a signal, or the window closing).
class SortInterrupted : public std::runtime_error
{
public:
    SortInterrupted();
};

// Another sort already works on the same folder or the same input file.
class SortBusy : public std::runtime_error
{
public:
    explicit SortBusy(const std::string& sWhat);
};

// The input is not the file it was when the sort began (it shrank, was
// rewritten or replaced): the result would be of neither version. An I/O
// error (EIO) for callers that only tell failures by errno; its message is
// only what happened, with no system error's words, as none occurred.
class InputChanged : public std::system_error
{
public:
    explicit InputChanged(const std::string& sWhat);
    // The file holds fewer keys than the front end counted before the sort.
    static InputChanged fewerKeys(const std::string& sFileName, uint64_t uHeld, uint64_t uCounted);
    const char* what() const noexcept override;

private:
    std::string sMessage;
};

// Throws std::system_error for the current errno, naming what failed.
[[noreturn]] void throwSystemError(const std::string& sWhat);
[[noreturn]] void throwSystemError(int iError, const std::string& sWhat);

#endif
