// The chunk sort on worker threads: it pumps while the workers sort, and a
// stop asked for meanwhile ends it within a few comparisons, instead of
// after the whole sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "keyfiles/keyfile.h"
#include "keys/key.h"
#include "runtime/eventpump.h"
#include "runtime/parallelsort.h"
#include "runtime/sortfailure.h"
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

TEST(ParallelSortTest, AStopAbandonsTheWorkersSorts)
{
    const size_t KEYS = 4000000;
    std::atomic<uint64_t> uFullSort(0);
    std::vector<Key> aKey = randomKeys(KEYS);
    ParallelSort::sortSlices(aKey, CountingOrder{&uFullSort});

    std::atomic<uint64_t> uStopped(0);
    aKey = randomKeys(KEYS);
    EventPump::setObserver([] { EventPump::requestStop(); });
    EXPECT_THROW(ParallelSort::sortSlices(aKey, CountingOrder{&uStopped}), SortInterrupted);
    EventPump::setObserver(nullptr);
    EventPump::clearStop();
    // The first pump comes a pump period into the sort; the workers give up
    // at their next comparison after it, far from the end.
    EXPECT_LT(uStopped.load(), uFullSort.load() / 2) << uStopped.load() << " of " << uFullSort.load();
}

// The stage that used to block: the chunk sort pumps while its workers
// sort, and the slices it leaves merge into the sorted keys.
TEST(ParallelSortTest, PumpsWhileTheWorkersSortAndTheSlicesMergeInOrder)
{
    std::vector<Key> aKey;
    for (int16_t key : KeyFile::makeKeys(8000000, KeyFile::Distribution::Random, 21))
        aKey.push_back(key);
    std::vector<size_t> aBound;
    EXPECT_GT(pumpsDuring([&] { aBound = ParallelSort::sortSlices(aKey, CompareKeys); }), 0u);
    const auto isLess = [](Key key0, Key key1) { return key0.getKey() < key1.getKey(); };
    ParallelSort::SliceMerger<Key, decltype(isLess)> merger(aKey, aBound, isLess);
    std::vector<int16_t> aMerged;
    Key key;
    while (merger.next(key))
        aMerged.push_back(key.getKey());
    EXPECT_EQ(aMerged.size(), aKey.size());
    EXPECT_TRUE(std::is_sorted(aMerged.begin(), aMerged.end()));
}
