// The chunk sort on worker threads: a stop asked for while the workers sort
// ends it within a few comparisons, instead of after the whole sort.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "keyfiles/keyfile.h"
#include "keys/key.h"
#include "runtime/eventpump.h"
#include "runtime/parallelsort.h"
#include "runtime/sortfailure.h"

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
