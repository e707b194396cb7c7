// sortbench-cli's status line, read on a pseudo-terminal as a user at a
// terminal would see it: the stage and how much of it is done, redrawn in
// place, cleared for the result or the reason, and never drawn off a
// terminal.
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "keyfiles/keyfile.h"
#include "testfiles.h"
#include "toolrunner.h"

class StatusLineTest : public ToolsTest
{
};

namespace
{
// Runs the CLI on a pseudo-terminal, as a user at a terminal would, and
// returns all it showed there; prepare runs in the child just before the
// program starts.
Outcome onTerminal(const std::vector<std::string>& aArgument, void (*prepare)() = nullptr)
{
    std::vector<const char*> argv = {CLI_PATH};
    for (const std::string& sArgument : aArgument)
        argv.push_back(sArgument.c_str());
    argv.push_back(nullptr);
    int iTerminal = -1;
    const pid_t pid = forkpty(&iTerminal, nullptr, nullptr, nullptr);
    if (pid == 0)
    {
        if (prepare != nullptr)
            prepare();
        execv(CLI_PATH, const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    Outcome outcome = {-1, "", ""};
    if (pid < 0)
        return outcome;
    // The terminal ends (EIO) when the program has gone.
    char aByte[4096];
    ssize_t iRead;
    while ((iRead = read(iTerminal, aByte, sizeof aByte)) > 0 || (iRead < 0 && errno == EINTR))
        outcome.sOut.append(aByte, size_t(std::max<ssize_t>(iRead, 0)));
    close(iTerminal);
    outcome.iStatus = waitStatus(pid);
    return outcome;
}

// The status lines drawn on a terminal: the pieces after each carriage
// return that begin with the method's name.
std::vector<std::string> statusLines(const std::string& sScreen, const std::string& sMethod)
{
    std::vector<std::string> aLine;
    size_t iStart = 0;
    while ((iStart = sScreen.find('\r', iStart)) != std::string::npos)
    {
        ++iStart;
        const size_t iEnd = sScreen.find_first_of("\r\n", iStart);
        std::string sPiece = sScreen.substr(iStart, iEnd == std::string::npos ? std::string::npos : iEnd - iStart);
        // Each line ends by erasing what a longer one before it left.
        const std::string sErase = "\033[K";
        if (sPiece.size() >= sErase.size() && sPiece.compare(sPiece.size() - sErase.size(), sErase.size(), sErase) == 0)
            sPiece.resize(sPiece.size() - sErase.size());
        if (sPiece.compare(0, sMethod.size() + 3, sMethod + " | ") == 0)
            aLine.push_back(sPiece);
    }
    return aLine;
}
}

// On a terminal a sort shows one line, redrawn in place, with its stage and
// how much of it is done; its last redraw says the final stage is done, and
// the line is cleared before the result lines.
TEST_F(StatusLineTest, ASortShowsItsStageOnATerminal)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(200000, KeyFile::Distribution::Random, 21);
    const struct
    {
        const char* sMethod;
        const char* sLastStage;
    } CASES[] = {
        {"multiway", "merge pass "},
        {"replacement", "merge pass "},
        {"polyphase", "merge phase "},
        {"quicksort", "partition step "},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sMethod);
        writeFile("keys.bin", aKey);
        const Outcome outcome = onTerminal({"sort", "-m", testCase.sMethod, "--memory", "40000", "keys.bin"});
        EXPECT_EQ(outcome.iStatus, 0) << outcome.sOut;
        const std::vector<std::string> aLine = statusLines(outcome.sOut, testCase.sMethod);
        ASSERT_FALSE(aLine.empty()) << outcome.sOut;
        const std::string& sLast = aLine.back();
        EXPECT_NE(sLast.find(std::string(" | ") + testCase.sLastStage), std::string::npos) << sLast;
        EXPECT_NE(sLast.find(" | 100% | "), std::string::npos) << sLast;
        EXPECT_EQ(sLast.find("left"), std::string::npos) << sLast;
        // Cleared, then the result.
        EXPECT_NE(outcome.sOut.find(sLast + "\033[K\r\033[K" + testCase.sMethod + ": 200000 keys in"),
                  std::string::npos)
            << outcome.sOut;
        EXPECT_EQ(KeyFile::histogram(readFile("keys.bin"), 0, aKey.size()), KeyFile::histogram(aKey, 0, aKey.size()));
    }
    // The merges start with their run generation, with its percent.
    writeFile("keys.bin", aKey);
    const Outcome outcome = onTerminal({"sort", "-m", "multiway", "--memory", "40000", "keys.bin"});
    const std::vector<std::string> aLine = statusLines(outcome.sOut, "multiway");
    ASSERT_FALSE(aLine.empty());
    EXPECT_TRUE(std::any_of(aLine.begin(), aLine.end(), [](const std::string& sLine) {
        return sLine.find("multiway | run generation | ") == 0 && sLine.find("% | ") != std::string::npos;
    })) << outcome.sOut;
    // compare's line names the file being sorted.
    const Outcome compared = onTerminal({"compare", "--methods", "polyphase", "--memory", "40000", "keys.bin"});
    EXPECT_EQ(compared.iStatus, 0) << compared.sOut;
    EXPECT_FALSE(statusLines(compared.sOut, "keys.bin: polyphase").empty()) << compared.sOut;
}

// Off a terminal nothing of the status line is written, even when the
// standard output is a terminal.
TEST_F(StatusLineTest, NoStatusLineIsDrawnWhenErrorsGoToAFile)
{
    writeFile("keys.bin", KeyFile::makeKeys(200000, KeyFile::Distribution::Random, 22));
    const Outcome outcome = onTerminal({"sort", "-m", "multiway", "--memory", "40000", "keys.bin"}, [] {
        const int iFile = open("errors.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(iFile, STDERR_FILENO);
    });
    EXPECT_EQ(outcome.iStatus, 0);
    EXPECT_NE(outcome.sOut.find("multiway: 200000 keys in"), std::string::npos) << outcome.sOut;
    EXPECT_EQ(outcome.sOut.find(" | "), std::string::npos) << outcome.sOut;
    // Only the note on the small budget, no line drawn.
    EXPECT_EQ(slurp("errors.txt"), "sortbench-cli: note: --memory 40000 is 40,000 bytes\n");
}

// A sort that fails on a terminal never shows its last stage as done: the
// line is cleared for the error, and the input keeps every key.
TEST_F(StatusLineTest, AFailedSortOnATerminalEndsWithTheReason)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(200000, KeyFile::Distribution::Random, 23);
    writeFile("keys.bin", aKey);
    // Work files may not grow past a quarter of the input.
    const Outcome outcome = onTerminal({"sort", "-m", "multiway", "--memory", "40000", "keys.bin"}, [] {
        struct rlimit limit = {100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(outcome.iStatus, 1) << outcome.sOut;
    EXPECT_EQ(outcome.sOut.find("keys in"), std::string::npos) << outcome.sOut;
    const std::vector<std::string> aLine = statusLines(outcome.sOut, "multiway");
    ASSERT_FALSE(aLine.empty()) << outcome.sOut;
    EXPECT_NE(outcome.sOut.find(aLine.back() + "\033[K\r\033[Ksortbench-cli: "), std::string::npos) << outcome.sOut;
    EXPECT_EQ(KeyFile::histogram(readFile("keys.bin"), 0, aKey.size()), KeyFile::histogram(aKey, 0, aKey.size()));
    EXPECT_FALSE(exists("SortedFile.bin"));
}
