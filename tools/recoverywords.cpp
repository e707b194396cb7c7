/*
 * Turns a recovery reason into a phrase to show the user. reasonText switches on the cause and
 * fills in the names it was handed, plus whichever fields of the reason belong to that cause. The
 * helpers before it hold the sentence shapes that several causes share, so that these read alike.
 * Nothing is kept between calls and nothing is printed: the caller gets a string without a line
 * end.
 */
#include "tools/recoverywords.h"

#include <cstring>

#include "tools/numberformat.h"

namespace Cli
{
namespace
{
using Cause = JournalRecovery::Reason::Cause;

// Each text carries its own article, since reasonText puts it straight after a comma. The switch
// has no default, so a compiler that warns of unhandled enumerators names a kind added later; the
// return after it serves a value outside the enumeration.
const char* kindText(JournalRecovery::EntryKind kind)
{
    switch (kind)
    {
    case JournalRecovery::EntryKind::File:
        return "a file";
    case JournalRecovery::EntryKind::SymbolicLink:
        return "a symbolic link";
    case JournalRecovery::EntryKind::NamedPipe:
        return "a named pipe";
    case JournalRecovery::EntryKind::Folder:
        return "a folder";
    case JournalRecovery::EntryKind::Socket:
        return "a socket";
    case JournalRecovery::EntryKind::Device:
        return "a device";
    }
    return "an entry";
}

// An owner without a name is shown by number: an empty sOwnerName with uOwner 1000 gives "owner
// uid 1000".
std::string ownerText(const JournalRecovery::Reason& reason)
{
    return "owner " + (reason.sOwnerName.empty() ? "uid " + std::to_string(reason.uOwner) : reason.sOwnerName);
}

// The error number comes from the reason, not from errno, which later calls may have changed by
// the time the text is made.
std::string withError(const std::string& sWhat, const JournalRecovery::Reason& reason)
{
    return sWhat + ": " + std::strerror(reason.iError);
}

// sWhat follows the journal's name directly, so it has to start with a verb, as in "is damaged".
std::string leftAlone(const std::string& sJournal, const std::string& sWhat)
{
    return "its journal " + sJournal + " " + sWhat + "; it is left alone";
}

std::string changed(const std::string& sFile, const std::string& sHow)
{
    return sFile + " changed after the interrupted sort (" + sHow + "); its journal is left alone";
}
}

std::string reasonText(const JournalRecovery::Reason& reason, const std::string& sFile, const std::string& sJournal)
{
    switch (reason.cause)
    {
    case Cause::None:
        return "";
    case Cause::NotARegularFile:
        return ownerText(reason) + ", " + kindText(reason.kind);
    case Cause::OfAnotherOwner:
        return ownerText(reason);
    case Cause::WritableByOthers:
        return ownerText(reason) + ", writable by others";
    // uFigure has no fixed unit, the cause decides it: a byte count here and for SizeChanged, a
    // number of keys for TooManyKeysDiffer.
    case Cause::DamagedSize:
        return leftAlone(sJournal, "is damaged (" + bytesText(reason.uFigure) + ")");
    case Cause::Damaged:
        return leftAlone(sJournal, "is damaged");
    case Cause::EarlierVersion:
        return leftAlone(sJournal,
                         "was written by an earlier version, which recorded too little to tell this "
                         "file's content from a newer one");
    case Cause::OfAnotherFile:
        return leftAlone(sJournal, "is of another file");
    case Cause::MoreKeysThanFile:
        return leftAlone(sJournal, "counts more keys than " + sFile + " holds");
    case Cause::MadeAnew:
        return changed(sFile, "it was made anew");
    case Cause::SizeChanged:
        return changed(sFile, "its size is " + bytesText(reason.uFigure) + ", not " + grouped(reason.uExpected));
    case Cause::WrittenAfterLastWrite:
        return changed(sFile, "it was written after the sort's last write");
    case Cause::WrittenAfterStop:
        return changed(sFile, "it was written after the sort had stopped");
    case Cause::TooManyKeysDiffer:
        return changed(sFile, grouped(reason.uFigure) + (reason.uFigure == 1 ? " key differs" : " keys differ") +
                                  ", more than the sort held in memory");
    case Cause::KeysDifferOutsideStretch:
        return changed(sFile, "keys differ outside the stretch the sort was partitioning");
    case Cause::AnotherSort:
        return "another sort is using it";
    case Cause::JournalUnreadable:
        return withError("cannot read the journal " + sJournal, reason);
    case Cause::FileUnopenable:
        return withError("cannot open " + sFile, reason);
    case Cause::FileNotRegular:
        return sFile + ": not a regular file";
    case Cause::FileUnlockable:
        return withError("cannot lock " + sFile, reason);
    case Cause::FileUnreadable:
        return withError("cannot read " + sFile, reason);
    case Cause::FileUnwritable:
        return withError("cannot write " + sFile, reason);
    case Cause::FileUnsyncable:
        return withError("cannot sync " + sFile, reason);
    // The error is that of the removal alone; the text says first that the keys are back, so that
    // it is not taken for a failed restore.
    case Cause::JournalNotRemovedAfterRestore:
        return withError("the keys are restored, but the journal " + sJournal + " could not be removed", reason);
    case Cause::JournalNotRemovable:
        return withError("cannot remove the journal " + sJournal, reason);
    }
    return "";
}
}
