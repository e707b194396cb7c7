// One oracle for the four sorters: the result is sorted and is a
// permutation of the keys asked for (a 65 536-bucket histogram proves it),
// the input and the keys after the sorted part are untouched, and no work
// file is left behind. Tiny budgets force many runs and passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <string>
#include <vector>

#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "testfiles.h"

namespace
{
// Both numbers go to SortJob::runSort as they stand. The second may exceed the first, as in {400,
// 8192}.
struct Budget
{
    uint32_t uMemorySize;
    uint32_t uBufferSize;
};

// The tests pick from aBudget themselves, so a method stays one test instance however many budgets
// it has.
struct MethodCase
{
    SortJob::Method method;
    std::vector<Budget> aBudget;
};

// Budgets that give few-key chunks, heaps and areas, buffer settings of 1
// (the window's default) and settings near or above the budget.
const MethodCase METHOD_CASES[] = {
    {SortJob::Method::Multiway, {{20, 1}, {7, 1}, {1, 1}, {100, 50}, {400, 8192}}},
    {SortJob::Method::ReplacementSelection, {{100, 2}, {100, 1}, {100, 12}, {100, 94}, {24, 2}, {1000, 200}}},
    {SortJob::Method::Polyphase, {{100, 8}, {100, 1}, {100, 88}, {100, 500}, {800, 200}}},
    {SortJob::Method::Quicksort, {{100, 1}, {60, 10}, {560, 80}, {50, 49}, {2000, 20}}},
};

const size_t KEY_COUNTS[] = {0, 1, 2, 7, 23, 64, 100, 257, 1000, 4099};

// Every third key is the smallest an int16_t holds and the one after it the largest; the rest lie
// between -3 and 3. Keys 0 to 5 are -32768, 32767, -1, -32768, 32767, 2. A sorter that subtracts
// keys in 16 bits, or takes an end value for a sentinel, would go wrong on them.
std::vector<int16_t> extremes(size_t uCount)
{
    std::vector<int16_t> aKey(uCount);
    for (size_t i = 0; i < uCount; ++i)
        aKey[i] = int16_t(i % 3 == 0 ? -32768 : i % 3 == 1 ? 32767 : int(i % 7) - 3);
    return aKey;
}

// Failing cases name their method, not 32 bytes of a struct.
void PrintTo(const MethodCase& methodCase, std::ostream* out)
{
    *out << SortJob::methodName(methodCase.method);
}

// The method comes from GetParam, so a test hands sortAndCheck just the keys, the quantity and the
// budget.
class SorterTest : public WorkingDirectoryTest, public ::testing::WithParamInterface<MethodCase>
{
protected:
    // Sorts uKeyQuantity keys of a file holding aKey and checks everything.
    void sortAndCheck(const std::vector<int16_t>& aKey, uint32_t uKeyQuantity, const Budget& budget)
    {
        const SortJob::Method method = GetParam().method;
        // Written anew for each sort, because the quicksort changes input.bin itself. A
        // SortedFile.bin from an earlier call in the same test stays, so the next merge sort has
        // to replace it.
        writeFile("input.bin", aKey);
        SortJob::runSort(method, "input.bin", uKeyQuantity, budget.uMemorySize, budget.uBufferSize);

        // The file may hold fewer keys than asked for: 1000 asked of 333 gives 333, and the
        // untouched tail is then empty.
        const size_t uSorted = std::min<size_t>(uKeyQuantity, aKey.size());
        const std::vector<int16_t> aExpected = sortedPrefix(aKey, uSorted);
        if (method == SortJob::Method::Quicksort)
        {
            const std::vector<int16_t> aResult = readFile("input.bin");
            // A wrong size must stop the checks here, since the comparisons below read aResult as
            // far as aKey reaches. ASSERT leaves this method but not its caller.
            ASSERT_EQ(aResult.size(), aKey.size());
            EXPECT_TRUE(std::equal(aExpected.begin(), aExpected.end(), aResult.begin()));
            EXPECT_TRUE(std::equal(aKey.begin() + std::ptrdiff_t(uSorted), aKey.end(),
                                   aResult.begin() + std::ptrdiff_t(uSorted)));
            // The quicksort works in place, so even a SortedFile.bin would be a leftover here.
            EXPECT_EQ(listFiles(), std::vector<std::string>{"input.bin"});
        }
        else
        {
            const std::vector<int16_t> aResult = readFile("SortedFile.bin");
            EXPECT_TRUE(std::is_sorted(aResult.begin(), aResult.end()));
            // Order alone would pass a result with a key lost or doubled. Equal counts for each
            // key value, together with the order, leave one possible sequence.
            EXPECT_EQ(KeyFile::histogram(aResult, 0, aResult.size()), KeyFile::histogram(aKey, 0, uSorted));
            EXPECT_EQ(readFile("input.bin"), aKey);
            // The result file is expected even when no key was asked for. The names compare in
            // sorted order, where capitals come first.
            EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "input.bin"}));
        }
    }
};
}

TEST_P(SorterTest, SortsEveryDistributionCountAndBudget)
{
    const KeyFile::Distribution DISTRIBUTIONS[] = {
        KeyFile::Distribution::Random,   KeyFile::Distribution::Sorted,      KeyFile::Distribution::Reversed,
        KeyFile::Distribution::Equal,    KeyFile::Distribution::FewDistinct, KeyFile::Distribution::Sawtooth};
    for (const Budget& budget : GetParam().aBudget)
    {
        for (size_t uCount : KEY_COUNTS)
        {
            for (KeyFile::Distribution distribution : DISTRIBUTIONS)
            {
                SCOPED_TRACE(std::string(KeyFile::distributionName(distribution)) + ", " + std::to_string(uCount) +
                             " keys, budget " + std::to_string(budget.uMemorySize) + "/" +
                             std::to_string(budget.uBufferSize));
                sortAndCheck(KeyFile::makeKeys(uCount, distribution, uCount + 11), uint32_t(uCount), budget);
                // With five budgets, ten counts and seven key patterns a method runs 350 sorts, so
                // the test ends at a failure instead of repeating it.
                if (HasFatalFailure() || HasNonfatalFailure())
                    return;
            }
            SCOPED_TRACE("extremes, " + std::to_string(uCount) + " keys");
            sortAndCheck(extremes(uCount), uint32_t(uCount), budget);
        }
    }
}

TEST_P(SorterTest, SortsOnlyThePartAskedFor)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(600, KeyFile::Distribution::Random, 5);
    for (const Budget& budget : GetParam().aBudget)
    {
        // For the quicksort, 0 leaves all 600 keys as the untouched tail and 599 leaves a single
        // one.
        for (uint32_t uKeyQuantity : {0u, 1u, 239u, 420u, 599u})
        {
            SCOPED_TRACE(std::to_string(uKeyQuantity) + " of 600 keys");
            sortAndCheck(aKey, uKeyQuantity, budget);
        }
    }
}

TEST_P(SorterTest, FileWithFewerKeysThanAskedSortsTheKeysItHolds)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(333, KeyFile::Distribution::Random, 8);
    for (const Budget& budget : GetParam().aBudget)
        sortAndCheck(aKey, 1000, budget);
}

TEST_P(SorterTest, TrailingOddByteIsNotAKey)
{
    std::vector<int16_t> aKey = KeyFile::makeKeys(50, KeyFile::Distribution::Reversed, 1);
    writeFile("input.bin", aKey);
    std::vector<unsigned char> aByte = readBytes("input.bin");
    // The 50 keys take 100 bytes, so this is byte 101, the first half of a key that has no second
    // half.
    aByte.push_back(0x80);
    writeBytes("input.bin", aByte);
    const Budget budget = GetParam().aBudget.front();
    SortJob::runSort(GetParam().method, "input.bin", 50, budget.uMemorySize, budget.uBufferSize);
    if (GetParam().method == SortJob::Method::Quicksort)
    {
        const std::vector<unsigned char> aResult = readBytes("input.bin");
        ASSERT_EQ(aResult.size(), 101u);
        EXPECT_EQ(aResult.back(), 0x80);
        std::vector<int16_t> aSorted = readFile("input.bin");
        EXPECT_EQ(aSorted, sortedPrefix(aKey, 50));
    }
    else
        EXPECT_EQ(readFile("SortedFile.bin"), sortedPrefix(aKey, 50));
}

// gtest builds the test names from the returned string, so the method names must be distinct and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllMethods, SorterTest, ::testing::ValuesIn(METHOD_CASES),
                         [](const ::testing::TestParamInfo<MethodCase>& info) {
                             return std::string(SortJob::methodName(info.param.method));
                         });

namespace SortJob
{
// This has to stand in the namespace of Method, because gtest finds PrintTo through
// argument-dependent lookup.
void PrintTo(Method method, std::ostream* out)
{
    *out << methodName(method);
}
}

// The merge sorters must not destroy an input that is their own output or
// one of their work files, and must say that they refused it.
class MergeInputGuardTest : public WorkingDirectoryTest, public ::testing::WithParamInterface<SortJob::Method>
{
};

TEST_P(MergeInputGuardTest, OwnOutputOrWorkFileAsInputIsRefusedAndLeftAlone)
{
    // The keys are out of order, so a sort that wrote over the file would show when it is read
    // back.
    const std::vector<int16_t> aKey = {5, -1, 3, 3, 0};
    for (const std::string sName : {"SortedFile.bin", "tmpfile0.bin", "tmpfile2.bin"})
    {
        writeFile(sName, aKey);
        writeFile("other.bin", {1});
        // The leading "./" makes the path differ from the bare file name, so comparing the two as
        // strings would not catch it.
        EXPECT_THROW(SortJob::runSort(GetParam(), ("./" + sName).c_str(), 5, 100, 1), std::system_error) << sName;
        // The same refusal through run, which returns the error in its outcome where runSort
        // throws.
        const SortJob::Outcome outcome = SortJob::run(GetParam(), ("./" + sName).c_str(), 5, 100, 1);
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Failed) << sName;
        EXPECT_EQ(outcome.iError, EINVAL) << sName;
        EXPECT_EQ(readFile(sName), aKey) << sName;
        std::vector<std::string> aExpected = {sName, "other.bin"};
        // "other.bin" comes after "SortedFile.bin" but before "tmpfile0.bin", so the expected list
        // needs sorting to match the listing.
        std::sort(aExpected.begin(), aExpected.end());
        EXPECT_EQ(listFiles(), aExpected);
        // Without this the next round would find the file of this one in its listing.
        std::remove(sName.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(MergeMethods, MergeInputGuardTest,
                         ::testing::ValuesIn(SortJob::MERGE_METHODS),
                         [](const ::testing::TestParamInfo<SortJob::Method>& info) {
                             return std::string(SortJob::methodName(info.param));
                         });
