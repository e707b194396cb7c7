/*
 * Turns a command line into checked values and gives the program a uniform way to end. The size,
 * percentage and thread parsers return false on bad text and leave the wording to their caller,
 * while Parser reports a bad command line by throwing UsageError. Help and version output end in a
 * thrown Finished, so runMain, wrapped around the whole program body, is where both become exit
 * statuses. Options are added first, then parse() runs, and only then do the value getters have
 * anything to return. Failed writes to standard output are dealt with separately, by a handler
 * that runs at exit.
 */
#include "cmdline/commandline.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace CommandLine
{
const char* const SIZE_SYNTAX =
    "a bare number is bytes; or a whole number with b, K, M, G, T (powers of 1024, either case, as sort -S "
    "takes them), KiB, MiB, GiB (powers of 1024) or kb, mb, gb (powers of 1000), the last two in any case";
const char* const SIZE_EXAMPLES = "for example 4096 (bytes), 512K, 100M, 1G or 100mb";

namespace
{
// The digits at the front of sText as a number; false when there are none
// or too many for 64 bits.
bool leadingNumber(const std::string& sText, size_t& iEnd, uint64_t& uNumber)
{
    iEnd = 0;
    while (iEnd < sText.size() && std::isdigit(static_cast<unsigned char>(sText[iEnd])))
        ++iEnd;
    // Nineteen digits at most reach 9999999999999999999, which fits in 64 bits, so the loop below
    // cannot overflow. Leading zeros count towards the nineteen.
    if (iEnd == 0 || iEnd > 19)
        return false;
    uNumber = 0;
    for (size_t i = 0; i < iEnd; ++i)
        uNumber = uNumber * 10 + uint64_t(sText[i] - '0');
    return true;
}
}

// Splits the text into leading digits and a unit, and looks the unit up in two tables. The whole
// rest of the text must match, so "1 K" and "1Kx" are refused. uBytes is set only on success.
bool parseSize(const std::string& sText, uint64_t& uBytes)
{
    size_t iUnit = 0;
    uint64_t uNumber = 0;
    if (!leadingNumber(sText, iUnit, uNumber))
        return false;
    // coreutils' single letters, either case (sort -S 1m is 1M).
    const struct
    {
        const char* sUnit;
        uint64_t uFactor;
    } LETTERS[] = {{"K", 1ull << 10}, {"k", 1ull << 10}, {"M", 1ull << 20}, {"m", 1ull << 20},
                   {"G", 1ull << 30}, {"g", 1ull << 30}, {"T", 1ull << 40}, {"t", 1ull << 40}};
    std::string sUnit = sText.substr(iUnit);
    uint64_t uFactor = 0;
    // Runs before the unit is lowered and leaves uFactor nonzero on a match, which makes the
    // second table skip its own lookup.
    for (const auto& letter : LETTERS)
    {
        if (sUnit == letter.sUnit)
            uFactor = letter.uFactor;
    }
    // The longer units in any case.
    for (char& c : sUnit)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const struct
    {
        const char* sUnit;
        uint64_t uFactor;
    } UNITS[] = {{"", 1},
                 {"b", 1},
                 {"kb", 1000},
                 {"mb", 1000000},
                 {"gb", 1000000000},
                 {"kib", 1ull << 10},
                 {"mib", 1ull << 20},
                 {"gib", 1ull << 30}};
    for (const auto& unit : UNITS)
    {
        if (uFactor == 0 && sUnit == unit.sUnit)
            uFactor = unit.uFactor;
    }
    // Dividing first keeps the check itself from overflowing: with T the limit is 16777215, so
    // 16777215T passes and 16777216T, exactly 2^64, is refused.
    if (uFactor == 0 || uNumber > UINT64_MAX / uFactor)
        return false;
    uBytes = uNumber * uFactor;
    return true;
}

// Takes whole percentages from 1% to 100% besides the plain sizes. Whole hundreds and the
// remainder are scaled apart: 30% of 1050 is 10 * 30 + 50 * 30 / 100 = 315.
bool parseMemorySize(const std::string& sText, uint64_t uPhysicalBytes, uint64_t& uBytes)
{
    if (sText.empty() || sText.back() != '%')
        return parseSize(sText, uBytes);
    size_t iEnd = 0;
    uint64_t uPercent = 0;
    if (!leadingNumber(sText, iEnd, uPercent) || iEnd + 1 != sText.size() || uPercent < 1 || uPercent > 100)
        return false;
    // The percentage of the pages, so that no product overflows.
    uBytes = uPhysicalBytes / 100 * uPercent + uPhysicalBytes % 100 * uPercent / 100;
    return true;
}

// The percent sign is optional and the result stays in percent: "12.5%" gives 12 + 0.1 * 5 = 12.5.
// A digit must come before the point, so ".5" is refused. percent may already have been changed
// when this returns false.
bool parsePercentage(const std::string& sText, double& percent)
{
    const std::string sNumber = !sText.empty() && sText.back() == '%' ? sText.substr(0, sText.size() - 1) : sText;
    size_t iEnd = 0;
    uint64_t uWhole = 0;
    if (!leadingNumber(sNumber, iEnd, uWhole) || uWhole > 100)
        return false;
    percent = double(uWhole);
    if (iEnd == sNumber.size())
        return true;
    // Decimals: a point and at least one digit.
    double scale = 0.1;
    if (sNumber[iEnd] != '.' || iEnd + 1 == sNumber.size())
        return false;
    for (size_t i = iEnd + 1; i < sNumber.size(); ++i, scale /= 10)
    {
        if (!std::isdigit(static_cast<unsigned char>(sNumber[i])))
            return false;
        percent += scale * (sNumber[i] - '0');
    }
    // The whole part was checked before the decimals were added, so 100.5 is caught only here,
    // while 100.0 passes.
    return percent <= 100;
}

bool parseThreadCount(const std::string& sText, unsigned& uThreads)
{
    size_t iEnd = 0;
    uint64_t uNumber = 0;
    if (!leadingNumber(sText, iEnd, uNumber) || iEnd != sText.size() || uNumber == 0 || uNumber > UINT_MAX)
        return false;
    uThreads = unsigned(uNumber);
    return true;
}

UsageError::UsageError(const std::string& sMessage) : std::runtime_error(sMessage) {}

// Returns the body's own status unless one of the two exceptions arrives. Any other exception
// passes through to the caller.
int runMain(const char* sProgram, const std::function<int()>& body)
{
    try
    {
        return body();
    }
    catch (const Finished&)
    {
        return ExitStatus::SUCCESS;
    }
    catch (const UsageError& error)
    {
        std::fprintf(stderr, "%s: %s\n", sProgram, error.what());
        return ExitStatus::USAGE;
    }
}

Parser::Parser(const std::string& sProgramName, const QString& sUsageText, const QString& sDescription)
    : sProgram(sProgramName), sUsage(sUsageText), helpOption({"h", "help"}, "Show this help and exit."),
      versionOption("version", "Show the version and exit.")
{
    parser.setApplicationDescription(sDescription);
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOption(helpOption);
    parser.addOption(versionOption);
}

void Parser::add(const QCommandLineOption& option)
{
    parser.addOption(option);
    // Kept as well because parse() walks this list to find repeated options; help and version are
    // not in it.
    aOption.push_back(option);
}

void Parser::addPositional(const QString& sName, const QString& sDescription)
{
    parser.addPositionalArgument(sName, sDescription);
}

void Parser::parse(const std::vector<std::string>& aArgument)
{
    // Latin-1 maps each byte to one character and back, so no byte is lost.
    QStringList aDecoded;
    for (const std::string& sArgument : aArgument)
        aDecoded.append(QString::fromLatin1(sArgument.data(), qsizetype(sArgument.size())));
    // Set before parsing, since even the error text goes back through bytes(), which must undo the
    // same decoding.
    isLatin1 = true;
    parse(aDecoded);
}

std::string Parser::bytes(const QString& sText) const
{
    return (isLatin1 ? sText.toLatin1() : sText.toLocal8Bit()).toStdString();
}

void Parser::parse(const QStringList& aArgument)
{
    // QCommandLineParser::parse reports errors by its result, where process() would end the
    // program itself. Errors come before help, so an unknown option next to --help is still an
    // error.
    if (!parser.parse(aArgument))
    {
        // Qt's "Unknown option 'x'." in the tools' one form: lower case,
        // no closing period.
        std::string sReason = bytes(parser.errorText());
        if (!sReason.empty() && sReason.back() == '.')
            sReason.pop_back();
        if (!sReason.empty())
            sReason[0] = char(std::tolower(static_cast<unsigned char>(sReason[0])));
        fail(sReason + " (see --help)");
    }
    if (parser.isSet(helpOption))
    {
        std::fputs(helpText().toLocal8Bit().constData(), stdout);
        throw Finished();
    }
    if (parser.isSet(versionOption))
    {
        std::printf("%s %s\n", sProgram.c_str(), version());
        throw Finished();
    }
    // A repeated option would silently win over the first: refuse it.
    const QStringList aGiven = parser.optionNames();
    // optionNames() lists each occurrence under the name that was typed, so the counts are summed
    // over an option's names: a short and a long spelling of one option together make 2.
    for (const QCommandLineOption& option : aOption)
    {
        int iCount = 0;
        for (const QString& sName : option.names())
            iCount += int(aGiven.count(sName));
        if (iCount > 1)
            fail("option --" + option.names().constLast().toStdString() + " is given more than once");
    }
}

bool Parser::isSet(const QString& sName) const
{
    return parser.isSet(sName);
}

// An option that was not given and has no default also reads as empty and fails here, so callers
// ask isSet() first, as size() does.
std::string Parser::value(const QString& sName) const
{
    const std::string sValue = bytes(parser.value(sName));
    if (sValue.empty())
        fail("option --" + sName.toStdString() + " needs a value that is not empty");
    return sValue;
}

// The maximum applies to a given value only; uDefault is returned unchecked.
uint64_t Parser::size(const QString& sName, uint64_t uDefault, uint64_t uMaximum) const
{
    if (!parser.isSet(sName))
        return uDefault;
    const std::string sText = value(sName);
    uint64_t uBytes = 0;
    if (!parseSize(sText, uBytes))
        fail("--" + sName.toStdString() + " " + sText + " is not a size (" + SIZE_EXAMPLES + "; see --help)");
    if (uBytes > uMaximum)
        fail("--" + sName.toStdString() + " " + sText + " is too large: it takes at most " + std::to_string(uMaximum) +
             " bytes");
    return uBytes;
}

std::vector<std::string> Parser::positional() const
{
    std::vector<std::string> aArgument;
    for (const QString& sArgument : parser.positionalArguments())
        aArgument.push_back(bytes(sArgument));
    return aArgument;
}

void Parser::fail(const std::string& sMessage) const
{
    throw UsageError(sMessage);
}

QString Parser::helpText() const
{
    // Qt's usage line names the executable; ours names the command too.
    QString sHelp = parser.helpText();
    const int iEndOfLine = sHelp.indexOf('\n');
    // Replaces Qt's first line and keeps the rest from its line break on.
    return "Usage: " + sUsage + sHelp.mid(iEndOfLine);
}

namespace
{
const char* sExitingProgram = "";
int iWriteFailureStatus = 1;
int iFirstWriteError = 0;

void checkStandardOutput()
{
    // A write that failed earlier leaves the error flag; the last one shows
    // in the close.
    const bool isFailedBefore = std::ferror(stdout) != 0;
    // Cleared so that an old, unrelated error is not printed as the reason.
    errno = 0;
    if (std::fclose(stdout) == 0 && !isFailedBefore)
        return;
    if (iFirstWriteError != 0)
        errno = iFirstWriteError;
    if (errno != 0)
        std::fprintf(stderr, "%s: write error: %s\n", sExitingProgram, std::strerror(errno));
    else
        std::fprintf(stderr, "%s: write error\n", sExitingProgram);
    // Calling exit() again from an exit handler is undefined, so _exit sets the failure status in
    // place of the one the program ended with.
    _exit(iWriteFailureStatus);
}
}

void flushStandardOutput()
{
    // Only the first error number is remembered, for the exit handler to report; nothing is
    // printed here.
    if (std::fflush(stdout) != 0 && iFirstWriteError == 0)
        iFirstWriteError = errno;
}

// Registers the handler once, since a second run would close stdout twice; later calls still
// replace the name and status. The name is kept as a pointer, so it must stay valid until exit.
void checkStandardOutputAtExit(const char* sProgram, int iFailureStatus)
{
    static bool isRegistered = false;
    sExitingProgram = sProgram;
    iWriteFailureStatus = iFailureStatus;
    if (!isRegistered)
        std::atexit(checkStandardOutput);
    isRegistered = true;
}

const char* version()
{
    return SORTBENCH_VERSION;
}
}
