/*
 * Puts back or discards the journal of an interrupted in-place sort, and stops other work on a
 * file that still has one. runRecover passes FILE to JournalRecovery, then turns the status it
 * gets back into a printed line and a success, or into a failure worded by the state of the
 * finding. requireNoJournal only inspects: it returns, warns or fails. Both take their wording
 * from the helpers above them, so a finding reads the same from either.
 */
#include "tools/recovercommand.h"

#include <cstdio>

#include "sorters/journalrecovery.h"
#include "sorters/sortjournal.h"
#include "tools/clifailure.h"
#include "tools/clioptions.h"
#include "tools/clirefusals.h"
#include "tools/numberformat.h"
#include "tools/recoverywords.h"

namespace Cli
{
namespace
{
using Finding = JournalRecovery::Finding;

// The names of these two options must match the ones runRecover gives to isSet().
const QCommandLineOption DISCARD_OPTION("discard", "Remove the journal instead, and leave FILE as it is.");
const QCommandLineOption FORCE_OPTION("force",
                                      "Apply the journal even though FILE seems to have changed since the sort\n"
                                      "(a chmod, a rename back, a write by hand): its keys may be rewritten.");

// A name as a shell reads it back: as it is, or in single quotes.
std::string shellWord(const std::string& sName)
{
    // An empty name is not plain, since it would vanish from the command line; it comes out as two
    // single quotes.
    const bool isPlain = !sName.empty() && sName.find_first_not_of(
                                               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                               "0123456789._/-+=:,@%") == std::string::npos;
    if (isPlain)
        return sName;
    // Nothing can be escaped inside single quotes, so a quote in the name closes them, adds an
    // escaped quote and opens them again: it's becomes 'it'\''s'.
    std::string sWord = "'";
    for (char c : sName)
        sWord += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return sWord + "'";
}

// A command to type, as the shell takes it.
std::string quoted(const std::string& sCommand, const std::string& sShownName)
{
    // sCommand has to end with a space, because the name is joined straight on to it.
    return "sortbench-cli " + sCommand + shellWord(sShownName);
}

std::string wayOut(const std::string& sShownName)
{
    return "restore the file with " + quoted("recover ", sShownName) + ", or discard the journal with " +
           quoted("recover --discard ", sShownName);
}

std::string discardHint(const std::string& sShownName)
{
    return quoted("recover --discard ", sShownName) + " removes it";
}

// The reason is passed apart from the finding because runRecover may have one from the recovery
// itself.
std::string reasonLine(const JournalRecovery::Reason& reason, const Finding& finding, const std::string& sShownName)
{
    return reasonText(reason, sShownName, finding.sJournal);
}

// Ends without advice, so that each caller can add what the foreign journal means for its own
// command.
std::string foreignLine(const Finding& finding, const std::string& sShownName)
{
    return sShownName + ": " + finding.sJournal + " is not a journal of this user's; ignored (" +
           reasonLine(finding.reason, finding, sShownName) + ")";
}

// The one line for a journal that stops a command, "" for none.
std::string pendingLine(const Finding& finding, const std::string& sShownName)
{
    switch (finding.state)
    {
    case Finding::State::Pending:
        return sShownName + ": an interrupted sort left its journal " + finding.sJournal + " (" +
               grouped(finding.uKeysCovered) + " keys, " + grouped(finding.uKeysToRestore) +
               " of them missing from the file); " + wayOut(sShownName);
    // Discarding is offered for every unusable journal, but --force only where the cause is a
    // change to the file.
    case Finding::State::Unusable:
        return sShownName + ": " + reasonLine(finding.reason, finding, sShownName) + "; " + discardHint(sShownName) +
               (JournalRecovery::isChange(finding.reason.cause)
                    ? ", or " + quoted("recover --force ", sShownName) +
                          " applies it all the same if the file is the one the sort had"
                    : std::string());
    case Finding::State::Failed:
        return sShownName + ": " + reasonLine(finding.reason, finding, sShownName);
    // These states give no line: runRecover words Foreign and Busy itself, and requireNoJournal
    // handles Foreign before it asks.
    case Finding::State::None:
    case Finding::State::Foreign:
    case Finding::State::Busy:
        break;
    }
    return "";
}

// With 1000 keys covered in a file of 5000, the order is claimed only for "its first 1,000 keys";
// nothing is said of the other 4000.
std::string restoredLine(const JournalRecovery::Recovery& recovery, const std::string& sShownName)
{
    const Finding& finding = recovery.finding;
    const std::string sKeys = groupedKeyCount(recovery.uKeysRestored);
    const std::string sOrder = recovery.isSorted ? "sorted" : "not sorted";
    // A sort of part of the file journalled only that part.
    const std::string sWhat =
        finding.uKeysCovered == finding.uFileKeys
            ? "the file is " + sOrder
            : "its first " + grouped(finding.uKeysCovered) + " keys, the part the sort had, are " + sOrder;
    return sShownName + ": " + sKeys + " restored after an interrupted sort; " + sWhat;
}
}

int runRecover(const std::vector<std::string>& aArgument)
{
    CommandLine::Parser parser(PROGRAM, "sortbench-cli recover [--discard] FILE",
                               "Restores the keys an interrupted in-place sort of FILE lost (a kill -9, a crash\n"
                               "or a power cut), from the journal the sort keeps beside the file, then removes\n"
                               "the journal. With --discard, removes the journal and leaves FILE as it is.\n"
                               "Only the user's own journal of this very file, of content that has not changed\n"
                               "since the sort, is ever applied.\n"
                               "Exit status: 0 restored, discarded or nothing to do, 1 a journal left alone or\n"
                               "a failure, 2 a missing file, a refusal or a usage error.");
    parser.add(DISCARD_OPTION);
    parser.add(FORCE_OPTION);
    parser.addPositional("FILE", "The key file an in-place sort was interrupted on.");
    parser.parse(commandArguments("recover", aArgument));
    const std::vector<std::string> aFile = parser.positional();
    // A wrong count ends the program here, so front() below always has an element.
    if (aFile.size() != 1)
        parser.fail("recover takes one FILE (see --help)");
    const std::string& sFile = aFile.front();
    requireUsable(SortJob::checkReadable(sFile), sFile);
    const bool isDiscard = parser.isSet("discard");
    const bool isForced = parser.isSet("force");
    // Tested before the journal is acted on, so a contradictory command reaches neither discard
    // nor recover.
    if (isDiscard && isForced)
        parser.fail("--discard and --force do not go together");
    const JournalRecovery::Recovery recovery =
        isDiscard ? JournalRecovery::discard(sFile) : JournalRecovery::recover(sFile, isForced);
    const Finding& finding = recovery.finding;
    switch (recovery.status)
    {
    case JournalRecovery::Recovery::Status::None:
        std::printf("%s: no journal of an interrupted sort; nothing to %s\n", sFile.c_str(),
                    isDiscard ? "discard" : "restore");
        return CommandLine::ExitStatus::SUCCESS;
    case JournalRecovery::Recovery::Status::Restored:
        // A file that is whole but not sorted still counts as a success, because the command
        // promises the keys and not their order.
        std::printf("%s\n", restoredLine(recovery, sFile).c_str());
        return CommandLine::ExitStatus::SUCCESS;
    case JournalRecovery::Recovery::Status::Discarded:
        // The strings behind the c_str() calls are temporaries that live until printf returns.
        // Moving one of these pointers into a variable first would leave it dangling.
        std::printf(
            "%s: journal %s discarded; it counted %s keys of an interrupted sort%s; the file is left as it "
            "is\n",
            sFile.c_str(), finding.sJournal.c_str(), grouped(finding.uKeysCovered).c_str(),
            finding.state == Finding::State::Pending
                ? (", of which the file lacked " + grouped(finding.uKeysToRestore)).c_str()
                : "");
        return CommandLine::ExitStatus::SUCCESS;
    // The one status that goes on to the second switch, where every path ends in fail().
    case JournalRecovery::Recovery::Status::Refused:
        break;
    }
    switch (finding.state)
    {
    // fail() throws, so no case runs into the next. Foreign and Busy exit as refusals, an unusable
    // journal as a failure.
    case Finding::State::Foreign:
        fail(foreignLine(finding, sFile) + "; only its owner or the folder's can remove it",
             CommandLine::ExitStatus::USAGE);
    case Finding::State::Busy:
        fail(sFile + ": " + reasonLine(finding.reason, finding, sFile), CommandLine::ExitStatus::USAGE);
    case Finding::State::Unusable:
        fail(pendingLine(finding, sFile), CommandLine::ExitStatus::FAILURE);
    case Finding::State::None:
    case Finding::State::Pending:
    case Finding::State::Failed:
        break;
    }
    // Worded from recovery.reason and not finding.reason: a journal found Pending can still be
    // refused when it is applied.
    fail(sFile + ": " + reasonLine(recovery.reason, finding, sFile), CommandLine::ExitStatus::FAILURE);
}

void requireNoJournal(const std::string& sFileName, const std::string& sShownName, bool isInPlaceSort)
{
    // An empty path means that no journal can be named beside the file. Only an in-place sort
    // writes one, so other commands go on.
    if (isInPlaceSort && SortJournal::pathFor(sFileName).empty())
        fail(sShownName +
             ": its name leaves no room for the journal that an in-place sort keeps beside it; "
             "rename the file to sort it in place");
    // The file is looked up by sFileName, while messages use sShownName, so the two may differ.
    const Finding finding = JournalRecovery::inspect(sFileName);
    if (finding.state == Finding::State::Foreign)
    {
        // A foreign journal stops only an in-place sort; any other command gets a warning on
        // standard error and carries on.
        if (isInPlaceSort)
            fail(foreignLine(finding, sShownName) +
                 "; the file cannot be sorted in place while it is there (its owner or the folder's can remove "
                 "it, or move the file to another folder)");
        std::fprintf(stderr, "%s: %s\n", PROGRAM, foreignLine(finding, sShownName).c_str());
        return;
    }
    const std::string sLine = pendingLine(finding, sShownName);
    // An empty line means nothing stands in the way, and the function returns without a word.
    if (!sLine.empty())
        fail(sLine);
}
}
