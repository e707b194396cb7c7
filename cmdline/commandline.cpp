#include "cmdline/commandline.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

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

void Parser::parse(const QStringList& aArgument)
{
    if (!parser.parse(aArgument))
        fail(parser.errorText().toStdString() + " (see --help)");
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
    const std::string sValue = parser.value(sName).toLocal8Bit().toStdString();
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
        aArgument.push_back(sArgument.toLocal8Bit().toStdString());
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

const char* version()
{
    return SORTBENCH_VERSION;
}
}
