// sortbench-keys: writes a key file (2-byte signed keys, least significant
// byte first, no header) with a chosen distribution. FILE is taken as a
// shell redirection takes it: "-" is standard output, a device or FIFO is
// written through, and a regular file is replaced atomically.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "keyfile.h"

namespace
{
const char* const USAGE =
    "usage: sortbench-keys [--dist NAME] [--seed N] COUNT FILE\n"
    "\n"
    "Writes COUNT keys to FILE in the key-file format: signed 16-bit keys,\n"
    "2 bytes each, least significant byte first, no header. FILE - is standard\n"
    "output; a device or FIFO is written through; a regular file is replaced\n"
    "whole or not at all, keeping its permissions.\n"
    "\n"
    "COUNT   a number of keys (1000000), or a size with a unit\n"
    "        (B, KB, MB, GB or KiB, MiB, GiB: 200MB = 100000000 keys)\n"
    "--dist  random (default), sorted, reversed, equal, few-distinct, sawtooth\n"
    "--seed  seed of the random and few-distinct distributions (default 1);\n"
    "        the same seed gives the same file\n";

int fail(const std::string& sMessage)
{
    std::fprintf(stderr, "sortbench-keys: %s\n", sMessage.c_str());
    return 2;
}
}

int main(int argc, char** argv)
{
    std::string sDistribution = "random";
    uint64_t uSeed = 1;
    std::vector<std::string> aArgument;
    for (int i = 1; i < argc; ++i)
    {
        const std::string sArgument = argv[i];
        if (sArgument == "--help" || sArgument == "-h")
        {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (sArgument == "--dist" || sArgument == "--seed")
        {
            if (i + 1 >= argc)
                return fail(sArgument + " needs a value");
            const std::string sValue = argv[++i];
            if (sArgument == "--dist")
                sDistribution = sValue;
            else if (!KeyFile::parseCount(sValue, uSeed))
                return fail("bad seed: " + sValue);
            continue;
        }
        if (sArgument.size() > 1 && sArgument[0] == '-')
            return fail("unknown option " + sArgument + " (see --help)");
        aArgument.push_back(sArgument);
    }
    if (aArgument.size() != 2)
        return fail("expected COUNT and FILE (see --help)");
    uint64_t uKeyCount = 0;
    if (!KeyFile::parseKeyCount(aArgument[0], uKeyCount))
        return fail("bad count: " + aArgument[0] + " (a number of keys, or a size such as 200MB)");
    KeyFile::Distribution distribution;
    if (!KeyFile::parseDistribution(sDistribution, distribution))
        return fail("unknown distribution: " + sDistribution + " (see --help)");

    std::string sError;
    if (!KeyFile::generate(aArgument[1], uKeyCount, distribution, uSeed, sError))
        return fail(sError);
    return 0;
}
