#include "runtime/workfileset.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "runtime/durability.h"
#include "runtime/sortfailure.h"
#include "runtime/streamdescriptor.h"

namespace
{
const char* const NAME_FORMAT = "tmpfile%u.bin";

// Removes whatever entry has the name (a link as a link) and creates the
// file anew, exclusively and without following links.
int createExclusively(const std::string& sName)
{
    if (unlink(sName.c_str()) != 0 && errno != ENOENT)
        throwSystemError("cannot replace " + sName);
    const int iDescriptor = open(sName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (iDescriptor < 0)
        throwSystemError("cannot create " + sName);
    return iDescriptor;
}

}

const char* const WorkFileSet::SORTED_FILE_NAME = "SortedFile.bin";

namespace
{
// Whether a sort holds the file of that name: a merge its input (a shared
// lock, this very sort's included, as each open of the file locks apart),
// an in-place sort its file.
bool isHeld(const std::string& sName)
{
    const int iDescriptor = open(sName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (iDescriptor < 0)
        return false;
    const bool isLocked = flock(iDescriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(iDescriptor);
    return isLocked;
}
}

// Throws SortBusy when a sort holds the file of that name, which must then
// be left as it is.
void WorkFileSet::requireNotHeld(const std::string& sName)
{
    if (isHeld(sName))
        throw SortBusy(sName + ": another sort is using it");
}

// A name of a work file that a killed sort left behind goes, unless a
// running sort holds it as its input: removing the name would lose that
// file when the other sort ends. Held, a name this set uses refuses it; one
// it does not use only stays.
void WorkFileSet::clearName(unsigned iFile, bool isUsed)
{
    const std::string sName = name(iFile);
    if (isUsed)
        requireNotHeld(sName);
    else if (isHeld(sName))
        return;
    // A name that cannot go is reported when this set creates the file.
    unlink(sName.c_str());
}

// A work file of this sort, locked for as long as it lives.
int WorkFileSet::createLocked(const std::string& sName)
{
    const int iDescriptor = createExclusively(sName);
    if (flock(iDescriptor, LOCK_EX | LOCK_NB) != 0)
    {
        const int iError = errno;
        close(iDescriptor);
        unlink(sName.c_str());
        if (iError == EWOULDBLOCK)
            throw SortBusy(sName + ": another sort is using it");
        throwSystemError(iError, "cannot lock " + sName);
    }
    return iDescriptor;
}

bool WorkFileSet::isOutputReplaceable()
{
    struct stat output;
    struct stat folder;
    if (lstat(SORTED_FILE_NAME, &output) != 0 || stat(".", &folder) != 0)
        return true;
    // In a sticky folder only the owner of an entry, the owner of the
    // folder or root may rename over it.
    const uid_t uUser = geteuid();
    return !(folder.st_mode & S_ISVTX) || uUser == 0 || output.st_uid == uUser || folder.st_uid == uUser;
}

WorkFileSet::WorkFileSet(unsigned uFileCount) : folderLock(".", O_RDONLY | O_DIRECTORY, FileLock::Mode::Exclusive)
{
    if (!isOutputReplaceable())
        throwSystemError(EPERM, std::string("cannot replace ") + SORTED_FILE_NAME);
    // An in-place sort of the earlier result would see its keys replaced.
    requireNotHeld(SORTED_FILE_NAME);
    for (unsigned i = 0; i < MAX_FILE_COUNT; ++i)
        clearName(i, i < uFileCount);
    try
    {
        for (unsigned i = 0; i < uFileCount; ++i)
        {
            const std::string sName = name(i);
            aDescriptor.push_back(createLocked(sName));
            aIsOwned.push_back(true);
            aFile.emplace_back(new std::fstream);
            openStream(*aFile.back(), aDescriptor.back(), sName, std::ios::in | std::ios::out | std::ios::binary);
        }
    }
    catch (...)
    {
        // The destructor does not run for a half-built set.
        for (size_t i = 0; i < aDescriptor.size(); ++i)
        {
            close(aDescriptor[i]);
            unlink(name(unsigned(i)).c_str());
        }
        throw;
    }
}

WorkFileSet::~WorkFileSet()
{
    // The names go at once; the descriptors keep the files alive, and
    // closing the last of them, which frees hundreds of megabytes of cached
    // pages, is left to a thread of its own, so that the window does not
    // wait for it.
    std::vector<int> aToClose;
    for (size_t i = 0; i < aDescriptor.size(); ++i)
    {
        if (aIsOwned[i])
            unlink(name(unsigned(i)).c_str());
        if (i < aFile.size())
            aFile[i].reset();
        aToClose.push_back(aDescriptor[i]);
    }
    closeInBackground(aToClose);
}

void WorkFileSet::closeInBackground(const std::vector<int>& aToClose)
{
    try
    {
        std::thread([aToClose] {
            for (int iDescriptor : aToClose)
                close(iDescriptor);
        }).detach();
    }
    catch (const std::exception&)
    {
        for (int iDescriptor : aToClose)
            close(iDescriptor);
    }
}

std::string WorkFileSet::name(unsigned iFile)
{
    char sName[32];
    std::snprintf(sName, sizeof sName, NAME_FORMAT, iFile);
    return sName;
}

std::fstream* WorkFileSet::file(unsigned iFile)
{
    return aFile.at(iFile).get();
}

std::vector<std::fstream*> WorkFileSet::streams(unsigned iFirst, unsigned uCount)
{
    std::vector<std::fstream*> aStream;
    for (unsigned i = iFirst; i < iFirst + uCount; ++i)
        aStream.push_back(file(i));
    return aStream;
}

void WorkFileSet::flushChecked(std::fstream& file, const std::string& sWhat)
{
    errno = 0;
    file.flush();
    if (file.bad())
        throwStreamFailure(file, "cannot write " + sWhat);
}

bool WorkFileSet::placeOf(std::fstream& file, bool isReading, StreamPlace& place)
{
    flushChecked(file, "a work file");
    const std::streamoff iAt = isReading ? file.tellg() : file.tellp();
    place.iDescriptor = StreamDescriptor::of(file);
    struct stat status;
    if (place.iDescriptor < 0 || iAt < 0 || iAt % 2 != 0 || fstat(place.iDescriptor, &status) != 0 ||
        status.st_size < iAt)
        return false;
    place.uKey = uint64_t(iAt) / 2;
    place.uKeysAfter = uint64_t(status.st_size) / 2 - place.uKey;
    return true;
}

void WorkFileSet::rewind(std::fstream& file)
{
    flushChecked(file, "a work file");
    file.clear();
    errno = 0;
    file.seekg(0);
    file.seekp(0);
    if (file.fail())
        throwStreamFailure(file, "cannot rewind a work file");
}

// An empty file of the same name takes the place of the old one, whose
// pages are freed in the background as the set's are at the end.
void WorkFileSet::truncate(unsigned iFile)
{
    const std::string sName = name(iFile);
    flushChecked(*file(iFile), sName);
    const int iOld = aDescriptor[iFile];
    aDescriptor[iFile] = createLocked(sName);
    // The same stream object: the sorters hold pointers to it.
    std::fstream& stream = *aFile[iFile];
    stream.close();
    stream.clear();
    openStream(stream, aDescriptor[iFile], sName, std::ios::in | std::ios::out | std::ios::binary);
    closeInBackground({iOld});
}

void WorkFileSet::publish(unsigned iFile, uint32_t uKeyCount)
{
    const std::string sName = name(iFile);
    flushChecked(*file(iFile), sName);
    struct stat status;
    if (fstat(aDescriptor[iFile], &status) != 0)
        throwSystemError("cannot inspect " + sName);
    // Only what this sort wrote counts as its result: a run of another
    // length means keys went missing on the way (an input that shrank).
    if (uint64_t(status.st_size) != 2 * uint64_t(uKeyCount))
        throw InputChanged("the input changed while it was sorted: the sort wrote " +
                           std::to_string(status.st_size / 2) + " keys instead of " + std::to_string(uKeyCount));
    // The result is the user's file now, readable as a new file would be.
    if (fchmod(aDescriptor[iFile], Durability::newFileMode()) != 0)
        throwSystemError("cannot set the mode of " + sName);
    // Its keys reach the disk before its name says it is the result.
    Durability::syncFile(aDescriptor[iFile], sName);
    // An earlier result is held open across the rename, so that freeing
    // its pages happens in the background, not here; and locked, so that
    // no in-place sort starts on it meanwhile, nor is one replaced under it.
    const int iEarlier = open(SORTED_FILE_NAME, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (iEarlier >= 0 && flock(iEarlier, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    {
        close(iEarlier);
        throw SortBusy(std::string(SORTED_FILE_NAME) + ": another sort is using it");
    }
    if (std::rename(sName.c_str(), SORTED_FILE_NAME) != 0)
    {
        const int iError = errno;
        if (iEarlier >= 0)
            close(iEarlier);
        throwSystemError(iError, std::string("cannot create ") + SORTED_FILE_NAME);
    }
    if (iEarlier >= 0)
        closeInBackground({iEarlier});
    aIsOwned[iFile] = false;
    // Another sort may take the result as its input at once.
    flock(aDescriptor[iFile], LOCK_UN);
    // The new name reaches the disk before the sort says it is done.
    Durability::syncFolderOf(SORTED_FILE_NAME);
}
