#ifndef SORTBENCH_OUTPUTFILE_H
#define SORTBENCH_OUTPUTFILE_H

#include <cstddef>
#include <functional>
#include <string>
#include <system_error>

// Every output path of the tools is written as a shell redirection (">")
// writes it. A link leads to its target (a link to a missing file creates
// the target). A device, a FIFO or anything else that is not a regular file
// is opened and written through. A regular file, new or old, is written
// whole or not at all: the content goes to a fresh temporary file beside
// it, which is renamed onto it only when every write and the close
// succeeded. A file it replaces keeps its permission bits (and its owner
// and group where this process may set them); a new file gets 0666 less
// the umask. Nothing is called written before it is on the disk: a file is
// synced before it takes its name and its folder after, so that a power
// cut leaves the old file or the new one, never an empty or a torn one.
// A name of a descriptor ("-", /dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N, or a link to one of these) is written through that
// descriptor: its link text names no file (a pipe's is "pipe:[N]").
namespace OutputFile
{
// Errors: a failure throws std::system_error whose what() is the line to
// print, "cannot write PATH: REASON" with sPath as given; a temporary file
// is removed first. NotCreated, one of them, says that the path could not
// be opened or created and nothing was written; Durability::FolderNotSynced
// says that the file is in place, whole, but the sync of its folder after
// the rename failed ("PATH is in place, whole, but its folder could not be
// synced (REASON): it may not survive a power cut"); any other is a write,
// a sync, the close or the rename that failed, and the old file stays.
class NotCreated : public std::system_error
{
public:
    NotCreated(int iError, const std::string& sPath);
};

// writeContent writes to the descriptor it is given and returns false
// (errno set) when a write fails.
void write(const std::string& sPath, const std::function<bool(int)>& writeContent);

// Puts a finished file at sPath the same way: a rename where sPath is (or
// leads to) a regular file or nothing, a copy beside it renamed into place
// across file systems, and a copy written through otherwise. sFrom is
// removed when it was renamed or copied.
void move(const std::string& sFrom, const std::string& sPath);

// What stands in the way of writing sPath, checked before any work: "" when
// nothing does, else the reason (strerror's words).
std::string whyNotWritable(const std::string& sPath);

// The descriptor that sPath names ("-" is standard output), or -1 when it
// names a file.
int descriptorNamed(const std::string& sPath);

// Removes the temporary file being written, if there is one. Safe in a
// signal handler; the handler then exits.
void removeTemporary();

// Writes every byte of a buffer to a descriptor; false (errno set) on failure.
bool writeAll(int iDescriptor, const void* pData, size_t uBytes);

// The seconds this process spent syncing files and folders here since the
// last call, which starts the count again: a tool shows them apart from
// the work that made the file.
double takeSyncSeconds();
}

#endif
