#include "tools/clishared.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "keyfiles/outputfile.h"
#include "tools/interruption.h"

namespace Cli
{
const char* const PROGRAM = "sortbench-cli";

void fail(const std::string& sMessage, int iStatus)
{
    throw Failure{sMessage, iStatus};
}

SortJob::Method parseMethod(const CommandLine::Parser& parser, const std::string& sName)
{
    SortJob::Method method;
    if (SortJob::parseMethod(sName, method))
        return method;
    parser.fail("unknown method '" + sName + "' (multiway, replacement, polyphase or quicksort)");
}

// The options that several commands share.
const QCommandLineOption MEMORY_OPTION(
    "memory", QString("The memory budget: 100mb, 500mb or any size (%1). Default 500mb.").arg(CommandLine::SIZE_SYNTAX),
    "SIZE");
const QCommandLineOption BUFFER_OPTION({"b", "buffer"},
                                       "The buffer setting, as the window's spin box: 1 up to the budget less 6 "
                                       "(less 12 for polyphase), in the same size syntax. Default 8192 (or the most "
                                       "the budget allows, if less); the window's default is 1.",
                                       "SIZE");
const QCommandLineOption PERCENT_OPTION({"p", "percent"},
                                        "How much of the file: 100, 70, 40 or 20, with or without %. Default 100.",
                                        "PERCENT");

void addBudgetOptions(CommandLine::Parser& parser)
{
    parser.add(MEMORY_OPTION);
    parser.add(BUFFER_OPTION);
}

void readBudget(const CommandLine::Parser& parser, Settings& settings)
{
    settings.uMemorySize = uint32_t(parser.size("memory", SortJob::MEMORY_500MB, UINT32_MAX));
    if (settings.uMemorySize == 0)
        parser.fail("bad --memory 0 (a budget of at least one byte)");
    settings.isBufferGiven = parser.isSet("buffer");
    settings.uBufferSize = uint32_t(parser.size("buffer", DEFAULT_BUFFER_SETTING, UINT32_MAX));
}

void readPercent(const CommandLine::Parser& parser, Settings& settings)
{
    if (!parser.isSet("percent"))
        return;
    const std::string sPercent = parser.value("percent");
    unsigned uPercent = 0;
    if (!CommandLine::parsePercent(sPercent, uPercent) ||
        (uPercent != 100 && uPercent != 70 && uPercent != 40 && uPercent != 20))
        parser.fail("bad --percent '" + sPercent + "' (100, 70, 40 or 20, with or without %)");
    settings.percent = uPercent;
}

void fitDefaultBuffer(Settings& settings)
{
    if (settings.isBufferGiven)
        return;
    for (SortJob::Method method : settings.aMethod)
        settings.uBufferSize = std::max<uint32_t>(
            1, std::min(settings.uBufferSize, SortJob::maxBufferSetting(method, settings.uMemorySize)));
}

std::vector<std::string> commandArguments(const char* sCommand, const std::vector<std::string>& aArgument)
{
    std::vector<std::string> aList = {std::string(PROGRAM) + " " + sCommand};
    aList.insert(aList.end(), aArgument.begin(), aArgument.end());
    return aList;
}

void requireUsable(SortJob::Problem problem, const std::string& sFileName)
{
    switch (problem)
    {
    case SortJob::Problem::None:
        return;
    case SortJob::Problem::Missing:
        fail(sFileName + ": no such file");
    case SortJob::Problem::Unreadable:
        fail(sFileName + ": not a readable key file");
    case SortJob::Problem::NotWritable:
        fail(sFileName + ": not writable (the quicksort rewrites it in place)");
    case SortJob::Problem::SorterOwnedFile:
        fail(sFileName + ": is the sorter's own output or work file");
    case SortJob::Problem::OutputNotCreatable:
    {
        const int iProblem = SortJob::outputProblem();
        char sFolder[PATH_MAX];
        const std::string sWhere = getcwd(sFolder, sizeof sFolder) != nullptr ? sFolder : ".";
        fail("the working directory " + sWhere + " does not take SortedFile.bin: " +
             (iProblem == EISDIR  ? std::string("SortedFile.bin is a folder")
              : iProblem == EPERM ? std::string("SortedFile.bin belongs to another user")
                                  : std::string(std::strerror(iProblem))));
    }
    }
}

static int64_t fileSize(const std::string& sFileName)
{
    struct stat status;
    return stat(sFileName.c_str(), &status) == 0 ? int64_t(status.st_size) : 0;
}

uint32_t keyCountOf(const std::string& sFileName, double percent)
{
    uint32_t uKeyCount = 0;
    if (!SortJob::keyCount(fileSize(sFileName), percent, uKeyCount))
        fail(sFileName + ": too many keys to count in 32 bits");
    return uKeyCount;
}

void requireBufferSetting(const Settings& settings)
{
    for (SortJob::Method method : settings.aMethod)
    {
        const uint32_t uMaximum = SortJob::maxBufferSetting(method, settings.uMemorySize);
        if (uMaximum == 0)
            fail("--memory " + std::to_string(settings.uMemorySize) + " is too small for " +
                 SortJob::methodName(method) + " (it leaves no byte for a buffer)");
        if (settings.uBufferSize < 1 || settings.uBufferSize > uMaximum)
            fail("bad --buffer " + std::to_string(settings.uBufferSize) + " for " + SortJob::methodName(method) +
                 " (1 to " + std::to_string(uMaximum) + " with this memory budget)");
    }
}

std::string formatRate(double keysPerSecond)
{
    char sText[32];
    std::snprintf(sText, sizeof sText, "%.0f", keysPerSecond);
    return sText;
}

std::string currentDirectory()
{
    char sCurrent[PATH_MAX];
    if (getcwd(sCurrent, sizeof sCurrent) == nullptr)
        fail("cannot tell the working directory: " + std::string(std::strerror(errno)));
    return sCurrent;
}

std::string absolutePath(const std::string& sPath)
{
    if (!sPath.empty() && sPath[0] == '/')
        return sPath;
    return currentDirectory() + "/" + sPath;
}

void requireCreatable(const std::string& sPath, const char* sOption)
{
    const std::string sReason = OutputFile::whyNotWritable(sPath);
    if (!sReason.empty())
        fail(std::string(sOption) + " " + sPath + ": cannot be created: " + sReason);
}

std::string unreadable(const std::string& sFileName, const std::system_error& error)
{
    return sFileName + ": cannot be read: " + std::strerror(error.code().value());
}

void writeWhole(const std::string& sPath, const std::string& sContent)
{
    std::string sError;
    if (OutputFile::write(
            sPath, [&](int iDescriptor) { return OutputFile::writeAll(iDescriptor, sContent.data(), sContent.size()); },
            sError) != OutputFile::Result::Written)
        fail(sError, CommandLine::ExitStatus::FAILURE);
}

bool runProgram(const std::vector<std::string>& aArgument, const std::string& sDirectory)
{
    std::vector<char*> aArgv;
    for (const std::string& sArgument : aArgument)
        aArgv.push_back(const_cast<char*>(sArgument.c_str()));
    aArgv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        Interruption::resetInChild();
        const int iNull = open("/dev/null", O_RDWR);
        if (iNull >= 0)
        {
            dup2(iNull, STDOUT_FILENO);
            dup2(iNull, STDERR_FILENO);
        }
        if (!sDirectory.empty() && chdir(sDirectory.c_str()) != 0)
            _exit(127);
        execvp(aArgv[0], aArgv.data());
        _exit(127);
    }
    if (pid < 0)
        return false;
    Interruption::child = pid;
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR)
    {
    }
    Interruption::child = 0;
    return waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}
