/*
 * Answers whether the leading part of one key file is in order, by output line and exit status.
 * parseCheck turns the arguments into Settings, and runCheck then tests the file, works out how
 * many keys the percentage covers and scans them. Status 1 is kept for "not sorted", so the scan
 * is told to report its own errors as 2.
 */
#include "tools/checkcommand.h"

#include <cstdio>

#include "jobs/sortjob.h"
#include "tools/clifailure.h"
#include "tools/clioptions.h"
#include "tools/clirefusals.h"
#include "tools/numberformat.h"
#include "tools/ordercheck.h"
#include "tools/recovercommand.h"

namespace Cli
{
namespace
{
Settings parseCheck(const std::vector<std::string>& aArgument)
{
    CommandLine::Parser parser(PROGRAM, "sortbench-cli check [options] FILE",
                               "Prints whether the first PERCENT of FILE is in non-decreasing order and, where\n"
                               "it is not, the first key out of order, counting from 1.\n"
                               "Exit status: 0 sorted, 1 not sorted, 2 error.");
    parser.add(PERCENT_OPTION);
    parser.addPositional("FILE", "The key file to check.");
    parser.parse(commandArguments("check", aArgument));
    Settings settings;
    readPercent(parser, settings);
    settings.aFile = parser.positional();
    if (settings.aFile.size() != 1)
        parser.fail("check takes one FILE (see --help)");
    return settings;
}
}

int runCheck(const std::vector<std::string>& aArgument)
{
    const Settings settings = parseCheck(aArgument);
    const std::string& sFileName = settings.aFile.front();
    requireUsable(SortJob::checkReadable(sFileName), sFileName);
    requireNoJournal(sFileName, sFileName, false);
    const uint32_t uKeyCount = keyCountOf(sFileName, settings.percent);
    // The result is an index from 0, or negative when no key is out of order. For keys 3, 5, 4 it
    // is 2, printed below as key 3.
    const int64_t iOutOfOrder = firstOutOfOrder(sFileName, sFileName, uKeyCount, CommandLine::ExitStatus::USAGE);
    if (iOutOfOrder < 0)
    {
        std::printf("%s: sorted (%s checked)\n", sFileName.c_str(), keyCountText(uKeyCount).c_str());
        return 0;
    }
    std::printf("%s: not sorted: key %lld (counting from 1) is smaller than the key before it\n", sFileName.c_str(),
                static_cast<long long>(iOutOfOrder) + 1);
    return CommandLine::ExitStatus::FAILURE;
}
}
