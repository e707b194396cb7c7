#ifndef SORTBENCH_JOURNALRECOVERY_H
#define SORTBENCH_JOURNALRECOVERY_H

#include <cstdint>
#include <string>

// What the next use of a file does with the journal an interrupted
// quicksort left beside it (SortJournal, sorters/sortjournal.h, says what
// the journal records and what each check is for): inspect() looks and
// writes nothing; recover() and discard() are the user's choice. The
// reasons are one line of English each, for the tools and the logs; the
// window shows them within its own words.
namespace JournalRecovery
{
// What lies under a file's journal name, and what a recovery would do.
struct Finding
{
    enum class State
    {
        None,      // nothing there (or a name too long for a journal)
        Foreign,   // something that is not this user's journal: ignored, never read
        Pending,   // a journal of an interrupted sort of this very file: recover() applies it
        Unusable,  // the user's journal, but not for this content: sReason; discard() removes it
        Busy,      // a sort holds the file now: its journal is its own
        Failed     // the journal or the file could not be read: sReason
    };
    State state = State::None;
    std::string sJournal;         // the journal's path
    std::string sReason;          // Foreign (whose, what), Unusable and Failed
    bool isChanged = false;       // Unusable: the file changed after the interrupted sort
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
    std::string sReason;    // Refused: why, in one line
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
