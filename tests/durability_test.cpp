#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>

#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "runtime/durability.h"
#include "runtime/eventpump.h"
#include "runtime/workfileset.h"
#include "sorters/sortjournal.h"
#include "sortharness.h"

namespace
{
int iPumps = 0;
void countPump()
{
    ++iPumps;
}
// Asks at each pump, so the request arrives while the sync is still under way.
void countPumpAndAskToStop()
{
    ++iPumps;
    EventPump::requestStop();
}

// A disk that takes its time.
int slowSync(int iDescriptor)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return fsync(iDescriptor);
}

// Reports failure as fsync does, with -1 and errno, which the exception must carry as its code.
int failingSync(int)
{
    errno = EIO;
    return -1;
}

// A disk whose folders' syncs fail with iFolderError; files sync as usual.
int iFolderError = 0;
int folderFailingSync(int iDescriptor)
{
    struct stat status;
    if (fstat(iDescriptor, &status) == 0 && S_ISDIR(status.st_mode))
    {
        errno = iFolderError;
        return -1;
    }
    return fsync(iDescriptor);
}

// Whether the descriptor is of a quicksort's journal, under its name or
// the temporary one it is written under.
bool isJournal(int iDescriptor)
{
    char aPath[4096] = {};
    const std::string sLink = "/proc/self/fd/" + std::to_string(iDescriptor);
    return readlink(sLink.c_str(), aPath, sizeof aPath - 1) > 0 && std::strstr(aPath, "sortbench-journal") != nullptr;
}

// A disk whose key files' syncs fail with EIO; folders and the journal sync
// as usual.
int fileFailingSync(int iDescriptor)
{
    struct stat status;
    if (fstat(iDescriptor, &status) == 0 && S_ISREG(status.st_mode) && !isJournal(iDescriptor))
    {
        errno = EIO;
        return -1;
    }
    return fsync(iDescriptor);
}

// A disk where only the journal's syncs fail.
int journalFailingSync(int iDescriptor)
{
    if (isJournal(iDescriptor))
    {
        errno = EIO;
        return -1;
    }
    return fsync(iDescriptor);
}

// A stop asked for in the middle of a sync, as a signal's handler or the
// window's Stop asks for it; the sync itself goes on.
int stoppedSync(int iDescriptor)
{
    EventPump::requestStop();
    return fsync(iDescriptor);
}

// The same during a key file's sync only: a sort's result, not a journal
// made before the sort, nor its folder.
int fileStoppedSync(int iDescriptor)
{
    struct stat status;
    if (fstat(iDescriptor, &status) == 0 && S_ISREG(status.st_mode) && !isJournal(iDescriptor))
        EventPump::requestStop();
    return fsync(iDescriptor);
}

class DurabilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        iPumps = 0;
    }
    // The hooks and the stop request outlive a test, so they are cleared here for the next one.
    void TearDown() override
    {
        Durability::setSyncCall(nullptr);
        EventPump::setObserver(nullptr);
        EventPump::clearStop();
        std::fclose(file);
    }
    int descriptor() const { return fileno(file); }

    FILE* file = nullptr;
};
}

// The window keeps repainting through a long sync, and a stop asked for
// meanwhile neither cuts the sync short nor is lost.
TEST_F(DurabilityTest, ASlowSyncKeepsPumpingAndLeavesAStopForLater)
{
    // QCoreApplication keeps references to argc and argv, so both must outlive it.
    int argc = 1;
    char sName[] = "durability_test";
    char* argv[] = {sName, nullptr};
    QCoreApplication application(argc, argv);
    Durability::setSyncCall(slowSync);

    EventPump::setObserver(countPump);
    EXPECT_NO_THROW(Durability::syncFile(descriptor(), "slow.bin"));
    EXPECT_GE(iPumps, 3);

    iPumps = 0;
    EventPump::setObserver(countPumpAndAskToStop);
    EXPECT_NO_THROW(Durability::syncFile(descriptor(), "slow.bin"));
    EXPECT_GE(iPumps, 1);
    EXPECT_TRUE(EventPump::isStopRequested());
}

TEST_F(DurabilityTest, AFailedSyncThrowsItsError)
{
    Durability::setSyncCall(failingSync);
    try
    {
        Durability::syncFile(descriptor(), "broken.bin");
        FAIL() << "a failed sync must not pass";
    }
    catch (const std::system_error& error)
    {
        EXPECT_EQ(error.code().value(), EIO);
        EXPECT_NE(std::string(error.what()).find("cannot sync broken.bin"), std::string::npos) << error.what();
    }
}

TEST(DurabilityFolderTest, FolderOfAPathIsWhereItsNameLives)
{
    const struct
    {
        const char* sPath;
        const char* sFolder;
    } CASES[] = {
        {"SortedFile.bin", "."}, {"./SortedFile.bin", "."},  {"/SortedFile.bin", "/"},
        {"out/keys.bin", "out"}, {"/tmp/a/b.csv", "/tmp/a"},
    };
    for (const auto& testCase : CASES)
        EXPECT_EQ(Durability::folderOf(testCase.sPath), testCase.sFolder) << testCase.sPath;
}

// What a folder's sync may answer: a file system that cannot sync a folder
// or takes no writes has nothing to sync; any other error is a failure,
// with its errno, and so is a folder that is not there.
TEST_F(DurabilityTest, AFolderSyncFailsOnlyWhereSomethingWasLeftUnsynced)
{
    const struct
    {
        int iError;
        bool isSynced;
    } CASES[] = {{0, true}, {EINVAL, true}, {EROFS, true}, {EIO, false}, {ENOSPC, false}, {EDQUOT, false}};
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.iError == 0 ? std::string("a sync that succeeds") : std::strerror(testCase.iError));
        iFolderError = testCase.iError;
        Durability::setSyncCall(testCase.iError == 0 ? nullptr : folderFailingSync);
        errno = 0;
        EXPECT_EQ(Durability::syncFolderQuietly("."), testCase.isSynced);
        if (testCase.isSynced)
        {
            EXPECT_NO_THROW(Durability::syncFolderOf("SortedFile.bin"));
        }
        else
        {
            EXPECT_EQ(errno, testCase.iError);
            EXPECT_THROW(Durability::syncFolderOf("SortedFile.bin"), Durability::FolderNotSynced);
        }
    }
    Durability::setSyncCall(nullptr);
    errno = 0;
    EXPECT_FALSE(Durability::syncFolderQuietly("no-such-folder"));
    EXPECT_EQ(errno, ENOENT);
}

// The file took its name before its folder's sync failed: the failure says
// so, with the sync's errno, in a line of its own.
TEST_F(DurabilityTest, AFailedFolderSyncSaysTheFileIsInPlace)
{
    for (const std::string& sPath : {std::string("SortedFile.bin"), std::string("no-such-folder/out.bin")})
    {
        SCOPED_TRACE(sPath);
        const int iExpected = sPath == "SortedFile.bin" ? EIO : ENOENT;
        iFolderError = EIO;
        Durability::setSyncCall(folderFailingSync);
        try
        {
            Durability::syncFolderOf(sPath);
            FAIL() << "a failed folder sync must not pass";
        }
        catch (const Durability::FolderNotSynced& error)
        {
            EXPECT_EQ(error.code().value(), iExpected);
            const std::string sExpected = sPath + " is in place, whole, but its folder could not be synced (" +
                                          std::strerror(iExpected) + "): it may not survive a power cut";
            EXPECT_EQ(std::string(error.what()), sExpected);
            EXPECT_EQ(Durability::folderNotSyncedText(sPath, iExpected), sExpected);
        }
    }
}

// A stop asked for during a sync is on record until the next file's sync
// begins, whether it came during the file's sync or its folder's.
TEST_F(DurabilityTest, AStopDuringTheSyncsIsOnRecord)
{
    const struct
    {
        const char* sCase;
        bool isStopInFileSync;
        bool isStopInFolderSync;
    } CASES[] = {
        {"no stop", false, false},
        {"a stop during the file's sync", true, false},
        {"a stop during the folder's sync", false, true},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sCase);
        EventPump::clearStop();
        Durability::setSyncCall(testCase.isStopInFileSync ? stoppedSync : nullptr);
        ASSERT_NO_THROW(Durability::syncFile(descriptor(), "result.bin"));
        EXPECT_EQ(Durability::isStopDuringSync(), testCase.isStopInFileSync);
        Durability::setSyncCall(testCase.isStopInFolderSync ? stoppedSync : nullptr);
        ASSERT_NO_THROW(Durability::syncFolderOf("result.bin"));
        EXPECT_EQ(Durability::isStopDuringSync(), testCase.isStopInFileSync || testCase.isStopInFolderSync);
    }
    // The next result starts afresh.
    EventPump::clearStop();
    Durability::setSyncCall(nullptr);
    ASSERT_NO_THROW(Durability::syncFile(descriptor(), "result.bin"));
    EXPECT_FALSE(Durability::isStopDuringSync());
}

class DurabilitySortTest : public SortHarnessTest
{
protected:
    void TearDown() override
    {
        Durability::setSyncCall(nullptr);
        SortHarnessTest::TearDown();
    }
};

// A stop during the result's last sync finds no pump point after it: every
// method finishes, its result is whole and sorted, and the record says that
// the stop came during the sync, for the front end to tell.
TEST_F(DurabilitySortTest, AStopDuringTheLastSyncLetsTheSortFinish)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(20000, KeyFile::Distribution::Random, 43);
    for (SortJob::Method method : SortJob::ALL_METHODS)
    {
        SCOPED_TRACE(SortJob::methodName(method));
        writeFile("input.bin", aKey);
        Durability::setSyncCall(fileStoppedSync);
        const SortJob::Outcome outcome = SortJob::run(method, "input.bin", uint32_t(aKey.size()), 4000, 64);
        Durability::setSyncCall(nullptr);
        ASSERT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
        EXPECT_TRUE(Durability::isStopDuringSync());
        const std::vector<int16_t> aResult =
            readFile(SortJob::isMergeMethod(method) ? WorkFileSet::SORTED_FILE_NAME : "input.bin");
        EXPECT_EQ(histogramOf(aResult), histogramOf(aKey));
        EXPECT_TRUE(std::is_sorted(aResult.begin(), aResult.end()));

        // The same sort without a stop has nothing on record.
        writeFile("input.bin", aKey);
        ASSERT_EQ(SortJob::run(method, "input.bin", uint32_t(aKey.size()), 4000, 64).status,
                  SortJob::Outcome::Status::Sorted);
        EXPECT_FALSE(Durability::isStopDuringSync());
        std::remove(WorkFileSet::SORTED_FILE_NAME);
    }
}

// A merge whose result's folder cannot be synced fails, saying that the
// result is in place and whole; it is, with every key of the input.
TEST_F(DurabilitySortTest, AMergeWhoseFolderCannotBeSyncedSaysItsResultIsInPlace)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(20000, KeyFile::Distribution::Random, 44);
    writeFile("input.bin", aKey);
    for (SortJob::Method method : SortJob::MERGE_METHODS)
    {
        SCOPED_TRACE(SortJob::methodName(method));
        writeFile(WorkFileSet::SORTED_FILE_NAME, {7, 7});
        iFolderError = EIO;
        Durability::setSyncCall(folderFailingSync);
        const SortJob::Outcome outcome = SortJob::run(method, "input.bin", uint32_t(aKey.size()), 4000, 64);
        Durability::setSyncCall(nullptr);
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Failed);
        EXPECT_EQ(outcome.iError, EIO);
        EXPECT_EQ(outcome.sReason, Durability::folderNotSyncedText(WorkFileSet::SORTED_FILE_NAME, EIO));
        EXPECT_EQ(readFile(WorkFileSet::SORTED_FILE_NAME), sortedPrefix(aKey, aKey.size()));
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "input.bin"}));
    }
    EXPECT_EQ(readFile("input.bin"), aKey);
}

// The outcome tells a result in place whose folder could not be synced from
// every other failed sync, which leaves no result: a merge whose result
// could not be synced leaves the earlier result and the input as they were;
// the quicksort, whose journal's folder or rewritten file could not be
// synced, leaves its file with every key it had, and a rewrite not on disk
// keeps its journal.
TEST_F(DurabilitySortTest, OnlyAFailedFolderSyncAfterTheRenameLeavesAResultInPlace)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(20000, KeyFile::Distribution::Random, 45);
    const std::vector<int16_t> aEarlier = {7, 7};
    const struct
    {
        const char* sCase;
        Durability::SyncCall sync;
        bool isFolderSyncFailing;
    } CASES[] = {
        {"the files' syncs fail", fileFailingSync, false},
        {"the folders' syncs fail", folderFailingSync, true},
    };
    for (const auto& testCase : CASES)
    {
        for (SortJob::Method method : SortJob::ALL_METHODS)
        {
            SCOPED_TRACE(std::string(testCase.sCase) + ", " + SortJob::methodName(method));
            const bool isMerge = SortJob::isMergeMethod(method);
            writeFile("input.bin", aKey);
            writeFile(WorkFileSet::SORTED_FILE_NAME, aEarlier);
            iFolderError = EIO;
            Durability::setSyncCall(testCase.sync);
            const SortJob::Outcome outcome = SortJob::run(method, "input.bin", uint32_t(aKey.size()), 4000, 64);
            Durability::setSyncCall(nullptr);
            EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Failed);
            EXPECT_EQ(outcome.iError, EIO);
            EXPECT_EQ(outcome.isFolderNotSynced, isMerge && testCase.isFolderSyncFailing) << outcome.sReason;
            if (!isMerge)
            {
                EXPECT_EQ(histogramOf(readFile("input.bin")), histogramOf(aKey));
                const std::string sJournal = SortJournal::pathFor("input.bin");
                EXPECT_EQ(exists(sJournal), !testCase.isFolderSyncFailing);
                std::remove(sJournal.c_str());
            }
            else if (testCase.isFolderSyncFailing)
                EXPECT_EQ(readFile(WorkFileSet::SORTED_FILE_NAME), sortedPrefix(aKey, aKey.size()));
            else
            {
                EXPECT_EQ(readFile(WorkFileSet::SORTED_FILE_NAME), aEarlier);
                EXPECT_EQ(readFile("input.bin"), aKey);
                EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "input.bin"}));
            }
        }
    }
}

// The journal's syncs go through the one sync call too: a journal that
// cannot be made durable stops the quicksort before it moves a key, and
// leaves neither a journal nor its temporary file.
TEST_F(DurabilitySortTest, AJournalThatCannotBeSyncedStopsTheQuicksortBeforeItsFirstWrite)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(20000, KeyFile::Distribution::Random, 46);
    writeFile("input.bin", aKey);
    Durability::setSyncCall(journalFailingSync);
    const SortJob::Outcome outcome =
        SortJob::run(SortJob::Method::Quicksort, "input.bin", uint32_t(aKey.size()), 4000, 64);
    Durability::setSyncCall(nullptr);
    EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Failed);
    EXPECT_EQ(outcome.iError, EIO);
    EXPECT_NE(outcome.sReason.find("cannot write the journal"), std::string::npos) << outcome.sReason;
    EXPECT_EQ(readFile("input.bin"), aKey);
    EXPECT_EQ(listFiles(), (std::vector<std::string>{"input.bin"}));
}

// A new file's mode is 0666 less the umask, and reading the umask leaves it
// as it was.
TEST(DurabilityModeTest, ANewFileGetsTheModeTheUmaskLeavesAndTheUmaskStays)
{
    const struct
    {
        mode_t uUmask;
        mode_t uMode;
    } CASES[] = {{022, 0644}, {077, 0600}, {027, 0640}, {0, 0666}, {0777, 0}};
    const mode_t uPrevious = umask(022);
    for (const auto& testCase : CASES)
    {
        umask(testCase.uUmask);
        EXPECT_EQ(Durability::newFileMode(), testCase.uMode) << std::oct << testCase.uUmask;
        EXPECT_EQ(umask(testCase.uUmask), testCase.uUmask) << std::oct << testCase.uUmask;
    }
    umask(uPrevious);
}
