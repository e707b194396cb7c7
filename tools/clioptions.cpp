/*
 * Defines the options that commands share and turns their text into Settings. A command adds the
 * options to its parser, parses, then calls the matching read functions, which end the command
 * through parser.fail on a bad value. The default buffer depends on the budget and on the chosen
 * methods, so fitDefaultBuffer comes after readBudget and once aMethod is filled. Notes about the
 * budget are stored while reading and printed only by noteBudget.
 */
#include "tools/clioptions.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unistd.h>
#include <utility>

#include "tools/clifailure.h"
#include "tools/numberformat.h"

namespace Cli
{
// The local method starts uninitialised and is read only after SortJob::parseMethod has returned
// true. The failure branch needs no return because parser.fail does not come back.
SortJob::Method parseMethod(const CommandLine::Parser& parser, const std::string& sName)
{
    SortJob::Method method;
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
    std::map<uint32_t, unsigned> methodCount;  // methods per reserve
    for (SortJob::Method method : SortJob::ALL_METHODS)
        ++methodCount[SortJob::methodRow(method).uBufferReserve];
    uint32_t uCommon = 0;
    unsigned uMost = 0;
    // Picks the reserve shared by the largest number of methods. With three methods at 6 and one
    // at 12, uCommon becomes 6. The map runs in ascending order and the comparison is strict, so a
    // tie goes to the smaller reserve.
    for (const std::pair<const uint32_t, unsigned>& reserve : methodCount)
    {
        if (reserve.second > uMost)
        {
            uCommon = reserve.first;
            uMost = reserve.second;
        }
    }
    // Names each method whose reserve differs from the common one, in the order of ALL_METHODS; if
    // none differs, the brackets are left out.
    std::string sOthers;
    for (SortJob::Method method : SortJob::ALL_METHODS)
    {
        const SortJob::MethodRow& row = SortJob::methodRow(method);
        if (row.uBufferReserve != uCommon)
            sOthers += (sOthers.empty() ? "" : ", ") + std::string("less ") + std::to_string(row.uBufferReserve) +
                       " for " + row.sName;
    }
    return "less " + std::to_string(uCommon) + (sOthers.empty() ? "" : " (" + sOthers + ")");
}

const QCommandLineOption PERCENT_OPTION({"p", "percent"},
                                        "How much of the file: more than 0 up to 100, with or without % (the "
                                        "window offers 100, 70, 40 and 20). Default 100.",
                                        "PERCENT");

void addBudgetOptions(CommandLine::Parser& parser)
{
    parser.add(MEMORY_OPTION);
    const std::string sBufferHelp = "The buffer setting, as the window's spin box: 1 up to the budget " +
                                    reserveText() +
                                    ", in the same size syntax. Default 8192 (or the most the budget allows, if "
                                    "less); the window's default is 1.";
    parser.add(QCommandLineOption({"b", "buffer"}, QString::fromStdString(sBufferHelp), "SIZE"));
}

// sysconf gives -1 for a value it cannot tell, so a result of 0 means the size is unknown. Both
// factors are widened before the multiplication, which could otherwise overflow a 32-bit long.
static uint64_t physicalMemory()
{
    const long iPages = sysconf(_SC_PHYS_PAGES);
    const long iPageSize = sysconf(_SC_PAGESIZE);
    return iPages > 0 && iPageSize > 0 ? uint64_t(iPages) * uint64_t(iPageSize) : 0;
}

void readBudget(const CommandLine::Parser& parser, Settings& settings)
{
    uint64_t uBytes = SortJob::MEMORY_500MB;
    if (parser.isSet("memory"))
    {
        const std::string sText = parser.value("memory");
        // Only a value ending in % takes the memory share path; other text goes to the parser with
        // UINT32_MAX as its bound. For example, 40% of 16 GiB is about 6.4 GiB, more than 32 bits
        // hold, so it is cut to 4294967295 bytes and a note is kept.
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
        if (uBytes == 0)
            parser.fail("--memory " + sText + " is too small: a budget takes at least 1 byte");
        // A bare number is bytes, unlike sort -S's kibibytes: say so where
        // it may surprise.
        if (uBytes < (1u << 20))
            settings.sBudgetNote = "--memory " + sText + " is " + bytesText(uBytes);
    }
    // The cast loses nothing, as a share was cut to UINT32_MAX above and a plain size was read
    // with that bound.
    settings.uMemorySize = uint32_t(uBytes);
    // Remembers whether the buffer was asked for, since fitDefaultBuffer may lower the default but
    // must leave a given value alone.
    settings.isBufferGiven = parser.isSet("buffer");
    settings.uBufferSize = uint32_t(parser.size("buffer", DEFAULT_BUFFER_SETTING, UINT32_MAX));
}

void noteBudget(const Settings& settings)
{
    if (!settings.sBudgetNote.empty())
        std::fprintf(stderr, "%s: note: %s\n", PROGRAM, settings.sBudgetNote.c_str());
}

void readPercent(const CommandLine::Parser& parser, Settings& settings)
{
    if (!parser.isSet("percent"))
        return;
    const std::string sPercent = parser.value("percent");
    double percent = 0;
    // Zero is refused here separately, so that an accepted percentage is above 0. Without the
    // option, settings.percent keeps the value it had.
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
    if (!parser.isSet("threads"))
        return;
    const std::string sThreads = parser.value("threads");
    // Only the form of the count is judged here; a number above the available CPUs is accepted and
    // stored as it is.
    if (!CommandLine::parseThreadCount(sThreads, settings.uThreads))
        parser.fail("--threads " + sThreads + " is not a count of threads (1 or more)");
}

// Lowers the default buffer until it suits each chosen method, so that one setting serves them
// all. If the limits are 4090 and 4084, a default of 8192 becomes 4090 and then 4084. The outer
// max keeps it at 1 or more even where a method's limit is 0.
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
    // The first entry takes the place argv[0] has in a full command line, so "check keys.bin"
    // becomes "sortbench-cli check" followed by "keys.bin".
    std::vector<std::string> aList = {std::string(PROGRAM) + " " + sCommand};
    aList.insert(aList.end(), aArgument.begin(), aArgument.end());
    return aList;
}
}
