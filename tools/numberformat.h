#ifndef SORTBENCH_NUMBERFORMAT_H
#define SORTBENCH_NUMBERFORMAT_H

#include <cstdint>
#include <string>

// How sortbench-cli writes numbers in its lines, tables and CSV: one set
// of formats, so that a count reads the same everywhere it is shown.
namespace Cli
{
// Keys per second as a whole number: 1234567.
std::string formatRate(double keysPerSecond);
// "1 key", "2 keys".
std::string keyCountText(uint64_t uKeys);
// "1 byte", "1,000 bytes".
std::string bytesText(uint64_t uBytes);
// A whole number with its digits grouped by threes: 1,000,000.
std::string grouped(uint64_t uNumber);
// "1 key", "1,000 keys": a count in a sentence.
std::string groupedKeyCount(uint64_t uKeys);
// 1,234.5: a figure to a tenth, its whole part grouped.
std::string groupedTenths(double value);
// A figure to iDigits decimals: 2.89.
std::string fixed(double value, int iDigits);
// A percentage as given: 40, 12.5.
std::string formatPercent(double percent);
}

#endif
