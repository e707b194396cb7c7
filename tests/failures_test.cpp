// What the sorters do off the happy path: planted links, a second sort in
// the same folder, failed writes, stop requests, and settings at the
// window's limits. "No key lost" is proved with the key histogram.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "runtime/stopsignals.h"
#include "runtime/eventpump.h"
#include "sorters/quicksort.h"
#include "runtime/sortprogress.h"
#include "runtime/sortfailure.h"
#include "runtime/workfileset.h"
#include "testfiles.h"

namespace
{
using SortJob::ALL_METHODS;
using SortJob::MERGE_METHODS;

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
        // As every program of the workbench does at start-up.
        StopSignals::ignoreFileSizeLimit();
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

namespace
{
// The end of a sort's first stage (its initial runs, or its first
// partition step) runs the action once: a point every sort passes,
// whatever the clock says, unlike a pump, which waits for its period.
class AtFirstStageEnd
{
public:
    template <typename Action>
    explicit AtFirstStageEnd(Action action)
    {
        pending() = action;
        SortProgress::setStageObserver([](const SortProgress::State&) {
            std::function<void()> run;
            run.swap(pending());
            if (run)
                run();
        });
    }
    ~AtFirstStageEnd()
    {
        SortProgress::setStageObserver(nullptr);
        pending() = nullptr;
    }

private:
    static std::function<void()>& pending()
    {
        static std::function<void()> action;
        return action;
    }
};

// Makes the file look untouched for a while, so that a change made during
// the sort moves its modification time whatever the clock's granularity.
void ageFile(const char* sFileName)
{
    const struct timespec aTime[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, sFileName, aTime, 0);
}
}

// An input that changes under a merge (overwritten in place, cut short, or
// replaced under its name) fails the sort: the result would be neither the
// old file sorted nor the new one. An earlier result stays, no work file
// is left, and the front end never announces a count it did not sort.
TEST_F(FailureTest, AnInputChangedDuringAMergeFailsTheSort)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(60000, KeyFile::Distribution::Random, 17);
    struct Change
    {
        const char* sName;
        void (*change)();
    };
    const Change aChange[] = {
        {"overwritten in the middle",
         [] {
             const int iFile = open("input.bin", O_WRONLY);
             const int16_t aNew[4] = {1, 2, 3, 4};
             EXPECT_EQ(pwrite(iFile, aNew, sizeof aNew, 50000), ssize_t(sizeof aNew));
             close(iFile);
         }},
        {"cut short", [] { EXPECT_EQ(truncate("input.bin", 30000), 0); }},
        {"replaced under its name", [] { EXPECT_EQ(rename("other.bin", "input.bin"), 0); }},
    };
    for (SortJob::Method method : MERGE_METHODS)
    {
        for (const Change& change : aChange)
        {
            SCOPED_TRACE(std::string(SortJob::methodName(method)) + ", " + change.sName);
            writeFile("input.bin", aKey);
            writeFile("other.bin", aKey);
            ageFile("input.bin");
            writeFile("SortedFile.bin", {9, 9});
            SortJob::Outcome outcome;
            {
                const AtFirstStageEnd atFirstStageEnd(change.change);
                outcome = SortJob::run(method, "input.bin", uint32_t(aKey.size()), 4000, 64);
            }
            EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Failed);
            EXPECT_TRUE(outcome.isInputChanged);
            EXPECT_NE(outcome.sReason.find("changed"), std::string::npos) << outcome.sReason;
            EXPECT_EQ(readFile("SortedFile.bin"), (std::vector<int16_t>{9, 9}));
            std::remove("other.bin");
            EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "input.bin"}));
        }
    }
}

// The quicksort counts every position it reads; a file cut short under it
// fails the sort (it used to reuse the last key read and report success),
// and the keys it held in memory go back into the file.
TEST_F(FailureTest, AnInputCutShortDuringAQuicksortFailsTheSort)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(200000, KeyFile::Distribution::Random, 18);
    writeFile("input.bin", aKey);
    SortJob::Outcome outcome;
    {
        const AtFirstStageEnd atFirstStageEnd([] { EXPECT_EQ(truncate("input.bin", 200000), 0); });
        outcome = SortJob::run(SortJob::Method::Quicksort, "input.bin", uint32_t(aKey.size()), 2400, 80);
    }
    EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Failed);
    EXPECT_TRUE(outcome.isInputChanged);
    EXPECT_NE(outcome.sReason.find("changed"), std::string::npos) << outcome.sReason;
}

// A file that holds fewer keys than the front end counted is reported, for
// every method, instead of a success with the count it asked for.
TEST_F(FailureTest, FewerKeysThanCountedIsReportedAsAChangedInput)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(5000, KeyFile::Distribution::Random, 19);
    for (SortJob::Method method : ALL_METHODS)
    {
        SCOPED_TRACE(SortJob::methodName(method));
        writeFile("input.bin", aKey);
        const SortJob::Outcome outcome = SortJob::run(method, "input.bin", 20000, 2000, 16);
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Failed);
        EXPECT_EQ(outcome.iError, EIO);
        EXPECT_TRUE(outcome.isInputChanged);
        EXPECT_NE(outcome.sReason.find("5000 keys instead of 20000"), std::string::npos) << outcome.sReason;
        EXPECT_EQ(outcome.uKeysSorted, 0u);
        EXPECT_EQ(histogramOf(readFile("input.bin")), histogramOf(aKey));
    }
    writeFile("input.bin", aKey);
    const SortJob::Outcome outcome = SortJob::run(SortJob::Method::Multiway, "input.bin", 3000, 2000, 16);
    ASSERT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
    EXPECT_EQ(outcome.uKeysSorted, 3000u);
}

// A running merge locks each of its work files, so that an in-place sort
// cannot take one as its input; and a merge does not clear a work-file name
// that another sort holds as its input.
TEST_F(FailureTest, WorkFilesOfARunningMergeAreNotTakenByAnotherSort)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(60000, KeyFile::Distribution::Random, 20);
    for (SortJob::Method method : MERGE_METHODS)
    {
        SCOPED_TRACE(SortJob::methodName(method));
        writeFile("input.bin", aKey);
        static bool isBusy;
        isBusy = false;
        SortJob::Outcome outcome;
        {
            const AtFirstStageEnd atFirstStageEnd([] {
                try
                {
                    Quicksort().Sort("tmpfile0.bin", 1000, 2000, 16);
                }
                catch (const SortBusy&)
                {
                    isBusy = true;
                }
            });
            outcome = SortJob::run(method, "input.bin", uint32_t(aKey.size()), 4000, 64);
        }
        EXPECT_TRUE(isBusy);
        ASSERT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
        EXPECT_EQ(readFile("SortedFile.bin"), sortedPrefix(aKey, aKey.size()));
    }

    // tmpfile4.bin is the input of a sort elsewhere (a shared lock, as a
    // merge takes on its input): even the polyphase merge, which uses only
    // three work files, refuses rather than remove its name.
    writeFile("tmpfile4.bin", aKey);
    const int iHeld = open("tmpfile4.bin", O_RDONLY);
    ASSERT_EQ(flock(iHeld, LOCK_SH | LOCK_NB), 0);
    const SortJob::Outcome outcome =
        SortJob::run(SortJob::Method::Polyphase, "input.bin", uint32_t(aKey.size()), 4000, 64);
    close(iHeld);
    EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Busy);
    EXPECT_EQ(readFile("tmpfile4.bin"), aKey);
}

// Work files a killed sort left behind are cleared by the next merge in the
// folder, whichever method it is; the result gets a new file's mode.
TEST_F(FailureTest, LeftoversGoAndTheResultHasANewFilesMode)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000, KeyFile::Distribution::Random, 21);
    struct ModeCase
    {
        mode_t uUmask;
        mode_t uExpectedMode;
    };
    for (SortJob::Method method : MERGE_METHODS)
    {
        for (const ModeCase& modeCase : {ModeCase{022, 0644}, ModeCase{077, 0600}, ModeCase{002, 0664}})
        {
            SCOPED_TRACE(std::string(SortJob::methodName(method)) + " umask " + std::to_string(modeCase.uUmask));
            writeFile("input.bin", aKey);
            for (unsigned i = 0; i < WorkFileSet::MAX_FILE_COUNT; ++i)
                writeFile(WorkFileSet::name(i), {7});
            const mode_t uPrevious = umask(modeCase.uUmask);
            const SortJob::Outcome outcome = SortJob::run(method, "input.bin", uint32_t(aKey.size()), 2000, 16);
            umask(uPrevious);
            ASSERT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
            EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "input.bin"}));
            struct stat status;
            ASSERT_EQ(stat("SortedFile.bin", &status), 0);
            EXPECT_EQ(status.st_mode & 0777, modeCase.uExpectedMode);
        }
    }
}
