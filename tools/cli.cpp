// sortbench-cli: the workbench from a terminal. Runs one sort as the window
// would, checks a file, or compares every method on private copies of files
// and prints a table (with CSV rows and a gnuplot chart on request). This
// file reads the command and hands it to its unit.
#include <cstdio>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "cmdline/commandline.h"
#include "runtime/eventpump.h"
#include "runtime/standarddescriptors.h"
#include "tools/checkcommand.h"
#include "tools/clifailure.h"
#include "tools/comparecommand.h"
#include "tools/interruption.h"
#include "tools/recovercommand.h"
#include "tools/sortcommand.h"
#include "tools/statusline.h"

namespace
{
const char* const USAGE =
    "Usage: sortbench-cli COMMAND [options] FILE...\n"
    "The external-sorting workbench from a terminal.\n"
    "\n"
    "Commands:\n"
    "  sort     sort one key file with one method, as the window does\n"
    "  check    tell whether a key file is sorted (exit 0 sorted, 1 not, 2 error)\n"
    "  compare  run several methods on private copies of files and tabulate them\n"
    "  recover  restore the keys an interrupted in-place sort of a file lost\n"
    "\n"
    "Options:\n"
    "  -h, --help  Show this help and exit.\n"
    "  --version   Show the version and exit.\n"
    "\n"
    "Run 'sortbench-cli COMMAND --help' for a command's options.\n"
    "\n"
    "Exit status: 0 success (check: sorted), 1 a failure (check: not sorted),\n"
    "2 a usage error or a refusal (check: also any error), 130 interrupted.\n";

// The one place where a command's failure becomes its line and its exit
// status, after the status line is cleared. A usage error, and the help or
// the version, go on to runMain, which ends every tool the same way.
int endFailedCommand(const std::exception_ptr& failure)
{
    try
    {
        std::rethrow_exception(failure);
    }
    catch (const CommandLine::Finished&)
    {
        throw;
    }
    catch (const CommandLine::UsageError&)
    {
        Cli::Status::end(false);
        throw;
    }
    catch (const Cli::Failure& error)
    {
        Cli::Status::end(false);
        std::fprintf(stderr, "%s: %s\n", Cli::PROGRAM, error.what());
        return error.status();
    }
    catch (const std::system_error& error)
    {
        // A key file that could not be written, copied or made: the work failed.
        Cli::Status::end(false);
        std::fprintf(stderr, "%s: %s\n", Cli::PROGRAM, error.what());
        return CommandLine::ExitStatus::FAILURE;
    }
    catch (const std::exception& error)
    {
        Cli::Status::end(false);
        std::fprintf(stderr, "%s: %s\n", Cli::PROGRAM, error.what());
        return CommandLine::ExitStatus::USAGE;
    }
}

// Runs one command; a failure ends it through endFailedCommand.
int runCommand(const std::string& sCommand, const std::vector<std::string>& aArgument)
{
    try
    {
        if (sCommand == "--help" || sCommand == "-h" || sCommand == "help")
        {
            std::fputs(USAGE, stdout);
            return CommandLine::ExitStatus::SUCCESS;
        }
        if (sCommand == "--version")
        {
            std::printf("%s %s\n", Cli::PROGRAM, CommandLine::version());
            return CommandLine::ExitStatus::SUCCESS;
        }
        if (sCommand == "sort")
            return Cli::runSort(aArgument);
        if (sCommand == "check")
            return Cli::runCheck(aArgument);
        if (sCommand == "compare")
            return Cli::runCompare(aArgument);
        if (sCommand == "recover")
            return Cli::runRecover(aArgument);
        Cli::fail("unknown command '" + sCommand + "' (sort, check or compare; see --help)");
    }
    catch (...)
    {
        return endFailedCommand(std::current_exception());
    }
}
}

int main(int argc, char** argv)
{
    if (!StandardDescriptors::ensureOpen())
        return CommandLine::ExitStatus::FAILURE;
    if (argc < 2)
    {
        std::fputs(USAGE, stderr);
        return CommandLine::ExitStatus::USAGE;
    }
    const std::string sCommand = argv[1];
    const std::vector<std::string> aArgument(argv + 2, argv + argc);
    // check's exit status 1 means "not sorted": its other failures are 2.
    CommandLine::checkStandardOutputAtExit(Cli::PROGRAM, sCommand == "check" ? CommandLine::ExitStatus::USAGE
                                                                             : CommandLine::ExitStatus::FAILURE);
    Cli::Interruption::install();
    EventPump::install();
    return CommandLine::runMain(Cli::PROGRAM, [&] { return runCommand(sCommand, aArgument); });
}
