#ifndef SORTBENCH_JOURNALRECOVERY_H
#define SORTBENCH_JOURNALRECOVERY_H

#include <cstdint>
#include <string>

// What the next use of a file does with the journal an interrupted
// quicksort left beside it (SortJournal, sorters/sortjournal.h, says what
// the journal records and what each check is for): inspect() looks and
// writes nothing; recover() and discard() are the user's choice. Why a
// journal is left alone, or why an action failed, is a Reason: a value
// that each front end words in its own language.
namespace JournalRecovery
{
// What lies under a journal's name when it is not a regular file.
enum class EntryKind
{
    File,
    SymbolicLink,
    NamedPipe,
    Folder,
    Socket,
    Device
};

struct Reason
{
    enum class Cause
    {
        None,
        // Foreign: what is there is never read.
        NotARegularFile,   // kind: what it is
        OfAnotherOwner,    // neither the file's owner nor root
        WritableByOthers,  // its group or others may write it
        // Unusable: the user's journal, but not for this content.
        DamagedSize,       // uFigure: its size in bytes
        Damaged,           // its content does not add up
        EarlierVersion,    // its format recorded too little to be trusted
        OfAnotherFile,     // another inode's
        MoreKeysThanFile,  // it counts more keys than the file holds
        // Unusable, the file changed after the interrupted sort.
        MadeAnew,                  // another birth time
        SizeChanged,               // uFigure: the size now, uExpected: the sort's
        WrittenAfterLastWrite,     // changed between the sort's steps
        WrittenAfterStop,          // changed after the sort's last heartbeat
        TooManyKeysDiffer,         // uFigure: keys that differ, more than the sort held
        KeysDifferOutsideStretch,  // outside the stretch the sort was partitioning
        // Busy
        AnotherSort,
        // Failed, with iError: the action on the file or the journal.
        JournalUnreadable,
        FileUnopenable,
        FileNotRegular,
        FileUnlockable,
        FileUnreadable,
        FileUnwritable,
        FileUnsyncable,
        JournalNotRemovedAfterRestore,  // the keys are back, the journal stays
        JournalNotRemovable
    };
    Cause cause = Cause::None;
    int iError = 0;                    // Failed: the system's error
    uint64_t uFigure = 0;              // see the cause
    uint64_t uExpected = 0;            // see the cause
    EntryKind kind = EntryKind::File;  // Foreign: what lies under the name
    uint32_t uOwner = 0;               // Foreign: the entry's owner
    std::string sOwnerName;            // and the name, "" where none is known
};

// Whether the cause says that the file changed after the interrupted sort
// (recover --force may apply the journal all the same).
bool isChange(Reason::Cause cause);

// What lies under a file's journal name, and what a recovery would do.
struct Finding
{
    enum class State
    {
        None,      // nothing there (or a name too long for a journal)
        Foreign,   // something that is not this user's journal: ignored, never read
        Pending,   // a journal of an interrupted sort of this very file: recover() applies it
        Unusable,  // the user's journal, but not for this content: discard() removes it
        Busy,      // a sort holds the file now: its journal is its own
        Failed     // the journal or the file could not be read
    };
    State state = State::None;
    std::string sJournal;         // the journal's path
    Reason reason;                // Foreign, Unusable, Busy and Failed
    uint64_t uKeysCovered = 0;    // the keys the journal counts (Pending, Unusable)
    uint64_t uFileKeys = 0;       // the keys the file holds
    uint64_t uKeysToRestore = 0;  // Pending: keys a recovery rewrites
};

// Looks, and writes nothing.
Finding inspect(const std::string& sFileName);

// What recover() and discard() did.
struct Recovery
{
    enum class Status
    {
        None,       // no journal: nothing to do
        Restored,   // the file holds its keys again; the journal is gone
        Discarded,  // the journal is gone, the file as it was
        Refused     // see finding: nothing was written
    };
    Status status = Status::None;
    Finding finding;  // what was found before anything was done
    uint64_t uKeysRestored = 0;
    bool isSorted = false;  // the journal's range is in order after the recovery
    Reason reason;          // Refused: why
};

// Makes the file whole again from a Pending journal, then removes it: keys
// in excess are overwritten with the keys missing. Writes into the file
// only through a descriptor that follows no link another user planted in a
// sticky folder. Anything but a Pending journal is refused. isForced
// waives the checks that tell newer content from the interrupted sort's
// (birth time, size, change time, the bound on keys lost): for a file the
// user knows to be the one, touched since only by chmod, say.
Recovery recover(const std::string& sFileName, bool isForced = false);
// Removes the user's own journal (Pending or Unusable) and leaves the file
// as it is; a Foreign entry is refused.
Recovery discard(const std::string& sFileName);
}

#endif
