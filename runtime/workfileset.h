#ifndef SORTBENCH_WORKFILESET_H
#define SORTBENCH_WORKFILESET_H

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "runtime/filelock.h"

// The work files of one merge sort, and the one owner of them: it locks the
// working folder for the sort, creates "tmpfile0.bin" ... afresh, hands out
// their streams, empties and rewinds them between passes, publishes the
// finished run as "SortedFile.bin", and removes every work file on every
// way out, an exception included.
//
// Creation is safe against what may already lie in the folder: an entry of
// a work file's name is removed as a name (a planted link is never
// followed), then the file is created exclusively. Publishing is a rename,
// so a link named "SortedFile.bin" is replaced, not written through, and a
// failed sort leaves an earlier "SortedFile.bin" as it was.
//
// While the set lives, its folder and each of its work files are locked
// (flock), so that no other sort takes one of them as its input. Every
// work-file name a merge may use is cleared when the set is made, whether
// or not this method uses it, so that no killed sort leaves one behind,
// except a name that a sort holds as its input (this very sort's, or
// another's): one of this set's names held so refuses the set, and one it
// does not use is left as it is. A "SortedFile.bin" that an in-place sort
// holds refuses the set too. The result is synced before its rename and
// the folder after it, so that a result said to be there survives a power
// cut.
//
// The result is private while it is written and gets the mode of a new
// file (0666 less the umask) when it is published.
//
// Failures throw: SortBusy when another sort holds the folder, and
// std::system_error (with errno) for a file that cannot be made, a failed
// write, truncation or rename, or a result that is not what the sort wrote;
// Durability::FolderNotSynced when the result is in place but its folder
// could not be synced.
class WorkFileSet
{
public:
    // The merge sorters' output, in the working directory.
    static const char* const SORTED_FILE_NAME;

    explicit WorkFileSet(unsigned uFileCount);
    ~WorkFileSet();
    WorkFileSet(const WorkFileSet&) = delete;
    WorkFileSet& operator=(const WorkFileSet&) = delete;

    // "tmpfile%u.bin" with the index.
    static std::string name(unsigned iFile);
    // The most work files any merge method uses; each method's own count
    // is its caller's to give (the sorters', the methods' table).
    static const unsigned MAX_FILE_COUNT = 6;
    // False when "SortedFile.bin" is there and cannot be replaced by this
    // process: another user's file in a folder with the sticky bit, say.
    static bool isOutputReplaceable();

    std::fstream* file(unsigned iFile);
    // Streams iFirst .. iFirst + uCount - 1, the list the sorters' steps take.
    std::vector<std::fstream*> streams(unsigned iFirst, unsigned uCount);

    // Empties work file iFile and puts both of its positions at the start.
    void truncate(unsigned iFile);
    // Writes out what a stream holds, checks that every write reached the
    // file, and puts both positions at the start for the next pass.
    static void rewind(std::fstream& file);
    // Checks that every write of the stream reached the file.
    static void flushChecked(std::fstream& file, const std::string& sWhat);

    // Where a work file's stream stands, for positioned transfers beside
    // it: the descriptor, the key position it reads at (isReading) or
    // writes at, and the keys its file holds from there on.
    struct StreamPlace
    {
        int iDescriptor = -1;
        uint64_t uKey = 0;
        uint64_t uKeysAfter = 0;
    };
    // Flushes the stream (flushChecked) and tells its place; false when it
    // has no descriptor, stands between keys or past its file's end.
    static bool placeOf(std::fstream& file, bool isReading, StreamPlace& place);

    // Gives work file iFile the name "SortedFile.bin", once it holds exactly
    // uKeyCount keys; from then on it is no longer removed.
    void publish(unsigned iFile, uint32_t uKeyCount);

private:
    static void closeInBackground(const std::vector<int>& aToClose);
    static void requireNotHeld(const std::string& sName);
    static void clearName(unsigned iFile, bool isUsed);
    static int createLocked(const std::string& sName);

    FileLock folderLock;
    std::vector<std::unique_ptr<std::fstream> > aFile;
    std::vector<int> aDescriptor;
    std::vector<bool> aIsOwned;
};

#endif
