// Every output path of the tools, end to end through the built binaries:
// a file is on the disk before it takes its name, the name after; a sync
// that fails fails the tool and leaves the old file; a link planted in a
// shared sticky folder is not followed.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "keyfiles/keyfile.h"
#include "keyfiles/outputfile.h"
#include "keyfiles/privatefolder.h"
#include "runtime/durability.h"
#include "testfiles.h"
#include "toolrunner.h"

namespace
{
// One system call of a strace -y trace: its name, its arguments as
// printed and its result.
struct Call
{
    std::string sName;
    std::string sArguments;
    long iResult;
    std::string sThread = "";  // its trace file, one per thread
};

// One line of a trace, "name(arguments)   = result", the result maybe
// followed by its error; false for anything else (a signal, an exit).
// Read by hand: gcc 12 warns inside <regex> in the sanitizer build.
bool parseCall(const std::string& sLine, Call& call)
{
    const size_t iOpen = sLine.find('(');
    const size_t iEquals = sLine.rfind(" = ");
    if (iOpen == 0 || iOpen == std::string::npos || iEquals == std::string::npos || iEquals < iOpen)
        return false;
    for (size_t i = 0; i < iOpen; ++i)
    {
        const char c = sLine[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    }
    const size_t iClose = sLine.find_last_of(')', iEquals);
    if (iClose == std::string::npos || iClose < iOpen)
        return false;
    const char* pResult = sLine.c_str() + iEquals + 3;
    char* pEnd = nullptr;
    const long iResult = std::strtol(pResult, &pEnd, 10);
    if (pEnd == pResult)
        return false;
    call = {sLine.substr(0, iOpen), sLine.substr(iOpen + 1, iClose - iOpen - 1), iResult};
    return true;
}

// The calls of all the threads, in the order they began: strace -ff -ttt
// writes each thread's calls to a file of its own, each on one line that
// starts with the time it began (a sort syncs on a thread of its own).
std::vector<Call> tracedCalls(const std::string& sPrefix)
{
    std::vector<std::pair<double, Call>> aTimed;
    for (const std::string& sFile : entriesStartingWith(".", sPrefix + "."))
    {
        std::ifstream trace(sFile);
        std::string sLine;
        Call call;
        while (std::getline(trace, sLine))
        {
            const size_t iSpace = sLine.find(' ');
            if (iSpace == std::string::npos)
                continue;
            const double dBegan = std::strtod(sLine.c_str(), nullptr);
            if (parseCall(sLine.substr(iSpace + 1), call))
            {
                call.sThread = sFile;
                aTimed.emplace_back(dBegan, call);
            }
        }
        std::remove(sFile.c_str());
    }
    std::stable_sort(
        aTimed.begin(), aTimed.end(),
        [](const std::pair<double, Call>& a, const std::pair<double, Call>& b) { return a.first < b.first; });
    std::vector<Call> aCall;
    for (const std::pair<double, Call>& timed : aTimed)
        aCall.push_back(timed.second);
    return aCall;
}

// The quoted strings among a call's arguments: a rename's two paths.
std::vector<std::string> quoted(const std::string& sArguments)
{
    std::vector<std::string> aText;
    for (size_t iStart = sArguments.find('"'); iStart != std::string::npos;)
    {
        const size_t iEnd = sArguments.find('"', iStart + 1);
        aText.push_back(sArguments.substr(iStart + 1, iEnd - iStart - 1));
        iStart = sArguments.find('"', iEnd + 1);
    }
    return aText;
}

// The path strace -y prints for a descriptor argument: 3</a/b> is /a/b.
std::string descriptorPath(const std::string& sArguments)
{
    const size_t iStart = sArguments.find('<');
    const size_t iEnd = sArguments.rfind('>');
    return iStart == std::string::npos || iEnd == std::string::npos ? ""
                                                                    : sArguments.substr(iStart + 1, iEnd - iStart - 1);
}

std::string withoutDotSlash(const std::string& sPath)
{
    return sPath.compare(0, 2, "./") == 0 ? sPath.substr(2) : sPath;
}

bool isSync(const Call& call)
{
    return call.sName == "fsync" || call.sName == "fdatasync";
}

// Checks that every rename was made durable: the renamed file synced just
// before, the folder it lands in just after.
void expectDurableRenames(const std::vector<Call>& aCall)
{
    for (size_t i = 0; i < aCall.size(); ++i)
    {
        if (aCall[i].sName.compare(0, 6, "rename") != 0 || aCall[i].iResult != 0)
            continue;
        const std::vector<std::string> aPath = quoted(aCall[i].sArguments);
        ASSERT_EQ(aPath.size(), 2u) << aCall[i].sArguments;
        SCOPED_TRACE(aCall[i].sName + "(" + aCall[i].sArguments + ")");
        ASSERT_GT(i, 0u);
        ASSERT_TRUE(isSync(aCall[i - 1])) << "no sync before the rename";
        ASSERT_LT(i + 1, aCall.size());
        ASSERT_TRUE(isSync(aCall[i + 1])) << "no sync after the rename";
        const std::string sFrom = withoutDotSlash(aPath[0]);
        const std::string sTo = withoutDotSlash(aPath[1]);
        const std::string sSynced = descriptorPath(aCall[i - 1].sArguments);
        EXPECT_EQ(sSynced.substr(sSynced.rfind('/') + 1), sFrom.substr(sFrom.rfind('/') + 1))
            << "the sync before the rename was of another file";
        // Relative names are the process's working folder's.
        const std::string sWorkingFolder = sFrom[0] == '/' ? "" : sSynced.substr(0, sSynced.size() - sFrom.size() - 1);
        const std::string sLanding = sTo[0] == '/' ? Durability::folderOf(sTo)
                                     : Durability::folderOf(sTo) == "."
                                         ? sWorkingFolder
                                         : sWorkingFolder + "/" + Durability::folderOf(sTo);
        EXPECT_EQ(descriptorPath(aCall[i + 1].sArguments), sLanding) << "the sync after the rename was not its folder";
    }
}

// How each tool publishes an output: its arguments, and the target it
// writes or replaces.
struct Publication
{
    const char* sProgram;
    std::vector<std::string> aArgument;
    const char* sTarget;
};

const std::vector<int16_t> OLD_KEYS = {5, -3, 5, 32767, -32768};
}

class OutputFileTest : public ToolsTest
{
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        aKey = KeyFile::makeKeys(3000, KeyFile::Distribution::Random, 41);
        writeFile("keys.bin", aKey);
    }

    std::vector<Publication> publications() const
    {
        return {
            {KEYS_PATH, {"--seed", "2", "3000", "target.bin"}, "target.bin"},
            {CLI_PATH, {"sort", "-m", "multiway", "--memory", "4000", "-o", "target.bin", "keys.bin"}, "target.bin"},
            {CLI_PATH, {"sort", "-m", "polyphase", "--memory", "4000", "-o", "target.bin", "keys.bin"}, "target.bin"},
            {CLI_PATH,
             {"compare", "--methods", "multiway", "--memory", "4000", "--csv", "rows.csv", "keys.bin"},
             "rows.csv"},
            {CLI_PATH, {"sort", "-m", "replacement", "--memory", "4000", "keys.bin"}, "SortedFile.bin"},
        };
    }

    // Runs a tool under strace with the arguments given before it; its
    // exit status.
    int traced(const std::vector<std::string>& aStraceArgument, const Publication& publication)
    {
        std::vector<std::string> aArgument = aStraceArgument;
        aArgument.push_back(publication.sProgram);
        aArgument.insert(aArgument.end(), publication.aArgument.begin(), publication.aArgument.end());
        const Outcome outcome = run("/usr/bin/strace", aArgument, "tool.out", withoutLeakCheck);
        return outcome.iStatus;
    }

    std::vector<int16_t> aKey;
};

// strace shows, in each process, a sync of the file before every rename
// and of its folder after it: the tools' outputs and the sorters' result
// alike.
TEST_F(OutputFileTest, SyncsTheFileBeforeEachRenameAndTheFolderAfter)
{
    if (!canInjectFaults())
        GTEST_SKIP() << "strace cannot trace here";
    for (const Publication& publication : publications())
    {
        SCOPED_TRACE(publication.aArgument.front() + " " + publication.aArgument[1]);
        std::remove(publication.sTarget);
        ASSERT_EQ(traced({"-f", "-ff", "-ttt", "-qq", "-y", "-o", "trace", "-e",
                          "trace=fsync,fdatasync,rename,renameat,renameat2"},
                         publication),
                  0);
        const std::vector<Call> aCall = tracedCalls("trace");
        expectDurableRenames(aCall);
        unsigned uRenames = 0;
        for (const Call& call : aCall)
            uRenames += call.sName.compare(0, 6, "rename") == 0 ? 1 : 0;
        EXPECT_GT(uRenames, 0u) << "the target was not renamed into place";
        EXPECT_TRUE(exists(publication.sTarget));
    }
    expectSortedCopy(readFile("target.bin"), aKey);
}

// The in-place sort has nothing to rename: its file is synced before the
// tool says it is sorted.
TEST_F(OutputFileTest, TheInPlaceSortSyncsItsFileBeforeItSaysItIsSorted)
{
    if (!canInjectFaults())
        GTEST_SKIP() << "strace cannot trace here";
    writeFile("q.bin", aKey);
    ASSERT_EQ(run("/usr/bin/strace",
                  {"-f", "-ff", "-ttt", "-qq", "-y", "-o", "trace", "-e", "trace=fsync,fdatasync,write", CLI_PATH,
                   "sort", "-m", "quicksort", "--memory", "4000", "q.bin"},
                  "tool.out", withoutLeakCheck)
                  .iStatus,
              0);
    bool isSynced = false;
    bool isSaid = false;
    for (const Call& call : tracedCalls("trace"))
    {
        const std::string sPath = descriptorPath(call.sArguments);
        if (isSync(call) && sPath.size() >= 6 && sPath.compare(sPath.size() - 6, 6, "/q.bin") == 0)
            isSynced = true;
        if (call.sName == "write" && call.sArguments.find("quicksort: ") != std::string::npos)
        {
            EXPECT_TRUE(isSynced) << "said sorted before the file was synced";
            isSaid = true;
        }
    }
    EXPECT_TRUE(isSaid);
    expectSortedCopy(readFile("q.bin"), aKey);
}

// Each sync of the publishing process fails in turn: the tool fails every
// time, and until the rename the target keeps its old keys and no
// temporary file is left beside it. strace counts the calls of each
// thread on its own, so "when=N" fails the N-th sync of every thread that
// makes N (a sort syncs a file on a thread of its own).
TEST_F(OutputFileTest, AFailedSyncFailsTheToolAndKeepsTheOldFile)
{
    if (!canInjectFaults())
        GTEST_SKIP() << "strace cannot inject faults here";
    for (const Publication& publication : publications())
    {
        SCOPED_TRACE(publication.aArgument.front() + " " + publication.aArgument[1]);
        // Where the target's rename falls among the syncs, each with its
        // place among its thread's syncs.
        std::remove(publication.sTarget);
        ASSERT_EQ(traced({"-f", "-ff", "-ttt", "-qq", "-o", "trace", "-e", "trace=fsync,rename,renameat,renameat2"},
                         publication),
                  0);
        const std::vector<Call> aCall = tracedCalls("trace");
        std::map<std::string, unsigned> aSyncsOfThread;
        std::vector<unsigned> aOrdinal(aCall.size(), 0);
        size_t iRename = aCall.size();
        for (size_t i = 0; i < aCall.size(); ++i)
        {
            if (aCall[i].sName == "fsync")
                aOrdinal[i] = ++aSyncsOfThread[aCall[i].sThread];
            const std::vector<std::string> aPath = quoted(aCall[i].sArguments);
            if (aCall[i].sName.compare(0, 6, "rename") == 0 && aPath.size() == 2 &&
                aPath[1].size() >= std::strlen(publication.sTarget) &&
                aPath[1].compare(aPath[1].size() - std::strlen(publication.sTarget), std::string::npos,
                                 publication.sTarget) == 0)
                iRename = i;
        }
        ASSERT_LT(iRename, aCall.size());
        unsigned uMostSyncs = 0;
        for (const auto& thread : aSyncsOfThread)
            uMostSyncs = std::max(uMostSyncs, thread.second);
        for (unsigned uWhen = 1; uWhen <= uMostSyncs; ++uWhen)
        {
            SCOPED_TRACE("fsync " + std::to_string(uWhen));
            const bool isBeforeRename = std::find(aOrdinal.begin(), aOrdinal.begin() + ptrdiff_t(iRename), uWhen) !=
                                        aOrdinal.begin() + ptrdiff_t(iRename);
            writeFile(publication.sTarget, OLD_KEYS);
            EXPECT_EQ(traced({"-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                              "inject=fsync:error=EIO:when=" + std::to_string(uWhen)},
                             publication),
                      1);
            if (isBeforeRename)
            {
                const std::vector<int16_t> aLeft = readFile(publication.sTarget);
                EXPECT_EQ(KeyFile::histogram(aLeft, 0, aLeft.size()), KeyFile::histogram(OLD_KEYS, 0, OLD_KEYS.size()));
                EXPECT_EQ(aLeft, OLD_KEYS);
            }
            EXPECT_TRUE(entriesStartingWith(".", ".sortbench-").empty());
        }
        // Every sync failing at once, as in a dying disk.
        writeFile(publication.sTarget, OLD_KEYS);
        EXPECT_EQ(
            traced({"-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e", "inject=fsync:error=EIO"}, publication),
            1);
        EXPECT_EQ(readFile(publication.sTarget), OLD_KEYS);
    }
    EXPECT_EQ(KeyFile::histogram(readFile("keys.bin"), 0, aKey.size()), KeyFile::histogram(aKey, 0, aKey.size()));
}

// The test's folder as the kernel names it: strace -P matches a descriptor
// by the path it leads to.
std::string realFolder()
{
    char* sReal = realpath(".", nullptr);
    const std::string sFolder = sReal != nullptr ? sReal : ".";
    std::free(sReal);
    return sFolder;
}

bool endsWith(const std::string& sText, const std::string& sEnd)
{
    return sText.size() >= sEnd.size() && sText.compare(sText.size() - sEnd.size(), sEnd.size(), sEnd) == 0;
}

// What each output holds when it was written whole: the generated keys, the
// input sorted, or the CSV's header and one row.
void expectWhole(const Publication& publication, const std::vector<int16_t>& aInput)
{
    const std::string sTarget = publication.sTarget;
    if (sTarget == "rows.csv")
    {
        const std::string sCsv = slurp(sTarget);
        const std::string sHeader = "file,method,keys,elapsed_s,";
        EXPECT_EQ(sCsv.compare(0, sHeader.size(), sHeader), 0) << sCsv;
        EXPECT_EQ(lineCount(sCsv), 2u) << sCsv;
    }
    else
    {
        std::vector<int16_t> aResult;
        ASSERT_TRUE(KeyFile::readKeys(sTarget, aResult));
        if (std::string(publication.sProgram) == KEYS_PATH)
            EXPECT_EQ(aResult, KeyFile::makeKeys(3000, KeyFile::Distribution::Random, 2));
        else
            expectSortedCopy(aResult, aInput);
    }
}

// The folder's own sync answers an error while the file's syncs succeed
// (strace -P on the folder's path): a file system that cannot sync a folder
// (EINVAL) or takes no writes (EROFS) has nothing to sync, and every output
// is written whole with exit 0.
TEST_F(OutputFileTest, AFolderWithNothingToSyncTakesEveryOutput)
{
    if (!canInjectFaults())
        GTEST_SKIP() << "strace cannot inject faults here";
    for (const char* sError : {"EINVAL", "EROFS"})
    {
        for (const Publication& publication : publications())
        {
            SCOPED_TRACE(std::string(sError) + ": " + publication.aArgument.front() + " " + publication.aArgument[1]);
            writeFile(publication.sTarget, OLD_KEYS);
            EXPECT_EQ(traced({"-f", "-qq", "-o", "trace", "-P", realFolder(), "-e", "trace=fsync", "-e",
                              std::string("inject=fsync:error=") + sError},
                             publication),
                      0);
            EXPECT_NE(slurp("trace").find("(INJECTED)"), std::string::npos) << "the folder was never synced";
            std::remove("trace");
            expectWhole(publication, aKey);
            EXPECT_TRUE(entriesStartingWith(".", ".sortbench-").empty());
        }
    }
}

// The folder's sync fails once the file has its name: the tool fails, and
// says that the file is in place, whole, but may not survive a power cut;
// it is whole, with the new content.
TEST_F(OutputFileTest, AFolderSyncThatFailsAfterTheRenameSaysTheFileIsInPlace)
{
    if (!canInjectFaults())
        GTEST_SKIP() << "strace cannot inject faults here";
    const std::string sSaid =
        " is in place, whole, but its folder could not be synced (Input/output error): it may not survive a power "
        "cut\n";
    for (const Publication& publication : publications())
    {
        SCOPED_TRACE(publication.aArgument.front() + " " + publication.aArgument[1]);
        writeFile(publication.sTarget, OLD_KEYS);
        std::vector<std::string> aArgument = {"-f",
                                              "-qq",
                                              "-o",
                                              "/dev/null",
                                              "-P",
                                              realFolder(),
                                              "-e",
                                              "trace=fsync",
                                              "-e",
                                              "inject=fsync:error=EIO",
                                              publication.sProgram};
        aArgument.insert(aArgument.end(), publication.aArgument.begin(), publication.aArgument.end());
        const Outcome outcome = run("/usr/bin/strace", aArgument, "tool.out", withoutLeakCheck);
        EXPECT_EQ(outcome.iStatus, 1);
        EXPECT_TRUE(endsWith(outcome.sErr, std::string(publication.sTarget) + sSaid)) << outcome.sErr;
        // The tool's one line, after the note on a small --memory and, for
        // compare, the line that says where its copies go (and the warning
        // that follows it where the temporary folder is in memory).
        const bool isCompare = publication.aArgument.front() == "compare";
        const size_t uWarnings =
            isCompare && PrivateFolder::memoryFileSystem(PrivateFolder::temporaryParent()) != nullptr ? 1 : 0;
        EXPECT_EQ(lineCount(outcome.sErr), std::string(publication.sProgram) != CLI_PATH ? 1u
                                           : isCompare                                   ? 3u + uWarnings
                                                                                         : 2u)
            << outcome.sErr;
        expectWhole(publication, aKey);
        EXPECT_TRUE(entriesStartingWith(".", ".sortbench-").empty());
    }
}

// With -o, a merge's result takes its name first in a folder of the sort's
// own, which goes with it: when that folder's sync fails, -o's path keeps
// its old keys and the tool says that it was not written. With no thread
// to spare (strace fails every clone) the polyphase merge syncs on its one
// thread, the sort's folder second, after the result.
TEST_F(OutputFileTest, TheSortsOwnFolderThatCannotBeSyncedLeavesTheOutputAlone)
{
    if (!canInjectFaults())
        GTEST_SKIP() << "strace cannot inject faults here";
    writeFile("target.bin", OLD_KEYS);
    const Outcome outcome = run("/usr/bin/strace", {"-f",       "-qq",
                                                    "-o",       "/dev/null",
                                                    "-e",       "trace=fsync,clone,clone3",
                                                    "-e",       "inject=clone:error=EAGAIN",
                                                    "-e",       "inject=clone3:error=EAGAIN",
                                                    "-e",       "inject=fsync:error=EIO:when=2",
                                                    CLI_PATH,   "sort",
                                                    "-m",       "polyphase",
                                                    "--memory", "4000",
                                                    "-o",       "target.bin",
                                                    "keys.bin"},
                                "tool.out", withoutLeakCheck);
    EXPECT_EQ(outcome.iStatus, 1);
    EXPECT_TRUE(endsWith(outcome.sErr,
                         "sortbench-cli: the sort's folder could not be synced (Input/output error); "
                         "target.bin was not written\n"))
        << outcome.sErr;
    EXPECT_EQ(readFile("target.bin"), OLD_KEYS);
    EXPECT_EQ(readFile("keys.bin"), aKey);
    EXPECT_EQ(listFiles(), (std::vector<std::string>{"keys.bin", "target.bin"}));
}

// A stop signal during the result's last sync (strace delivers it as that
// sync begins) finds no pump point after the sync: the sort had finished,
// says so, and exits 0, with its result whole and on disk.
TEST_F(OutputFileTest, AStopDuringTheResultsSyncIsSaidAndTheResultStands)
{
    if (!canInjectFaults())
        GTEST_SKIP() << "strace cannot inject faults here";
    const struct
    {
        const char* sMethod;
        const char* sSignal;
    } CASES[] = {
        {"multiway", "SIGTERM"}, {"replacement", "SIGHUP"}, {"polyphase", "SIGTERM"},
        {"polyphase", "SIGHUP"}, {"quicksort", "SIGTERM"},  {"quicksort", "SIGHUP"},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(std::string(testCase.sMethod) + ", " + testCase.sSignal);
        writeFile("keys.bin", aKey);
        std::remove("SortedFile.bin");
        const bool isMerge = std::string(testCase.sMethod) != "quicksort";
        // The result's file: a merge's last work file, or the input sorted
        // in place. Nothing else on these paths is synced.
        std::vector<std::string> aArgument = {"-f", "-qq", "-o", "/dev/null"};
        for (unsigned i = 0; isMerge && i < 6; ++i)
            aArgument.insert(aArgument.end(), {"-P", path("tmpfile" + std::to_string(i) + ".bin")});
        if (!isMerge)
            aArgument.insert(aArgument.end(), {"-P", path("keys.bin")});
        aArgument.insert(aArgument.end(),
                         {"-e", "trace=fsync", "-e", std::string("inject=fsync:signal=") + testCase.sSignal, CLI_PATH,
                          "sort", "-m", testCase.sMethod, "--memory", "4000", "keys.bin"});
        const Outcome outcome = run("/usr/bin/strace", aArgument, "tool.out", withoutLeakCheck);
        EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
        EXPECT_NE(outcome.sErr.find("sortbench-cli: stopping the sort\n"), std::string::npos) << outcome.sErr;
        EXPECT_TRUE(endsWith(outcome.sErr, "sortbench-cli: the sort had finished; stopped during the sync\n"))
            << outcome.sErr;
        EXPECT_NE(outcome.sOut.find("result: "), std::string::npos) << outcome.sOut;
        expectSortedCopy(readFile(isMerge ? "SortedFile.bin" : "keys.bin"), aKey);
        EXPECT_EQ(listFiles(), isMerge ? (std::vector<std::string>{"SortedFile.bin", "keys.bin"})
                                       : std::vector<std::string>{"keys.bin"});
    }
}

// A link in a sticky folder that anyone may write is followed only when it
// belongs to the writer or to the folder's owner, as the kernel's
// fs.protected_symlinks has it, whatever the sysctl says. Another owner is
// given by lchown, which needs root.
TEST_F(OutputFileTest, FollowsALinkInASharedStickyFolderOnlyAsTheKernelWould)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a link another owner needs root";
    const uid_t OTHER = 65534;
    const struct
    {
        const char* sCase;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool isFollowed;
    } CASES[] = {
        {"another user's link", 01777, 0, OTHER, false},
        {"the writer's own link", 01777, 0, 0, true},
        {"the folder owner's link", 01777, OTHER, OTHER, true},
        {"a folder that is not sticky", 0777, 0, OTHER, true},
        {"a sticky folder only its owner writes", 01755, 0, OTHER, true},
    };
    const std::vector<int16_t> aExpected = KeyFile::makeKeys(100, KeyFile::Distribution::Random, 1);
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sCase);
        ASSERT_EQ(std::system("rm -rf shared && mkdir shared"), 0);
        writeFile("aimed.bin", OLD_KEYS);
        ASSERT_EQ(symlink(path("aimed.bin").c_str(), "shared/link.bin"), 0);
        ASSERT_EQ(lchown("shared/link.bin", testCase.linkOwner, 0), 0);
        ASSERT_EQ(chown("shared", testCase.folderOwner, 0), 0);
        ASSERT_EQ(chmod("shared", testCase.folderMode), 0);
        const Outcome outcome = keys({"--seed", "1", "100", "shared/link.bin"});
        struct stat status;
        ASSERT_EQ(lstat("shared/link.bin", &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode));
        if (testCase.isFollowed)
        {
            EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
            EXPECT_EQ(readFile("aimed.bin"), aExpected);
        }
        else
        {
            EXPECT_EQ(outcome.iStatus, 2);
            EXPECT_EQ(outcome.sErr, "sortbench-keys: cannot write shared/link.bin: Permission denied\n");
            EXPECT_EQ(readFile("aimed.bin"), OLD_KEYS);
            EXPECT_TRUE(entriesStartingWith("shared", ".sortbench-").empty());
        }
    }
    ASSERT_EQ(chmod("shared", 0755), 0);
}

// A name of a descriptor is written through that descriptor, whatever it
// is (a pipe's link text names no file), by every tool's every output; no
// file of that name is made, and the data stays apart from the report.
TEST_F(OutputFileTest, WritesANamedDescriptorWhereItLeads)
{
    const std::vector<int16_t> aGenerated = KeyFile::makeKeys(3000, KeyFile::Distribution::Random, 2);
    const std::string sCsvHeader = "file,method,keys,elapsed_s,";
    const struct
    {
        const char* sProgram;
        std::vector<std::string> aArgument;
        const char* sExpected;  // "keys", "sorted" (the input sorted) or "csv"
    } CASES[] = {
        {KEYS_PATH, {"--seed", "2", "3000", "/dev/stdout"}, "keys"},
        {KEYS_PATH, {"--seed", "2", "3000", "/dev/fd/1"}, "keys"},
        {KEYS_PATH, {"--seed", "2", "3000", "/proc/self/fd/1"}, "keys"},
        {KEYS_PATH, {"--seed", "2", "3000", "-"}, "keys"},
        {KEYS_PATH, {"--seed", "2", "3000", "stdout-link"}, "keys"},
        {CLI_PATH, {"sort", "-m", "multiway", "--memory", "4000", "-o", "/dev/stdout", "keys.bin"}, "sorted"},
        {CLI_PATH, {"sort", "-m", "polyphase", "--verify", "-o", "-", "keys.bin"}, "sorted"},
        {CLI_PATH, {"sort", "-m", "replacement", "-o", "/dev/fd/1", "keys.bin"}, "sorted"},
        {CLI_PATH, {"compare", "--methods", "multiway", "--csv", "/dev/stdout", "keys.bin"}, "csv"},
        {CLI_PATH, {"compare", "--methods", "multiway", "--csv", "-", "keys.bin"}, "csv"},
    };
    ASSERT_EQ(symlink("/dev/stdout", "stdout-link"), 0);
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    for (const auto& testCase : CASES)
    {
        for (const bool isFifo : {false, true})
        {
            std::string sTrace = isFifo ? "into a FIFO:" : "into a pipe:";
            for (const std::string& sArgument : testCase.aArgument)
                sTrace += " " + sArgument;
            SCOPED_TRACE(sTrace);
            const Outcome outcome = isFifo ? runIntoFifo(testCase.sProgram, testCase.aArgument, "fifo")
                                           : runIntoPipe(testCase.sProgram, testCase.aArgument);
            ASSERT_EQ(outcome.iStatus, 0) << outcome.sErr;
            const std::string sExpected = testCase.sExpected;
            if (sExpected == "csv")
            {
                EXPECT_EQ(outcome.sOut.compare(0, sCsvHeader.size(), sCsvHeader), 0) << outcome.sOut;
                EXPECT_EQ(lineCount(outcome.sOut), 2u) << outcome.sOut;
                continue;
            }
            ASSERT_EQ(outcome.sOut.size() % 2, 0u);
            std::vector<int16_t> aResult(outcome.sOut.size() / 2);
            std::memcpy(aResult.data(), outcome.sOut.data(), outcome.sOut.size());
            if (sExpected == "keys")
                EXPECT_EQ(aResult, aGenerated);
            else
                expectSortedCopy(aResult, aKey);
        }
    }
    struct stat status;
    EXPECT_NE(lstat("-", &status), 0);
    ASSERT_EQ(lstat("stdout-link", &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
}

// A descriptor that is closed or open only for reading is refused before
// any work, by its name.
TEST_F(OutputFileTest, RefusesANamedDescriptorThatCannotBeWritten)
{
    const Outcome outcome = cli({"sort", "-m", "multiway", "-o", "/dev/fd/9", "keys.bin"});
    EXPECT_EQ(outcome.iStatus, 2);
    EXPECT_EQ(outcome.sErr, "sortbench-cli: --output /dev/fd/9: cannot be created: Bad file descriptor\n");
    EXPECT_EQ(listFiles(), std::vector<std::string>({"keys.bin"}));
}

// The time spent syncing is the caller's to take, once.
TEST_F(OutputFileTest, TakeSyncSecondsCountsTheSyncsSinceItWasLastCalled)
{
    OutputFile::takeSyncSeconds();
    ASSERT_NO_THROW(
        OutputFile::write("out.bin", [](int iDescriptor) { return OutputFile::writeAll(iDescriptor, "ab", 2); }));
    EXPECT_GT(OutputFile::takeSyncSeconds(), 0.0);
    EXPECT_EQ(OutputFile::takeSyncSeconds(), 0.0);
}
