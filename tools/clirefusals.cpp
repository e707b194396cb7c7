/*
 * Stops a command before its sort starts when a file, a buffer setting or an output path will not
 * do. Each check returns quietly on success and otherwise ends in fail, so callers have no result
 * to test. keyCountOf also hands back a figure: it reads the file's size first and then takes the
 * asked share of its keys.
 */
#include "tools/clirefusals.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "keyfiles/outputfile.h"
#include "tools/clifailure.h"

namespace Cli
{
void requireUsable(SortJob::Problem problem, const std::string& sFileName)
{
    // There is no default case: a new Problem value would pass as usable until it gets a case
    // here. The failing cases need no break because fail throws.
    switch (problem)
    {
    case SortJob::Problem::None:
        return;
    case SortJob::Problem::Missing:
        fail(sFileName + ": no such file");
    case SortJob::Problem::Unreadable:
        fail(sFileName + ": not a readable key file");
    case SortJob::Problem::NotWritable:
        fail(sFileName + ": not writable (the quicksort rewrites it in place)");
    case SortJob::Problem::SorterOwnedFile:
        fail(sFileName + ": is the sorter's own output or work file");
    case SortJob::Problem::OutputNotCreatable:
    {
        // The reason is fetched before getcwd runs, so an errno set by getcwd cannot take its
        // place in the message.
        const int iProblem = SortJob::outputProblem();
        char sFolder[PATH_MAX];
        const std::string sWhere = getcwd(sFolder, sizeof sFolder) != nullptr ? sFolder : ".";
        fail("the working directory " + sWhere + " does not take SortedFile.bin: " +
             (iProblem == EISDIR  ? std::string("SortedFile.bin is a folder")
              : iProblem == EPERM ? std::string("SortedFile.bin belongs to another user")
                                  : std::string(std::strerror(iProblem))));
    }
    }
}

// A size that could not be read is an error, never 0 keys: a check of no
// keys would say "sorted", a sort of none would publish an empty result.
static int64_t fileSize(const std::string& sFileName)
{
    struct stat status;
    if (stat(sFileName.c_str(), &status) != 0)
        fail(sFileName + ": cannot be read: " + std::strerror(errno));
    return int64_t(status.st_size);
}

uint32_t keyCountOf(const std::string& sFileName, double percent)
{
    uint32_t uKeyCount = 0;
    if (!SortJob::keyCount(fileSize(sFileName), percent, uKeyCount))
        fail(sFileName + ": too many keys to count in 32 bits");
    return uKeyCount;
}

void requireBufferSetting(const Settings& settings)
{
    for (SortJob::Method method : settings.aMethod)
    {
        // The largest setting depends on both the method and the budget, so one setting can suit
        // the first method and be refused for the second.
        const uint32_t uMaximum = SortJob::maxBufferSetting(method, settings.uMemorySize);
        if (uMaximum == 0)
            fail("--memory " + std::to_string(settings.uMemorySize) + " is too small for " +
                 SortJob::methodName(method) + " (it leaves no byte for a buffer)");
        if (settings.uBufferSize < 1 || settings.uBufferSize > uMaximum)
            fail("--buffer " + std::to_string(settings.uBufferSize) + " is out of range for " +
                 SortJob::methodName(method) + ": it takes 1 to " + std::to_string(uMaximum) +
                 " with this memory budget");
    }
}

void requireCreatable(const std::string& sPath, const char* sOption)
{
    // An empty reason means that the path can be written; sOption only tells the user which option
    // brought the path.
    const std::string sReason = OutputFile::whyNotWritable(sPath);
    if (!sReason.empty())
        fail(std::string(sOption) + " " + sPath + ": cannot be created: " + sReason);
}
}
