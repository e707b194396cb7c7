#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

#include "bench/referenceheap.h"
#include "keyfiles/keyfile.h"
#include "sorters/mergeheap.h"
#include "sorters/replacementselection.h"
#include "sorters/steppedheap.h"
#include "testfiles.h"

namespace
{
std::vector<int16_t> descending(size_t uCount)
{
    std::vector<int16_t> aKey(uCount);
    for (size_t i = 0; i < uCount; ++i)
        aKey[i] = int16_t(1000 - int(i));
    return aKey;
}
}

class RunGenerationTest : public WorkingDirectoryTest
{
protected:
    // Runs replacement selection over aKey onto uFiles work files and
    // returns the run tables; the runs' keys are checked against the tables.
    std::vector<std::deque<uint32_t>> generate(const std::vector<int16_t>& aKey, uint32_t uHeapPlaces, uint8_t uFiles)
    {
        writeFile("input.bin", aKey);
        std::fstream input("input.bin", std::ios::in | std::ios::binary);
        std::vector<std::fstream*> aFile;
        for (uint8_t i = 0; i < uFiles; ++i)
            aFile.push_back(new std::fstream("run" + std::to_string(i) + ".bin",
                                             std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc));
        std::vector<PartitionTable> aTable(uFiles);
        ReplacementSelection::RunSettings settings = {uHeapPlaces, 3, uFiles, false};
        const uint32_t uWritten =
            ReplacementSelection::InitialRun(input, aFile, aTable, uint32_t(aKey.size()), settings);
        EXPECT_EQ(uWritten, aKey.size());
        std::vector<std::deque<uint32_t>> aSizes;
        for (uint8_t i = 0; i < uFiles; ++i)
        {
            aFile[i]->close();
            delete aFile[i];
            aSizes.push_back(aTable[i].aPartitionSize);
            // Every run on the file is non-decreasing and the lengths add up.
            const std::vector<int16_t> aRun = readFile("run" + std::to_string(i) + ".bin");
            size_t uOffset = 0;
            for (uint32_t uLength : aTable[i].aPartitionSize)
            {
                EXPECT_TRUE(std::is_sorted(aRun.begin() + std::ptrdiff_t(uOffset),
                                           aRun.begin() + std::ptrdiff_t(uOffset + uLength)));
                uOffset += uLength;
            }
            EXPECT_EQ(uOffset, aRun.size());
        }
        return aSizes;
    }
};

TEST_F(RunGenerationTest, DescendingKeysGiveRunsOfTheHeapSize)
{
    EXPECT_EQ(generate(descending(23), 5, 3), (std::vector<std::deque<uint32_t>>{{5, 5}, {5, 3}, {5}}));
    EXPECT_EQ(generate(descending(23), 5, 2), (std::vector<std::deque<uint32_t>>{{5, 5, 3}, {5, 5}}));
}

TEST_F(RunGenerationTest, SortedEqualOrSmallInputIsOneRun)
{
    std::vector<int16_t> aSorted(100);
    for (size_t i = 0; i < aSorted.size(); ++i)
        aSorted[i] = int16_t(int(i) - 50);
    EXPECT_EQ(generate(aSorted, 5, 3), (std::vector<std::deque<uint32_t>>{{100}, {}, {}}));
    EXPECT_EQ(generate(std::vector<int16_t>(40, 3), 5, 3), (std::vector<std::deque<uint32_t>>{{40}, {}, {}}));
    EXPECT_EQ(generate({9, -4, 2}, 5, 2), (std::vector<std::deque<uint32_t>>{{3}, {}}));
    EXPECT_EQ(generate({}, 5, 3), (std::vector<std::deque<uint32_t>>{{0}, {}, {}}));
}

TEST_F(RunGenerationTest, RandomKeysGiveRunsAboutTwiceTheHeap)
{
    std::vector<int16_t> aKey(20000);
    uint32_t uState = 12345;
    for (int16_t& key : aKey)
    {
        uState = uState * 1103515245u + 12345u;
        key = int16_t(uState >> 16);
    }
    const std::vector<std::deque<uint32_t>> aSizes = generate(aKey, 100, 3);
    size_t uRuns = 0;
    for (const std::deque<uint32_t>& aSize : aSizes)
        uRuns += aSize.size();
    EXPECT_GT(uRuns, 70u);
    EXPECT_LT(uRuns, 130u);
}

// A key below the one just written belongs to the next run: marked, it
// waits behind every unmarked key until they are all written.
TEST(RunGenerationHeap, AMarkedKeyWaitsBehindEveryUnmarkedOne)
{
    std::vector<KeyContainer> heap = {KeyContainer(3, false), KeyContainer(-1, false), KeyContainer(2, false)};
    ReplacementSelection::makeHeap(heap, false);
    EXPECT_EQ(heap.front().key.getKey(), -1);
    ReplacementSelection::replaceFront(heap, KeyContainer(0, true));
    EXPECT_EQ(heap.front().key.getKey(), 2);
    ReplacementSelection::replaceFront(heap, KeyContainer(1, true));
    EXPECT_EQ(heap.front().key.getKey(), 3);
    EXPECT_FALSE(heap.front().isMarked);
    // All marked: the next run starts with its least key.
    ReplacementSelection::replaceFront(heap, KeyContainer(-7, true));
    EXPECT_EQ(heap.front().key.getKey(), -7);
    EXPECT_TRUE(heap.front().isMarked);
}

TEST(FindLeastKey, FindsTheFirstOfTheLeastInContainerOrder)
{
    const std::vector<KeyContainer> aKey = {KeyContainer(-9, true), KeyContainer(4, false, 1),
                                            KeyContainer(2, false, 0), KeyContainer(2, false, 2),
                                            KeyContainer(-32768, true)};
    EXPECT_EQ(ReplacementSelection::findLeastKey(aKey, false), 2u);
    EXPECT_EQ(ReplacementSelection::findLeastKey({KeyContainer(7, true)}, false), 0u);
}

// The heap's layout against a reference heap (the standard library's):
// built by makeHeap and stepped by replaceFront, the same keys come out in
// the same order.
TEST(HeapSteps, MatchTheStandardHeapOnRandomStreams)
{
    for (size_t uPlaces : {1, 2, 3, 16, 1000})
    {
        SCOPED_TRACE(uPlaces);
        const std::vector<int16_t> aKey = KeyFile::makeKeys(uPlaces + 5000, KeyFile::Distribution::FewDistinct, 7);
        std::vector<KeyContainer> ours;
        for (size_t i = 0; i < uPlaces; ++i)
            ours.push_back(KeyContainer(aKey[i], i % 3 == 0));
        std::vector<KeyContainer> reference = ours;
        ReplacementSelection::makeHeap(ours, false);
        for (size_t i = 1; i < ours.size(); ++i)
        {
            const size_t iParent = (i - 1) / ReplacementSelection::HEAP_ARITY;
            ASSERT_FALSE(LessHeapContainerKey()(ours[iParent], ours[i])) << "node " << i;
        }
        std::make_heap(reference.begin(), reference.end(), LessHeapContainerKey());
        for (size_t i = uPlaces; i < aKey.size(); ++i)
        {
            ASSERT_EQ(ours.front().key.getKey(), reference.front().key.getKey()) << i;
            ASSERT_EQ(ours.front().isMarked, reference.front().isMarked) << i;
            const KeyContainer next(aKey[i], aKey[i] < ours.front().key.getKey());
            ReplacementSelection::replaceFront(ours, next);
            std::pop_heap(reference.begin(), reference.end(), LessHeapContainerKey());
            reference.back() = next;
            std::push_heap(reference.begin(), reference.end(), LessHeapContainerKey());
        }
    }
}

namespace
{
// Replacement selection as the textbook states it, on the delivered
// KeyContainer order and the standard library's heap: the runs, each a list
// of keys, that a heap of uPlaces makes from aKey.
std::vector<std::vector<int16_t>> referenceRuns(const std::vector<int16_t>& aKey, size_t uPlaces)
{
    std::vector<std::vector<int16_t>> aRun(1);
    std::vector<KeyContainer> heap;
    size_t iNext = 0;
    for (; iNext < aKey.size() && heap.size() < uPlaces; ++iNext)
        heap.push_back(KeyContainer(aKey[iNext], false));
    std::make_heap(heap.begin(), heap.end(), LessHeapContainerKey());
    while (!heap.empty())
    {
        std::pop_heap(heap.begin(), heap.end(), LessHeapContainerKey());
        const KeyContainer out = heap.back();
        heap.pop_back();
        if (out.isMarked)
        {
            // The least key is marked, so all are: the next run starts here.
            aRun.emplace_back();
            for (KeyContainer& container : heap)
                container.isMarked = false;
        }
        aRun.back().push_back(out.key.getKey());
        if (iNext < aKey.size())
        {
            // A key below the one just output belongs to the next run.
            heap.push_back(KeyContainer(aKey[iNext], aKey[iNext] < out.key.getKey()));
            std::push_heap(heap.begin(), heap.end(), LessHeapContainerKey());
            ++iNext;
        }
    }
    return aRun;
}

std::vector<int16_t> stream(KeyFile::Distribution distribution, size_t uCount, uint64_t uSeed)
{
    return KeyFile::makeKeys(uCount, distribution, uSeed);
}

// Streams that stress the order's edges: the extreme keys (where the
// rotation wraps), long stretches of equal keys, and keys equal to or just
// below what was most likely output last.
std::vector<int16_t> adversarial(size_t uCount, uint64_t uSeed)
{
    std::vector<int16_t> aKey(uCount);
    uint64_t uState = uSeed * 6364136223846793005ull + 1442695040888963407ull;
    int16_t previous = 0;
    for (size_t i = 0; i < uCount; ++i)
    {
        uState = uState * 6364136223846793005ull + 1442695040888963407ull;
        const unsigned uKind = unsigned(uState >> 60);
        const int16_t random = int16_t(uState >> 24);
        switch (uKind % 8)
        {
        case 0:
            aKey[i] = INT16_MIN;
            break;
        case 1:
            aKey[i] = INT16_MAX;
            break;
        case 2:
            aKey[i] = previous;
            break;
        case 3:
            aKey[i] = int16_t(previous == INT16_MIN ? previous : previous - 1);
            break;
        case 4:
            aKey[i] = int16_t(random % 3);
            break;
        default:
            aKey[i] = random;
            break;
        }
        previous = aKey[i];
    }
    return aKey;
}
}

// The 16-bit run-generation heap against the reference: every key out in
// the same order, runs ending at the same keys, and the heap's tail written
// as the end of the last run and, when marked keys are left, one more run.
// Places around the group size, and heaps deeper than the steps in flight.
TEST_F(RunGenerationTest, MakesTheSameRunsAsTheReferenceHeap)
{
    using KeyFile::Distribution;
    const struct
    {
        const char* sName;
        std::vector<int16_t> aKey;
    } STREAMS[] = {
        {"random", stream(Distribution::Random, 60000, 3)},
        {"few distinct", stream(Distribution::FewDistinct, 60000, 5)},
        {"equal", stream(Distribution::Equal, 5000, 1)},
        {"sorted", stream(Distribution::Sorted, 5000, 1)},
        {"reversed", stream(Distribution::Reversed, 30000, 1)},
        {"sawtooth", stream(Distribution::Sawtooth, 30000, 1)},
        {"adversarial", adversarial(60000, 9)},
        {"adversarial, other seed", adversarial(60000, 10)},
    };
    for (const auto& s : STREAMS)
    {
        for (size_t uPlaces : {1, 2, 15, 16, 17, 255, 256, 257, 273, 4097, 20000})
        {
            SCOPED_TRACE(std::string(s.sName) + ", " + std::to_string(uPlaces) + " places");
            const std::vector<std::vector<int16_t>> aExpected = referenceRuns(s.aKey, uPlaces);
            for (uint8_t uFiles : {2, 3})
            {
                const std::vector<std::deque<uint32_t>> aSizes = generate(s.aKey, uint32_t(uPlaces), uFiles);
                // Run j is on file j % uFiles.
                std::vector<std::vector<int16_t>> aFileKey(uFiles);
                for (uint8_t i = 0; i < uFiles; ++i)
                    aFileKey[i] = readFile("run" + std::to_string(i) + ".bin");
                std::vector<size_t> aOffset(uFiles, 0);
                size_t uRuns = 0;
                for (uint8_t i = 0; i < uFiles; ++i)
                    uRuns += aSizes[i].size();
                ASSERT_EQ(uRuns, aExpected.size());
                for (size_t j = 0; j < aExpected.size(); ++j)
                {
                    const size_t iFile = j % uFiles;
                    ASSERT_EQ(aSizes[iFile][j / uFiles], aExpected[j].size()) << "run " << j;
                    const std::vector<int16_t> aRun(aFileKey[iFile].begin() + std::ptrdiff_t(aOffset[iFile]),
                                                    aFileKey[iFile].begin() +
                                                        std::ptrdiff_t(aOffset[iFile] + aExpected[j].size()));
                    ASSERT_EQ(aRun, aExpected[j]) << "run " << j;
                    aOffset[iFile] += aExpected[j].size();
                }
            }
        }
    }
}

// The heap alone, stepped with keys chosen from what it just output (equal
// to it, just below it, the extremes): the same keys out as the reference
// heap, step by step, across many run ends. Steps fetch the last level's
// group and wait in a ring from 1058 places on; a step that goes down
// fewer levels at once leaves several rings, and one level only makes
// every start move the steps below the front on.
TEST(RunHeapSteps, GiveTheSameKeysAsTheReferenceHeapOnStreamsThatFollowTheOutput)
{
    const struct
    {
        size_t uPlaces;
        unsigned uAdmitDepth;  // 0: by the heap's size
    } CASES[] = {{1, 0},    {16, 0},   {17, 0},    {32, 0},    {33, 0},    {34, 0},    {300, 0},
                 {1057, 0}, {1058, 0}, {5000, 0},  {33825, 0}, {33826, 0}, {70000, 0}, {300, 1},
                 {5000, 1}, {5000, 2}, {70000, 1}, {70000, 2}, {70000, 3}};
    for (const auto& c : CASES)
    {
        const size_t uPlaces = c.uPlaces;
        SCOPED_TRACE(std::to_string(uPlaces) + " places, " + std::to_string(c.uAdmitDepth) + " levels at once");
        const std::vector<int16_t> aStart = adversarial(uPlaces, 77);
        ReplacementSelection::RunHeap ours(uPlaces);
        ours.setAdmitDepth(c.uAdmitDepth);
        std::vector<KeyContainer> reference;
        for (int16_t key : aStart)
        {
            ours.append(key);
            reference.push_back(KeyContainer(key, false));
        }
        ours.build(false);
        std::make_heap(reference.begin(), reference.end(), LessHeapContainerKey());
        size_t uMarked = 0;
        size_t uRunEnds = 0;
        uint64_t uState = 5;
        for (size_t uStep = 0; uStep < 20 * uPlaces + 2000; ++uStep)
        {
            const int16_t expected = reference.front().key.getKey();
            ASSERT_EQ(ours.front().getKey(), expected) << "step " << uStep;
            uState = uState * 6364136223846793005ull + 1442695040888963407ull;
            const int iChoice = int(uState >> 61);
            const int16_t next = iChoice == 0   ? expected
                                 : iChoice == 1 ? int16_t(expected == INT16_MIN ? INT16_MAX : expected - 1)
                                 : iChoice == 2 ? int16_t(expected == INT16_MAX ? expected : expected + 1)
                                 : iChoice == 3 ? INT16_MIN
                                 : iChoice == 4 ? INT16_MAX
                                                : int16_t(uState >> 20);
            ASSERT_EQ(ours.replaceFront(next).getKey(), expected) << "step " << uStep;
            const bool isMarked = next < expected;
            std::pop_heap(reference.begin(), reference.end(), LessHeapContainerKey());
            reference.back() = KeyContainer(next, isMarked);
            std::push_heap(reference.begin(), reference.end(), LessHeapContainerKey());
            if (isMarked && ++uMarked == uPlaces)
            {
                // A run ends: the reference clears its marks, ours needs nothing.
                for (KeyContainer& container : reference)
                    container.isMarked = false;
                uMarked = 0;
                ++uRunEnds;
            }
        }
        EXPECT_GT(uRunEnds, 2u);
    }
}

namespace
{
// The merge pass's order: the container order, equal keys by file.
struct LessHeapContainerKeyThenFile
{
    bool operator()(const KeyContainer& a, const KeyContainer& b) const
    {
        const LessHeapContainerKey isAfter;
        if (isAfter(a, b) || isAfter(b, a))
            return isAfter(a, b);
        return a.iFile > b.iFile;
    }
};
}

// The merge pass's heap, each key with its work file: the same keys and
// files out as the reference heap, across run ends, with many equal keys
// from different files.
TEST(MergeHeapSteps, GiveTheSameKeysAndFilesAsTheReferenceHeap)
{
    for (size_t uPlaces : {1, 3, 16, 17, 300, 5000, 70000})
    {
        SCOPED_TRACE(std::to_string(uPlaces) + " places");
        const std::vector<int16_t> aStart = adversarial(uPlaces, 78);
        ReplacementSelection::MergeHeap ours(uPlaces);
        std::vector<KeyContainer> reference;
        for (size_t i = 0; i < aStart.size(); ++i)
        {
            ours.append(aStart[i], uint8_t(i % 3));
            reference.push_back(KeyContainer(aStart[i], false, uint8_t(i % 3)));
        }
        ours.build(false);
        const LessHeapContainerKeyThenFile isAfter;
        std::make_heap(reference.begin(), reference.end(), isAfter);
        size_t uMarked = 0;
        size_t uRunEnds = 0;
        uint64_t uState = 11;
        for (size_t uStep = 0; uStep < 20 * uPlaces + 2000; ++uStep)
        {
            const KeyContainer expected = reference.front();
            const int16_t last = expected.key.getKey();
            uState = uState * 6364136223846793005ull + 1442695040888963407ull;
            const int iChoice = int(uState >> 61);
            const int16_t next = iChoice < 2    ? last
                                 : iChoice == 2 ? int16_t(last == INT16_MIN ? INT16_MAX : last - 1)
                                 : iChoice == 3 ? int16_t(uState >> 30 & 3)
                                                : int16_t(uState >> 20);
            const uint8_t iFile = uint8_t((uState >> 40) % 3);
            ASSERT_EQ(ours.replaceFront(next, iFile).getKey(), expected.key.getKey()) << "step " << uStep;
            ASSERT_EQ(ours.lastOutputFile(), expected.iFile) << "step " << uStep;
            const bool isMarked = next < expected.key.getKey();
            std::pop_heap(reference.begin(), reference.end(), isAfter);
            reference.back() = KeyContainer(next, isMarked, iFile);
            std::push_heap(reference.begin(), reference.end(), isAfter);
            if (isMarked && ++uMarked == uPlaces)
            {
                for (KeyContainer& container : reference)
                    container.isMarked = false;
                uMarked = 0;
                ++uRunEnds;
            }
        }
        EXPECT_GT(uRunEnds, 2u);
    }
}
