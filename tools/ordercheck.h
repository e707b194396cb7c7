#ifndef SORTBENCH_ORDERCHECK_H
#define SORTBENCH_ORDERCHECK_H

#include <cstdint>
#include <string>

// Where a key file first breaks its order, for check's verdict and for
// sort's check of its result: the sortedness check, with a file that
// cannot be read turned into the command's failure.
namespace Cli
{
// Where the first uKeyCount keys of sFileName first break their order (-1
// when they are in order); a file that cannot be read fails the command
// with "SHOWN: cannot be read: REASON" and iStatus.
int64_t firstOutOfOrder(const std::string& sFileName, const std::string& sShownName, uint64_t uKeyCount, int iStatus);
}

#endif
