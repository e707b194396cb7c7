#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <system_error>
#include <vector>

#include "sorters/checksort.h"
#include "testfiles.h"

namespace
{
struct CheckCase
{
    const char* sName;
    std::vector<int16_t> aKey;
    uint32_t uKeyQuantity;
    bool isSorted;
};
}

class CheckSortTest : public WorkingDirectoryTest
{
protected:
    bool check(const std::vector<int16_t>& aKey, uint32_t uKeyQuantity)
    {
        writeFile("keys.bin", aKey);
        CheckSort checkSort;
        return checkSort.isSorted("keys.bin", uKeyQuantity);
    }
};

TEST_F(CheckSortTest, SortedOnlyWhenNoKeyStepsDownWithinTheCountAsked)
{
    const std::vector<CheckCase> aCase = {
        {"nothing asked", {3, 1}, 0, true},
        {"empty file", {}, 5, true},
        {"one key", {-9}, 1, true},
        {"step down inside a pair", {1, 2, 0, 5}, 4, false},
        {"odd count in order", {1, 2, 3}, 3, true},
        {"odd last key compared", {1, 2, 0}, 3, false},
        {"key after an odd count not read", {1, 2, 3, 4, 0}, 3, true},
        {"key after an even count not read", {1, 2, 3, 4, 0}, 4, true},
        {"step down at the last key asked", {1, 2, 3, 4, 0}, 5, false},
        {"one key of a descending pair", {2, 1}, 1, true},
        {"pair in order before a step down", {1, 2, 0, 3}, 2, true},
        {"equal neighbours", {5, 5, 5}, 3, true},
        {"signed order", {-3, -1, 0, 7}, 4, true},
        {"unsigned order is not sorted", {0, 7, -1}, 3, false},
        {"count above the file", {1, 2, 3}, 100, true},
        {"step down beyond the checked part", {1, 2, 3, 4, 5, 6, 0}, 4, true},
    };
    for (const CheckCase& testCase : aCase)
        EXPECT_EQ(check(testCase.aKey, testCase.uKeyQuantity), testCase.isSorted) << testCase.sName;
}

TEST_F(CheckSortTest, ATrailingOddByteIsNotAKey)
{
    writeBytes("one.bin", {0x05});
    CheckSort checkSort;
    EXPECT_TRUE(checkSort.isSorted("one.bin", 1));
    // Keys 1, 2 and a stray byte that would be a small key if it counted.
    writeBytes("odd.bin", {0x01, 0x00, 0x02, 0x00, 0x00});
    EXPECT_TRUE(checkSort.isSorted("odd.bin", 3));
}

// A step down right after a block of 4096 keys, or after two: found only
// when the count reaches it, and at the position where it is.
TEST_F(CheckSortTest, FindsAStepDownRightAfterABlockBoundary)
{
    for (size_t uStep : {4096, 8192})
    {
        std::vector<int16_t> aKey(10000);
        for (size_t i = 0; i < aKey.size(); ++i)
            aKey[i] = int16_t(i);
        aKey[uStep] = 0;  // smaller than the key before it
        SCOPED_TRACE(uStep);
        EXPECT_TRUE(check(aKey, uint32_t(uStep)));
        EXPECT_FALSE(check(aKey, uint32_t(uStep + 1)));
        EXPECT_EQ(CheckSort().firstOutOfOrder("keys.bin", aKey.size()), int64_t(uStep));
    }
}

// A read that fails is an error, never the end of the keys: a folder opens
// but cannot be read.
TEST_F(CheckSortTest, AFileThatCannotBeReadGetsNoVerdict)
{
    ASSERT_EQ(mkdir("folder", 0700), 0);
    CheckSort checkSort;
    try
    {
        checkSort.firstOutOfOrder("folder", 10);
        ADD_FAILURE() << "a file that cannot be read was given a verdict";
    }
    catch (const std::system_error& error)
    {
        EXPECT_EQ(error.code().value(), EISDIR);
    }
}

TEST_F(CheckSortTest, AMissingFileGetsNoVerdictAndIsNotCreated)
{
    CheckSort checkSort;
    try
    {
        checkSort.isSorted("missing.bin", 10);
        ADD_FAILURE() << "a file that is not there was given a verdict";
    }
    catch (const std::system_error& error)
    {
        EXPECT_EQ(error.code().value(), ENOENT);
    }
    EXPECT_FALSE(exists("missing.bin"));
}
