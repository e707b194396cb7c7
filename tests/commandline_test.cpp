/*
 * Checks the four CommandLine parsers that turn the text of an option into a number. Each one
 * returns whether it accepts the text and hands the number back through its last argument. Every
 * test walks a table of texts, passing a fresh variable for each row, and checks the verdict first
 * and the number only where the text is valid. The tables share no state, so a row can be added or
 * moved freely.
 */
#include <gtest/gtest.h>
#include <string>

#include "cmdline/commandline.h"

// Two-letter suffixes count in powers of 1000 and the KiB family in powers of 1024, in either
// case: 4kb is 4000, 4KiB is 4096. The last valid size must fit 64 bits: 16777216T is 2^24 times
// 2^40, or 2^64, one past the largest uint64_t, so it is refused rather than wrapped to 0.
TEST(CommandLine, SizesTakeSuffixesAsSortDoes)
{
    const struct
    {
        const char* sText;
        bool isValid;
        uint64_t uBytes;
    } CASES[] = {
        {"0", true, 0},
        {"8192", true, 8192},
        {"100mb", true, 100000000},
        {"100MB", true, 100000000},
        {"1gb", true, 1000000000},
        {"1Gb", true, 1000000000},
        {"4kb", true, 4000},
        {"4KiB", true, 4096},
        {"4kib", true, 4096},
        {"2MiB", true, 2097152},
        {"1GIB", true, 1073741824},
        {"7b", true, 7},
        // coreutils' single letters, as sort -S takes them: powers of 1024.
        {"1K", true, 1024},
        {"1k", true, 1024},
        {"1M", true, 1048576},
        {"1G", true, 1073741824},
        {"2T", true, 2199023255552},
        {"0G", true, 0},
        {"1m", true, 1048576},
        {"1g", true, 1073741824},
        {"1t", true, 1099511627776},
        {"100", true, 100},  // a bare number is bytes, not sort -S's kibibytes
        {"40%", false, 0},   // a share of memory is for --memory alone
        {"1mm", false, 0},
        {"1KK", false, 0},
        {"1MM", false, 0},
        {"K", false, 0},
        {"16777216T", false, 0},
        {"", false, 0},
        {"mb", false, 0},
        {"1.5mb", false, 0},
        {"-1", false, 0},
        {"10 mb", false, 0},
        {"10tb", false, 0},
        {"1%", false, 0},
        {"99999999999999999999", false, 0},
        {"99999999999gb", false, 0},
    };
    for (const auto& testCase : CASES)
    {
        uint64_t uBytes = 0;
        EXPECT_EQ(CommandLine::parseSize(testCase.sText, uBytes), testCase.isValid) << testCase.sText;
        // The 0 in a refused row only fills the field; what the parser leaves in uBytes then is
        // not checked.
        if (testCase.isValid)
        {
            EXPECT_EQ(uBytes, testCase.uBytes) << testCase.sText;
        }
    }
}

// --memory takes what sort -S takes: a size, or a share of physical memory.
TEST(CommandLine, MemorySizesTakeSizesAndSharesOfMemory)
{
    // Not a multiple of 100, so the rounding shows: 40% is 6400000002.8, cut to 6400000002.
    // Dividing by 100 before multiplying would give 6400000000, and 100% would no longer return
    // the whole amount.
    const uint64_t PHYSICAL = 16000000007;
    const struct
    {
        const char* sText;
        bool isValid;
        uint64_t uBytes;
    } CASES[] = {
        {"1m", true, 1048576},   {"100", true, 100},       {"100mb", true, 100000000}, {"40%", true, 6400000002},
        {"1%", true, 160000000}, {"100%", true, PHYSICAL}, {"0%", false, 0},           {"101%", false, 0},
        {"12.5%", false, 0},     {"%", false, 0},          {"40%%", false, 0},         {"1m%", false, 0},
        {"lots", false, 0},
    };
    for (const auto& testCase : CASES)
    {
        uint64_t uBytes = 0;
        EXPECT_EQ(CommandLine::parseMemorySize(testCase.sText, PHYSICAL, uBytes), testCase.isValid) << testCase.sText;
        if (testCase.isValid)
        {
            EXPECT_EQ(uBytes, testCase.uBytes) << testCase.sText;
        }
    }
}

// The terminal's --percent: any share up to 100, decimals too.
TEST(CommandLine, PercentagesTakeDecimals)
{
    const struct
    {
        const char* sText;
        bool isValid;
        double percent;
    } CASES[] = {
        {"40", true, 40},   {"40%", true, 40},    {"12.5", true, 12.5}, {"12.5%", true, 12.5}, {"0.1", true, 0.1},
        {"100", true, 100}, {"100.0", true, 100}, {"100.5", false, 0},  {"101", false, 0},     {"12.", false, 0},
        {".5", false, 0},   {"1.2.3", false, 0},  {"%", false, 0},      {"", false, 0},        {"-4", false, 0},
        {"40%%", false, 0}, {"4e1", false, 0},
    };
    for (const auto& testCase : CASES)
    {
        // Outside the accepted range, so a parser that returned true without storing a value would
        // fail the row.
        double percent = -1;
        EXPECT_EQ(CommandLine::parsePercentage(testCase.sText, percent), testCase.isValid) << testCase.sText;
        if (testCase.isValid)
        {
            EXPECT_DOUBLE_EQ(percent, testCase.percent) << testCase.sText;
        }
    }
}

// " 4" and "-2" are texts that strtoul would take, so they pin down a stricter reading. 4294967296
// is one past a 32-bit unsigned and would become 0 if merely narrowed.
TEST(CommandLine, ThreadCountsAreWholeNumbersFromOne)
{
    const struct
    {
        const char* sText;
        bool isValid;
        unsigned uThreads;
    } CASES[] = {
        {"1", true, 1},    {"15", true, 15},         {"4294967295", true, 4294967295u},
        {"0", false, 0},   {"", false, 0},           {"-2", false, 0},
        {"2.5", false, 0}, {"4x", false, 0},         {" 4", false, 0},
        {"all", false, 0}, {"4294967296", false, 0},
    };
    for (const auto& testCase : CASES)
    {
        // No row expects 999, so a value left unwritten shows up.
        unsigned uThreads = 999;
        EXPECT_EQ(CommandLine::parseThreadCount(testCase.sText, uThreads), testCase.isValid) << testCase.sText;
        if (testCase.isValid)
        {
            EXPECT_EQ(uThreads, testCase.uThreads) << testCase.sText;
        }
    }
}
