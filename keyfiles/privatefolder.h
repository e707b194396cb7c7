#ifndef SORTBENCH_PRIVATEFOLDER_H
#define SORTBENCH_PRIVATEFOLDER_H

#include <string>
#include <vector>

// Private work folders that carry their owner's process id in their name,
// PREFIX.PID.XXXXXX, so that a later run can tell a folder whose owner was
// killed (kill -9, a power cut) from one that is still in use, and remove
// it.
namespace PrivateFolder
{
// Makes sParent/sPrefix.PID.XXXXXX (mode 0700) and returns its path; a
// failure throws std::system_error, "cannot create a private folder in
// PARENT: REASON".
std::string make(const std::string& sParent, const std::string& sPrefix);

// Removes every folder sParent/sPrefix.PID.XXXXXX of this user whose
// process is gone (kill(PID, 0) fails with ESRCH) and that no sort holds
// locked, with the entries named in aContentName inside it. Nothing else is
// removed, and no link is followed: a link among those names goes as a
// link, and a folder that holds anything else stays. Returns how many
// folders went.
unsigned removeAbandoned(const std::string& sParent, const std::string& sPrefix,
                         const std::vector<std::string>& aContentName);

// The folder for temporary files: $TMPDIR, or /tmp.
std::string temporaryParent();

// "tmpfs" or "ramfs" when the file system that holds sFolder keeps its
// files in memory, so that nothing written there reaches a disk; nullptr
// for any other, and for a folder it cannot tell.
const char* memoryFileSystem(const std::string& sFolder);
}

#endif
