// What every command of sortbench-cli (and of sortbench-keys) shares, end
// to end through the built binaries: the command line, one-line errors,
// outputs written as a redirection writes them, file names as bytes, a
// killed run's folder, a failed write of the report, and English only.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "keyfiles/keyfile.h"
#include "testfiles.h"
#include "toolrunner.h"

class CliTest : public ToolsTest
{
};

// Each tool's command lines: the good ones run, the bad ones stop with one
// line and exit 2 before anything is done.
TEST_F(CliTest, GoodCommandLinesRunAndBadOnesStopWithOneLine)
{
    writeFile("keys.bin", {3, 1, 2});
    writeFile("unsorted.bin", {3, 1, 2});
    const struct
    {
        bool isKeys;
        std::vector<std::string> aArgument;
        int iStatus;
    } CASES[] = {
        {false, {"--version"}, 0},
        {false, {"sort", "--version"}, 0},
        {false, {"sort", "--method=multiway", "--memory=1MiB", "keys.bin"}, 0},
        {false, {"sort", "-m", "replacement", "-b", "64", "-p", "70", "keys.bin"}, 0},
        {false, {"sort", "-m", "multiway", "--memory", "1M", "-b", "4K", "-p", "40%", "keys.bin"}, 0},
        {false, {"compare", "--methods", "quicksort", "--memory", "1M", "-p", "100%", "keys.bin"}, 0},
        {false, {"check", "--percent=20%", "unsorted.bin"}, 0},
        {false, {"sort", "-m", "multiway", "--memory", "1m", "keys.bin"}, 0},
        {false, {"sort", "-m", "multiway", "--memory", "1%", "keys.bin"}, 0},
        {false, {"sort", "-m", "multiway", "--memory", "0%", "keys.bin"}, 2},
        {false, {"sort", "-m", "multiway", "-p", "12.5", "keys.bin"}, 0},
        {false, {"sort", "-m", "multiway", "-p", "0", "keys.bin"}, 2},
        {false, {"sort", "-m", "multiway", "-p", "101%", "keys.bin"}, 2},
        {false, {"sort", "-m", "multiway", "--memory", "5T", "keys.bin"}, 2},
        {false, {"sort", "-m", "multiway", "-p", "40%%", "keys.bin"}, 2},
        {false, {"check", "-p", "50%", "keys.bin"}, 0},
        {false, {"sort", "-m", "quicksort", "--", "keys.bin"}, 0},
        {false, {"check", "-p", "20", "unsorted.bin"}, 0},
        {false, {"check", "unsorted.bin"}, 1},
        {false, {"sort", "--method", "multiway", "--method", "quicksort", "keys.bin"}, 2},
        {false, {"sort", "-m", "multiway", "--bogus", "keys.bin"}, 2},
        {false, {"check", "--memory", "1", "keys.bin"}, 2},
        {false, {"check", "--percent", "", "keys.bin"}, 2},
        {false, {"compare", "--methods", "", "keys.bin"}, 2},
        {false, {"compare", "--csv", "", "keys.bin"}, 2},
        {false, {"sort", "-m", "quicksort", "-o", "out.bin", "keys.bin"}, 2},
        {false, {"sort", "-m", "multiway", "--memory", "5tb", "keys.bin"}, 2},
        {false, {"sort", "-m", "multiway", "-T", "no-such-dir", "keys.bin"}, 2},
        {true, {"--version"}, 0},
        {true, {"--dist=sawtooth", "-s", "4", "2KiB", "two.bin"}, 0},
        {true, {"2K", "two.bin"}, 0},
        {true, {"2m", "m.bin"}, 0},
        {true, {"--", "10", "-"}, 0},
        {true, {"--seed", "1", "--seed", "2", "10", "x.bin"}, 2},
        {true, {"--dist", "", "10", "x.bin"}, 2},
        {true, {"10", "x.bin", "y.bin"}, 2},
    };
    for (const auto& testCase : CASES)
    {
        std::string sLine;
        for (const std::string& sArgument : testCase.aArgument)
            sLine += sArgument + " ";
        const Outcome outcome = testCase.isKeys ? keys(testCase.aArgument) : cli(testCase.aArgument);
        EXPECT_EQ(outcome.iStatus, testCase.iStatus) << sLine << outcome.sErr;
        if (testCase.iStatus == 2)
        {
            EXPECT_EQ(lineCount(outcome.sErr), 1u) << sLine << outcome.sErr;
        }
    }
    EXPECT_EQ(readFile("two.bin").size(), 1024u);
    EXPECT_FALSE(exists("x.bin"));
    const Outcome version = cli({"--version"});
    EXPECT_EQ(version.sOut.substr(0, 14), "sortbench-cli ");
}

// A size is read as said, and said back where it may surprise: a budget
// below 1 MiB (a bare number is bytes) gets a note; a refusal gives its
// reason first.
TEST_F(CliTest, SizesAreReadAsSaidAndRefusedWithTheReasonFirst)
{
    writeFile("keys.bin", {3, 1});
    const struct
    {
        const char* sMemory;
        int iStatus;
        const char* sErr;
    } CASES[] = {
        {"100", 0, "sortbench-cli: note: --memory 100 is 100 bytes\n"},
        {"500k", 0, "sortbench-cli: note: --memory 500k is 512,000 bytes\n"},
        {"1m", 0, ""},
        {"4G", 2, "sortbench-cli: --memory 4G is too large: it takes at most 4294967295 bytes\n"},
        {"1x", 2,
         "sortbench-cli: --memory 1x is not a size (for example 4096 (bytes), 512K, 100M, 1G or 100mb; see "
         "--help)\n"},
        {"0", 2, "sortbench-cli: --memory 0 is too small: a budget takes at least 1 byte\n"},
        {"0%", 2, "sortbench-cli: --memory 0% is not a share of memory (1% to 100%)\n"},
    };
    for (const auto& testCase : CASES)
    {
        const Outcome outcome = cli({"sort", "-m", "multiway", "--memory", testCase.sMemory, "keys.bin"});
        EXPECT_EQ(outcome.iStatus, testCase.iStatus) << testCase.sMemory;
        EXPECT_EQ(outcome.sErr, testCase.sErr) << testCase.sMemory;
    }
}

// Every message has one form: "PROGRAM: reason", lower case, no closing
// period, counts in the right number, a folder named as given.
TEST_F(CliTest, MessagesShareOneForm)
{
    writeFile("keys.bin", {3, 1});
    writeFile("one.bin", {7});
    const struct
    {
        std::vector<std::string> aArgument;
        const char* sOut;
        const char* sErr;
    } CASES[] = {
        {{"sort", "--verfy", "-m", "multiway", "keys.bin"}, "", "sortbench-cli: unknown option 'verfy' (see --help)\n"},
        {{"sort", "-m", "multiway", "keys.bin", "-o"}, "", "sortbench-cli: missing value after '-o' (see --help)\n"},
        {{"sort", "-m", "multiway", "-T", "/nonexistent", "keys.bin"},
         "",
         "sortbench-cli: -T /nonexistent: cannot enter the work folder: No such file or directory\n"},
        {{"check", "one.bin"}, "one.bin: sorted (1 key checked)\n", ""},
    };
    for (const auto& testCase : CASES)
    {
        const Outcome outcome = cli(testCase.aArgument);
        EXPECT_EQ(outcome.sOut, testCase.sOut);
        EXPECT_EQ(outcome.sErr, testCase.sErr);
    }
    const Outcome sorted = cli({"sort", "-m", "multiway", "one.bin"});
    EXPECT_EQ(sorted.sOut.compare(0, 16, "multiway: 1 key "), 0) << sorted.sOut;
    const Outcome keysHelp = keys({"--sed", "1", "10", "x.bin"});
    EXPECT_EQ(keysHelp.sErr, "sortbench-keys: unknown option 'sed' (see --help)\n");
}

TEST_F(CliTest, ErrorsAreOneLineAndNonZero)
{
    writeFile("keys.bin", {3, 1});
    writeFile("SortedFile.bin", {3, 1});
    const std::vector<std::vector<std::string>> BAD = {
        {},
        {"shuffle", "keys.bin"},
        {"sort", "keys.bin"},
        {"sort", "--method", "bubble", "keys.bin"},
        {"sort", "--method", "multiway", "--percent", "150", "keys.bin"},
        {"sort", "--method", "multiway", "--memory", "lots", "keys.bin"},
        {"sort", "--method", "multiway", "missing.bin"},
        {"sort", "--method", "multiway", "."},
        {"sort", "--method", "polyphase", "SortedFile.bin"},
        {"check", "--verify", "keys.bin"},
        {"compare"},
        {"compare", "--methods", "multiway,heap", "keys.bin"},
    };
    for (const std::vector<std::string>& aArgument : BAD)
    {
        const Outcome outcome = cli(aArgument);
        EXPECT_NE(outcome.iStatus, 0);
        EXPECT_GE(lineCount(outcome.sErr), 1u);
        if (!aArgument.empty())
        {
            EXPECT_EQ(lineCount(outcome.sErr), 1u) << outcome.sErr;
        }
    }
    EXPECT_EQ(readFile("SortedFile.bin"), (std::vector<int16_t>{3, 1}));
    for (const char* sCommand : {"sort", "check", "compare"})
        EXPECT_EQ(cli({sCommand, "--help"}).iStatus, 0);
}

namespace
{
mode_t modeOf(const std::string& sPath, bool isFollowing = true)
{
    struct stat status;
    std::memset(&status, 0, sizeof status);
    if ((isFollowing ? stat(sPath.c_str(), &status) : lstat(sPath.c_str(), &status)) != 0)
        return 0;
    return status.st_mode;
}

// Runs with umask 022, as a user's shell usually has it.
class Umask022
{
public:
    Umask022() : previous(umask(022)) {}
    ~Umask022() { umask(previous); }

private:
    mode_t previous;
};
}

// -o, --csv and --plot write their path as "> PATH" would: through a device
// or a link, replacing a regular file atomically but keeping its mode, and
// giving a new file 0666 less the umask.
TEST_F(CliTest, OutputsAreWrittenAsARedirectionWritesThem)
{
    const Umask022 umask022;
    const std::vector<int16_t> aKey = KeyFile::makeKeys(20000, KeyFile::Distribution::Random, 8);
    writeFile("keys.bin", aKey);
    const bool isDeviceMade = mknod("fakenull", S_IFCHR | 0666, makedev(1, 3)) == 0;  // root only
    writeFile("target.bin", {5});
    ASSERT_EQ(symlink("target.bin", "link.bin"), 0);
    ASSERT_EQ(symlink("created.bin", "dangling.bin"), 0);
    writeFile("shared.bin", {5});
    ASSERT_EQ(chmod("shared.bin", 0640), 0);
    const struct
    {
        const char* sOutput;
        const char* sWritten;  // where the keys end up ("" for a device)
        mode_t type;           // what sOutput is afterwards
        mode_t permissions;    // of sWritten, 0 for a device
    } CASES[] = {
        {"/dev/null", "", S_IFCHR, 0},
        {"fakenull", "", S_IFCHR, 0},
        {"link.bin", "target.bin", S_IFLNK, 0644},
        {"dangling.bin", "created.bin", S_IFLNK, 0644},
        {"shared.bin", "shared.bin", S_IFREG, 0640},
        {"new.bin", "new.bin", S_IFREG, 0644},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sOutput);
        if (std::string(testCase.sOutput) == "fakenull" && !isDeviceMade)
            continue;
        const Outcome outcome = cli({"sort", "-m", "multiway", "--memory", "4000", "-o", testCase.sOutput, "keys.bin"});
        EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
        EXPECT_EQ(modeOf(testCase.sOutput, false) & S_IFMT, testCase.type);
        if (*testCase.sWritten != '\0')
        {
            expectSortedCopy(readFile(testCase.sWritten), aKey);
            EXPECT_EQ(modeOf(testCase.sWritten) & 07777, testCase.permissions);
        }
    }
    EXPECT_EQ(readFile("keys.bin"), aKey);
    EXPECT_TRUE(entriesStartingWith(".", ".sortbench-").empty());

    // The table of a comparison goes the same ways.
    std::remove("target.bin");
    std::remove("created.bin");
    for (const char* sOutput : {"/dev/null", "link.bin", "dangling.bin", "shared.bin"})
    {
        SCOPED_TRACE(sOutput);
        const Outcome outcome = cli({"compare", "--methods", "quicksort", "--csv", sOutput, "keys.bin"});
        EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
    }
    EXPECT_EQ(modeOf("/dev/null") & S_IFMT, mode_t(S_IFCHR));
    EXPECT_EQ(modeOf("link.bin", false) & S_IFMT, mode_t(S_IFLNK));
    EXPECT_EQ(slurp("target.bin").substr(0, 12), "file,method,");
    EXPECT_EQ(slurp("created.bin").substr(0, 12), "file,method,");
    EXPECT_EQ(modeOf("created.bin") & 07777, 0644u);
    EXPECT_EQ(modeOf("shared.bin") & 07777, 0640u);
    EXPECT_EQ(slurp("shared.bin").substr(0, 12), "file,method,");
}

// A file name reaches the system as the bytes given, even when it is not
// valid UTF-8: it never turns into the name of another file.
TEST_F(CliTest, FileNamesReachTheSystemAsTheBytesGiven)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000, KeyFile::Distribution::Random, 9);
    writeFile("keys.bin", aKey);
    const std::string sReplaced = "\xef\xbf\xbd";  // U+FFFD, what a lossy decoding makes of a bad byte
    writeFile("other" + sReplaced + ".bin", {3, 2, 1});
    writeFile("res" + sReplaced, {3, 2, 1});
    const struct
    {
        bool isKeys;
        std::vector<std::string> aArgument;
        int iStatus;
        const char* sCreated;  // the file the run must make, "" for none
    } CASES[] = {
        {false, {"sort", "-m", "quicksort", "other\xff.bin"}, 2, ""},
        {false, {"check", "other\xff.bin"}, 2, ""},
        {false, {"sort", "-m", "multiway", "-o", "res\xfe", "keys.bin"}, 0, "res\xfe"},
        {false, {"compare", "--methods", "quicksort", "--csv", "rows\xfe.csv", "keys.bin"}, 0, "rows\xfe.csv"},
        {true, {"100", "keys\xff.bin"}, 0, "keys\xff.bin"},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.aArgument.back());
        const Outcome outcome = testCase.isKeys ? keys(testCase.aArgument) : cli(testCase.aArgument);
        EXPECT_EQ(outcome.iStatus, testCase.iStatus) << outcome.sErr;
        if (*testCase.sCreated != '\0')
        {
            EXPECT_TRUE(exists(testCase.sCreated));
        }
        EXPECT_EQ(readFile("other" + sReplaced + ".bin"), (std::vector<int16_t>{3, 2, 1}));
        EXPECT_EQ(readFile("res" + sReplaced), (std::vector<int16_t>{3, 2, 1}));
    }
    expectSortedCopy(readFile("res\xfe"), aKey);
    EXPECT_EQ(readFile("keys.bin"), aKey);
    // The name comes back as given in what the tool prints.
    writeFile("sorted\xff.bin", {1, 2});
    EXPECT_NE(cli({"check", "sorted\xff.bin"}).sOut.find("sorted\xff.bin: sorted"), std::string::npos);
}

namespace
{
// No process holds the folder locked, as a sort holds its work folder.
bool isUnlocked(const std::string& sFolder)
{
    const int iFolder = open(sFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (iFolder < 0)
        return false;
    const bool isFree = flock(iFolder, LOCK_EX | LOCK_NB) == 0;
    close(iFolder);
    return isFree;
}
}

// kill -9 leaves a sort's or a comparison's private folder; the next run
// that finds the folder's process gone removes it with its work files.
TEST_F(CliTest, AKilledRunsFolderIsRemovedByTheNextRun)
{
    // Enough keys that the sort's work files stand for a good part of a
    // second, on every core: a poll under a loaded machine still sees them.
    const std::vector<int16_t> aKey = KeyFile::makeKeys(12000000, KeyFile::Distribution::Random, 10);
    writeFile("keys.bin", aKey);
    ASSERT_EQ(mkdir("tmp", 0700), 0);
    const struct
    {
        std::vector<std::string> aArgument;
        const char* sFolder;
        const char* sPrefix;
    } CASES[] = {
        {{"sort", "-m", "multiway", "--memory", "20000", "-o", "out.bin", "keys.bin"}, ".", ".sortbench-sort."},
        {{"compare", "--methods", "multiway", "--memory", "20000", "keys.bin"}, "tmp", "sortbench-compare."},
    };
    setenv("TMPDIR", path("tmp").c_str(), 1);
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sPrefix);
        const pid_t pid = start(CLI_PATH, testCase.aArgument, "/dev/null", "/dev/null");
        // Killed once the sort has begun to write its work files. A
        // comparison makes and removes a first folder to try the place, so
        // the folder is the one that holds them, not the first one seen.
        std::string sName;
        ASSERT_TRUE(waitUntil([&] {
            for (const std::string& sEntry : entriesStartingWith(testCase.sFolder, testCase.sPrefix))
                if (exists(std::string(testCase.sFolder) + "/" + sEntry + "/tmpfile0.bin"))
                    sName = sEntry;
            return !sName.empty();
        }));
        const std::string sLeft = std::string(testCase.sFolder) + "/" + sName;
        kill(pid, SIGKILL);
        waitStatus(pid);
        EXPECT_NE(sName.find("." + std::to_string(pid) + "."), std::string::npos) << sName;
        ASSERT_TRUE(exists(sLeft));
        // A comparison sorts in a child, which dies with its parent a moment
        // later; until then the folder is in use, and rightly kept.
        ASSERT_TRUE(waitUntil([&] { return isUnlocked(sLeft); }));
        const Outcome next = cli(testCase.aArgument);
        EXPECT_EQ(next.iStatus, 0) << next.sErr;
        EXPECT_FALSE(exists(sLeft));
        EXPECT_TRUE(entriesStartingWith(testCase.sFolder, testCase.sPrefix).empty());
    }
    unsetenv("TMPDIR");
    EXPECT_EQ(readFile("keys.bin"), aKey);
    expectSortedCopy(readFile("out.bin"), aKey);
}

// Output that cannot be written is a failure, never a silent success.
TEST_F(CliTest, AFailedWriteToStandardOutputFails)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(2000, KeyFile::Distribution::Random, 12);
    writeFile("keys.bin", aKey);
    writeFile("sorted.bin", {1, 2, 3});
    const struct
    {
        bool isKeys;
        std::vector<std::string> aArgument;
        int iStatus;
        const char* sError;
    } CASES[] = {
        {false, {"check", "sorted.bin"}, 2, "sortbench-cli: write error: No space left on device\n"},
        {false, {"sort", "-m", "multiway", "keys.bin"}, 1, "sortbench-cli: write error: No space left on device\n"},
        {false,
         {"compare", "--methods", "quicksort", "keys.bin"},
         1,
         "sortbench-cli: write error: No space left on device\n"},
        {false, {"--version"}, 1, "sortbench-cli: write error: No space left on device\n"},
        {false, {"sort", "--help"}, 1, "sortbench-cli: write error: No space left on device\n"},
        {true, {"10", "-"}, 1, "sortbench-keys: cannot write standard output: No space left on device\n"},
        {true, {"10", "/dev/full"}, 1, "sortbench-keys: cannot write /dev/full: No space left on device\n"},
        {true, {"--help"}, 1, "sortbench-keys: write error: No space left on device\n"},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.aArgument.front() + " " + testCase.aArgument.back());
        const Outcome outcome = run(testCase.isKeys ? KEYS_PATH : CLI_PATH, testCase.aArgument, "/dev/full");
        EXPECT_EQ(outcome.iStatus, testCase.iStatus);
        // compare says first, on its errors, where its copies go (and, on a
        // machine whose temporary folder is in memory, warns of it).
        std::string sError = outcome.sErr;
        for (const std::string sNote : {"sortbench-cli: note: each sort runs on a copy", "sortbench-cli: warning: "})
        {
            if (testCase.aArgument.front() == "compare" && sError.compare(0, sNote.size(), sNote) == 0)
                sError.erase(0, sError.find('\n') + 1);
        }
        EXPECT_EQ(sError, testCase.sError);
    }
    // The sort itself was done: only its report was lost.
    EXPECT_EQ(readFile("keys.bin"), aKey);
    expectSortedCopy(readFile("SortedFile.bin"), aKey);
}

// Whatever the user's language, the terminal tools speak English: none of
// the window's Portuguese reaches them, and no translated system message.
TEST_F(CliTest, TheToolsSpeakEnglishOnly)
{
    writeFile("keys.bin", KeyFile::makeKeys(3000, KeyFile::Distribution::Random, 26));
    writeFile("unsorted.bin", {3, 1, 2});
    const std::vector<std::vector<std::string>> COMMANDS = {
        {"--help"},
        {"sort", "--help"},
        {"check", "--help"},
        {"compare", "--help"},
        {"sort", "-m", "multiway", "--memory", "4000", "--verify", "keys.bin"},
        {"sort", "-m", "quicksort", "--verify", "keys.bin"},
        {"check", "unsorted.bin"},
        {"check", "missing.bin"},
        {"sort", "-m", "bubble", "keys.bin"},
        {"sort", "-m", "polyphase", "SortedFile.bin"},
        {"compare", "--methods", "replacement,polyphase", "--memory", "4000", "keys.bin"},
        {"compare", "--csv", "no/such/folder/rows.csv", "keys.bin"},
    };
    const char* const PORTUGUESE[] = {"arquivo", "Arquivo", "ordena", "Falha",   "Intercala",     "Parti",
                                      "Gera",    "passo",   "fase",   "entrada", "mem\xc3\xb3ria"};
    auto expectEnglish = [&](const Outcome& outcome, const std::string& sCommand) {
        for (const std::string& sText : {outcome.sOut, outcome.sErr})
        {
            for (unsigned char c : sText)
                EXPECT_LT(c, 0x80) << sCommand << ": " << sText;
            for (const char* sWord : PORTUGUESE)
                EXPECT_EQ(sText.find(sWord), std::string::npos) << sCommand << ": " << sText;
        }
    };
    const auto portuguese = [] {
        setenv("LANG", "pt_BR.UTF-8", 1);
        setenv("LC_ALL", "pt_BR.UTF-8", 1);
        setenv("LANGUAGE", "pt_BR:pt", 1);
    };
    for (const std::vector<std::string>& aArgument : COMMANDS)
        expectEnglish(run(CLI_PATH, aArgument, "tool.out", portuguese), aArgument.front());
    for (const std::vector<std::string>& aArgument :
         std::vector<std::vector<std::string>>{{"--help"}, {"2K", "k.bin"}, {"12x", "k.bin"}, {"10", "no/such/k.bin"}})
        expectEnglish(run(KEYS_PATH, aArgument, "tool.out", portuguese), "sortbench-keys");
}

// A stat that fails is never a size of 0: whichever stat of the sort's
// files fails, a polyphase sort either sorts every key and says how many,
// or fails and leaves the earlier SortedFile.bin as it was.
TEST_F(CliTest, AFailedStatNeverSortsZeroKeys)
{
    if (!canInjectFaults())
        GTEST_SKIP() << "strace cannot inject faults here";
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000, KeyFile::Distribution::Random, 17);
    const std::vector<int16_t> aEarlier = KeyFile::makeKeys(10, KeyFile::Distribution::Sorted, 1);
    writeFile("keys.bin", aKey);
    // strace -P matches the paths as the sort uses them: whole ones.
    std::vector<std::string> aArgument = {
        "-f", "-qq", "-o", "/dev/null", "-P", path("keys.bin"), "-P", path("SortedFile.bin")};
    for (int i = 0; i < 6; ++i)
        aArgument.insert(aArgument.end(), {"-P", path("tmpfile" + std::to_string(i) + ".bin")});
    aArgument.insert(aArgument.end(), {"-e", "trace=newfstatat,statx", "-e", ""});
    for (const char* sArgument : {CLI_PATH, "sort", "-m", "polyphase", "--memory", "4000", "keys.bin"})
        aArgument.push_back(sArgument);
    const size_t iInjection = aArgument.size() - 8;
    unsigned uFailed = 0;
    for (unsigned uWhen = 1; uWhen <= 12; ++uWhen)
    {
        SCOPED_TRACE("stat " + std::to_string(uWhen));
        writeFile("SortedFile.bin", aEarlier);
        aArgument[iInjection] = "inject=newfstatat,statx:error=EIO:when=" + std::to_string(uWhen);
        const Outcome outcome = run("/usr/bin/strace", aArgument, "tool.out", withoutLeakCheck);
        const std::vector<int16_t> aResult = readFile("SortedFile.bin");
        if (outcome.iStatus == 0)
        {
            EXPECT_NE(outcome.sOut.find("polyphase: 3000 keys in "), std::string::npos) << outcome.sOut;
            expectSortedCopy(aResult, aKey);
        }
        else
        {
            ++uFailed;
            EXPECT_TRUE(outcome.iStatus == 1 || outcome.iStatus == 2) << outcome.iStatus;
            // One line of error after the note on the small budget, which
            // comes once the sort starts.
            const std::string sNote = "sortbench-cli: note: --memory 4000 is 4,000 bytes\n";
            const bool isNoted = outcome.sErr.compare(0, sNote.size(), sNote) == 0;
            EXPECT_EQ(lineCount(outcome.sErr), isNoted ? 2u : 1u) << outcome.sErr;
            EXPECT_EQ(KeyFile::histogram(aResult, 0, aResult.size()), KeyFile::histogram(aEarlier, 0, aEarlier.size()));
            EXPECT_EQ(aResult, aEarlier);
        }
        EXPECT_EQ(KeyFile::histogram(readFile("keys.bin"), 0, aKey.size()), KeyFile::histogram(aKey, 0, aKey.size()));
    }
    EXPECT_GT(uFailed, 0u) << "no stat was made to fail";
}

// Started with standard output closed, a tool that writes nothing there
// has nothing to report at its exit; its file is written whole.
TEST_F(CliTest, AClosedStandardOutputIsNoErrorWhenNothingIsWrittenThere)
{
    const auto closeOutput = [] { close(STDOUT_FILENO); };
    const Outcome outcome = run(KEYS_PATH, {"--seed", "3", "1000", "k.bin"}, "tool.out", closeOutput);
    EXPECT_EQ(outcome.iStatus, 0);
    EXPECT_EQ(outcome.sErr, "");
    const std::vector<int16_t> aExpected = KeyFile::makeKeys(1000, KeyFile::Distribution::Random, 3);
    const std::vector<int16_t> aWritten = readFile("k.bin");
    EXPECT_EQ(KeyFile::histogram(aWritten, 0, aWritten.size()), KeyFile::histogram(aExpected, 0, aExpected.size()));
    EXPECT_EQ(aWritten, aExpected);
    // What the CLI prints goes to /dev/null in its place, without an error.
    const Outcome check = run(CLI_PATH, {"check", "k.bin"}, "tool.out", closeOutput);
    EXPECT_EQ(check.iStatus, 1);
    EXPECT_EQ(check.sErr, "");
}

// A working folder deeper than PATH_MAX: a name relative to it works as
// far as the system opens it, in every command, -o and -T included.
TEST_F(CliTest, ARelativeNameWorksInAFolderDeeperThanPathMax)
{
    const std::string sStep(200, 'd');
    ASSERT_EQ(mkdir("deep", 0755), 0);
    ASSERT_EQ(chdir("deep"), 0);
    for (int i = 0; i < 22; ++i)
    {
        ASSERT_EQ(mkdir(sStep.c_str(), 0755), 0);
        ASSERT_EQ(chdir(sStep.c_str()), 0);
    }
    ASSERT_EQ(mkdir("work", 0755), 0);
    const std::vector<int16_t> aKey = KeyFile::makeKeys(2000, KeyFile::Distribution::Random, 5);
    ASSERT_NO_THROW(KeyFile::writeKeys("keys.bin", aKey));
    // The tools run where this test now is; run() writes its outputs here too.
    const struct
    {
        std::vector<std::string> aArgument;
        int iStatus;
        const char* sResult;
    } CASES[] = {
        {{"check", "keys.bin"}, 1, nullptr},
        {{"sort", "-m", "multiway", "--verify", "keys.bin"}, 0, "SortedFile.bin"},
        {{"sort", "-m", "polyphase", "-o", "out.bin", "keys.bin"}, 0, "out.bin"},
        {{"sort", "-m", "replacement", "-T", "work", "keys.bin"}, 0, "work/SortedFile.bin"},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.aArgument.front() + " " + testCase.aArgument.back());
        const Outcome outcome = cli(testCase.aArgument);
        EXPECT_EQ(outcome.iStatus, testCase.iStatus) << outcome.sErr;
        if (testCase.sResult != nullptr)
        {
            std::vector<int16_t> aResult;
            ASSERT_TRUE(KeyFile::readKeys(testCase.sResult, aResult));
            expectSortedCopy(aResult, aKey);
        }
    }
    EXPECT_EQ(cli({"check", "out.bin"}).iStatus, 0);
    std::vector<int16_t> aInput;
    ASSERT_TRUE(KeyFile::readKeys("keys.bin", aInput));
    EXPECT_EQ(aInput, aKey);
    ASSERT_EQ(chdir(sDirectory.c_str()), 0);
}
