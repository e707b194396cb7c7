// What the terminal commands do with a journal beside a file, end to end:
// check, compare and the merges never write into the file and say the way
// out, recover and recover --discard are the user's choice, and nothing
// another user plants under a journal's name is applied or hangs a command.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "keyfiles/keyfile.h"
#include "testfiles.h"
#include "toolrunner.h"

namespace
{
const char* const JOURNAL = ".keys.bin.sortbench-journal";
// The nobody account: a second user for the attacks.
const uid_t OTHER_USER = 65534;

class JournalCommandsTest : public ToolsTest
{
protected:
    // "S", a folder anyone may write with the sticky bit, as /tmp, below a
    // working folder the other user can reach; skipped where no second
    // user can be had.
    void makeSharedFolder()
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "a second user needs root";
        ASSERT_EQ(chmod(".", 0755), 0);
        ASSERT_EQ(mkdir("S", 01777), 0);
        ASSERT_EQ(chmod("S", 01777), 0);
    }

    // The file, and a quicksort of it killed (SIGKILL) at its 40th
    // positioned write, past the journal's own: what a crash leaves.
    void killASortOf(const std::vector<int16_t>& aKey, const std::string& sFile = "keys.bin",
                     const std::vector<std::string>& aOption = {})
    {
        if (!canInjectFaults())
            GTEST_SKIP() << "strace cannot inject signals here";
        writeFile(sFile, aKey);
        std::vector<std::string> aArgument = {"-f",       "-qq",
                                              "-o",       "/dev/null",
                                              "-e",       "trace=pwrite64",
                                              "-e",       "inject=pwrite64:signal=KILL:when=40",
                                              CLI_PATH,   "sort",
                                              "-m",       "quicksort",
                                              "--memory", "20000",
                                              "--buffer", "64"};
        aArgument.insert(aArgument.end(), aOption.begin(), aOption.end());
        aArgument.push_back(sFile);
        const Outcome outcome = run("/usr/bin/strace", aArgument, "sort.out", withoutLeakCheck);
        ASSERT_NE(outcome.iStatus, 0) << "the sort ended before the kill";
    }
};

// A command that hangs fails the test instead of holding it: at most 20 s.
Outcome bounded(const std::vector<std::string>& aArgument)
{
    std::vector<std::string> aTimed = {"20", CLI_PATH};
    aTimed.insert(aTimed.end(), aArgument.begin(), aArgument.end());
    return run("/usr/bin/timeout", aTimed);
}

bool contains(const std::string& sText, const std::string& sPart)
{
    return sText.find(sPart) != std::string::npos;
}
}

// check exits 0 sorted, 1 not sorted and 2 on any error, a journal that
// stops it included, and it never writes into the file.
TEST_F(JournalCommandsTest, CheckExitsZeroOneOrTwoAndNeverWrites)
{
    writeFile("sorted.bin", {-4, 0, 0, 8});
    writeFile("unsorted.bin", {1, 2, 3, 9, 4, 5});
    writeFile("pending.bin", {1, 2, 3});
    writeFile(".pending.bin.sortbench-journal", {1, 2, 3});
    ASSERT_EQ(chmod(".pending.bin.sortbench-journal", 0600), 0);
    // A blocking open of a FIFO would wait for a writer forever.
    writeFile("fifo.bin", {1, 2});
    ASSERT_EQ(mkfifo(".fifo.bin.sortbench-journal", 0600), 0);
    const struct
    {
        const char* sFile;
        int iStatus;
        const char* sSaid;
    } CASES[] = {
        {"sorted.bin", 0, "sorted"},
        {"unsorted.bin", 1, "not sorted"},
        {"missing.bin", 2, "no such file"},
        {"pending.bin", 2, "recover --discard pending.bin"},
        {"fifo.bin", 0, "is not a journal of this user's; ignored"},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sFile);
        const Outcome outcome = bounded({"check", testCase.sFile});
        EXPECT_EQ(outcome.iStatus, testCase.iStatus) << outcome.sErr;
        EXPECT_TRUE(contains(outcome.sOut + outcome.sErr, testCase.sSaid)) << outcome.sOut << outcome.sErr;
    }
    EXPECT_EQ(readFile("pending.bin"), (std::vector<int16_t>{1, 2, 3}));
}

// After a kill, every command but recover leaves the file as it is and
// names both ways out; recover restores the keys, recover --discard drops
// the journal and keeps the file; recover of a file that is not there is
// an error.
TEST_F(JournalCommandsTest, AKilledSortsJournalIsSettledOnlyByRecover)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000000, KeyFile::Distribution::Random, 71);
    ASSERT_NO_FATAL_FAILURE(killASortOf(aKey));
    if (IsSkipped())
        return;
    const std::vector<int16_t> aKilled = readFile("keys.bin");
    for (const std::vector<std::string>& aArgument :
         std::vector<std::vector<std::string>>{{"check", "keys.bin"},
                                               {"sort", "-m", "multiway", "--memory", "2mb", "keys.bin"},
                                               {"sort", "-m", "quicksort", "--memory", "2mb", "keys.bin"},
                                               {"compare", "--memory", "2mb", "--methods", "polyphase", "keys.bin"}})
    {
        SCOPED_TRACE(aArgument.front() + " " + aArgument[1]);
        const Outcome outcome = bounded(aArgument);
        EXPECT_EQ(outcome.iStatus, 2) << outcome.sErr;
        EXPECT_TRUE(contains(outcome.sErr, "sortbench-cli recover keys.bin")) << outcome.sErr;
        EXPECT_TRUE(contains(outcome.sErr, "sortbench-cli recover --discard keys.bin")) << outcome.sErr;
        EXPECT_EQ(readFile("keys.bin"), aKilled);
    }
    Outcome outcome = bounded({"recover", "keys.bin"});
    EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
    EXPECT_TRUE(contains(outcome.sOut, "restored after an interrupted sort; the file is not sorted")) << outcome.sOut;
    EXPECT_EQ(KeyFile::histogram(readFile("keys.bin"), 0, aKey.size()), KeyFile::histogram(aKey, 0, aKey.size()));
    EXPECT_NE(access(JOURNAL, F_OK), 0);

    ASSERT_NO_FATAL_FAILURE(killASortOf(aKey));

    if (IsSkipped())

        return;
    const std::vector<int16_t> aKilledAgain = readFile("keys.bin");
    outcome = bounded({"recover", "--discard", "keys.bin"});
    EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
    EXPECT_TRUE(contains(outcome.sOut, "discarded")) << outcome.sOut;
    EXPECT_EQ(readFile("keys.bin"), aKilledAgain);
    EXPECT_NE(access(JOURNAL, F_OK), 0);
    EXPECT_EQ(bounded({"check", "keys.bin"}).iStatus, 1);

    EXPECT_EQ(bounded({"recover", "nosuch.bin"}).iStatus, 2);
}

// A journal that covered part of the file speaks of that part, not of the
// whole file.
TEST_F(JournalCommandsTest, ARecoveryNamesTheRangeItCovers)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(6000000, KeyFile::Distribution::Random, 72);
    ASSERT_NO_FATAL_FAILURE(killASortOf(aKey, "keys.bin", {"--percent", "50"}));
    if (IsSkipped())
        return;
    const Outcome outcome = bounded({"recover", "keys.bin"});
    EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
    EXPECT_TRUE(contains(outcome.sOut, "its first 3,000,000 keys, the part the sort had, are not sorted"))
        << outcome.sOut;
    EXPECT_EQ(KeyFile::histogram(readFile("keys.bin"), 0, aKey.size()), KeyFile::histogram(aKey, 0, aKey.size()));
}

// A name too long for a journal beside it is checked, sorted by a merge
// and compared as any other; the quicksort refuses it with the reason.
TEST_F(JournalCommandsTest, ANameWithNoRoomForAJournalWorksInEveryCommand)
{
    const std::string sName = std::string(236, 'k') + ".bin";
    const std::vector<int16_t> aKey = KeyFile::makeKeys(20000, KeyFile::Distribution::Random, 73);
    writeFile(sName, aKey);
    EXPECT_EQ(bounded({"check", sName}).iStatus, 1);
    EXPECT_EQ(bounded({"sort", "-m", "multiway", "--verify", sName}).iStatus, 0);
    EXPECT_EQ(bounded({"compare", "--memory", "1mb", "--methods", "multiway", sName}).iStatus, 0);
    EXPECT_EQ(bounded({"recover", sName}).iStatus, 0);
    const Outcome outcome = bounded({"sort", "-m", "quicksort", sName});
    EXPECT_EQ(outcome.iStatus, 2);
    EXPECT_TRUE(contains(outcome.sErr, "no room for the journal")) << outcome.sErr;
    EXPECT_EQ(readFile(sName), aKey);
}

namespace
{
// Runs plant() as another user (nobody); true when it did.
bool asOtherUser(const std::function<void()>& plant)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (setgid(OTHER_USER) != 0 || setuid(OTHER_USER) != 0)
            _exit(1);
        plant();
        _exit(0);
    }
    int iStatus = 0;
    return waitpid(pid, &iStatus, 0) == pid && WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0;
}

std::vector<unsigned char> bytesOf(const std::string& sPath)
{
    const std::string sText = slurp(sPath);
    return std::vector<unsigned char>(sText.begin(), sText.end());
}

void writeAs(const std::string& sPath, const std::vector<unsigned char>& aByte, mode_t mode)
{
    const int iFile = open(sPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (iFile < 0 || write(iFile, aByte.data(), aByte.size()) != ssize_t(aByte.size()))
        _exit(2);
    close(iFile);
}
}

// In a sticky folder anyone may write, another user plants something under
// the victim's journal name: nothing is applied, nothing hangs, the file is
// byte for byte as it was, and each command says what it ignored. The
// quicksort, which needs the name, refuses.
TEST_F(JournalCommandsTest, NothingAnotherUserPlantsIsApplied)
{
    ASSERT_NO_FATAL_FAILURE(makeSharedFolder());
    if (IsSkipped())
        return;
    const std::string sHere = path(".");
    const std::string sJournal = sHere + "/S/.a.bin.sortbench-journal";
    // The victim's journal of a killed sort, taken away: a copy of it under
    // another owner would restore keys into the file.
    ASSERT_NO_FATAL_FAILURE(killASortOf(KeyFile::makeKeys(3000000, KeyFile::Distribution::Random, 74), "S/a.bin"));
    if (IsSkipped())
        return;
    ASSERT_EQ(chmod("S/a.bin", 0600), 0);
    const std::vector<unsigned char> aJournal = bytesOf(sJournal);
    ASSERT_EQ(std::rename(sJournal.c_str(), "saved-journal"), 0);
    const std::vector<unsigned char> aVictim = bytesOf("S/a.bin");

    const struct
    {
        const char* sName;
        std::function<void()> plant;
    } PLANTS[] = {
        {"a crafted journal", [&] { writeAs(sJournal, aJournal, 0644); }},
        {"a FIFO",
         [&] {
             if (mkfifo(sJournal.c_str(), 0666) != 0)
                 _exit(2);
         }},
        {"a link to the user's own journal",
         [&] {
             if (symlink((sHere + "/saved-journal").c_str(), sJournal.c_str()) != 0)
                 _exit(2);
         }},
        {"a huge file",
         [&] {
             writeAs(sJournal, {}, 0644);
             if (truncate(sJournal.c_str(), off_t(1) << 32) != 0)
                 _exit(2);
         }},
        {"a truncated journal",
         [&] { writeAs(sJournal, std::vector<unsigned char>(aJournal.begin(), aJournal.begin() + 100), 0644); }},
    };
    for (const auto& plant : PLANTS)
    {
        SCOPED_TRACE(plant.sName);
        ASSERT_TRUE(asOtherUser(plant.plant));
        const struct
        {
            std::vector<std::string> aArgument;
            int iStatus;
        } COMMANDS[] = {
            {{"check", "S/a.bin"}, 1},
            {{"sort", "-m", "multiway", "--memory", "2mb", "S/a.bin"}, 0},
            {{"compare", "--memory", "2mb", "--methods", "replacement", "S/a.bin"}, 0},
            {{"recover", "S/a.bin"}, 2},
            {{"sort", "-m", "quicksort", "--memory", "2mb", "S/a.bin"}, 2},
        };
        for (const auto& command : COMMANDS)
        {
            SCOPED_TRACE(command.aArgument.front() + " " + command.aArgument[1]);
            const Outcome outcome = bounded(command.aArgument);
            EXPECT_EQ(outcome.iStatus, command.iStatus) << outcome.sErr;
            EXPECT_TRUE(contains(outcome.sErr, "is not a journal of this user's; ignored (owner nobody"))
                << outcome.sErr;
            EXPECT_EQ(bytesOf("S/a.bin"), aVictim);
        }
        ASSERT_EQ(unlink(sJournal.c_str()), 0);
    }
}

// A link another user planted in a sticky folder is not followed by a
// recovery's writes, even to a file whose own journal lies beside the
// link; a check through it reads, and says a recovery is pending.
TEST_F(JournalCommandsTest, ARecoveryFollowsNoLinkAnotherUserPlanted)
{
    ASSERT_NO_FATAL_FAILURE(makeSharedFolder());
    if (IsSkipped())
        return;
    const std::string sHere = path(".");
    ASSERT_NO_FATAL_FAILURE(killASortOf(KeyFile::makeKeys(3000000, KeyFile::Distribution::Random, 75), "target.bin"));
    if (IsSkipped())
        return;
    ASSERT_EQ(chmod("target.bin", 0600), 0);
    ASSERT_EQ(std::rename(".target.bin.sortbench-journal", "S/.res.bin.sortbench-journal"), 0);
    ASSERT_TRUE(asOtherUser([&] {
        if (symlink((sHere + "/target.bin").c_str(), (sHere + "/S/res.bin").c_str()) != 0)
            _exit(2);
    }));
    const std::vector<unsigned char> aTarget = bytesOf("target.bin");
    EXPECT_EQ(bounded({"check", "S/res.bin"}).iStatus, 2);
    const Outcome outcome = bounded({"recover", "S/res.bin"});
    EXPECT_NE(outcome.iStatus, 0);
    EXPECT_TRUE(contains(outcome.sErr, "Permission denied")) << outcome.sErr;
    EXPECT_EQ(bytesOf("target.bin"), aTarget);
}
