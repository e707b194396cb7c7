/*
 * Throws the message as a Failure, so fail never returns.
 */
#include "bench/benchfailure.h"

namespace Bench
{
void fail(const std::string& sMessage)
{
    throw Failure(sMessage);
}
}
