#ifndef SORTBENCH_KEYFILE_H
#define SORTBENCH_KEYFILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "keyfiles/outputfile.h"

// Key-file support for the terminal tools, the tests and the benchmarks:
// generating files, reading, copying and counting them, and checking a
// sort's result.
//
// Errors: a call that can fail returns false (or a Result) and says why in
// an error string for the tool to print; nothing here throws or exits.
namespace KeyFile
{
enum class Distribution
{
    Random,
    Sorted,
    Reversed,
    Equal,
    FewDistinct,
    Sawtooth
};

bool parseDistribution(const std::string& sName, Distribution& distribution);
const char* distributionName(Distribution distribution);
// A plain decimal number.
bool parseCount(const std::string& sText, uint64_t& uValue);
// A number of keys, or a size with a unit (kb, mb, gb, KiB, MiB, GiB, in any
// case), turned into keys at 2 bytes each.
bool parseKeyCount(const std::string& sText, uint64_t& uKeyCount);

// The keys of the distribution, as generate() writes them.
std::vector<int16_t> makeKeys(uint64_t uKeyCount, Distribution distribution, uint64_t uSeed);

// Writes the keys: "-" is standard output, any other path is written as
// a shell redirection writes it (see OutputFile), so a failed run never
// leaves half a regular file. On failure sError says why.
OutputFile::Result generate(const std::string& sFileName, uint64_t uKeyCount, Distribution distribution, uint64_t uSeed,
                            std::string& sError);
bool writeKeys(const std::string& sFileName, const std::vector<int16_t>& aKey, std::string& sError);
// Reads every whole key of a file (a trailing odd byte is dropped).
bool readKeys(const std::string& sFileName, std::vector<int16_t>& aKey);

// Counts every key value: two files hold the same keys exactly when their
// histograms are equal.
typedef std::vector<uint64_t> Histogram;
Histogram histogram(const std::vector<int16_t>& aKey, size_t uFrom, size_t uTo);
bool fileHistogram(const std::string& sFileName, uint64_t uKeyCount, Histogram& counts);

// Makes a fresh private folder named sPrefix.PID.XXXXXX in $TMPDIR (or /tmp)
// and returns its path; on failure returns "" and sError says why.
std::string makePrivateFolder(const std::string& sPrefix, std::string& sError);

// Copies a file byte for byte; on failure sError says why.
bool copyFile(const std::string& sFrom, const std::string& sTo, std::string& sError);
// A sort's result is right: its first uKeyCount keys are in order and are
// exactly the keys the input's histogram counts.
bool isSortedResult(const std::string& sResult, const Histogram& inputCounts, uint64_t uKeyCount);
}

#endif
