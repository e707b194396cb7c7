#ifndef SORTBENCH_DURABILITY_H
#define SORTBENCH_DURABILITY_H

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <system_error>

// What makes a sort's result survive a power cut: the file's data synced
// before it takes its final name (or, in place, before the sort says it is
// done), and the folder synced after a rename, so that the name itself is
// on disk. The sort's syncs are timed into SortStatistics, so that the
// front ends report the sorting time and the sync's time apart. Every sync
// of the program, a sort's, its journal's or a tool's output's, goes
// through the one sync call here (setSyncCall), and every folder sync
// follows the one rule of syncFolderQuietly.
//
// Errors: a failed sync throws std::system_error with its errno (a folder's
// after a rename, FolderNotSynced); a result that cannot be made durable is
// no result. syncFolderQuietly only returns false, errno set.
namespace Durability
{
// The file's sync runs on a thread of its own while the calling (GUI)
// thread keeps pumping events: a sync of gigabytes takes seconds. A stop
// requested meanwhile waits for the sorter's next pump point.
void syncFile(int iDescriptor, const std::string& sName);
// Replaces fsync in every sync here, a file's and a folder's (for tests: a
// slow or failing disk); nullptr restores it.
typedef int (*SyncCall)(int iDescriptor);
void setSyncCall(SyncCall call);

// Syncs a file's data by the one sync call (setSyncCall), on the calling
// thread: false, errno set, when it failed. Not timed: for the journal and
// a tool's outputs, whose syncs are their own (SyncTimer).
bool syncFileQuietly(int iDescriptor);

// Times a sync, from its making to its end, into a record of the caller's:
// SortStatistics for a sort's syncs, a tool's own for its outputs'. errno
// is kept.
class SyncTimer
{
public:
    typedef void (*Record)(uint64_t uNanoseconds);
    explicit SyncTimer(Record recordTime);
    ~SyncTimer();
    SyncTimer(const SyncTimer&) = delete;
    SyncTimer& operator=(const SyncTimer&) = delete;

private:
    Record record;
    std::chrono::steady_clock::time_point start;
};

// The folder that holds sPath: "." for a bare name, "/" for one in the root.
std::string folderOf(const std::string& sPath);

// The mode a new file of the program gets: 0666 less the process's umask,
// read without changing it where the system tells it (umask(2) alone
// cannot read it without setting it meanwhile, which a thread creating a
// file then would see).
mode_t newFileMode();

// Syncs the folder sFolder, so that a rename or a removal in it survives a
// power cut. Two failures leave nothing this process could sync, and count
// as synced: a folder this user may not read cannot be opened to sync
// (EACCES from open; the change stands as the kernel writes it back), and a
// file system that keeps no folder apart from its data, or takes no writes
// (EINVAL or EROFS from fsync), has nothing to sync. Any other failure
// returns false with errno set. Not timed; safe on any thread.
bool syncFolderQuietly(const std::string& sFolder);

// After a finished file took its name sPath by a rename: syncs the folder
// that holds it, timed into SortStatistics. Throws FolderNotSynced.
void syncFolderOf(const std::string& sPath);

// The folder sync after a finished file took its name failed: the file is
// in place and whole, and only its name may not survive a power cut. The
// code is the sync's errno; what() is the line to show.
class FolderNotSynced : public std::system_error
{
public:
    FolderNotSynced(int iError, const std::string& sPath);
    const char* what() const noexcept override;

private:
    std::string sMessage;
};

// That line, "PATH is in place, whole, but its folder could not be synced
// (REASON): it may not survive a power cut": what FolderNotSynced says, and
// what a front end says that shows the result under another name.
std::string folderNotSyncedText(const std::string& sPath, int iError);

// Whether a stop was asked for during the result's syncs, which it does
// not cut short: a sort that then finishes has its result whole and on
// disk, and only its front end can say that the stop came too late. Each
// syncFile starts the record afresh; the folder syncs after it add to it.
bool isStopDuringSync();
}

#endif
