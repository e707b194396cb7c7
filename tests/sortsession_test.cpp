// A sort's services as one value: what a session records is its own, from
// any thread; its facts are what the front end asked; the one before comes
// back after it, and the last sort's figures stay readable.
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "runtime/eventpump.h"
#include "runtime/runledger.h"
#include "runtime/sortcounters.h"
#include "runtime/sortprogress.h"
#include "runtime/sortsession.h"
#include "runtime/workercount.h"

namespace
{
SortSession::Request counted(unsigned uThreads)
{
    SortSession::Request request;
    request.isCountedByFrontEnd = true;
    request.uThreads = uThreads;
    return request;
}

// What a sort records, a little of each kind.
void recordASort(uint64_t uKeys)
{
    IoCount::addRead(uKeys);
    IoCount::addWritten(uKeys);
    SortStatistics::setInitialRuns(3);
    SortStatistics::addPass();
    RunLedger::beginSort(10);
    RunLedger::addPartitionStep(0, uKeys, 10);
    SortProgress::beginStage(SortProgress::Stage::RunGeneration, 0, 0, 2 * uKeys);
    // One real pump: a period has passed since the last.
    std::this_thread::sleep_for(std::chrono::milliseconds(EventPump::PUMP_PERIOD_MS + 1));
    EventPump::pumpIfDue();
}
}

TEST(SortSessionTest, EachSessionRecordsItsOwnAndTheOneBeforeComesBack)
{
    SortStatistics::reset();
    RunLedger::reset();
    EXPECT_FALSE(SortSession::current().request().isCountedByFrontEnd);
    recordASort(7);
    {
        const SortSession outer(counted(1));
        EXPECT_TRUE(SortSession::current().request().isCountedByFrontEnd);
        EXPECT_EQ(ParallelSort::workerCount(), 1u);
        // A new session starts with nothing recorded.
        EXPECT_EQ(SortStatistics::figures().uKeysRead, 0u);
        EXPECT_TRUE(RunLedger::current().isEmpty());
        EXPECT_EQ(SortProgress::current().stage, SortProgress::Stage::None);
        EXPECT_EQ(EventPump::pumpCount(), 0u);
        recordASort(100);
        {
            const SortSession inner{SortSession::Request()};
            EXPECT_FALSE(SortSession::current().request().isCountedByFrontEnd);
            EXPECT_EQ(ParallelSort::workerCount(), ParallelSort::affinityCount());
            recordASort(5);
            recordASort(5);
            EXPECT_EQ(EventPump::pumpCount(), 2u);
        }
        // The inner one's records were its own.
        EXPECT_EQ(SortStatistics::figures().uKeysRead, 100u);
        EXPECT_EQ(SortStatistics::figures().uPasses, 1u);
        ASSERT_EQ(RunLedger::current().aDepth.size(), 1u);
        EXPECT_EQ(RunLedger::current().aDepth[0].uKeys, 100u);
        EXPECT_EQ(SortProgress::current().uKeysTotal, 200u);
        EXPECT_EQ(EventPump::pumpCount(), 1u);
    }
    // The outermost session's records stay readable as the last sort's;
    // its facts went with it.
    EXPECT_FALSE(SortSession::current().request().isCountedByFrontEnd);
    EXPECT_EQ(ParallelSort::workerCount(), ParallelSort::affinityCount());
    EXPECT_EQ(SortStatistics::figures().uKeysRead, 100u);
    EXPECT_EQ(SortStatistics::figures().uKeysWritten, 100u);
    EXPECT_EQ(SortStatistics::figures().uInitialRuns, 3u);
    EXPECT_EQ(RunLedger::current().uCapacity, 10u);
    EXPECT_EQ(EventPump::pumpCount(), 1u);
    SortProgress::reset();
}

// A stop asked before a sort, or left by one, is not the next sort's; a
// session within a sort keeps the sort's.
TEST(SortSessionTest, AStopBelongsToTheSortItWasAskedOf)
{
    EventPump::requestStop();
    {
        const SortSession sort(counted(1));
        EXPECT_FALSE(EventPump::isStopRequested());
        EventPump::requestStop();
        {
            const SortSession inner{SortSession::Request()};
            EXPECT_TRUE(EventPump::isStopRequested());
        }
        EXPECT_TRUE(EventPump::isStopRequested());
    }
    EXPECT_FALSE(EventPump::isStopRequested());
}

// Workers count the keys they move into the sort's session at once.
TEST(SortSessionTest, WorkersCountIntoTheSessionOfTheSort)
{
    const SortSession session(counted(4));
    const unsigned uWorkers = 4;
    const uint64_t uBlocks = 100000;
    std::vector<std::thread> aWorker;
    for (unsigned w = 0; w < uWorkers; ++w)
        aWorker.emplace_back([&] {
            for (uint64_t i = 0; i < uBlocks; ++i)
            {
                IoCount::addRead(2);
                IoCount::addWritten(1);
                if (i % 1000 == 0)
                    SortStatistics::addPass();
            }
        });
    for (std::thread& worker : aWorker)
        worker.join();
    const SortStatistics::Figures figures = SortStatistics::figures();
    EXPECT_EQ(figures.uKeysRead, 2 * uWorkers * uBlocks);
    EXPECT_EQ(figures.uKeysWritten, uWorkers * uBlocks);
    EXPECT_EQ(figures.uPasses, uWorkers * uBlocks / 1000);
}
