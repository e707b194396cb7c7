// The chunk sort on worker threads: it pumps while the workers sort, and a
// stop asked for meanwhile ends it within a few comparisons (or a piece),
// instead of after the whole sort. Cut by value, the pieces come out in
// order and make the sorted vector whatever the keys.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

#include "keyfiles/keyfile.h"
#include "keys/key.h"
#include "runtime/eventpump.h"
#include "runtime/parallelsort.h"
#include "runtime/sortfailure.h"
#include "runtime/sortsession.h"
#include "sortharness.h"

namespace
{
// The key order, counting its comparisons.
struct CountingOrder
{
    std::atomic<uint64_t>* pCount;
    bool operator()(Key key0, Key key1) const
    {
        pCount->fetch_add(1, std::memory_order_relaxed);
        return key0.getKey() < key1.getKey();
    }
};

std::vector<Key> randomKeys(size_t uCount)
{
    std::vector<Key> aKey;
    for (int16_t key : KeyFile::makeKeys(uCount, KeyFile::Distribution::Random, 51))
        aKey.push_back(key);
    return aKey;
}
}

namespace
{
// One standard sort per worker, each on its slice of aKey, as the chunk
// sort does with a range that will not cut.
void sortSlicesAbandonably(std::vector<Key>& aKey, CountingOrder isLess)
{
    const size_t uSlices = ParallelSort::workerCount();
    Key* const pData = aKey.data();
    std::atomic<bool> isAbandoned(false);
    ParallelSort::detail::runTasks(
        uSlices,
        [&](size_t i) {
            ParallelSort::detail::sortAbandonably(pData + aKey.size() * i / uSlices,
                                                  pData + aKey.size() * (i + 1) / uSlices, isLess, isAbandoned);
        },
        [](size_t) {}, isAbandoned, "cannot start a worker thread");
}
}

TEST(ParallelSortTest, AStopAbandonsTheWorkersSorts)
{
    const size_t KEYS = 4000000;
    std::atomic<uint64_t> uFullSort(0);
    std::vector<Key> aKey = randomKeys(KEYS);
    sortSlicesAbandonably(aKey, CountingOrder{&uFullSort});

    std::atomic<uint64_t> uStopped(0);
    aKey = randomKeys(KEYS);
    EventPump::setObserver([] { EventPump::requestStop(); });
    EXPECT_THROW(sortSlicesAbandonably(aKey, CountingOrder{&uStopped}), SortInterrupted);
    EventPump::setObserver(nullptr);
    EventPump::clearStop();
    // The first pump comes a pump period into the sort; the workers give up
    // at their next comparison after it, far from the end.
    EXPECT_LT(uStopped.load(), uFullSort.load() / 2) << uStopped.load() << " of " << uFullSort.load();
}

namespace
{
struct PiecesCase
{
    const char* sName;
    KeyFile::Distribution distribution;
    size_t uKeys;
};

// Sorts aKey in pieces and checks that the pieces came in order, back to
// back over the whole vector, each sorted, and make the keys sorted.
void expectSortedInPieces(std::vector<Key> aKey, const char* sName)
{
    std::vector<int16_t> aExpected;
    for (Key key : aKey)
        aExpected.push_back(key.getKey());
    std::sort(aExpected.begin(), aExpected.end());
    std::vector<int16_t> aWritten;
    const Key* pExpectedFirst = aKey.data();
    size_t uPieces = 0;
    ParallelSort::sortInPieces(aKey, ParallelSort::FunctionOrder<Key, CompareKeys>(),
                               [&](const Key* pFirst, const Key* pLast) {
                                   EXPECT_EQ(pFirst, pExpectedFirst) << sName << ": piece " << uPieces;
                                   pExpectedFirst = pLast;
                                   ++uPieces;
                                   for (const Key* pKey = pFirst; pKey != pLast; ++pKey)
                                       aWritten.push_back(pKey->getKey());
                               });
    EXPECT_EQ(pExpectedFirst, aKey.data() + aKey.size()) << sName;
    EXPECT_TRUE(aWritten == aExpected) << sName << ": " << uPieces << " pieces";
}
}

// Inputs that defeat a cut by value: one value throughout (no cut splits
// it), a few values (pivots land on runs of equal keys), presorted and
// reversed stretches; below one piece and across many.
TEST(ParallelSortTest, PiecesComeInOrderAndMakeTheSortedKeys)
{
    const size_t MANY = 3 * (size_t(1) << 20) + 12345;
    const PiecesCase aCase[] = {
        {"empty", KeyFile::Distribution::Random, 0},
        {"one piece", KeyFile::Distribution::Random, 1000},
        {"random", KeyFile::Distribution::Random, MANY},
        {"one value", KeyFile::Distribution::Equal, MANY},
        {"few values", KeyFile::Distribution::FewDistinct, MANY},
        {"sorted", KeyFile::Distribution::Sorted, MANY},
        {"reversed", KeyFile::Distribution::Reversed, MANY},
        {"sawtooth", KeyFile::Distribution::Sawtooth, MANY},
    };
    for (const PiecesCase& testCase : aCase)
    {
        std::vector<Key> aKey;
        for (int16_t key : KeyFile::makeKeys(testCase.uKeys, testCase.distribution, 7))
            aKey.push_back(key);
        expectSortedInPieces(aKey, testCase.sName);
    }
    // Two values, one of them once: the least is the only key below any
    // pivot a sample finds.
    std::vector<Key> aKey(MANY, Key(int16_t(5)));
    aKey[MANY / 3] = Key(int16_t(-3));
    expectSortedInPieces(aKey, "one outlier");
    // Mostly the least of three values: the pivot is the least key, nothing
    // lies below it, and the cut must split off the keys equal to it.
    const int16_t aPattern[] = {-1, -1, 1, -1, 0};
    for (size_t i = 0; i < MANY; ++i)
        aKey[i] = Key(aPattern[i % 5]);
    expectSortedInPieces(aKey, "mostly the least of three");
}

// A comparison that, past uGateAt comparisons, waits until the write has
// been called: the workers cannot finish the sort before the failure,
// however the threads are scheduled.
struct GatedOrder
{
    std::atomic<uint64_t>* pCount;
    uint64_t uGateAt;
    const std::atomic<bool>* pIsWriteCalled;
    bool operator()(Key key0, Key key1) const
    {
        if (pCount->fetch_add(1, std::memory_order_relaxed) == uGateAt)
        {
            while (!pIsWriteCalled->load())
                std::this_thread::yield();
        }
        return key0.getKey() < key1.getKey();
    }
};

TEST(ParallelSortTest, AStopOrAFailedWriteEndsTheSortInPieces)
{
    // One worker, so that the pieces are sorted one after the other.
    SortSession::Request oneWorker;
    oneWorker.uThreads = 1;
    const SortSession session(oneWorker);
    const size_t KEYS = 8000000;
    std::atomic<uint64_t> uFullSort(0);
    std::vector<Key> aKey = randomKeys(KEYS);
    EXPECT_GT(pumpsDuring(
                  [&] { ParallelSort::sortInPieces(aKey, CountingOrder{&uFullSort}, [](const Key*, const Key*) {}); }),
              0u);

    std::atomic<uint64_t> uStopped(0);
    aKey = randomKeys(KEYS);
    EventPump::setObserver([] { EventPump::requestStop(); });
    EXPECT_THROW(ParallelSort::sortInPieces(aKey, CountingOrder{&uStopped}, [](const Key*, const Key*) {}),
                 SortInterrupted);
    EventPump::setObserver(nullptr);
    EventPump::clearStop();
    EXPECT_LT(uStopped.load(), uFullSort.load() / 2) << uStopped.load() << " of " << uFullSort.load();

    // The first piece's write fails: the worker stops and the failure goes
    // on. The first piece takes far fewer comparisons than the gate's.
    std::atomic<uint64_t> uFailed(0);
    std::atomic<bool> isWriteCalled(false);
    aKey = randomKeys(KEYS);
    const GatedOrder gated{&uFailed, uFullSort.load() * 3 / 4, &isWriteCalled};
    EXPECT_THROW(ParallelSort::sortInPieces(aKey, gated,
                                            [&](const Key*, const Key*) {
                                                isWriteCalled = true;
                                                throw std::runtime_error("disk full");
                                            }),
                 std::runtime_error);
    EXPECT_LT(uFailed.load(), uFullSort.load()) << uFailed.load() << " of " << uFullSort.load();
}

// A cut that all the workers share gives the parts a cut on one worker
// gives: both non-empty, no key of the first above a key of the second,
// the keys of each range kept, and no cut of a range of one value; for
// one range and for several side by side, on inputs that put the pivot on
// the least key or on long stretches of equal keys.
TEST(ParallelSortTest, ASharedCutSplitsEachRangeByValueAndKeepsItsKeys)
{
    const size_t KEYS = 2 * (size_t(1) << 20) + 4321;
    const struct
    {
        const char* sName;
        KeyFile::Distribution distribution;
        size_t uRanges;
    } CASES[] = {
        {"random", KeyFile::Distribution::Random, 1},     {"random, three", KeyFile::Distribution::Random, 3},
        {"one value", KeyFile::Distribution::Equal, 1},   {"few values", KeyFile::Distribution::FewDistinct, 2},
        {"sorted", KeyFile::Distribution::Sorted, 1},     {"reversed", KeyFile::Distribution::Reversed, 3},
        {"sawtooth", KeyFile::Distribution::Sawtooth, 2}, {"mostly the least", KeyFile::Distribution::Random, 0},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sName);
        std::vector<Key> aKey;
        if (testCase.uRanges != 0)
        {
            for (int16_t key : KeyFile::makeKeys(KEYS, testCase.distribution, 13))
                aKey.push_back(key);
        }
        else
        {
            // The pivot is the least key and nothing lies below it: the
            // keys equal to it are split off instead.
            const int16_t aPattern[] = {-1, -1, 1, -1, 0};
            for (size_t i = 0; i < KEYS; ++i)
                aKey.push_back(aPattern[i % 5]);
        }
        const size_t uRanges = std::max<size_t>(testCase.uRanges, 1);
        std::vector<ParallelSort::detail::SharedCut<Key> > aCut;
        std::vector<std::vector<int16_t> > aBefore;
        for (size_t r = 0; r < uRanges; ++r)
        {
            Key* pFirst = aKey.data() + aKey.size() * r / uRanges;
            Key* pLast = aKey.data() + aKey.size() * (r + 1) / uRanges;
            aCut.push_back(ParallelSort::detail::SharedCut<Key>{pFirst, pLast, nullptr});
            aBefore.emplace_back();
            for (const Key* pKey = pFirst; pKey != pLast; ++pKey)
                aBefore.back().push_back(pKey->getKey());
            std::sort(aBefore.back().begin(), aBefore.back().end());
        }
        std::atomic<bool> isAbandoned(false);
        ParallelSort::detail::cutShared(aCut, ParallelSort::FunctionOrder<Key, CompareKeys>(), isAbandoned,
                                        "cannot start a worker thread");
        for (size_t r = 0; r < uRanges; ++r)
        {
            const ParallelSort::detail::SharedCut<Key>& cut = aCut[r];
            std::vector<int16_t> aAfter;
            for (const Key* pKey = cut.pFirst; pKey != cut.pLast; ++pKey)
                aAfter.push_back(pKey->getKey());
            std::sort(aAfter.begin(), aAfter.end());
            EXPECT_TRUE(aAfter == aBefore[r]) << "range " << r << " lost or gained keys";
            const bool isOneValue = aBefore[r].front() == aBefore[r].back();
            if (isOneValue)
            {
                EXPECT_EQ(cut.pMiddle, nullptr) << "range " << r;
                continue;
            }
            ASSERT_NE(cut.pMiddle, nullptr) << "range " << r;
            ASSERT_GT(cut.pMiddle, cut.pFirst) << "range " << r;
            ASSERT_LT(cut.pMiddle, cut.pLast) << "range " << r;
            const Key* pFirstMost = std::max_element(cut.pFirst, cut.pMiddle, CompareKeys);
            const Key* pSecondLeast = std::min_element(cut.pMiddle, cut.pLast, CompareKeys);
            EXPECT_LE(pFirstMost->getKey(), pSecondLeast->getKey()) << "range " << r;
        }
    }
}
