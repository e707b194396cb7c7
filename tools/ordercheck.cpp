#include "tools/ordercheck.h"

#include <cstring>
#include <system_error>

#include "runtime/sortfailure.h"
#include "sorters/checksort.h"
#include "tools/clifailure.h"

namespace Cli
{
int64_t firstOutOfOrder(const std::string& sFileName, const std::string& sShownName, uint64_t uKeyCount, int iStatus)
{
    try
    {
        return CheckSort().firstOutOfOrder(sFileName.c_str(), uKeyCount);
    }
    catch (const std::system_error& error)
    {
        // Keys that could not be read are neither in order nor out of it.
        fail(sShownName + ": cannot be read: " + std::strerror(errnoOf(error.code())), iStatus);
    }
}
}
