// The quicksort's journal: a sort killed at any moment (no code runs, as
// with kill -9) leaves a journal from which recover() makes the file whole
// again; a journal of another file or size is left alone; a sort does not
// start over a journal it did not write, and leaves none when it ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "runtime/eventpump.h"
#include "runtime/sortcounters.h"
#include "sorters/keyjournal.h"
#include "sortharness.h"
#include "testfiles.h"

namespace
{
const uint32_t KEY_COUNT = 3000000;
// An area of about 400 000 keys: many steps, each holding many keys.
const uint32_t MEMORY_SIZE = 10000000;
const uint32_t BUFFER_SETTING = 64;
const char* const JOURNAL = ".input.bin.sortbench-journal";

uint64_t uKillAtKeysRead = 0;

// Ends the process on the spot, as kill -9 would: no exit handler runs.
void dieOnceFarEnough()
{
    if (IoCount::totals().uKeysRead >= uKillAtKeysRead)
        _exit(9);
}

class KeyJournalTest : public SortHarnessTest
{
protected:
    // Sorts input.bin in a child that dies once it has read uKeysRead keys.
    void sortAndDie(uint64_t uKeysRead)
    {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            uKillAtKeysRead = uKeysRead;
            // At the transfer that passes the mark, whatever the clock says.
            IoCount::setBlockObserver(dieOnceFarEnough);
            SortJob::run(SortJob::Method::Quicksort, "input.bin", KEY_COUNT, MEMORY_SIZE, BUFFER_SETTING);
            _exit(0);
        }
        int iStatus = 0;
        ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
        ASSERT_TRUE(WIFEXITED(iStatus));
        ASSERT_EQ(WEXITSTATUS(iStatus), 9) << "the sort ended before the kill";
    }
};
}

// Killed in its first step, in later ones and deep in the recursion (a
// kill between two steps finds every key in place): recover() gives the
// file back exactly its keys each time, and removes the journal.
TEST_F(KeyJournalTest, AKilledSortsFileIsMadeWholeAgain)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(KEY_COUNT, KeyFile::Distribution::Random, 51);
    uint64_t uKeysRestored = 0;
    for (uint64_t uKeysRead : {1000000ull, 2000000ull, 2900000ull, 4500000ull, 7000000ull})
    {
        SCOPED_TRACE(std::to_string(uKeysRead) + " keys read");
        writeFile("input.bin", aKey);
        sortAndDie(uKeysRead);
        ASSERT_TRUE(exists(JOURNAL));
        const KeyJournal::Recovery recovery = KeyJournal::recover("input.bin");
        ASSERT_EQ(recovery.status, KeyJournal::Recovery::Status::Restored) << recovery.sReason;
        EXPECT_FALSE(recovery.isSorted);
        uKeysRestored += recovery.uKeysRestored;
        EXPECT_EQ(histogramOf(readFile("input.bin")), histogramOf(aKey));
        EXPECT_FALSE(exists(JOURNAL));
        EXPECT_EQ(KeyJournal::recover("input.bin").status, KeyJournal::Recovery::Status::None);
    }
    // The kills did cost keys: the journal, not luck, made the file whole.
    EXPECT_GT(uKeysRestored, 0u);
}

// A journal that is not this file's is reported and never applied: the
// file and the journal stay as they are.
TEST_F(KeyJournalTest, AJournalOfAnotherFileOrSizeIsLeftAlone)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(KEY_COUNT, KeyFile::Distribution::Random, 52);
    const std::vector<int16_t> aOther = KeyFile::makeKeys(KEY_COUNT, KeyFile::Distribution::Random, 53);
    const struct
    {
        const char* sName;
        void (*change)();
    } CASES[] = {
        {"another file under the name",
         [] {
             ASSERT_EQ(std::rename("input.bin", "killed.bin"), 0);
             ASSERT_EQ(std::rename("other.bin", "input.bin"), 0);
         }},
        {"another size", [] { ASSERT_EQ(truncate("input.bin", 2 * KEY_COUNT + 2), 0); }},
        {"a damaged journal", [] { ASSERT_EQ(truncate(JOURNAL, 1000), 0); }},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sName);
        writeFile("input.bin", aKey);
        writeFile("other.bin", aOther);
        sortAndDie(2900000);
        testCase.change();
        const std::vector<int16_t> aBefore = readFile("input.bin");
        const KeyJournal::Recovery recovery = KeyJournal::recover("input.bin");
        EXPECT_EQ(recovery.status, KeyJournal::Recovery::Status::Mismatch);
        EXPECT_NE(KeyJournal::describe(recovery, "input.bin").find("left alone"), std::string::npos);
        EXPECT_EQ(readFile("input.bin"), aBefore);
        EXPECT_TRUE(exists(JOURNAL));
        std::remove(JOURNAL);
        std::remove("killed.bin");
    }
}

// A sort leaves no journal, whether it finishes or is stopped (its keys are
// then put back); it does not start over a journal an interrupted sort left,
// which would lose what that journal can restore.
TEST_F(KeyJournalTest, ASortLeavesNoJournalAndDoesNotStartOverOne)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(200000, KeyFile::Distribution::Random, 54);
    writeFile("input.bin", aKey);
    SortJob::Outcome outcome = SortJob::run(SortJob::Method::Quicksort, "input.bin", uint32_t(aKey.size()), 2400, 80);
    ASSERT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
    EXPECT_EQ(listFiles(), std::vector<std::string>{"input.bin"});

    writeFile("input.bin", aKey);
    {
        const AtFirstStageEnd atFirstStageEnd([] {
            struct stat status;
            EXPECT_EQ(lstat(JOURNAL, &status), 0);
            EventPump::requestStop();
        });
        outcome = SortJob::run(SortJob::Method::Quicksort, "input.bin", uint32_t(aKey.size()), 2400, 80);
    }
    EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Interrupted);
    EXPECT_EQ(listFiles(), std::vector<std::string>{"input.bin"});

    writeFile(JOURNAL, {1, 2, 3});
    writeFile("input.bin", aKey);
    outcome = SortJob::run(SortJob::Method::Quicksort, "input.bin", uint32_t(aKey.size()), 2400, 80);
    EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Failed);
    EXPECT_NE(outcome.sReason.find("recover"), std::string::npos) << outcome.sReason;
    EXPECT_EQ(readFile("input.bin"), aKey);
    EXPECT_EQ(readFile(JOURNAL), (std::vector<int16_t>{1, 2, 3}));
}

TEST(KeyJournalText, CountsAreGroupedAndTheLineSaysWhatBecameOfTheFile)
{
    EXPECT_EQ(KeyJournal::grouped(0), "0");
    EXPECT_EQ(KeyJournal::grouped(999), "999");
    EXPECT_EQ(KeyJournal::grouped(3211004), "3 211 004");
    KeyJournal::Recovery recovery;
    recovery.status = KeyJournal::Recovery::Status::Restored;
    recovery.uKeysRestored = 3211004;
    EXPECT_EQ(KeyJournal::describe(recovery, "FILE"),
              "FILE: 3 211 004 keys restored after an interrupted sort; the file is not sorted");
    EXPECT_EQ(SortJournal::pathFor("/a/b.bin"), "/a/.b.bin.sortbench-journal");
    EXPECT_EQ(SortJournal::pathFor("b.bin"), ".b.bin.sortbench-journal");
}
