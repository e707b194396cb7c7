#ifndef SORTBENCH_KEYJOURNAL_H
#define SORTBENCH_KEYJOURNAL_H

#include <cstdint>
#include <string>
#include <vector>

// What makes the in-place quicksort safe against a crash: before its first
// write into the file it records, beside the file, the multiset of the keys
// in the range it sorts (a count per key value) with the file's identity
// and size, synced. Keys of equal value cannot be told apart, so the file
// is whole again as soon as its range holds that multiset, whatever order
// the crash left: a recovery only has to overwrite keys in excess with the
// keys that are missing. The journal goes only once the sorted file is
// synced, or once a stopped sort has put every key back and synced.
//
// The journal of "DIR/NAME" is "DIR/.NAME.sortbench-journal": a fixed
// header, 65 536 counts of 4 bytes and a checksum. It takes its name by a
// rename after it is synced, so a journal under that name is whole.
//
// Errors: SortJournal throws std::system_error when it cannot write the
// journal (the sort must not start); recover() reports in its Recovery.
class SortJournal
{
public:
    static std::string pathFor(const std::string& sFileName);

    // Counts the first uKeyCount keys of the file open on iDescriptor and
    // writes the journal, synced, file and folder. Refuses (EEXIST) where a
    // journal of an earlier, interrupted sort is still there: it must be
    // recovered first, not overwritten.
    SortJournal(int iDescriptor, const std::string& sFileName, uint32_t uKeyCount);
    SortJournal(const SortJournal&) = delete;
    SortJournal& operator=(const SortJournal&) = delete;

    // The file holds every key again and is synced: the journal goes, and
    // its folder is synced. Throws std::system_error on failure.
    void remove();
    // The same at exit, with no allocation and no exception: syncs the file
    // first; false when something failed (the journal then stays).
    bool removeAtExit() noexcept;

    // The count of each key value in the range when the sort began, indexed
    // by the key's 16 bits: what the sorted range must hold at the end.
    const std::vector<uint32_t>& keyCounts() const;

private:
    std::vector<uint32_t> aCount;
    int iDescriptor;
    std::string sFileName;
    std::string sPath;
    bool isRemoved;
};

namespace KeyJournal
{
// What recover() found and did.
struct Recovery
{
    enum class Status
    {
        None,      // no journal: nothing to do
        Restored,  // the file holds its keys again; the journal is gone
        Busy,      // a sort holds the file now: its journal is its own
        Mismatch,  // the journal is of another file, size or content: left alone
        Failed     // a read or write failed: see sReason; the journal stays
    };
    Status status = Status::None;
    uint64_t uKeysRestored = 0;
    bool isSorted = false;  // the range is in order after the recovery
    std::string sReason;    // for Mismatch and Failed
};

// Makes the file whole again from its journal, if it has one, then removes
// the journal: keys in excess are overwritten with the keys missing.
Recovery recover(const std::string& sFileName);

// The one line a front end shows for a recovery that did something
// ("FILE: 3 211 004 keys restored after an interrupted sort; the file is
// not sorted"), or says why a journal was left alone; "" for None.
std::string describe(const Recovery& recovery, const std::string& sShownName);
// A count with its thousands apart: "3 211 004".
std::string grouped(uint64_t uCount);
}

#endif
