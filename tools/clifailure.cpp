/*
 * Carries a command's error line and exit status together in one exception, which fail() throws.
 */
#include "tools/clifailure.h"

namespace Cli
{
const char* const PROGRAM = "sortbench-cli";

Failure::Failure(const std::string& sMessage, int iExitStatus) : std::runtime_error(sMessage), iStatus(iExitStatus) {}

int Failure::status() const
{
    return iStatus;
}

void fail(const std::string& sMessage, int iStatus)
{
    throw Failure(sMessage, iStatus);
}
}
