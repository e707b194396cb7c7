// sortbench-keys: writes a key file (2-byte signed keys, least significant
// byte first, no header) with a chosen distribution. FILE is taken as a
// shell redirection takes it: "-" is standard output, a device or FIFO is
// written through, and a regular file is replaced atomically.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "cmdline/commandline.h"
#include "keyfiles/keyfile.h"
#include "runtime/signalsafewrite.h"
#include "runtime/standarddescriptors.h"
#include "runtime/stopsignals.h"

namespace
{
// Ctrl-C, kill or a closed terminal: the half-written temporary file goes,
// the target stays as it was.
void onSignal(int)
{
    OutputFile::removeTemporary();
    const char sText[] = "\nsortbench-keys: interrupted\n";
    SignalSafe::write(STDERR_FILENO, sText, sizeof sText - 1);
    _exit(CommandLine::ExitStatus::INTERRUPTED);
}

// Writes the keys the arguments ask for; returns the exit status.
int writeKeys(int argc, char** argv)
{
    CommandLine::Parser parser("sortbench-keys", "sortbench-keys [options] COUNT FILE",
                               "Writes COUNT keys to FILE in the key-file format: signed 16-bit keys, 2 bytes each,\n"
                               "least significant byte first, no header. FILE - is standard output; a device or\n"
                               "FIFO is written through; a regular file is replaced whole or not at all, keeping\n"
                               "its permissions.");
    parser.add(QCommandLineOption({"d", "dist"},
                                  "The distribution: random (default), sorted, reversed, equal, few-distinct, "
                                  "sawtooth.",
                                  "NAME"));
    parser.add(QCommandLineOption({"s", "seed"},
                                  "Seed of the random and few-distinct distributions (default 1); the same seed "
                                  "gives the same file.",
                                  "N"));
    parser.addPositional(
        "COUNT",
        QString("A number of keys (1000000), or a size (%1): 200MB is 100000000 keys.").arg(CommandLine::SIZE_SYNTAX));
    parser.addPositional("FILE", "Where the keys go.");
    parser.parse(std::vector<std::string>(argv, argv + argc));

    const std::vector<std::string> aPositional = parser.positional();
    if (aPositional.size() != 2)
        parser.fail("expected COUNT and FILE (see --help)");
    uint64_t uKeyCount = 0;
    if (!KeyFile::parseKeyCount(aPositional[0], uKeyCount))
        parser.fail("COUNT " + aPositional[0] + " is neither a number of keys nor a size such as 200MB");
    KeyFile::Distribution distribution = KeyFile::Distribution::Random;
    if (parser.isSet("dist") && !KeyFile::parseDistribution(parser.value("dist"), distribution))
        parser.fail("--dist " + parser.value("dist") + " is not a distribution (see --help)");
    uint64_t uSeed = 1;
    if (parser.isSet("seed") && !KeyFile::parseCount(parser.value("seed"), uSeed))
        parser.fail("--seed " + parser.value("seed") + " is not a whole number");

    KeyFile::generate(aPositional[1], uKeyCount, distribution, uSeed);
    return CommandLine::ExitStatus::SUCCESS;
}

// The one place where a failure becomes its line and exit status: a path
// that cannot be created is refused, a write that failed is a failure. A
// usage error goes on to runMain.
int writeKeysOrFail(int argc, char** argv)
{
    try
    {
        return writeKeys(argc, argv);
    }
    catch (const OutputFile::NotCreated& error)
    {
        std::fprintf(stderr, "sortbench-keys: %s\n", error.what());
        return CommandLine::ExitStatus::USAGE;
    }
    catch (const std::system_error& error)
    {
        std::fprintf(stderr, "sortbench-keys: %s\n", error.what());
        return CommandLine::ExitStatus::FAILURE;
    }
}
}

int main(int argc, char** argv)
{
    if (!StandardDescriptors::ensureOpen())
        return CommandLine::ExitStatus::FAILURE;
    CommandLine::checkStandardOutputAtExit("sortbench-keys", CommandLine::ExitStatus::FAILURE);
    StopSignals::install(onSignal);
    return CommandLine::runMain("sortbench-keys", [&] { return writeKeysOrFail(argc, argv); });
}
