#ifndef SORTBENCH_SORTFAILURE_H
#define SORTBENCH_SORTFAILURE_H

#include <cstdint>
#include <ios>
#include <stdexcept>
#include <string>
#include <system_error>

// Errors in the core (runtime, keys, buffers, sorters): every failure is an
// exception, never a return code: std::system_error with its errno for a
// failed system call or transfer (or the stream code below), or one of the
// classes below. Nothing in the core exits.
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

// Throws std::system_error for the errno that the failed system call just
// left, naming what failed.
[[noreturn]] void throwSystemError(const std::string& sWhat);
[[noreturn]] void throwSystemError(int iError, const std::string& sWhat);

// A stream transfer (iostream or C stdio) keeps no cause of its own, and
// errno holds whatever the last call to set it left. So a transfer clears
// errno right before it starts; after a failure, an errno that is set again
// is the transfer's own system error, and one still 0 means that no system
// call failed (a short read at a file's end, a stream that had failed
// before or never opened). That failure gets a code of its own, in the
// category below, whose message is an I/O error's and which compares equal
// to std::errc::io_error.
const std::error_category& streamCategory();
// Throws std::system_error for a failed stream transfer begun with errno
// cleared: the errno it set, else the stream's own code. A read that ran
// into the end of the file without a system error is the stream's own
// failure, whatever errno holds.
[[noreturn]] void throwStreamFailure(const std::ios& stream, const std::string& sWhat);
[[noreturn]] void throwStreamFailure(const std::string& sWhat);

// The errno that a failure's code stands for, for texts and tests that
// speak errno: its own for a system error, EIO for a stream's own failure.
int errnoOf(const std::error_code& code);

#endif
