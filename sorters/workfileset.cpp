#include "sorters/workfileset.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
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
std::unique_ptr<std::fstream> openStream(int iDescriptor, const std::string& sName)
{
    const std::string sProcPath = "/proc/self/fd/" + std::to_string(iDescriptor);
    std::unique_ptr<std::fstream> file(new std::fstream(sProcPath, std::ios::in | std::ios::out | std::ios::binary));
    if (!file->is_open())
        file->open(sName, std::ios::in | std::ios::out | std::ios::binary);
    if (!file->is_open())
        throwSystemError("cannot open " + sName);
    return file;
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
            aFile.push_back(openStream(aDescriptor.back(), sName));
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
    for (size_t i = 0; i < aDescriptor.size(); ++i)
    {
        if (i < aFile.size())
            aFile[i].reset();
        close(aDescriptor[i]);
        if (aIsOwned[i])
            unlink(name(unsigned(i)).c_str());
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

void WorkFileSet::truncate(unsigned iFile)
{
    std::fstream& stream = *file(iFile);
    flushChecked(stream, name(iFile));
    if (ftruncate(aDescriptor[iFile], 0) != 0)
        throwSystemError("cannot empty " + name(iFile));
    stream.clear();
    stream.seekg(0);
    stream.seekp(0);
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
    if (std::rename(sName.c_str(), SORTED_FILE_NAME) != 0)
        throwSystemError(std::string("cannot create ") + SORTED_FILE_NAME);
    aIsOwned[iFile] = false;
}
