// The quicksort's journal: a sort killed at any moment (no code runs, as
// with kill -9) leaves a journal from which recover() makes the file whole
// again; a journal of another file or size is left alone; a sort does not
// start over a journal it did not write, and leaves none when it ends.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "runtime/durability.h"
#include "runtime/eventpump.h"
#include "runtime/sortcounters.h"
#include "sorters/journalrecovery.h"
#include "sorters/sortjournal.h"
#include "sortharness.h"
#include "testfiles.h"

namespace
{
const uint32_t KEY_COUNT = 3000000;
// An area of about 400 000 keys: many steps, each holding many keys.
const uint32_t MEMORY_SIZE = 10000000;
const uint32_t BUFFER_SETTING = 64;
const char* const JOURNAL = ".input.bin.sortbench-journal";
// Several steps in flight after the first (the budget holds eight).
const unsigned MANY_THREADS = 8;

uint64_t uKillAtKeysRead = 0;

// Ends the process on the spot, as kill -9 would: no exit handler runs.
void dieOnceFarEnough()
{
    if (IoCount::totals().uKeysRead >= uKillAtKeysRead)
        _exit(9);
}

class JournalRecoveryTest : public SortHarnessTest
{
protected:
    // Sorts input.bin in a child that dies once it has read uKeysRead keys,
    // at the transfer that passes the mark, whatever the clock says, on
    // whichever thread made it; the observer watches the transfers (it may
    // stall them first). With several threads, the steps after the first
    // run at once: a kill past the first step's keys finds several in
    // flight.
    void sortAndDie(uint64_t uKeysRead, IoCount::BlockObserver observer = dieOnceFarEnough,
                    unsigned uThreads = MANY_THREADS)
    {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            uKillAtKeysRead = uKeysRead;
            IoCount::setBlockObserver(observer);
            SortJob::run(SortJob::Method::Quicksort, "input.bin", KEY_COUNT, MEMORY_SIZE, BUFFER_SETTING, uThreads);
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
// kill between two steps finds every key in place), on one thread and with
// several steps in flight: recover() gives the file back exactly its keys
// each time, and removes the journal.
TEST_F(JournalRecoveryTest, AKilledSortsFileIsMadeWholeAgain)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(KEY_COUNT, KeyFile::Distribution::Random, 51);
    uint64_t uKeysRestored = 0;
    for (unsigned uThreads : {1u, MANY_THREADS})
        for (uint64_t uKeysRead : {1000000ull, 2000000ull, 2900000ull, 4500000ull, 7000000ull})
        {
            SCOPED_TRACE(std::to_string(uKeysRead) + " keys read, " + std::to_string(uThreads) + " threads");
            writeFile("input.bin", aKey);
            sortAndDie(uKeysRead, dieOnceFarEnough, uThreads);
            ASSERT_TRUE(exists(JOURNAL));
            const JournalRecovery::Recovery recovery = JournalRecovery::recover("input.bin");
            ASSERT_EQ(recovery.status, JournalRecovery::Recovery::Status::Restored) << int(recovery.reason.cause);
            EXPECT_FALSE(recovery.isSorted);
            uKeysRestored += recovery.uKeysRestored;
            EXPECT_EQ(histogramOf(readFile("input.bin")), histogramOf(aKey));
            EXPECT_FALSE(exists(JOURNAL));
            EXPECT_EQ(JournalRecovery::recover("input.bin").status, JournalRecovery::Recovery::Status::None);
        }
    // The kills did cost keys: the journal, not luck, made the file whole.
    EXPECT_GT(uKeysRestored, 0u);
}

// Content that changed after the kill, by any of the ways a user rewrites
// a file, is never restored into: recover() refuses and writes nothing,
// inspect() says why, and discard() is the way out, which leaves the file
// as it is.
namespace
{
using Cause = JournalRecovery::Reason::Cause;

bool isAnyCause(Cause cause)
{
    return cause != Cause::None;
}

bool isDamage(Cause cause)
{
    return cause == Cause::Damaged || cause == Cause::DamagedSize;
}
}

TEST_F(JournalRecoveryTest, AJournalIsNeverAppliedToContentThatChangedSince)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(KEY_COUNT, KeyFile::Distribution::Random, 52);
    const std::vector<int16_t> aOther = KeyFile::makeKeys(KEY_COUNT, KeyFile::Distribution::Random, 53);
    const std::vector<int16_t> aSorted = KeyFile::makeKeys(KEY_COUNT, KeyFile::Distribution::Sorted, 53);
    const struct
    {
        const char* sName;
        std::function<void()> change;
        bool (*isSaid)(Cause);
    } CASES[] = {
        {"a redirection over the file (>)",
         [&] {
             const int iFile = open("input.bin", O_WRONLY | O_TRUNC);
             ASSERT_EQ(write(iFile, aSorted.data(), aSorted.size() * 2), ssize_t(aSorted.size() * 2));
             close(iFile);
         },
         JournalRecovery::isChange},
        {"cp over it", [&] { writeFile("input.bin", aOther); }, JournalRecovery::isChange},
        {"deleted and made again",
         [&] {
             ASSERT_EQ(unlink("input.bin"), 0);
             writeFile("input.bin", aOther);
         },
         isAnyCause},
        {"one key appended",
         [&] {
             const int iFile = open("input.bin", O_WRONLY | O_APPEND);
             const int16_t key = 7;
             ASSERT_EQ(write(iFile, &key, 2), 2);
             close(iFile);
         },
         JournalRecovery::isChange},
        {"another file under the name",
         [&] {
             ASSERT_EQ(std::rename("input.bin", "killed.bin"), 0);
             writeFile("input.bin", aOther);
         },
         isAnyCause},
        {"a damaged journal", [&] { ASSERT_EQ(truncate(JOURNAL, 1000), 0); }, isDamage},
    };
    // Killed in the first step, and with several steps in flight.
    for (uint64_t uKeysRead : {2900000ull, 4500000ull})
        for (const auto& testCase : CASES)
        {
            SCOPED_TRACE(std::string(testCase.sName) + ", " + std::to_string(uKeysRead) + " keys read");
            writeFile("input.bin", aKey);
            sortAndDie(uKeysRead);
            // A write within a second of the sort's last heartbeat may be the
            // sort's own: the changes come later, as a user's would.
            usleep(1200000);
            testCase.change();
            const std::vector<int16_t> aBefore = readFile("input.bin");
            const JournalRecovery::Finding finding = JournalRecovery::inspect("input.bin");
            EXPECT_EQ(finding.state, JournalRecovery::Finding::State::Unusable) << int(finding.reason.cause);
            EXPECT_TRUE(testCase.isSaid(finding.reason.cause)) << int(finding.reason.cause);
            const JournalRecovery::Recovery recovery = JournalRecovery::recover("input.bin");
            EXPECT_EQ(recovery.status, JournalRecovery::Recovery::Status::Refused);
            EXPECT_EQ(readFile("input.bin"), aBefore);
            EXPECT_TRUE(exists(JOURNAL));
            EXPECT_EQ(JournalRecovery::discard("input.bin").status, JournalRecovery::Recovery::Status::Discarded);
            EXPECT_FALSE(exists(JOURNAL));
            EXPECT_EQ(readFile("input.bin"), aBefore);
            std::remove("killed.bin");
        }
}

namespace
{
uint64_t uStallAtKeysRead = 0;
std::atomic<bool> isStalled(false);

// A read that takes a second and a half (a slow disk) well inside a step,
// then the kill a little later; with steps in flight, one of them stalls
// and the others go on.
void stallThenDie()
{
    if (IoCount::totals().uKeysRead >= uStallAtKeysRead && !isStalled.exchange(true))
        usleep(1500000);
    dieOnceFarEnough();
}
}

// The sort's own writes right after a stall are not taken for another
// writer's: every transfer beats the journal's heartbeat, so a kill after a
// slow read still leaves a journal that applies.
TEST_F(JournalRecoveryTest, AStepSlowedByItsDiskStaysRecoverable)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(KEY_COUNT, KeyFile::Distribution::Random, 56);
    // In the first step, and in a step of several in flight.
    for (uint64_t uStallAt : {1000000ull, 3500000ull})
    {
        SCOPED_TRACE(std::to_string(uStallAt) + " keys read at the stall");
        writeFile("input.bin", aKey);
        uStallAtKeysRead = uStallAt;
        sortAndDie(uStallAt + 1000000, stallThenDie);
        const JournalRecovery::Recovery recovery = JournalRecovery::recover("input.bin");
        ASSERT_EQ(recovery.status, JournalRecovery::Recovery::Status::Restored) << int(recovery.reason.cause);
        EXPECT_EQ(histogramOf(readFile("input.bin")), histogramOf(aKey));
    }
}

// A file the user knows to be the sort's, touched since (a write of its own
// keys back in another order, as by hand), is restored with --force.
TEST_F(JournalRecoveryTest, AForcedRecoveryWaivesTheChecksOfNewerContent)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(KEY_COUNT, KeyFile::Distribution::Random, 57);
    writeFile("input.bin", aKey);
    sortAndDie(2000000);
    usleep(1200000);
    // A key moved by hand: the content is the sort's, its change time newer.
    std::vector<int16_t> aKilled = readFile("input.bin");
    std::swap(aKilled[0], aKilled[1]);
    writeFile("input.bin", aKilled);
    ASSERT_EQ(JournalRecovery::recover("input.bin").status, JournalRecovery::Recovery::Status::Refused);
    EXPECT_EQ(readFile("input.bin"), aKilled);
    const JournalRecovery::Recovery recovery = JournalRecovery::recover("input.bin", true);
    ASSERT_EQ(recovery.status, JournalRecovery::Recovery::Status::Restored) << int(recovery.reason.cause);
    EXPECT_EQ(histogramOf(readFile("input.bin")), histogramOf(aKey));
}

namespace
{
// A disk that cannot sync the key file; the journal's folder syncs.
int keyFileFailingSync(int iDescriptor)
{
    struct stat status;
    if (fstat(iDescriptor, &status) == 0 && S_ISREG(status.st_mode))
    {
        errno = EIO;
        return -1;
    }
    return fsync(iDescriptor);
}
}

// A recovery whose keys cannot be synced says so and keeps the journal,
// which alone could restore them after a power cut; a recovery taken up
// again finishes the work (forced: the first one's writes may read as a
// change of the file, by the clock).
TEST_F(JournalRecoveryTest, ARecoveryWhoseKeysCannotBeSyncedKeepsItsJournal)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(KEY_COUNT, KeyFile::Distribution::Random, 58);
    writeFile("input.bin", aKey);
    sortAndDie(2000000);
    Durability::setSyncCall(keyFileFailingSync);
    const JournalRecovery::Recovery failed = JournalRecovery::recover("input.bin");
    Durability::setSyncCall(nullptr);
    ASSERT_EQ(failed.status, JournalRecovery::Recovery::Status::Refused);
    EXPECT_EQ(failed.reason.cause, JournalRecovery::Reason::Cause::FileUnsyncable);
    EXPECT_EQ(failed.reason.iError, EIO);
    EXPECT_TRUE(exists(JOURNAL));
    const JournalRecovery::Recovery recovery = JournalRecovery::recover("input.bin", true);
    ASSERT_EQ(recovery.status, JournalRecovery::Recovery::Status::Restored) << int(recovery.reason.cause);
    EXPECT_EQ(histogramOf(readFile("input.bin")), histogramOf(aKey));
    EXPECT_FALSE(exists(JOURNAL));
}

// Only looking never writes: a file with a pending journal is the same
// before and after inspect(), which tells what a recovery would restore.
TEST_F(JournalRecoveryTest, InspectingAPendingJournalWritesNothing)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(KEY_COUNT, KeyFile::Distribution::Random, 55);
    writeFile("input.bin", aKey);
    sortAndDie(2000000);
    const std::vector<int16_t> aBefore = readFile("input.bin");
    const JournalRecovery::Finding finding = JournalRecovery::inspect("input.bin");
    ASSERT_EQ(finding.state, JournalRecovery::Finding::State::Pending) << int(finding.reason.cause);
    EXPECT_EQ(finding.uKeysCovered, KEY_COUNT);
    EXPECT_GT(finding.uKeysToRestore, 0u);
    EXPECT_EQ(readFile("input.bin"), aBefore);
    const JournalRecovery::Recovery recovery = JournalRecovery::recover("input.bin");
    ASSERT_EQ(recovery.status, JournalRecovery::Recovery::Status::Restored) << int(recovery.reason.cause);
    EXPECT_EQ(recovery.uKeysRestored, finding.uKeysToRestore);
    EXPECT_EQ(histogramOf(readFile("input.bin")), histogramOf(aKey));
}

// A sort leaves no journal, whether it finishes or is stopped (its keys are
// then put back); it does not start over a journal an interrupted sort left,
// which would lose what that journal can restore.
TEST_F(JournalRecoveryTest, ASortLeavesNoJournalAndDoesNotStartOverOne)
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

    // A FIFO under the journal's name neither hangs the sort nor is replaced.
    std::remove(JOURNAL);
    ASSERT_EQ(mkfifo(JOURNAL, 0600), 0);
    outcome = SortJob::run(SortJob::Method::Quicksort, "input.bin", uint32_t(aKey.size()), 2400, 80);
    EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Failed);
    struct stat status;
    EXPECT_TRUE(lstat(JOURNAL, &status) == 0 && S_ISFIFO(status.st_mode));
    EXPECT_EQ(readFile("input.bin"), aKey);
}

TEST(JournalRecoveryText, AJournalIsNamedBesideItsFileWhereTheNameFits)
{
    EXPECT_EQ(SortJournal::pathFor("/a/b.bin"), "/a/.b.bin.sortbench-journal");
    EXPECT_EQ(SortJournal::pathFor("b.bin"), ".b.bin.sortbench-journal");
    // 236 bytes and a dot and the suffix make 255, NAME_MAX.
    EXPECT_EQ(SortJournal::pathFor(std::string(236, 'k')).size(), 255u);
    EXPECT_EQ(SortJournal::pathFor(std::string(237, 'k')), "");
    EXPECT_EQ(SortJournal::pathFor("/a/" + std::string(240, 'k')), "");
}
