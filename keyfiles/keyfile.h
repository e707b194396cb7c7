#ifndef SORTBENCH_KEYFILE_H
#define SORTBENCH_KEYFILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "keyfiles/outputfile.h"
#include "keys/keygenerator.h"

// Key-file support for the terminal tools, the tests and the benchmarks:
// generating files, reading, copying and counting them, and checking a
// sort's result.
//
// Errors: a failure throws std::system_error whose what() is the line for
// the tool to print (OutputFile::NotCreated for a path that could not be
// created). The calls that answer a question about a file (readKeys,
// fileHistogram, isSortedResult) answer false for one that cannot be read.
// Nothing here exits.
namespace KeyFile
{
// The distributions are the generator's (keys/keygenerator.h), which
// makes the same keys for the window.
typedef KeyGenerator::Distribution Distribution;

bool parseDistribution(const std::string& sName, Distribution& distribution);
const char* distributionName(Distribution distribution);
// A plain decimal number.
bool parseCount(const std::string& sText, uint64_t& uValue);
// A number of keys, or a size with a unit (b, K, M, G, T, KiB, MiB, GiB, kb,
// mb, gb, as CommandLine::parseSize takes them), turned into keys at 2 bytes
// each.
bool parseKeyCount(const std::string& sText, uint64_t& uKeyCount);

// The keys of the distribution, as generate() writes them.
std::vector<int16_t> makeKeys(uint64_t uKeyCount, Distribution distribution, uint64_t uSeed);

// Writes the keys: "-" is standard output, any other path is written as
// a shell redirection writes it (see OutputFile), so a failed run never
// leaves half a regular file.
void generate(const std::string& sFileName, uint64_t uKeyCount, Distribution distribution, uint64_t uSeed);
void writeKeys(const std::string& sFileName, const std::vector<int16_t>& aKey);
// Reads every whole key of a file (a trailing odd byte is dropped).
bool readKeys(const std::string& sFileName, std::vector<int16_t>& aKey);

// Counts every key value: two files hold the same keys exactly when their
// histograms are equal.
typedef std::vector<uint64_t> Histogram;
Histogram histogram(const std::vector<int16_t>& aKey, size_t uFrom, size_t uTo);
bool fileHistogram(const std::string& sFileName, uint64_t uKeyCount, Histogram& counts);

// Copies a file byte for byte; a failure says "cannot copy FROM to TO".
void copyFile(const std::string& sFrom, const std::string& sTo);
// A sort's result is right: its first uKeyCount keys are in order and are
// exactly the keys the input's histogram counts.
bool isSortedResult(const std::string& sResult, const Histogram& inputCounts, uint64_t uKeyCount);
}

#endif
