// The work files of a merge sort: created afresh (a planted link is
// replaced as a name, never written through), locked while the sort runs,
// cleared of a killed sort's leftovers, removed on every way out, and the
// result published with a new file's mode.
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "runtime/eventpump.h"
#include "runtime/sortfailure.h"
#include "runtime/workfileset.h"
#include "sorters/quicksort.h"
#include "sortharness.h"
#include "testfiles.h"

class WorkFileSetTest : public SortHarnessTest
{
};

// Links planted under every name a merge sort uses are replaced as names:
// their targets keep their content, and the result is a file of its own.
TEST_F(WorkFileSetTest, PlantedLinksAreNeverWrittenThrough)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(5000, KeyFile::Distribution::Random, 11);
    ASSERT_EQ(mkdir("elsewhere", 0700), 0);
    for (SortJob::Method method : SortJob::MERGE_METHODS)
    {
        SCOPED_TRACE(SortJob::methodName(method));
        writeFile("input.bin", aKey);
        std::remove("SortedFile.bin");
        std::vector<std::string> aName = {"SortedFile.bin"};
        for (unsigned i = 0; i < SortJob::methodRow(method).uWorkFileCount; ++i)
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

// A stopped merge removes its work files and leaves an earlier result alone.
TEST_F(WorkFileSetTest, AStoppedMergeRemovesItsWorkFilesAndKeepsAnEarlierResult)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(200000, KeyFile::Distribution::Random, 15);
    writeFile("input.bin", aKey);
    writeFile("SortedFile.bin", {4, 4});
    for (SortJob::Method method : SortJob::MERGE_METHODS)
    {
        // A method of one stage ends it with the sort: no hook runs during it.
        if (SortJob::methodRow(method).stepStage == SortProgress::Stage::None)
            continue;
        SCOPED_TRACE(SortJob::methodName(method));
        // Stopped once its runs are made, wherever the clock is: the merge
        // passes that follow come to a pump point.
        SortJob::Outcome outcome;
        {
            const AtFirstStageEnd atFirstStageEnd([] { EventPump::requestStop(); });
            outcome = SortJob::run(method, "input.bin", uint32_t(aKey.size()), 4000, 64);
        }
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Interrupted);
        EXPECT_EQ(readFile("SortedFile.bin"), (std::vector<int16_t>{4, 4}));
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "input.bin"}));
    }
}

// A running merge locks each of its work files, so that an in-place sort
// cannot take one as its input; and a merge does not clear a work-file name
// that another sort holds as its input.
TEST_F(WorkFileSetTest, AnotherSortCannotTakeARunningMergesWorkFiles)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(60000, KeyFile::Distribution::Random, 20);
    for (SortJob::Method method : SortJob::MERGE_METHODS)
    {
        // A method of one stage ends it with the sort: no hook runs during it.
        if (SortJob::methodRow(method).stepStage == SortProgress::Stage::None)
            continue;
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
    // merge takes on its input): a merge that uses it refuses rather than
    // remove its name; the polyphase merge, which uses only three work
    // files, leaves it as it is and sorts.
    const std::vector<int16_t> aHeld = KeyFile::makeKeys(700, KeyFile::Distribution::Random, 22);
    for (SortJob::Method method : SortJob::MERGE_METHODS)
    {
        SCOPED_TRACE(std::string(SortJob::methodName(method)) + ", tmpfile4.bin held");
        writeFile("input.bin", aKey);
        writeFile("tmpfile4.bin", aHeld);
        std::remove("SortedFile.bin");
        const bool isUsed = SortJob::methodRow(method).uWorkFileCount > 4;
        const int iHeld = open("tmpfile4.bin", O_RDONLY);
        ASSERT_EQ(flock(iHeld, LOCK_SH | LOCK_NB), 0);
        const SortJob::Outcome outcome = SortJob::run(method, "input.bin", uint32_t(aKey.size()), 4000, 64);
        close(iHeld);
        EXPECT_EQ(readFile("tmpfile4.bin"), aHeld);
        if (isUsed)
        {
            EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Busy) << outcome.sReason;
            EXPECT_EQ(listFiles(), (std::vector<std::string>{"input.bin", "tmpfile4.bin"}));
        }
        else
        {
            ASSERT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
            EXPECT_EQ(readFile("SortedFile.bin"), sortedPrefix(aKey, aKey.size()));
            EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "input.bin", "tmpfile4.bin"}));
        }
    }
}

// An input named as a work file that its method does not use is this
// sort's own input, which it holds: the sort neither refuses it as another
// sort's nor removes it, and its result holds the input's keys in order.
TEST_F(WorkFileSetTest, AnInputNamedAsAWorkFileTheMethodDoesNotUseSorts)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(30000, KeyFile::Distribution::Random, 23);
    for (SortJob::Method method : SortJob::MERGE_METHODS)
    {
        for (unsigned i = SortJob::methodRow(method).uWorkFileCount; i < WorkFileSet::MAX_FILE_COUNT; ++i)
        {
            const std::string sName = WorkFileSet::name(i);
            SCOPED_TRACE(std::string(SortJob::methodName(method)) + " " + sName);
            writeFile(sName, aKey);
            const SortJob::Outcome outcome = SortJob::run(method, sName.c_str(), uint32_t(aKey.size()), 4000, 64);
            ASSERT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
            EXPECT_EQ(readFile(sName), aKey);
            const std::vector<int16_t> aResult = readFile("SortedFile.bin");
            EXPECT_EQ(histogramOf(aResult), histogramOf(aKey));
            EXPECT_EQ(aResult, sortedPrefix(aKey, aKey.size()));
            EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", sName}));
            std::remove(sName.c_str());
            std::remove("SortedFile.bin");
        }
    }
}

// A quicksort of SortedFile.bin holds it (an exclusive lock): a merge in
// the same folder neither starts nor, if the quicksort began after it,
// publishes over it; the quicksort's file keeps its keys.
TEST_F(WorkFileSetTest, AMergeLeavesASortedFileThatAQuicksortHoldsAsItIs)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(6000, KeyFile::Distribution::Random, 27);
    const std::vector<int16_t> aHeld = KeyFile::makeKeys(500, KeyFile::Distribution::Random, 28);
    for (bool isHeldBeforeTheStart : {true, false})
    {
        SCOPED_TRACE(isHeldBeforeTheStart ? "held before the merge starts" : "held once the merge runs");
        writeFile("input.bin", aKey);
        writeFile("SortedFile.bin", aHeld);
        static int iHeld;
        iHeld = -1;
        const auto hold = [] {
            iHeld = open("SortedFile.bin", O_RDWR);
            EXPECT_EQ(flock(iHeld, LOCK_EX | LOCK_NB), 0);
        };
        SortJob::Outcome outcome;
        if (isHeldBeforeTheStart)
        {
            hold();
            outcome = SortJob::run(SortJob::Method::Multiway, "input.bin", uint32_t(aKey.size()), 4000, 64);
        }
        else
        {
            const AtFirstStageEnd atFirstStageEnd(hold);
            outcome = SortJob::run(SortJob::Method::Multiway, "input.bin", uint32_t(aKey.size()), 4000, 64);
        }
        close(iHeld);
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Busy) << outcome.sReason;
        EXPECT_NE(outcome.sReason.find("SortedFile.bin"), std::string::npos) << outcome.sReason;
        EXPECT_EQ(readFile("SortedFile.bin"), aHeld);
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "input.bin"}));
    }
}

// Work files a killed sort left behind are cleared by the next merge in the
// folder, whichever method it is; the result gets a new file's mode.
TEST_F(WorkFileSetTest, AKilledSortsLeftoversGoAndTheResultGetsANewFilesMode)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000, KeyFile::Distribution::Random, 21);
    struct ModeCase
    {
        mode_t uUmask;
        mode_t uExpectedMode;
    };
    for (SortJob::Method method : SortJob::MERGE_METHODS)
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
