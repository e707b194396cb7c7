/*
 * Carries a command from its arguments to its first sort, with the text, path and process helpers
 * it needs on the way. The read functions fill a Settings from the parser; fitDefaultBuffer then
 * needs the methods and the budget in place, and requireBufferSetting judges what it leaves.
 * Refusals made here travel as a thrown Failure, so nothing after a failed check runs. noteBudget
 * belongs after the refusals. State outlives a call in two places: the descriptors that
 * heldDirectory keeps, and the child pid that runProgram sets while it waits.
 */
#include "tools/clishared.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "keyfiles/outputfile.h"
#include "runtime/sortfailure.h"
#include "sorters/checksort.h"
#include "tools/interruption.h"

namespace Cli
{
const char* const PROGRAM = "sortbench-cli";

// The status is kept beside the message because runtime_error carries text alone.
Failure::Failure(const std::string& sMessage, int iStatus) : std::runtime_error(sMessage), iStatus(iStatus) {}

int Failure::status() const
{
    return iStatus;
}

void fail(const std::string& sMessage, int iStatus)
{
    // Throwing, rather than exiting here, lets the destructors of the command's locals run on the
    // way out to the handler.
    throw Failure(sMessage, iStatus);
}

SortJob::Method parseMethod(const CommandLine::Parser& parser, const std::string& sName)
{
    SortJob::Method method;
    // method is read only after a successful parse. No return follows the failure below: the
    // function relies on parser.fail not coming back.
    if (SortJob::parseMethod(sName, method))
        return method;
    parser.fail("unknown method '" + sName + "' (" + SortJob::methodNames(", ", " or ") + ")");
}

// The options that several commands share.
const QCommandLineOption MEMORY_OPTION(
    "memory",
    QString("The memory budget: 100mb, 500mb or any size (%1), or a percentage of physical memory (40%), as "
            "sort -S takes them. A bare number is bytes: --memory 100 is 100 bytes. Default 500mb.")
        .arg(CommandLine::SIZE_SYNTAX),
    "SIZE");

// "less 6 (less 12 for polyphase)": the reserve that most methods keep of
// the budget, then each other method's.
static std::string reserveText()
{
    // The text is worked out from the method rows, so a changed reserve reaches the help without
    // an edit here.
    std::map<uint32_t, unsigned> methodCount;  // methods per reserve
    for (SortJob::Method method : SortJob::ALL_METHODS)
        ++methodCount[SortJob::methodRow(method).uBufferReserve];
    uint32_t uCommon = 0;
    unsigned uMost = 0;
    for (const std::pair<const uint32_t, unsigned>& reserve : methodCount)
    {
        // The map runs from the smallest reserve up and the test is strict, so on a tie the
        // smaller reserve counts as the common one.
        if (reserve.second > uMost)
        {
            uCommon = reserve.first;
            uMost = reserve.second;
        }
    }
    std::string sOthers;
    for (SortJob::Method method : SortJob::ALL_METHODS)
    {
        const SortJob::MethodRow& row = SortJob::methodRow(method);
        if (row.uBufferReserve != uCommon)
            sOthers += (sOthers.empty() ? "" : ", ") + std::string("less ") + std::to_string(row.uBufferReserve) +
                       " for " + row.sName;
    }
    // Were the reserves 6, 6 and 12, this would give "less 6 (less 12 for NAME)"; when every
    // method has the same reserve, the brackets are left out.
    return "less " + std::to_string(uCommon) + (sOthers.empty() ? "" : " (" + sOthers + ")");
}

const QCommandLineOption PERCENT_OPTION({"p", "percent"},
                                        "How much of the file: more than 0 up to 100, with or without % (the "
                                        "window offers 100, 70, 40 and 20). Default 100.",
                                        "PERCENT");

void addBudgetOptions(CommandLine::Parser& parser)
{
    parser.add(MEMORY_OPTION);
    // Built when the option is added, so the method rows are read at run time and not while
    // globals are still being initialised.
    const std::string sBufferHelp = "The buffer setting, as the window's spin box: 1 up to the budget " +
                                    reserveText() +
                                    ", in the same size syntax. Default 8192 (or the most the budget allows, if "
                                    "less); the window's default is 1.";
    parser.add(QCommandLineOption({"b", "buffer"}, QString::fromStdString(sBufferHelp), "SIZE"));
}

// "1 byte", "100 bytes".
static std::string bytesText(uint64_t uBytes)
{
    return grouped(uBytes) + (uBytes == 1 ? " byte" : " bytes");
}

static uint64_t physicalMemory()
{
    // sysconf gives -1 for a figure it cannot tell, and then the result is 0. Both factors are
    // widened before the multiplication so that it is done in 64 bits.
    const long iPages = sysconf(_SC_PHYS_PAGES);
    const long iPageSize = sysconf(_SC_PAGESIZE);
    return iPages > 0 && iPageSize > 0 ? uint64_t(iPages) * uint64_t(iPageSize) : 0;
}

void readBudget(const CommandLine::Parser& parser, Settings& settings)
{
    // Held in 64 bits until the end, so that a share of memory beyond 32 bits is noticed and cut
    // down before the narrowing cast.
    uint64_t uBytes = SortJob::MEMORY_500MB;
    if (parser.isSet("memory"))
    {
        const std::string sText = parser.value("memory");
        // A plain size is read with UINT32_MAX as its bound, while a percentage may pass that
        // bound and is then held to it. On 16 GiB of memory, 40% is 6,871,947,673 bytes and
        // becomes 4,294,967,295.
        if (sText.back() != '%')
            uBytes = parser.size("memory", SortJob::MEMORY_500MB, UINT32_MAX);
        else if (!CommandLine::parseMemorySize(sText, physicalMemory(), uBytes))
            parser.fail("--memory " + sText + " is not a share of memory (1% to 100%)");
        else if (uBytes > UINT32_MAX)
        {
            // A share of a large memory is held to what a budget can be.
            settings.sBudgetNote = "--memory " + sText + " is " + bytesText(uBytes) +
                                   "; the budget is held to its most, " + bytesText(UINT32_MAX);
            uBytes = UINT32_MAX;
        }
        // Tested after both branches, so a zero from either spelling is refused before it is
        // stored.
        if (uBytes == 0)
            parser.fail("--memory " + sText + " is too small: a budget takes at least 1 byte");
        // A bare number is bytes, unlike sort -S's kibibytes: say so where
        // it may surprise.
        if (uBytes < (1u << 20))
            settings.sBudgetNote = "--memory " + sText + " is " + bytesText(uBytes);
    }
    settings.uMemorySize = uint32_t(uBytes);
    // isBufferGiven tells a typed 8192 from the default 8192, since fitDefaultBuffer may lower
    // only the default. The upper limit is left to requireBufferSetting, because it depends on the
    // methods as well as the budget.
    settings.isBufferGiven = parser.isSet("buffer");
    settings.uBufferSize = uint32_t(parser.size("buffer", DEFAULT_BUFFER_SETTING, UINT32_MAX));
}

void noteBudget(const Settings& settings)
{
    // An empty note means that readBudget met nothing surprising. Standard error keeps the note
    // out of a table or CSV on standard output.
    if (!settings.sBudgetNote.empty())
        std::fprintf(stderr, "%s: note: %s\n", PROGRAM, settings.sBudgetNote.c_str());
}

void readPercent(const CommandLine::Parser& parser, Settings& settings)
{
    if (!parser.isSet("percent"))
        return;
    const std::string sPercent = parser.value("percent");
    // Parsed into a local, so the setting changes only once the text is accepted. Zero has its own
    // test because a share of nothing leaves no keys to sort.
    double percent = 0;
    if (!CommandLine::parsePercentage(sPercent, percent) || percent <= 0)
        parser.fail("--percent " + sPercent + " is not a percentage above 0 up to 100 (40, 40% or 12.5)");
    settings.percent = percent;
}

const QCommandLineOption THREADS_OPTION("threads",
                                        "Worker threads for the parts of a sort that run in parallel: 1 (each "
                                        "method's own cost, on one core) or more, up to the CPUs this process may "
                                        "run on (as taskset sets them); more is taken as those. The runs, passes "
                                        "and keys moved are the same at any count. Default: every such CPU.",
                                        "N");

void readThreads(const CommandLine::Parser& parser, Settings& settings)
{
    // Without the option, uThreads keeps the ALL_CPUS it was initialised with.
    if (!parser.isSet("threads"))
        return;
    const std::string sThreads = parser.value("threads");
    if (!CommandLine::parseThreadCount(sThreads, settings.uThreads))
        parser.fail("--threads " + sThreads + " is not a count of threads (1 or more)");
}

void fitDefaultBuffer(Settings& settings)
{
    if (settings.isBufferGiven)
        return;
    // The setting shrinks from method to method and ends at the smallest maximum: with maxima of
    // 9000 and 5000, 8192 stays as it is and then becomes 5000. A maximum of 0 still leaves 1, and
    // requireBufferSetting then reports the budget as too small.
    for (SortJob::Method method : settings.aMethod)
        settings.uBufferSize = std::max<uint32_t>(
            1, std::min(settings.uBufferSize, SortJob::maxBufferSetting(method, settings.uMemorySize)));
}

std::vector<std::string> commandArguments(const char* sCommand, const std::vector<std::string>& aArgument)
{
    // The first element takes the place of argv[0] and holds program and command together, as in
    // "sortbench-cli compare".
    std::vector<std::string> aList = {std::string(PROGRAM) + " " + sCommand};
    aList.insert(aList.end(), aArgument.begin(), aArgument.end());
    return aList;
}

void requireUsable(SortJob::Problem problem, const std::string& sFileName)
{
    // Each case either returns or throws through fail, so none falls into the next. A value
    // without a case would leave the function as if the file were usable.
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
        // SortJob keeps the errno-style reason behind OutputNotCreatable. Two values get their own
        // wording, because the system's text for them would not say what is wrong with
        // SortedFile.bin.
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

// A size that could not be read is an error, never 0 keys: a check of no
// keys would say "sorted", a sort of none would publish an empty result.
static int64_t fileSize(const std::string& sFileName)
{
    struct stat status;
    // stat follows symbolic links, so the size is that of the file the name leads to.
    if (stat(sFileName.c_str(), &status) != 0)
        fail(sFileName + ": cannot be read: " + std::strerror(errno));
    return int64_t(status.st_size);
}

uint32_t keyCountOf(const std::string& sFileName, double percent)
{
    uint32_t uKeyCount = 0;
    // The count is a uint32_t, so a share with more keys than that holds is refused instead of
    // wrapping round to a small number.
    if (!SortJob::keyCount(fileSize(sFileName), percent, uKeyCount))
        fail(sFileName + ": too many keys to count in 32 bits");
    return uKeyCount;
}

void requireBufferSetting(const Settings& settings)
{
    for (SortJob::Method method : settings.aMethod)
    {
        const uint32_t uMaximum = SortJob::maxBufferSetting(method, settings.uMemorySize);
        // Tested before the range, which would otherwise be reported as "1 to 0" and blame
        // --buffer for what the budget causes.
        if (uMaximum == 0)
            fail("--memory " + std::to_string(settings.uMemorySize) + " is too small for " +
                 SortJob::methodName(method) + " (it leaves no byte for a buffer)");
        if (settings.uBufferSize < 1 || settings.uBufferSize > uMaximum)
            fail("--buffer " + std::to_string(settings.uBufferSize) + " is out of range for " +
                 SortJob::methodName(method) + ": it takes 1 to " + std::to_string(uMaximum) +
                 " with this memory budget");
    }
}

std::string formatRate(double keysPerSecond)
{
    char sText[32];
    // Rounds to a whole number: 1234.6 gives 1235.
    std::snprintf(sText, sizeof sText, "%.0f", keysPerSecond);
    return sText;
}

std::string keyCountText(uint64_t uKeys)
{
    return std::to_string(uKeys) + (uKeys == 1 ? " key" : " keys");
}

std::string grouped(uint64_t uNumber)
{
    std::string sDigits = std::to_string(uNumber);
    // Works from the right, so an inserted comma never shifts the places still to come: 1234567
    // becomes 1234,567 and then 1,234,567. Three digits or fewer get no comma.
    for (size_t iGroup = sDigits.size(); iGroup > 3; iGroup -= 3)
        sDigits.insert(iGroup - 3, ",");
    return sDigits;
}

std::string formatPercent(double percent)
{
    char sText[32];
    // %g drops trailing zeros, so 40.0 prints as 40, and keeps six significant digits.
    std::snprintf(sText, sizeof sText, "%g", percent);
    return sText;
}

// The working directory as a path through one of this process's
// descriptors: a folder deeper than PATH_MAX has no absolute path that the
// system takes, but /proc/self/fd/N leads into it at any depth. Each folder
// keeps its descriptor open until the program ends.
static std::string heldDirectory()
{
    static std::vector<std::pair<std::pair<dev_t, ino_t>, int>> aHeld;
    struct stat here;
    if (stat(".", &here) != 0)
        fail("cannot tell the working directory: " + std::string(std::strerror(errno)));
    // Device and inode name a folder whatever path led to it, so a second call from the same
    // folder reuses its descriptor. The open descriptor also keeps the inode number from being
    // given to another folder.
    const std::pair<dev_t, ino_t> identity(here.st_dev, here.st_ino);
    for (const auto& held : aHeld)
    {
        if (held.first == identity)
            return "/proc/self/fd/" + std::to_string(held.second);
    }
    // O_PATH needs no read permission on the folder. O_CLOEXEC closes the descriptor at an exec,
    // so the returned path holds in this process and its forks but not in a program they start.
    const int iDescriptor = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (iDescriptor < 0)
        fail("cannot tell the working directory: " + std::string(std::strerror(errno)));
    aHeld.push_back({identity, iDescriptor});
    return "/proc/self/fd/" + std::to_string(iDescriptor);
}

std::string currentDirectory()
{
    char sCurrent[PATH_MAX];
    if (getcwd(sCurrent, sizeof sCurrent) != nullptr)
        return sCurrent;
    // These two errors mean that the path is too long, which the descriptor gets round. Others,
    // such as a working directory that has been deleted, end the command.
    if (errno != ERANGE && errno != ENAMETOOLONG)
        fail("cannot tell the working directory: " + std::string(std::strerror(errno)));
    return heldDirectory();
}

std::string absolutePath(const std::string& sPath)
{
    if (!sPath.empty() && sPath[0] == '/')
        return sPath;
    const std::string sAbsolute = currentDirectory() + "/" + sPath;
    // PATH_MAX counts the closing null byte, hence the strict comparison. Even when the folder's
    // own path fits, adding sPath can make it too long, and the short descriptor form then takes
    // over.
    return sAbsolute.size() < PATH_MAX ? sAbsolute : heldDirectory() + "/" + sPath;
}

std::string shownName(const std::string& sName)
{
    // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative and
    // count as control characters.
    const auto isControl = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
    if (std::none_of(sName.begin(), sName.end(), isControl))
        return sName;
    // The control characters that ls -b writes as C escapes, and their letters.
    static const std::pair<char, char> LETTERS[] = {{'\a', 'a'}, {'\b', 'b'}, {'\f', 'f'}, {'\n', 'n'},
                                                    {'\r', 'r'}, {'\t', 't'}, {'\v', 'v'}};
    std::string sShown;
    for (char c : sName)
    {
        const auto pLetter = std::find_if(std::begin(LETTERS), std::end(LETTERS),
                                          [c](const std::pair<char, char>& letter) { return letter.first == c; });
        // Reached only when the name holds a control character; otherwise a backslash stays
        // single. A name made of x, a tab and a backslash comes out as x\t\\.
        if (c == '\\')
            sShown += "\\\\";
        else if (!isControl(c))
            sShown += c;
        else if (pLetter != std::end(LETTERS))
            sShown += std::string("\\") + pLetter->second;
        else
        {
            // A backslash, three octal digits and the null byte need five places. The escape
            // character, 0x1b, becomes \033.
            char sOctal[8];
            std::snprintf(sOctal, sizeof sOctal, "\\%03o", unsigned(static_cast<unsigned char>(c)));
            sShown += sOctal;
        }
    }
    return sShown;
}

void requireCreatable(const std::string& sPath, const char* sOption)
{
    const std::string sReason = OutputFile::whyNotWritable(sPath);
    if (!sReason.empty())
        fail(std::string(sOption) + " " + sPath + ": cannot be created: " + sReason);
}

int64_t firstOutOfOrder(const std::string& sFileName, const std::string& sShownName, uint64_t uKeyCount, int iStatus)
{
    try
    {
        // The count bounds the check to the keys that were sorted, so a partly sorted file is not
        // judged by its remainder.
        return CheckSort().firstOutOfOrder(sFileName.c_str(), uKeyCount);
    }
    catch (const std::system_error& error)
    {
        // Keys that could not be read are neither in order nor out of it.
        fail(sShownName + ": cannot be read: " + std::strerror(errnoOf(error.code())), iStatus);
    }
}

void writeWhole(const std::string& sPath, const std::string& sContent)
{
    OutputFile::write(
        sPath, [&](int iDescriptor) { return OutputFile::writeAll(iDescriptor, sContent.data(), sContent.size()); });
}

bool runProgram(const std::vector<std::string>& aArgument, const std::string& sDirectory)
{
    // The pointers lead into aArgument's own strings, which outlive the call. execvp takes
    // non-const pointers but does not change the text. The list is built before the fork, so the
    // child has no memory to allocate for it.
    std::vector<char*> aArgv;
    for (const std::string& sArgument : aArgument)
        aArgv.push_back(const_cast<char*>(sArgument.c_str()));
    aArgv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        // Undoes the parent's signal arrangements before the child turns into another program.
        Interruption::resetInChild();
        const int iNull = open("/dev/null", O_RDWR);
        if (iNull >= 0)
        {
            dup2(iNull, STDOUT_FILENO);
            dup2(iNull, STDERR_FILENO);
        }
        // A relative program path containing a slash is looked up from sDirectory, because the
        // change of folder comes before execvp.
        if (!sDirectory.empty() && chdir(sDirectory.c_str()) != 0)
            _exit(127);
        execvp(aArgv[0], aArgv.data());
        // Reached only if execvp failed. _exit skips the stdio buffers copied from the parent,
        // which exit would write a second time; the status 127 makes the caller see false.
        _exit(127);
    }
    if (pid < 0)
        return false;
    // Set only in the parent, and cleared once the wait is over because the system may then give
    // the same pid to another process.
    Interruption::child = pid;
    int status = 0;
    pid_t waited;
    // A signal handler can cut the wait short with EINTR; giving up there would leave the child
    // unreaped and its status unknown.
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR)
    {
    }
    Interruption::child = 0;
    // A program killed by a signal has no exit status, so WIFEXITED is tested before WEXITSTATUS
    // is read.
    return waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}
