// sortbench-cli: the workbench from a terminal. Runs one sort as the window
// would, checks a file, or compares every method on private copies of files
// and prints a table (with CSV rows and a gnuplot chart on request).
#include <algorithm>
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
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/sortjob.h"
#include "keyfile.h"
#include "sorters/checksort.h"
#include "sorters/eventpump.h"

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

// Interruption (Ctrl-C, or a polite kill) in the middle of a sort. A merge
// sort's work files and partial output are removed at once. The quicksort
// rewrites the user's file in place with keys held in memory, so stopping it
// midway would lose keys: it finishes first, then the program exits.
namespace Interruption
{
const size_t MAX_PATHS = 16;
const size_t MAX_PATH_LENGTH = 4096;
char aPath[MAX_PATHS][MAX_PATH_LENGTH];
volatile sig_atomic_t uPathCount = 0;
volatile sig_atomic_t isDeferring = 0;
volatile sig_atomic_t isRequested = 0;
volatile pid_t child = 0;

void say(const char* sText)
{
    if (write(STDERR_FILENO, sText, std::strlen(sText)) < 0)
        return;
}

void onSignal(int)
{
    if (isDeferring)
    {
        if (!isRequested)
            say("\nsortbench-cli: interrupted; finishing the in-place sort so that no key is lost\n");
        isRequested = 1;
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
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Work files and output of a merge sort run in sDirectory.
void removeSortFilesOnInterrupt(const std::string& sDirectory, SortJob::Method method, bool isOutputPartial)
{
    const unsigned uWorkFiles = method == SortJob::Method::Polyphase ? 3 : 6;
    for (unsigned i = 0; i < uWorkFiles; ++i)
        removeOnInterrupt(sDirectory + "/tmpfile" + std::to_string(i) + ".bin");
    if (isOutputPartial)
        removeOnInterrupt(sDirectory + "/SortedFile.bin");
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
    requireUsable(SortJob::checkInput(method, sFileName), sFileName);
    const uint32_t uKeyCount = keyCountOf(sFileName, settings.percent);

    KeyFile::Histogram inputCounts;
    if (settings.isVerify && !KeyFile::fileHistogram(sFileName, uKeyCount, inputCounts))
        fail(sFileName + ": cannot be read");

    // The multiway merge empties ./SortedFile.bin first; the others only
    // rename a finished run over it.
    if (SortJob::isMergeMethod(method))
        Interruption::removeSortFilesOnInterrupt(".", method, method == SortJob::Method::Multiway);
    Interruption::isDeferring = !SortJob::isMergeMethod(method);
    startStatus();
    const Clock::time_point start = Clock::now();
    SortJob::runSort(method, sFileName.c_str(), uKeyCount, settings.uMemorySize, settings.uBufferSize);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    endStatus();
    Interruption::forgetPaths();
    Interruption::isDeferring = 0;
    if (Interruption::isRequested)
        fail("interrupted after the sort finished; " + sFileName + " is sorted", 130);

    const bool isMerge = SortJob::isMergeMethod(method);
    const std::string sResult = isMerge ? "./SortedFile.bin" : sFileName;
    if (isMerge && !SortJob::isOutputComplete(uKeyCount))
    {
        std::remove("SortedFile.bin");  // never leave a half-written result
        fail("the sort did not write all " + std::to_string(uKeyCount) + " keys to ./SortedFile.bin (disk full?)",
             1);
    }
    std::printf("%s: %u keys in %.3f s (%s keys/s)\n", SortJob::methodName(method), uKeyCount, seconds,
                formatRate(uKeyCount / std::max(seconds, 1e-9)).c_str());
    std::printf("result: %s%s\n", sResult.c_str(), isMerge ? "" : " (sorted in place)");
    if (settings.isVerify)
    {
        KeyFile::Histogram resultCounts;
        const int64_t iOutOfOrder = KeyFile::firstOutOfOrder(sResult, uKeyCount);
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
    CheckSort checkSort;
    if (checkSort.isSorted(sFileName.c_str(), uKeyCount))
    {
        std::printf("%s: sorted (%u keys checked)\n", sFileName.c_str(), uKeyCount);
        return 0;
    }
    // The check looks at the keys asked for, rounded up to an even count,
    // and at the key read ahead after them.
    const uint64_t uExamined = (uint64_t(uKeyCount) + 1) / 2 * 2 + 1;
    std::printf("%s: not sorted: key %lld is smaller than the key before it\n", sFileName.c_str(),
                static_cast<long long>(KeyFile::firstOutOfOrder(sFileName, uExamined)));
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

std::string makePrivateDirectory()
{
    const char* sTemporary = std::getenv("TMPDIR");
    std::string sTemplate = std::string(sTemporary != nullptr && *sTemporary ? sTemporary : "/tmp") +
                            "/sortbench-compare.XXXXXX";
    std::vector<char> aName(sTemplate.begin(), sTemplate.end());
    aName.push_back('\0');
    if (mkdtemp(aName.data()) == nullptr)
        fail("cannot create a private directory: " + std::string(std::strerror(errno)));
    return aName.data();
}

void removeDirectory(const std::string& sDirectory)
{
    for (const char* sName : {"input.bin", "SortedFile.bin", "tmpfile0.bin", "tmpfile1.bin", "tmpfile2.bin",
                              "tmpfile3.bin", "tmpfile4.bin", "tmpfile5.bin"})
        std::remove((sDirectory + "/" + sName).c_str());
    rmdir(sDirectory.c_str());
}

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
    const std::string sDirectory = makePrivateDirectory();
    const std::string sCopy = sDirectory + "/input.bin";
    if (!copyFile(sFile, sCopy))
    {
        removeDirectory(sDirectory);
        fail(sFile + ": cannot copy to " + sDirectory);
    }
    std::fflush(stdout);
    Interruption::removeOnInterrupt(sCopy);
    Interruption::removeSortFilesOnInterrupt(sDirectory, method, true);
    Interruption::removeOnInterrupt(sDirectory);
    startStatus();
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        // The copy is private: the child may simply die on a signal.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        if (chdir(sDirectory.c_str()) != 0)
            _exit(3);
        SortJob::runSort(method, "input.bin", uKeyCount, settings.uMemorySize, settings.uBufferSize);
        _exit(0);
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
        const std::string sResult = sDirectory + (SortJob::isMergeMethod(method) ? "/SortedFile.bin" : "/input.bin");
        KeyFile::Histogram resultCounts;
        row.isVerified = KeyFile::fileHistogram(sResult, uKeyCount, resultCounts) && resultCounts == inputCounts &&
                         KeyFile::firstOutOfOrder(sResult, uKeyCount) < 0;
    }
    removeDirectory(sDirectory);
    Interruption::forgetPaths();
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

bool hasGnuplot()
{
    return std::system("command -v gnuplot >/dev/null 2>&1") == 0;
}

// Draws elapsed seconds per method, one cluster of bars per file.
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
        std::string sLabel = sFile.substr(sFile.rfind('/') + 1);
        std::replace(sLabel.begin(), sLabel.end(), ' ', '_');
        std::replace(sLabel.begin(), sLabel.end(), '"', '_');
        data << '"' << sLabel << '"';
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
    const std::string sDirectory = makePrivateDirectory();
    const std::string sData = sDirectory + "/rows.dat";
    const std::string sScript = sDirectory + "/chart.gp";
    const std::string sImage = sDirectory + "/chart.png";
    std::ofstream(sData) << data.str();
    std::ofstream script(sScript);
    script << "set terminal pngcairo size 900,500 noenhanced\n"
           << "set output '" << sImage << "'\n"
           << "set title 'sortbench: elapsed time per method'\n"
           << "set ylabel 'seconds'\nset style data histogram\nset style histogram cluster gap 1\n"
           << "set style fill solid 0.8 border -1\nset boxwidth 0.9\nset key top left\nset grid ytics\n"
           << "set yrange [0:*]\n"
           << "plot for [i=2:" << aMethod.size() + 1 << "] '" << sData << "' using i:xtic(1) title columnheader\n";
    script.close();
    const std::string sCommand = "gnuplot '" + sScript + "' 2>/dev/null";
    const bool isDrawn = std::system(sCommand.c_str()) == 0;
    std::ifstream image(sImage, std::ios::binary);
    std::stringstream content;
    content << image.rdbuf();
    std::remove(sData.c_str());
    std::remove(sScript.c_str());
    std::remove(sImage.c_str());
    rmdir(sDirectory.c_str());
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
