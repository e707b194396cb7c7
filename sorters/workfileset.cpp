#include "sorters/workfileset.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "sorters/sortfailure.h"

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

// Opens a stream on the very file the descriptor refers to, whatever
// happens to its name meanwhile.
void openStream(std::fstream& file, int iDescriptor, const std::string& sName)
{
    const std::ios::openmode mode = std::ios::in | std::ios::out | std::ios::binary;
    file.open("/proc/self/fd/" + std::to_string(iDescriptor), mode);
    if (!file.is_open())
        file.open(sName, mode);
    if (!file.is_open())
        throwSystemError("cannot open " + sName);
}
}

const char* const WorkFileSet::SORTED_FILE_NAME = "SortedFile.bin";

WorkFileSet::WorkFileSet(unsigned uFileCount) : folderLock(".", O_RDONLY | O_DIRECTORY, FileLock::Mode::Exclusive)
{
    try
    {
        for (unsigned i = 0; i < uFileCount; ++i)
        {
            const std::string sName = name(i);
            aDescriptor.push_back(createExclusively(sName));
            aIsOwned.push_back(true);
            aFile.emplace_back(new std::fstream);
            openStream(*aFile.back(), aDescriptor.back(), sName);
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

unsigned WorkFileSet::countFor(bool isPolyphase)
{
    return isPolyphase ? 3 : 6;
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
    file.flush();
    if (file.bad())
        throwSystemError("cannot write " + sWhat);
}

void WorkFileSet::rewind(std::fstream& file)
{
    flushChecked(file, "a work file");
    file.clear();
    file.seekg(0);
    file.seekp(0);
}

// An empty file of the same name takes the place of the old one, whose
// pages are freed in the background as the set's are at the end.
void WorkFileSet::truncate(unsigned iFile)
{
    const std::string sName = name(iFile);
    flushChecked(*file(iFile), sName);
    const int iOld = aDescriptor[iFile];
    aDescriptor[iFile] = createExclusively(sName);
    // The same stream object: the sorters hold pointers to it.
    std::fstream& stream = *aFile[iFile];
    stream.close();
    stream.clear();
    openStream(stream, aDescriptor[iFile], sName);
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
        throwSystemError(EIO, "the sort wrote " + std::to_string(status.st_size / 2) + " keys instead of " +
                                  std::to_string(uKeyCount) + " (did the input change?)");
    // An earlier result is held open across the rename, so that freeing
    // its pages happens in the background, not here.
    const int iEarlier = open(SORTED_FILE_NAME, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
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
}
