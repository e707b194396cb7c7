// What the sorters do off the happy path: planted links, a second sort in
// the same folder, failed writes, stop requests, and settings at the
// window's limits. "No key lost" is proved with the key histogram.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "sorters/eventpump.h"
#include "sorters/workfileset.h"
#include "testfiles.h"

namespace
{
const SortJob::Method MERGE_METHODS[] = {SortJob::Method::Multiway, SortJob::Method::ReplacementSelection,
                                         SortJob::Method::Polyphase};
const SortJob::Method ALL_METHODS[] = {SortJob::Method::Multiway, SortJob::Method::ReplacementSelection,
                                       SortJob::Method::Polyphase, SortJob::Method::Quicksort};

KeyFile::Histogram histogramOf(const std::vector<int16_t>& aKey)
{
    return KeyFile::histogram(aKey, 0, aKey.size());
}

// A sort in a child process, so that a resource limit set for it stays
// there; returns its outcome's status and errno.
struct ChildOutcome
{
    SortJob::Outcome::Status status;
    int iError;
};

ChildOutcome sortInChild(SortJob::Method method, const char* sFileName, uint32_t uKeyQuantity,
                         rlim_t uFileSizeLimit)
{
    int aPipe[2];
    if (pipe(aPipe) != 0)
        return {SortJob::Outcome::Status::Sorted, -1};
    const pid_t pid = fork();
    if (pid == 0)
    {
        const struct rlimit limit = {uFileSizeLimit, uFileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        const SortJob::Outcome outcome = SortJob::run(method, sFileName, uKeyQuantity, 400, 16);
        const ChildOutcome result = {outcome.status, outcome.iError};
        if (write(aPipe[1], &result, sizeof result) != sizeof result)
            _exit(2);
        _exit(0);
    }
    close(aPipe[1]);
    ChildOutcome result = {SortJob::Outcome::Status::Sorted, -1};
    if (read(aPipe[0], &result, sizeof result) != sizeof result)
        result.iError = -2;
    close(aPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return result;
}
}

class FailureTest : public WorkingDirectoryTest
{
protected:
    void TearDown() override
    {
        EventPump::setObserver(nullptr);
        WorkingDirectoryTest::TearDown();
    }
};

// Links planted under every name a merge sort uses are replaced as names:
// their targets keep their content, and the result is a file of its own.
TEST_F(FailureTest, PlantedLinksAreNeverWrittenThrough)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(5000, KeyFile::Distribution::Random, 11);
    ASSERT_EQ(mkdir("elsewhere", 0700), 0);
    for (SortJob::Method method : MERGE_METHODS)
    {
        SCOPED_TRACE(SortJob::methodName(method));
        writeFile("input.bin", aKey);
        std::remove("SortedFile.bin");
        std::vector<std::string> aName = {"SortedFile.bin"};
        for (unsigned i = 0; i < WorkFileSet::countFor(method == SortJob::Method::Polyphase); ++i)
            aName.push_back(WorkFileSet::name(i));
        for (const std::string& sName : aName)
        {
            writeFile("elsewhere/" + sName, {42, 43});
            ASSERT_EQ(symlink(path("elsewhere/" + sName).c_str(), sName.c_str()), 0);
        }
        const SortJob::Outcome outcome = SortJob::run(method, "input.bin", uint32_t(aKey.size()), 2000, 16);
        ASSERT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
        for (const std::string& sName : aName)
            EXPECT_EQ(readFile("elsewhere/" + sName), (std::vector<int16_t>{42, 43})) << sName;
        struct stat status;
        ASSERT_EQ(lstat("SortedFile.bin", &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(readFile("SortedFile.bin"), sortedPrefix(aKey, aKey.size()));
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "elsewhere", "input.bin"}));
    }
}

// While another sort holds the folder (or, for the in-place quicksort, the
// input), a sort is refused at once and writes nothing.
TEST_F(FailureTest, ASecondSortIsRefusedWhileTheFirstHoldsTheLock)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000, KeyFile::Distribution::Random, 12);
    writeFile("input.bin", aKey);
    writeFile("SortedFile.bin", {5, 6, 7});
    for (SortJob::Method method : ALL_METHODS)
    {
        SCOPED_TRACE(SortJob::methodName(method));
        const bool isMerge = SortJob::isMergeMethod(method);
        const int iHeld = isMerge ? open(".", O_RDONLY | O_DIRECTORY) : open("input.bin", O_RDONLY);
        ASSERT_EQ(flock(iHeld, (isMerge ? LOCK_EX : LOCK_SH) | LOCK_NB), 0);
        const SortJob::Outcome outcome = SortJob::run(method, "input.bin", uint32_t(aKey.size()), 2000, 16);
        close(iHeld);
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Busy);
        EXPECT_EQ(readFile("input.bin"), aKey);
        EXPECT_EQ(readFile("SortedFile.bin"), (std::vector<int16_t>{5, 6, 7}));
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "input.bin"}));
    }
}

// A write that fails (here: a file-size limit, which is also what ends the
// process when SIGXFSZ is not ignored) is reported, an earlier result of
// the right size is not taken for this sort's, and the in-place sort is
// refused before it moves a key.
TEST_F(FailureTest, AFailedWriteIsReportedAndLosesNothing)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(20000, KeyFile::Distribution::Random, 13);
    const std::vector<int16_t> aStale(aKey.size(), 1);
    for (SortJob::Method method : ALL_METHODS)
    {
        SCOPED_TRACE(SortJob::methodName(method));
        writeFile("input.bin", aKey);
        writeFile("SortedFile.bin", aStale);
        ASSERT_EQ(chmod("SortedFile.bin", 0444), 0);
        const ChildOutcome outcome = sortInChild(method, "input.bin", uint32_t(aKey.size()), 16384);
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Failed);
        EXPECT_EQ(outcome.iError, EFBIG);
        EXPECT_EQ(readFile("input.bin"), aKey);
        EXPECT_EQ(readFile("SortedFile.bin"), aStale);
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "input.bin"}));
        ASSERT_EQ(chmod("SortedFile.bin", 0644), 0);
    }
}

// A stop requested at different moments of an in-place quicksort: the
// sort reports the interruption and the file holds exactly its keys.
TEST_F(FailureTest, AStoppedQuicksortPutsEveryKeyBack)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(200000, KeyFile::Distribution::Random, 14);
    static uint64_t uPumpsLeft;
    for (uint64_t uPumps : {1, 2, 4, 7})
    {
        SCOPED_TRACE(std::to_string(uPumps) + " pumps");
        writeFile("input.bin", aKey);
        uPumpsLeft = uPumps;
        EventPump::setObserver([] {
            if (--uPumpsLeft == 0)
                EventPump::requestStop();
        });
        // A small area makes many partition steps.
        const SortJob::Outcome outcome =
            SortJob::run(SortJob::Method::Quicksort, "input.bin", uint32_t(aKey.size()), 2400, 80);
        EventPump::setObserver(nullptr);
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Interrupted);
        const std::vector<int16_t> aResult = readFile("input.bin");
        EXPECT_EQ(aResult.size(), aKey.size());
        EXPECT_EQ(histogramOf(aResult), histogramOf(aKey));
        EXPECT_EQ(listFiles(), std::vector<std::string>{"input.bin"});
    }
}

// A stopped merge removes its work files and leaves an earlier result alone.
TEST_F(FailureTest, AStoppedMergeLeavesTheFolderAsItWas)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(200000, KeyFile::Distribution::Random, 15);
    writeFile("input.bin", aKey);
    writeFile("SortedFile.bin", {4, 4});
    for (SortJob::Method method : MERGE_METHODS)
    {
        SCOPED_TRACE(SortJob::methodName(method));
        EventPump::setObserver([] { EventPump::requestStop(); });
        const SortJob::Outcome outcome = SortJob::run(method, "input.bin", uint32_t(aKey.size()), 4000, 64);
        EventPump::setObserver(nullptr);
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Interrupted);
        EXPECT_EQ(readFile("SortedFile.bin"), (std::vector<int16_t>{4, 4}));
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "input.bin"}));
    }
}

// Every setting the window allows finishes on a small file: buffers never
// cost more than the keys they can receive.
TEST_F(FailureTest, TheWindowsLargestSettingsFinishOnASmallFile)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(1000, KeyFile::Distribution::Random, 16);
    for (SortJob::Method method : ALL_METHODS)
    {
        for (uint32_t uMemorySize : {SortJob::MEMORY_100MB, SortJob::MEMORY_500MB})
        {
            const uint32_t uBufferSize = SortJob::maxBufferSetting(method, uMemorySize);
            SCOPED_TRACE(std::string(SortJob::methodName(method)) + " buffer " + std::to_string(uBufferSize));
            writeFile("input.bin", aKey);
            const SortJob::Outcome outcome =
                SortJob::run(method, "input.bin", uint32_t(aKey.size()), uMemorySize, uBufferSize);
            ASSERT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
            EXPECT_EQ(readFile(SortJob::isMergeMethod(method) ? "SortedFile.bin" : "input.bin"),
                      sortedPrefix(aKey, aKey.size()));
        }
    }
}
