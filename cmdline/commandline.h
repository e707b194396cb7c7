#ifndef SORTBENCH_COMMANDLINE_H
#define SORTBENCH_COMMANDLINE_H

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// The terminal tools' shared command-line rules, on Qt's QCommandLineParser:
// --help and --version, --opt=value and --opt value, short options, "--"
// to end the options, and a one-line error with exit status 2 for an
// unknown, repeated or empty option or a value that does not parse.
//
// Errors: nothing below a tool's main exits. A usage error throws
// UsageError; --help and --version print and throw Finished; runMain turns
// both into the exit statuses below, the one table of the three tools.
namespace CommandLine
{
namespace ExitStatus
{
const int SUCCESS = 0;
const int FAILURE = 1;  // a failure (check: not sorted)
const int USAGE = 2;    // a usage error or a refusal (check: also any error)
const int INTERRUPTED = 130;
}

// A command line that cannot be obeyed: what() is the one-line message.
class UsageError : public std::runtime_error
{
public:
    explicit UsageError(const std::string& sMessage);
};

// The help or the version was printed: the tool ends with success.
struct Finished
{
};

// Runs a tool's body and returns its exit status: the body's own, 0 after
// --help or --version, or ExitStatus::USAGE after "PROGRAM: message" on
// standard error for a usage error.
int runMain(const char* sProgram, const std::function<int()>& body);

// The size syntax of every tool: a bare number is bytes, or a whole number
// with b (bytes), K, M, G, T (powers of 1024, either case, as coreutils'
// sort -S takes them), KiB, MiB, GiB (powers of 1024, any case) or kb, mb,
// gb (powers of 1000, as the window's "100 mb" is 100000000 bytes, any
// case).
bool parseSize(const std::string& sText, uint64_t& uBytes);
// A memory budget as sort -S takes it: a size, or a whole percentage (1% to
// 100%) of uPhysicalBytes.
bool parseMemorySize(const std::string& sText, uint64_t uPhysicalBytes, uint64_t& uBytes);
// A percentage from 0 to 100 with decimals if need be (12.5), with or
// without a trailing %.
bool parsePercentage(const std::string& sText, double& percent);
// A count of threads: a whole number from 1, as --threads takes it.
bool parseThreadCount(const std::string& sText, unsigned& uThreads);
// The help's wording of that syntax.
extern const char* const SIZE_SYNTAX;
// A few examples of it, for a refusal.
extern const char* const SIZE_EXAMPLES;

// One command's parser. The help text is generated from the options.
class Parser
{
public:
    // sUsage is the usage line without "Usage: " (for example
    // "sortbench-cli sort [options] FILE"); sProgram names the program in
    // error messages.
    Parser(const std::string& sProgram, const QString& sUsage, const QString& sDescription);

    void add(const QCommandLineOption& option);
    void addPositional(const QString& sName, const QString& sDescription);

    // Parses the arguments (the first one is the program or command name)
    // exactly as bytes: value() and positional() give back the very bytes
    // given, whatever the locale, so that a file name that is not valid
    // UTF-8 still names its file. Prints the help or the version and throws
    // Finished when asked; throws UsageError on an error.
    void parse(const std::vector<std::string>& aArgument);
    // The same for arguments already decoded from the local 8-bit encoding
    // (QString::fromLocal8Bit): values go back through toLocal8Bit, which
    // loses bytes that are not valid in the locale.
    void parse(const QStringList& aArgument);

    bool isSet(const QString& sName) const;
    // The option's value; a UsageError if it is empty.
    std::string value(const QString& sName) const;
    // The option's size value, or uDefault when it is not given; a
    // UsageError if it does not parse or exceeds uMaximum.
    uint64_t size(const QString& sName, uint64_t uDefault, uint64_t uMaximum) const;
    std::vector<std::string> positional() const;

    // Throws UsageError with the message.
    [[noreturn]] void fail(const std::string& sMessage) const;
    QString helpText() const;

private:
    std::string sProgram;
    QString sUsage;
    QCommandLineParser parser;
    std::vector<QCommandLineOption> aOption;  // ours, for the repeat check
    bool isLatin1 = false;                    // arguments decoded byte for byte
    std::string bytes(const QString& sText) const;
    QCommandLineOption helpOption;
    QCommandLineOption versionOption;
};

// Has standard output flushed and checked when the program exits (with
// exit(), or by returning from main): if any write to it failed, prints
// "PROGRAM: write error: REASON" on standard error and ends with
// iFailureStatus instead, as coreutils do. A second call only changes the
// program's name and status.
void checkStandardOutputAtExit(const char* sProgram, int iFailureStatus);

// Flushes standard output now, remembering why it failed for the check at
// exit.
void flushStandardOutput();

// The program's version, from the build.
const char* version();
}

#endif
