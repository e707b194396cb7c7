// sortbench-cli: the workbench from a terminal. Runs one sort as the window
// would, checks a file, or compares every method on private copies of files
// and prints a table (with CSV rows and a gnuplot chart on request).
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/sortjob.h"
#include "keyfile.h"
#include "sorters/checksort.h"
#include "sorters/eventpump.h"
#include "sorters/workfileset.h"

namespace
{
typedef std::chrono::steady_clock Clock;

const char* const USAGE =
    "usage: sortbench-cli COMMAND [OPTIONS] FILE...\n"
    "\n"
    "Commands:\n"
    "  sort     sort one key file with one method, as the window does\n"
    "  check    tell whether a key file is sorted (exit 0 sorted, 1 not, 2 error)\n"
    "  compare  run several methods on private copies of files and tabulate them\n"
    "\n"
    "Run 'sortbench-cli COMMAND --help' for a command's options.\n";

const char* const SORT_USAGE =
    "usage: sortbench-cli sort --method METHOD [--memory 100mb|500mb|BYTES] [--buffer N]\n"
    "                          [--percent 100|70|40|20] [--verify] FILE\n"
    "\n"
    "Sorts the first PERCENT of FILE in the working directory, as the window does:\n"
    "the merge methods write ./SortedFile.bin, the quicksort rewrites FILE in place.\n"
    "\n"
    "  --method   multiway, replacement, polyphase or quicksort\n"
    "  --memory   the memory budget (default 500mb; 100mb = 100000000 bytes)\n"
    "  --buffer   the buffer setting, as the window's spin box (default 1)\n"
    "  --percent  how much of the file to sort (default 100)\n"
    "  --verify   check that the result is sorted and holds exactly the input's keys\n";

const char* const CHECK_USAGE =
    "usage: sortbench-cli check [--percent 100|70|40|20] FILE\n"
    "\n"
    "Prints whether the first PERCENT of FILE is in non-decreasing order and, where it\n"
    "is not, the first key position out of order. Exit status: 0 sorted, 1 not sorted,\n"
    "2 error.\n";

const char* const COMPARE_USAGE =
    "usage: sortbench-cli compare [--methods LIST] [--memory 100mb|500mb|BYTES] [--buffer N]\n"
    "                             [--percent P] [--csv PATH] [--plot PATH.png] FILE...\n"
    "\n"
    "Runs each method on a private copy of each FILE with the same settings, verifies\n"
    "every result and prints one table: method, keys, elapsed time, keys per second\n"
    "and peak memory. The input files are never changed.\n"
    "\n"
    "  --methods  comma-separated methods (default multiway,replacement,polyphase,quicksort)\n"
    "  --csv      also write the rows as CSV to PATH\n"
    "  --plot     also draw the elapsed times as a PNG chart (needs gnuplot)\n";

// A one-line error and a non-zero exit.
struct Failure
{
    std::string sMessage;
    int iStatus;
};

[[noreturn]] void fail(const std::string& sMessage, int iStatus = 2)
{
    throw Failure{sMessage, iStatus};
}

struct Settings
{
    std::vector<SortJob::Method> aMethod;
    uint32_t uMemorySize = SortJob::MEMORY_500MB;
    uint32_t uBufferSize = 1;
    double percent = 100;
    bool isVerify = false;
    std::string sCsvPath;
    std::string sPlotPath;
    std::vector<std::string> aFile;
};

SortJob::Method parseMethod(const std::string& sName)
{
    for (SortJob::Method method : {SortJob::Method::Multiway, SortJob::Method::ReplacementSelection,
                                   SortJob::Method::Polyphase, SortJob::Method::Quicksort})
    {
        if (sName == SortJob::methodName(method))
            return method;
    }
    fail("unknown method '" + sName + "' (multiway, replacement, polyphase or quicksort)");
}

uint32_t parseMemory(const std::string& sText)
{
    if (sText == "100mb")
        return SortJob::MEMORY_100MB;
    if (sText == "500mb")
        return SortJob::MEMORY_500MB;
    uint64_t uBytes = 0;
    if (!KeyFile::parseCount(sText, uBytes) || uBytes == 0 || uBytes > UINT32_MAX)
        fail("bad --memory '" + sText + "' (100mb, 500mb or a number of bytes)");
    return uint32_t(uBytes);
}

Settings parseOptions(const std::vector<std::string>& aArgument, const char* sUsage, bool isCompare)
{
    Settings settings;
    for (size_t i = 0; i < aArgument.size(); ++i)
    {
        const std::string& sOption = aArgument[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= aArgument.size())
                fail(sOption + " needs a value");
            return aArgument[++i];
        };
        uint64_t uNumber = 0;
        if (sOption == "--help" || sOption == "-h")
        {
            std::fputs(sUsage, stdout);
            std::exit(0);
        }
        else if (sOption == "--method" && !isCompare)
            settings.aMethod = {parseMethod(value())};
        else if (sOption == "--methods" && isCompare)
        {
            std::stringstream list(value());
            std::string sName;
            while (std::getline(list, sName, ','))
                settings.aMethod.push_back(parseMethod(sName));
        }
        else if (sOption == "--memory")
            settings.uMemorySize = parseMemory(value());
        else if (sOption == "--buffer")
        {
            if (!KeyFile::parseCount(value(), uNumber) || uNumber > UINT32_MAX)
                fail("bad --buffer '" + aArgument[i] + "' (a whole number)");
            settings.uBufferSize = uint32_t(uNumber);
        }
        else if (sOption == "--percent")
        {
            const std::string& sPercent = value();
            if (sPercent != "100" && sPercent != "70" && sPercent != "40" && sPercent != "20")
                fail("bad --percent '" + sPercent + "' (100, 70, 40 or 20)");
            settings.percent = std::stod(sPercent);
        }
        else if (sOption == "--verify" && !isCompare)
            settings.isVerify = true;
        else if (sOption == "--csv" && isCompare)
            settings.sCsvPath = value();
        else if (sOption == "--plot" && isCompare)
            settings.sPlotPath = value();
        else if (sOption.size() > 1 && sOption[0] == '-')
            fail("unknown option " + sOption + " (see --help)");
        else
            settings.aFile.push_back(sOption);
    }
    return settings;
}

// The window's refusals, in English.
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
        fail("the working directory does not take ./SortedFile.bin");
    }
}

int64_t fileSize(const std::string& sFileName)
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

// A live status line on a terminal, drawn at the sorters' pump points.
Clock::time_point statusStart;
bool isStatusShown = false;

void drawStatus()
{
    static const char SPINNER[] = "|/-\\";
    static unsigned iFrame = 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - statusStart).count();
    std::fprintf(stderr, "\r%c sorting... %.1f s", SPINNER[iFrame++ % 4], seconds);
    std::fflush(stderr);
    isStatusShown = true;
}

void startStatus()
{
    statusStart = Clock::now();
    isStatusShown = false;
    EventPump::setObserver(isatty(STDERR_FILENO) ? drawStatus : nullptr);
}

void endStatus()
{
    EventPump::setObserver(nullptr);
    if (isStatusShown)
        std::fputs("\r\033[K", stderr);
}

// Interruption (Ctrl-C, a polite kill, a closed terminal). A running sort
// is asked to stop at its next pump point: a merge then removes its work
// files, and the in-place quicksort puts every key it holds back into the
// file. Outside a sort, the files of a comparison are removed at once.
namespace Interruption
{
const size_t MAX_PATHS = 16;
const size_t MAX_PATH_LENGTH = 4096;
const int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
char aPath[MAX_PATHS][MAX_PATH_LENGTH];
volatile sig_atomic_t uPathCount = 0;
volatile sig_atomic_t isSorting = 0;
volatile pid_t child = 0;

void say(const char* sText)
{
    if (write(STDERR_FILENO, sText, std::strlen(sText)) < 0)
        return;
}

void onSignal(int)
{
    if (isSorting)
    {
        if (!EventPump::isStopRequested())
            say("\nsortbench-cli: stopping the sort\n");
        EventPump::requestStop();
        return;
    }
    if (child > 0)
        kill(child, SIGKILL);
    for (sig_atomic_t i = 0; i < uPathCount; ++i)
    {
        unlink(aPath[i]);
        rmdir(aPath[i]);
    }
    say("\nsortbench-cli: interrupted\n");
    _exit(130);
}

// Paths to remove if interrupted: files first, their directory last.
void removeOnInterrupt(const std::string& sPath)
{
    if (uPathCount < sig_atomic_t(MAX_PATHS) && sPath.size() < MAX_PATH_LENGTH)
    {
        std::memcpy(aPath[uPathCount], sPath.c_str(), sPath.size() + 1);
        uPathCount = uPathCount + 1;
    }
}

void forgetPaths()
{
    uPathCount = 0;
}

void install()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int iSignal : SIGNALS)
        sigaction(iSignal, &action, nullptr);
    // A file-size limit makes a write fail (and be reported), not kill us.
    signal(SIGXFSZ, SIG_IGN);
}

// The child of a comparison dies on a signal, and with its parent.
void resetInChild()
{
    for (int iSignal : SIGNALS)
        signal(iSignal, SIG_DFL);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}
}

// The sort in this process, interruptible.
SortJob::Outcome runInterruptibly(SortJob::Method method, const char* sFileName, uint32_t uKeyCount,
                                  const Settings& settings)
{
    Interruption::isSorting = 1;
    const SortJob::Outcome outcome =
        SortJob::run(method, sFileName, uKeyCount, settings.uMemorySize, settings.uBufferSize);
    Interruption::isSorting = 0;
    return outcome;
}

// One line for a sort that did not finish, and its exit status.
[[noreturn]] void failSort(const SortJob::Outcome& outcome, SortJob::Method method, const std::string& sFileName)
{
    switch (outcome.status)
    {
    case SortJob::Outcome::Status::Sorted:
        break;
    case SortJob::Outcome::Status::Busy:
        fail(outcome.sReason, 2);
    case SortJob::Outcome::Status::Interrupted:
        fail(SortJob::isMergeMethod(method) ? "interrupted; no result was written"
                                             : "interrupted; " + sFileName + " keeps all its keys",
             130);
    case SortJob::Outcome::Status::Failed:
        fail(outcome.sReason + (outcome.iError == ENOSPC ? " (disk full?)" : ""), 1);
    }
    fail("the sort failed", 1);
}

// The window's limits on the buffer setting.
void requireBufferSetting(const Settings& settings)
{
    for (SortJob::Method method : settings.aMethod)
    {
        const uint32_t uMaximum = SortJob::maxBufferSetting(method, settings.uMemorySize);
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

int runSort(const std::vector<std::string>& aArgument)
{
    const Settings settings = parseOptions(aArgument, SORT_USAGE, false);
    if (settings.aMethod.empty())
        fail("sort needs --method (see --help)");
    if (settings.aFile.size() != 1)
        fail("sort takes one FILE (see --help)");
    const SortJob::Method method = settings.aMethod.front();
    const std::string& sFileName = settings.aFile.front();
    requireBufferSetting(settings);
    requireUsable(SortJob::checkInput(method, sFileName), sFileName);
    const uint32_t uKeyCount = keyCountOf(sFileName, settings.percent);

    KeyFile::Histogram inputCounts;
    if (settings.isVerify && !KeyFile::fileHistogram(sFileName, uKeyCount, inputCounts))
        fail(sFileName + ": cannot be read");

    startStatus();
    const Clock::time_point start = Clock::now();
    const SortJob::Outcome outcome = runInterruptibly(method, sFileName.c_str(), uKeyCount, settings);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    endStatus();
    if (outcome.status != SortJob::Outcome::Status::Sorted)
        failSort(outcome, method, sFileName);

    const bool isMerge = SortJob::isMergeMethod(method);
    const std::string sResult = isMerge ? "./SortedFile.bin" : sFileName;
    std::printf("%s: %u keys in %.3f s (%s keys/s)\n", SortJob::methodName(method), uKeyCount, seconds,
                formatRate(uKeyCount / std::max(seconds, 1e-9)).c_str());
    std::printf("result: %s%s\n", sResult.c_str(), isMerge ? "" : " (sorted in place)");
    if (settings.isVerify)
    {
        KeyFile::Histogram resultCounts;
        const int64_t iOutOfOrder = CheckSort().firstOutOfOrder(sResult.c_str(), uKeyCount);
        if (!KeyFile::fileHistogram(sResult, uKeyCount, resultCounts) || resultCounts != inputCounts)
            fail("verify: the result does not hold the input's keys", 1);
        if (iOutOfOrder >= 0)
            fail("verify: the result is not sorted at key position " + std::to_string(iOutOfOrder), 1);
        std::puts("verified: sorted, and the same keys as the input");
    }
    return 0;
}

int runCheck(const std::vector<std::string>& aArgument)
{
    const Settings settings = parseOptions(aArgument, CHECK_USAGE, false);
    if (!settings.aMethod.empty() || settings.isVerify)
        fail("check takes only --percent (see --help)");
    if (settings.aFile.size() != 1)
        fail("check takes one FILE (see --help)");
    const std::string& sFileName = settings.aFile.front();
    requireUsable(SortJob::checkReadable(sFileName), sFileName);
    const uint32_t uKeyCount = keyCountOf(sFileName, settings.percent);
    const int64_t iOutOfOrder = CheckSort().firstOutOfOrder(sFileName.c_str(), uKeyCount);
    if (iOutOfOrder < 0)
    {
        std::printf("%s: sorted (%u keys checked)\n", sFileName.c_str(), uKeyCount);
        return 0;
    }
    std::printf("%s: not sorted: key %lld is smaller than the key before it\n", sFileName.c_str(),
                static_cast<long long>(iOutOfOrder));
    return 1;
}

// One method on one file, measured.
struct Row
{
    std::string sFile;
    std::string sMethod;
    uint32_t uKeyCount;
    double seconds;
    long uPeakKib;
    bool isVerified;
};

// A private temporary directory that removes itself and the files it was
// told about on every way out that runs code; a signal removes the same
// files through the interruption list.
class PrivateDirectory
{
public:
    PrivateDirectory()
    {
        const char* sTemporary = std::getenv("TMPDIR");
        const std::string sTemplate = std::string(sTemporary != nullptr && *sTemporary ? sTemporary : "/tmp") +
                                      "/sortbench-compare.XXXXXX";
        std::vector<char> aName(sTemplate.begin(), sTemplate.end());
        aName.push_back('\0');
        if (mkdtemp(aName.data()) == nullptr)
            fail("cannot create a private directory: " + std::string(std::strerror(errno)));
        sPath = aName.data();
    }
    ~PrivateDirectory()
    {
        for (const std::string& sName : aName)
            unlink(file(sName).c_str());
        rmdir(sPath.c_str());
        Interruption::forgetPaths();
    }
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    const std::string& path() const { return sPath; }
    std::string file(const std::string& sName) const { return sPath + "/" + sName; }
    // Files that may appear inside, removed with the directory.
    void own(const std::vector<std::string>& aNewName)
    {
        for (const std::string& sName : aNewName)
        {
            aName.push_back(sName);
            Interruption::removeOnInterrupt(file(sName));
        }
    }
    void ownAll() { Interruption::removeOnInterrupt(sPath); }

private:
    std::string sPath;
    std::vector<std::string> aName;
};

bool copyFile(const std::string& sFrom, const std::string& sTo)
{
    std::ifstream in(sFrom, std::ios::binary);
    std::ofstream out(sTo, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return in.good() && out.good();
}

// Sorts a copy in a child process, so that its peak memory is its own.
Row measure(const std::string& sFile, SortJob::Method method, const Settings& settings,
            const KeyFile::Histogram& inputCounts, uint32_t uKeyCount)
{
    PrivateDirectory directory;
    std::vector<std::string> aName = {"input.bin", "SortedFile.bin"};
    for (unsigned i = 0; i < WorkFileSet::countFor(method == SortJob::Method::Polyphase); ++i)
        aName.push_back(WorkFileSet::name(i));
    directory.own(aName);
    directory.ownAll();
    const std::string sCopy = directory.file("input.bin");
    if (!copyFile(sFile, sCopy))
        fail(sFile + ": cannot copy to " + directory.path());
    std::fflush(stdout);
    startStatus();
    const Clock::time_point start = Clock::now();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
    {
        // The copy is private: the child may simply die on a signal, and it
        // dies with its parent.
        Interruption::resetInChild();
        if (getppid() != parent || chdir(directory.path().c_str()) != 0)
            _exit(3);
        const SortJob::Outcome outcome =
            SortJob::run(method, "input.bin", uKeyCount, settings.uMemorySize, settings.uBufferSize);
        _exit(outcome.status == SortJob::Outcome::Status::Sorted ? 0 : 1);
    }
    int status = 0;
    struct rusage usage;
    std::memset(&usage, 0, sizeof usage);
    Interruption::child = pid;
    bool isStarted = pid > 0;
    pid_t waited;
    while (isStarted && (waited = wait4(pid, &status, 0, &usage)) != pid)
        isStarted = waited < 0 && errno == EINTR;
    Interruption::child = 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    endStatus();
    Row row = {sFile, SortJob::methodName(method), uKeyCount, seconds, usage.ru_maxrss, false};
    if (isStarted && WIFEXITED(status) && WEXITSTATUS(status) == 0)
    {
        const std::string sResult = directory.file(SortJob::isMergeMethod(method) ? "SortedFile.bin" : "input.bin");
        KeyFile::Histogram resultCounts;
        row.isVerified = KeyFile::fileHistogram(sResult, uKeyCount, resultCounts) && resultCounts == inputCounts &&
                         CheckSort().firstOutOfOrder(sResult.c_str(), uKeyCount) < 0;
    }
    return row;
}

// Writes a file under a temporary name and renames it into place.
void writeWhole(const std::string& sPath, const std::string& sContent)
{
    const std::string sTemporary = sPath + ".part";
    {
        std::ofstream out(sTemporary, std::ios::binary | std::ios::trunc);
        out << sContent;
        if (!out.good())
        {
            out.close();
            std::remove(sTemporary.c_str());
            fail("cannot write " + sPath);
        }
    }
    if (std::rename(sTemporary.c_str(), sPath.c_str()) != 0)
    {
        std::remove(sTemporary.c_str());
        fail("cannot write " + sPath);
    }
}

// Runs a program with an argument list (no shell) in sDirectory, its
// output discarded; true when it exits with status 0.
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

bool hasGnuplot()
{
    return runProgram({"gnuplot", "--version"}, "");
}

// A chart label: file names may hold anything, gnuplot text may not.
std::string plotLabel(const std::string& sFile)
{
    std::string sLabel = sFile.substr(sFile.rfind('/') + 1);
    for (char& c : sLabel)
    {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            c = '_';
    }
    return sLabel;
}

// Draws elapsed seconds per method, one cluster of bars per file. gnuplot
// runs in a private directory on fixed file names, so no path reaches its
// script.
void plot(const std::vector<Row>& aRow, const std::vector<std::string>& aFile,
          const std::vector<SortJob::Method>& aMethod, const std::string& sPath)
{
    std::ostringstream data;
    data << "file";
    for (SortJob::Method method : aMethod)
        data << ' ' << SortJob::methodName(method);
    data << '\n';
    for (const std::string& sFile : aFile)
    {
        data << '"' << plotLabel(sFile) << '"';
        for (SortJob::Method method : aMethod)
        {
            for (const Row& row : aRow)
            {
                if (row.sFile == sFile && row.sMethod == SortJob::methodName(method))
                    data << ' ' << row.seconds;
            }
        }
        data << '\n';
    }
    PrivateDirectory directory;
    directory.own({"rows.dat", "chart.gp", "chart.png"});
    directory.ownAll();
    std::ofstream(directory.file("rows.dat")) << data.str();
    std::ofstream script(directory.file("chart.gp"));
    script << "set terminal pngcairo size 900,500 noenhanced\n"
           << "set output 'chart.png'\n"
           << "set title 'sortbench: elapsed time per method'\n"
           << "set ylabel 'seconds'\nset style data histogram\nset style histogram cluster gap 1\n"
           << "set style fill solid 0.8 border -1\nset boxwidth 0.9\nset key top left\nset grid ytics\n"
           << "set yrange [0:*]\n"
           << "plot for [i=2:" << aMethod.size() + 1 << "] 'rows.dat' using i:xtic(1) title columnheader\n";
    script.close();
    const bool isDrawn = runProgram({"gnuplot", "chart.gp"}, directory.path());
    std::ifstream image(directory.file("chart.png"), std::ios::binary);
    std::stringstream content;
    content << image.rdbuf();
    if (!isDrawn || content.str().empty())
        fail("gnuplot could not draw " + sPath, 1);
    writeWhole(sPath, content.str());
}

int runCompare(const std::vector<std::string>& aArgument)
{
    Settings settings = parseOptions(aArgument, COMPARE_USAGE, true);
    if (settings.aFile.empty())
        fail("compare needs at least one FILE (see --help)");
    if (settings.aMethod.empty())
        settings.aMethod = {SortJob::Method::Multiway, SortJob::Method::ReplacementSelection,
                            SortJob::Method::Polyphase, SortJob::Method::Quicksort};
    requireBufferSetting(settings);
    if (!settings.sPlotPath.empty() && !hasGnuplot())
        fail("--plot needs gnuplot, which is not installed (apt-get install gnuplot-nox)");

    std::vector<Row> aRow;
    std::printf("%-24s %-12s %12s %12s %14s %12s  %s\n", "file", "method", "keys", "elapsed s", "keys/s",
                "peak MiB", "result");
    for (const std::string& sFile : settings.aFile)
    {
        requireUsable(SortJob::checkReadable(sFile), sFile);
        const uint32_t uKeyCount = keyCountOf(sFile, settings.percent);
        KeyFile::Histogram inputCounts;
        if (!KeyFile::fileHistogram(sFile, uKeyCount, inputCounts))
            fail(sFile + ": cannot be read");
        for (SortJob::Method method : settings.aMethod)
        {
            const Row row = measure(sFile, method, settings, inputCounts, uKeyCount);
            std::printf("%-24s %-12s %12u %12.3f %14s %12.1f  %s\n", row.sFile.c_str(), row.sMethod.c_str(),
                        row.uKeyCount, row.seconds, formatRate(row.uKeyCount / std::max(row.seconds, 1e-9)).c_str(),
                        row.uPeakKib / 1024.0, row.isVerified ? "verified" : "FAILED");
            std::fflush(stdout);
            aRow.push_back(row);
        }
    }
    if (!settings.sCsvPath.empty())
    {
        std::ostringstream csv;
        csv << "file,method,keys,elapsed_s,keys_per_s,peak_memory_kib,verified\n";
        for (const Row& row : aRow)
        {
            csv << '"' << row.sFile << "\"," << row.sMethod << ',' << row.uKeyCount << ',' << row.seconds << ','
                << formatRate(row.uKeyCount / std::max(row.seconds, 1e-9)) << ',' << row.uPeakKib << ','
                << (row.isVerified ? "yes" : "no") << '\n';
        }
        writeWhole(settings.sCsvPath, csv.str());
    }
    if (!settings.sPlotPath.empty())
        plot(aRow, settings.aFile, settings.aMethod, settings.sPlotPath);
    for (const Row& row : aRow)
    {
        if (!row.isVerified)
            fail(row.sMethod + " failed on " + row.sFile, 1);
    }
    return 0;
}
}

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fputs(USAGE, stderr);
        return 2;
    }
    const std::string sCommand = argv[1];
    const std::vector<std::string> aArgument(argv + 2, argv + argc);
    Interruption::install();
    try
    {
        if (sCommand == "--help" || sCommand == "-h" || sCommand == "help")
        {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (sCommand == "sort")
            return runSort(aArgument);
        if (sCommand == "check")
            return runCheck(aArgument);
        if (sCommand == "compare")
            return runCompare(aArgument);
        fail("unknown command '" + sCommand + "' (sort, check or compare; see --help)");
    }
    catch (const Failure& failure)
    {
        endStatus();
        std::fprintf(stderr, "sortbench-cli: %s\n", failure.sMessage.c_str());
        return failure.iStatus;
    }
    catch (const std::exception& error)
    {
        endStatus();
        std::fprintf(stderr, "sortbench-cli: %s\n", error.what());
        return 2;
    }
}
