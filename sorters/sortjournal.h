#ifndef SORTBENCH_SORTJOURNAL_H
#define SORTBENCH_SORTJOURNAL_H

#include <atomic>
#include <cstdint>
#include <mutex>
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
// header, 65 536 counts of 4 bytes, a checksum, and a progress record that
// the sort rewrites as it goes. It takes its name by a rename after it is
// synced, so a journal under that name is whole.
//
// A journal is input like any other file: it is read only if it is a
// regular file of the file's owner that no one else may write, of the
// journal's size, and of this very file (device, inode, birth time, size).
// What tells the interrupted sort's content from a newer one, and what a
// power cut does to each record:
// - the birth time (statx) catches a file deleted and made again on a
//   reused inode; it is synced with the journal, so it survives a cut;
// - the most keys the sort could hold outside the file at once (its area
//   and its write queues): a kill loses at most those, so a recovery that
//   would restore more is of other content. A power cut can lose any page
//   the kernel had not written back, so the bound holds only while the
//   page cache that the sort wrote is still the one that is read: the same
//   boot (boot_id) and the same mount (device);
// - the progress record, never synced: between steps, the file's change
//   time (st_ctim) after the sort's last write, which any later writer
//   moves past; in a step, the step's range, which is all the step writes,
//   so keys in excess anywhere else are another writer's, and the time the
//   sort last said it was alive (a heartbeat), so that a change time well
//   after it is another writer's. Unsynced, it too is used only within the
//   same boot and mount; after a cut it may be stale.
// Recovery is the user's choice, and JournalRecovery's
// (sorters/journalrecovery.h).
//
// Errors: SortJournal throws std::system_error when it cannot write the
// journal (the sort must not start); the others report in their result.
class SortJournal
{
public:
    // "" when the name leaves no room for a journal beside it (NAME_MAX).
    static std::string pathFor(const std::string& sFileName);

    // Counts the first uKeyCount keys of the file open on iDescriptor and
    // writes the journal, synced, file and folder. uMostHeld is the most
    // keys the sort holds outside the file at any moment. Refuses (EEXIST)
    // where anything is under the journal's name already: a journal of an
    // earlier, interrupted sort must be recovered or discarded first, and
    // another user's entry is not ours to replace; ENAMETOOLONG where the
    // journal's name would not fit.
    // The keys are counted on up to uThreads threads.
    SortJournal(int iDescriptor, const std::string& sFileName, uint32_t uKeyCount, uint64_t uMostHeld,
                unsigned uThreads = 1);
    SortJournal(const SortJournal&) = delete;
    SortJournal& operator=(const SortJournal&) = delete;
    ~SortJournal();

    // The progress record: a partition step over left..right begins, and
    // one has ended with every key it moved written to the file. Never
    // synced, never thrown from: a record that cannot be written only
    // leaves recovery less to check. Several steps at once, each inside
    // left..right, may share one such record: the multiset of left..right
    // changes no more than that of one step.
    void beginStep(int64_t iLeft, int64_t iRight) noexcept;
    void endStep() noexcept;
    // Called often during a step (every few thousand keys): at most every
    // HEARTBEAT_MS it records that the sort is still writing, so that a
    // write into the file well after the last record is another's. Safe
    // from any thread, at once with the others: a thread that finds another
    // writing the record leaves it to that one.
    void heartbeat() noexcept;
    static const int HEARTBEAT_MS = 20;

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
    int iJournal;  // open on the journal, for the progress record
    // The progress record's writers take turns.
    std::mutex recordMutex;
    int64_t iStepLeft;   // under recordMutex
    int64_t iStepRight;  // under recordMutex
    std::atomic<int64_t> iLastBeatNanoseconds;
    std::string sFileName;
    std::string sPath;
    bool isRemoved;
};

#endif
