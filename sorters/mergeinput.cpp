/*
 * Guards a merge sort's input from opening to publication. Construction refuses unsuitable names,
 * takes the shared lock, records the file's state and fixes the key count. Publication compares
 * that state again before the result gets its name.
 */
#include "sorters/mergeinput.h"

#include <cerrno>
#include <fcntl.h>

#include "keys/availablekeys.h"
#include "runtime/inputchecks.h"
#include "runtime/sortcounters.h"
#include "runtime/sortfailure.h"
#include "runtime/sortsession.h"
#include "runtime/workfileset.h"

namespace
{
// Hands the name back so that the check runs while sFileName is initialised; that member precedes
// lock, so a refused name throws before the lock is taken.
const char* refusedName(const char* sFileName, unsigned uWorkFileCount)
{
    if (InputChecks::isSorterOwnedFile(sFileName, uWorkFileCount))
        throwSystemError(EINVAL, std::string(sFileName) + ": the sort's own output or one of its work files");
    return sFileName;
}

bool isSameTime(const struct timespec& time0, const struct timespec& time1)
{
    return time0.tv_sec == time1.tv_sec && time0.tv_nsec == time1.tv_nsec;
}
}

MergeInput::MergeInput(const char* sInputName, uint32_t uKeyQuantity, unsigned uWorkFileCount)
    : sFileName(refusedName(sInputName, uWorkFileCount)), lock(sInputName, O_RDONLY, FileLock::Mode::Shared), atStart(),
      uKeyCount(0)
{
    // Recorded before the keys are counted, so that a size or time change after the count still
    // shows at publication.
    if (fstat(lock.descriptor(), &atStart) != 0)
        throwSystemError("cannot inspect " + sFileName);
    uKeyCount = availableKeys(lock.descriptor(), uKeyQuantity);
    // The front end counted the keys before the sort: a file that holds
    // fewer now has changed, and nothing is sorted, let alone published.
    if (uKeyCount < uKeyQuantity && SortSession::current().request().isCountedByFrontEnd)
        throw InputChanged::fewerKeys(sFileName, uKeyCount, uKeyQuantity);
    SortStatistics::setKeysSorted(uKeyCount);
    openStream(file, lock.descriptor(), sFileName, std::ios::in | std::ios::binary);
}

std::fstream& MergeInput::stream()
{
    return file;
}

uint32_t MergeInput::keyCount() const
{
    return uKeyCount;
}

void MergeInput::requireUnchanged() const
{
    struct stat now;
    struct stat named;
    // The descriptor shows changes to the opened file; the name is looked up separately because a
    // file replaced by renaming leaves the descriptor's size and time as they were. A failed
    // lookup counts as a change.
    const bool isUnchanged = fstat(lock.descriptor(), &now) == 0 && now.st_size == atStart.st_size &&
                             isSameTime(now.st_mtim, atStart.st_mtim) && stat(sFileName.c_str(), &named) == 0 &&
                             named.st_dev == atStart.st_dev && named.st_ino == atStart.st_ino;
    if (!isUnchanged)
        throw InputChanged(sFileName + ": the input changed while it was sorted");
}

void MergeInput::publish(WorkFileSet& workFiles, unsigned iFile) const
{
    requireUnchanged();
    workFiles.publish(iFile, uKeyCount);
}
