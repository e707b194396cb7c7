/*
 * Works out how many keys to sort, refuses files a method cannot take, and starts the sorter. The
 * checks look at the file system without changing it, and runSort does not repeat them, so a
 * caller runs checkInput first and, after a merge, isOutputComplete. The one piece of shared state
 * is runner, which diverts runSort.
 */
#include "sortjob.h"

#include <sys/stat.h>
#include <unistd.h>

#include "../sorters/balancedmerge_multipath.h"
#include "../sorters/balancedmerge_replacementselection.h"
#include "../sorters/polyphasemerge.h"
#include "../sorters/quicksort.h"
#include "../sorters/workfiles.h"

namespace SortJob
{
namespace
{
Runner runner = nullptr;

unsigned workFileCount(Method method)
{
    return method == Method::Polyphase ? 3 : 6;
}
}

bool keyCount(int64_t iFileSizeBytes, double percent, uint32_t& uKeyCount)
{
    // 7 bytes hold 3 keys; at 40 % that makes 1.2, truncated to 1. A negative size counts as an
    // empty file.
    const int64_t iKeys = iFileSizeBytes < 0 ? 0 : iFileSizeBytes / 2;
    const double fraction = percent / 100.0;
    const double product = double(iKeys) * fraction;
    // 2^32 is the first count too large for uint32_t. The negated comparison refuses NaN as well,
    // and on refusal uKeyCount keeps its old value.
    if (!(product < 4294967296.0))
        return false;
    uKeyCount = product <= 0.0 ? 0 : uint32_t(product);
    return true;
}

Problem checkReadable(const std::string& sFileName)
{
    struct stat status;
    if (stat(sFileName.c_str(), &status) != 0)
        return Problem::Missing;
    if (!S_ISREG(status.st_mode) || access(sFileName.c_str(), R_OK) != 0)
        return Problem::Unreadable;
    return Problem::None;
}

Problem checkInput(Method method, const std::string& sFileName)
{
    const Problem problem = checkReadable(sFileName);
    if (problem != Problem::None)
        return problem;
    // The in-place method needs write permission on its input; the checks after this concern the
    // separate files of a merge.
    if (method == Method::Quicksort)
        return access(sFileName.c_str(), W_OK) == 0 ? Problem::None : Problem::NotWritable;
    if (WorkFiles::isSorterOwnedFile(sFileName.c_str(), workFileCount(method)))
        return Problem::SorterOwnedFile;
    struct stat status;
    // An output that does not exist yet is no obstacle and neither is a regular file, but a
    // directory or device of that name is. Creating a file takes both write and search permission
    // on the directory.
    if (access(".", W_OK | X_OK) != 0 || (stat(WorkFiles::SORTED_FILE_NAME, &status) == 0 && !S_ISREG(status.st_mode)))
        return Problem::OutputNotCreatable;
    return Problem::None;
}

bool isMergeMethod(Method method)
{
    return method != Method::Quicksort;
}

bool isOutputComplete(uint32_t uKeyCount)
{
    struct stat status;
    // Widened before doubling: 3000000000 keys take 6000000000 bytes, which 32 bits cannot hold.
    return stat(WorkFiles::SORTED_FILE_NAME, &status) == 0 && S_ISREG(status.st_mode) &&
           uint64_t(status.st_size) == 2 * uint64_t(uKeyCount);
}

void setRunner(Runner newRunner)
{
    runner = newRunner;
}

void runSort(Method method, const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize,
             uint32_t uBufferSize)
{
    // A runner set through setRunner takes the whole call, and no sorter is constructed.
    if (runner != nullptr)
    {
        runner(method, sFileName, uKeyQuantity, uMemorySize, uBufferSize);
        return;
    }
    switch (method)
    {
    case Method::Multiway:
    {
        BalancedMerge_Multipath sorter;
        sorter.Sort(sFileName, uKeyQuantity, uMemorySize, uBufferSize);
        break;
    }
    case Method::ReplacementSelection:
    {
        BalancedMerge_ReplacementSelection sorter;
        sorter.Sort(sFileName, uKeyQuantity, uMemorySize, uBufferSize);
        break;
    }
    case Method::Polyphase:
    {
        PolyphaseMerge sorter;
        sorter.Sort(sFileName, uKeyQuantity, uMemorySize, uBufferSize);
        break;
    }
    case Method::Quicksort:
    {
        Quicksort sorter;
        sorter.Sort(sFileName, uKeyQuantity, uMemorySize, uBufferSize);
        break;
    }
    }
}

const char* methodName(Method method)
{
    switch (method)
    {
    case Method::Multiway:
        return "multiway";
    case Method::ReplacementSelection:
        return "replacement";
    case Method::Polyphase:
        return "polyphase";
    case Method::Quicksort:
        return "quicksort";
    }
    return "";
}
}
