#ifndef SORTBENCH_FILELOCK_H
#define SORTBENCH_FILELOCK_H

#include <fstream>
#include <string>

// An advisory lock (flock) held on an open file or folder for the lifetime
// of the object: one sort per working folder, and no in-place sort of a file
// that another sort reads. A lock that is taken already is refused at once
// with SortBusy, never waited for; a path that cannot be opened throws
// std::system_error.
class FileLock
{
public:
    enum class Mode
    {
        Shared,    // readers of an input file
        Exclusive  // the one sort of a folder, or the in-place writer
    };

    // iOpenFlags are open(2)'s: O_RDONLY | O_DIRECTORY for a folder, O_RDWR
    // for a file that will be written through the descriptor.
    FileLock(const char* sPath, int iOpenFlags, Mode mode);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // The descriptor the lock is held on.
    int descriptor() const;

private:
    int iDescriptor;
};

// Opens a stream on the very file an open descriptor refers to, whatever
// happens to its name meanwhile (sName is for the message); throws
// std::system_error when it cannot.
void openStream(std::fstream& file, int iDescriptor, const std::string& sName, std::ios::openmode mode);

#endif
