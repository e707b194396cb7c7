#include "cmdline/commandline.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace CommandLine
{
const char* const SIZE_SYNTAX =
    "bytes, or a whole number with kb, mb, gb (powers of 1000) or KiB, MiB, GiB (powers of 1024), in any case";

bool parseSize(const std::string& sText, uint64_t& uBytes)
{
    size_t iUnit = 0;
    while (iUnit < sText.size() && std::isdigit(static_cast<unsigned char>(sText[iUnit])))
        ++iUnit;
    if (iUnit == 0 || iUnit > 19)
        return false;
    uint64_t uNumber = 0;
    for (size_t i = 0; i < iUnit; ++i)
        uNumber = uNumber * 10 + uint64_t(sText[i] - '0');
    std::string sUnit = sText.substr(iUnit);
    for (char& c : sUnit)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const struct
    {
        const char* sUnit;
        uint64_t uFactor;
    } UNITS[] = {{"", 1},           {"b", 1},           {"kb", 1000},        {"mb", 1000000},
                 {"gb", 1000000000}, {"kib", 1ull << 10}, {"mib", 1ull << 20}, {"gib", 1ull << 30}};
    for (const auto& unit : UNITS)
    {
        if (sUnit == unit.sUnit)
        {
            if (uNumber > UINT64_MAX / unit.uFactor)
                return false;
            uBytes = uNumber * unit.uFactor;
            return true;
        }
    }
    return false;
}

void usageError(const std::string& sProgram, const std::string& sMessage)
{
    std::fprintf(stderr, "%s: %s\n", sProgram.c_str(), sMessage.c_str());
    std::exit(2);
}

Parser::Parser(const std::string& sProgram, const QString& sUsage, const QString& sDescription)
    : sProgram(sProgram), sUsage(sUsage), helpOption({"h", "help"}, "Show this help and exit."),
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
    isLatin1 = true;
    parse(aDecoded);
}

std::string Parser::bytes(const QString& sText) const
{
    return (isLatin1 ? sText.toLatin1() : sText.toLocal8Bit()).toStdString();
}

void Parser::parse(const QStringList& aArgument)
{
    if (!parser.parse(aArgument))
        fail(bytes(parser.errorText()) + " (see --help)");
    if (parser.isSet(helpOption))
    {
        std::fputs(helpText().toLocal8Bit().constData(), stdout);
        std::exit(0);
    }
    if (parser.isSet(versionOption))
    {
        std::printf("%s %s\n", sProgram.c_str(), version());
        std::exit(0);
    }
    // A repeated option would silently win over the first: refuse it.
    const QStringList aGiven = parser.optionNames();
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

std::string Parser::value(const QString& sName) const
{
    const std::string sValue = bytes(parser.value(sName));
    if (sValue.empty())
        fail("option --" + sName.toStdString() + " needs a value that is not empty");
    return sValue;
}

uint64_t Parser::size(const QString& sName, uint64_t uDefault, uint64_t uMaximum) const
{
    if (!parser.isSet(sName))
        return uDefault;
    const std::string sText = value(sName);
    uint64_t uBytes = 0;
    if (!parseSize(sText, uBytes) || uBytes > uMaximum)
        fail("bad --" + sName.toStdString() + " '" + sText + "' (" + SIZE_SYNTAX + ", at most " +
             std::to_string(uMaximum) + ")");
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
    usageError(sProgram, sMessage);
}

QString Parser::helpText() const
{
    // Qt's usage line names the executable; ours names the command too.
    QString sHelp = parser.helpText();
    const int iEndOfLine = sHelp.indexOf('\n');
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
    errno = 0;
    if (std::fclose(stdout) == 0 && !isFailedBefore)
        return;
    if (iFirstWriteError != 0)
        errno = iFirstWriteError;
    if (errno != 0)
        std::fprintf(stderr, "%s: write error: %s\n", sExitingProgram, std::strerror(errno));
    else
        std::fprintf(stderr, "%s: write error\n", sExitingProgram);
    _exit(iWriteFailureStatus);
}
}

void flushStandardOutput()
{
    if (std::fflush(stdout) != 0 && iFirstWriteError == 0)
        iFirstWriteError = errno;
}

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
