/*
 * Formats counts and figures as text. The counted forms build on grouped(), which puts in the
 * commas, and the plain ones go through snprintf into a local buffer.
 */
#include "tools/numberformat.h"

#include <cmath>
#include <cstdio>

namespace Cli
{
std::string formatRate(double keysPerSecond)
{
    char sText[32];
    std::snprintf(sText, sizeof sText, "%.0f", keysPerSecond);
    return sText;
}

std::string keyCountText(uint64_t uKeys)
{
    return std::to_string(uKeys) + (uKeys == 1 ? " key" : " keys");
}

std::string bytesText(uint64_t uBytes)
{
    return grouped(uBytes) + (uBytes == 1 ? " byte" : " bytes");
}

std::string grouped(uint64_t uNumber)
{
    std::string sDigits = std::to_string(uNumber);
    // Works from the right, so earlier positions stay valid: 1234567 becomes 1234,567, then
    // 1,234,567. Stopping at 3 avoids a leading comma.
    for (size_t iGroup = sDigits.size(); iGroup > 3; iGroup -= 3)
        sDigits.insert(iGroup - 3, ",");
    return sDigits;
}

std::string groupedKeyCount(uint64_t uKeys)
{
    return grouped(uKeys) + (uKeys == 1 ? " key" : " keys");
}

std::string groupedTenths(double value)
{
    // Rounding before the split lets a carry through: 9.96 gives 100 tenths, shown as 10.0. The
    // value must not be negative.
    const uint64_t uTenths = uint64_t(std::llround(value * 10.0));
    return grouped(uTenths / 10) + "." + std::to_string(uTenths % 10);
}

std::string fixed(double value, int iDigits)
{
    char sText[64];
    std::snprintf(sText, sizeof sText, "%.*f", iDigits, value);
    return sText;
}

std::string formatPercent(double percent)
{
    char sText[32];
    std::snprintf(sText, sizeof sText, "%g", percent);
    return sText;
}
}
