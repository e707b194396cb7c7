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
    // A stream may fail without setting errno (a short read at a file's
    // end); an unknown cause is reported as an I/O error, never as success.
    throwSystemError(errno != 0 ? errno : EIO, sWhat);
}

void throwSystemError(int iError, const std::string& sWhat)
{
    throw std::system_error(iError, std::generic_category(), sWhat);
}
