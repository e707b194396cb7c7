#include "runtime/sortfailure.h"

#include <cerrno>
#include <system_error>

SortInterrupted::SortInterrupted() : std::runtime_error("interrupted") {}

SortBusy::SortBusy(const std::string& sWhat) : std::runtime_error(sWhat) {}

InputChanged::InputChanged(const std::string& sWhat)
    : std::system_error(EIO, std::generic_category(), sWhat), sMessage(sWhat)
{
}

InputChanged InputChanged::fewerKeys(const std::string& sFileName, uint64_t uHeld, uint64_t uCounted)
{
    return InputChanged(sFileName + ": the input changed while it was sorted (" + std::to_string(uHeld) +
                        " keys instead of " + std::to_string(uCounted) + ")");
}

const char* InputChanged::what() const noexcept
{
    return sMessage.c_str();
}

void throwSystemError(const std::string& sWhat)
{
    throwSystemError(errno != 0 ? errno : EIO, sWhat);
}

void throwSystemError(int iError, const std::string& sWhat)
{
    throw std::system_error(iError, std::generic_category(), sWhat);
}

namespace
{
// The one code of the stream category: a transfer failed, and no system
// call did.
const int STREAM_FAILED = 1;

class StreamCategory : public std::error_category
{
public:
    const char* name() const noexcept override { return "sortbench stream"; }
    // The same words as an I/O error's, so that a message reads alike
    // whichever way the transfer failed.
    std::string message(int) const override { return std::generic_category().message(EIO); }
    std::error_condition default_error_condition(int) const noexcept override
    {
        return std::make_error_condition(std::errc::io_error);
    }
};
}

const std::error_category& streamCategory()
{
    static const StreamCategory category;
    return category;
}

void throwStreamFailure(const std::ios& stream, const std::string& sWhat)
{
    // A failed read(2) sets badbit; eofbit without it is a read that found
    // no more bytes.
    if (stream.eof() && !stream.bad())
        throw std::system_error(STREAM_FAILED, streamCategory(), sWhat);
    throwStreamFailure(sWhat);
}

void throwStreamFailure(const std::string& sWhat)
{
    if (errno != 0)
        throwSystemError(errno, sWhat);
    throw std::system_error(STREAM_FAILED, streamCategory(), sWhat);
}

int errnoOf(const std::error_code& code)
{
    const std::error_condition condition = code.default_error_condition();
    return condition.category() == std::generic_category() ? condition.value() : EIO;
}
