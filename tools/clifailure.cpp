#include "tools/clifailure.h"

namespace Cli
{
const char* const PROGRAM = "sortbench-cli";

Failure::Failure(const std::string& sMessage, int iStatus) : std::runtime_error(sMessage), iStatus(iStatus) {}

int Failure::status() const
{
    return iStatus;
}

void fail(const std::string& sMessage, int iStatus)
{
    throw Failure(sMessage, iStatus);
}
}
