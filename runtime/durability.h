#ifndef SORTBENCH_DURABILITY_H
#define SORTBENCH_DURABILITY_H

#include <string>

// What makes a sort's result survive a power cut: the file's data synced
// before it takes its final name (or, in place, before the sort says it is
// done), and the folder synced after a rename, so that the name itself is
// on disk. Each sync is timed into SortStatistics, so that the front ends
// report the sorting time and the sync's time apart.
//
// Errors: a failed sync throws std::system_error with its errno; a result
// that cannot be made durable is no result.
namespace Durability
{
// The file's sync runs on a thread of its own while the calling (GUI)
// thread keeps pumping events: a sync of gigabytes takes seconds. A stop
// requested meanwhile waits for the sorter's next pump point.
void syncFile(int iDescriptor, const std::string& sName);
// Replaces fsync in syncFile (for tests: a slow or failing disk); nullptr
// restores it.
typedef int (*SyncCall)(int iDescriptor);
void setSyncCall(SyncCall call);
// The folder that holds sPath ("." for a bare name).
void syncFolderOf(const std::string& sPath);
}

#endif
