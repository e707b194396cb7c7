/*
 * Puts back keys from an interrupted sort's journal, either as a command of its own or as the
 * first step of another command. Both ways call KeyJournal::recover() and differ in how they treat
 * its status: runRecover() turns a journal it could not use into a failure, while recoverFirst()
 * lets the caller go on unless the recovery itself failed.
 */
#include "tools/recovercommand.h"

#include <cstdio>

#include "sorters/keyjournal.h"
#include "tools/clishared.h"

namespace Cli
{
int runRecover(const std::vector<std::string>& aArgument)
{
    CommandLine::Parser parser(PROGRAM, "sortbench-cli recover FILE",
                               "Restores the keys an interrupted in-place sort of FILE lost (a kill -9, a crash\n"
                               "or a power cut), from the journal the sort keeps beside the file, then removes\n"
                               "the journal. A file without a journal is left as it is.\n"
                               "Exit status: 0 restored or nothing to do, 1 a journal left alone or a failure,\n"
                               "2 a usage error.");
    parser.addPositional("FILE", "The key file an in-place sort was interrupted on.");
    parser.parse(commandArguments("recover", aArgument));
    const std::vector<std::string> aFile = parser.positional();
    if (aFile.size() != 1)
        parser.fail("recover takes one FILE (see --help)");
    const KeyJournal::Recovery recovery = KeyJournal::recover(aFile.front());
    switch (recovery.status)
    {
    case KeyJournal::Recovery::Status::None:
        std::printf("%s: no journal of an interrupted sort; nothing to restore\n", aFile.front().c_str());
        return CommandLine::ExitStatus::SUCCESS;
    case KeyJournal::Recovery::Status::Restored:
        std::printf("%s\n", KeyJournal::describe(recovery, aFile.front()).c_str());
        return CommandLine::ExitStatus::SUCCESS;
    case KeyJournal::Recovery::Status::Busy:
    case KeyJournal::Recovery::Status::Mismatch:
    case KeyJournal::Recovery::Status::Failed:
        break;
    }
    // Reached for Busy, Mismatch and Failed alike; fail() does not return, so no status is needed
    // after it.
    fail(KeyJournal::describe(recovery, aFile.front()), CommandLine::ExitStatus::FAILURE);
}

// Recovery works on sFileName, while messages carry sShownName, so the user sees the name as typed
// even when the caller has made the path absolute.
void recoverFirst(const std::string& sFileName, const std::string& sShownName)
{
    const KeyJournal::Recovery recovery = KeyJournal::recover(sFileName);
    if (recovery.status == KeyJournal::Recovery::Status::None)
        return;
    if (recovery.status == KeyJournal::Recovery::Status::Failed)
        fail(KeyJournal::describe(recovery, sShownName), CommandLine::ExitStatus::FAILURE);
    // Restored, Busy and Mismatch all end here with a note on standard error, which keeps standard
    // output free for the command's own results.
    std::fprintf(stderr, "%s: %s\n", PROGRAM, KeyJournal::describe(recovery, sShownName).c_str());
}
}
