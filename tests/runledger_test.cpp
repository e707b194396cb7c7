// The ledger of runs: a file's entry from its run table, and the ledger's
// trip as bytes from a comparison's child to its parent, which must take
// nothing but a whole ledger.
#include <deque>
#include <gtest/gtest.h>
#include <vector>

#include "runtime/runledger.h"

namespace
{
RunLedger::Ledger sampleLedger()
{
    RunLedger::Ledger ledger;
    ledger.uCapacity = 16;
    RunLedger::StageRuns generation;
    generation.stage = SortProgress::Stage::RunGeneration;
    generation.aFile = {RunLedger::fileRuns(0, {16, 0, 16, 4}), RunLedger::fileRuns(1, {16, 16})};
    RunLedger::StageRuns phase;
    phase.stage = SortProgress::Stage::MergePhase;
    phase.uStep = 1;
    phase.aFile = {RunLedger::fileRuns(2, {32, 36})};
    ledger.aStage = {generation, phase};
    RunLedger::DepthSteps depth;
    depth.uDepth = 0;
    depth.uSteps = 1;
    depth.uKeys = 100;
    depth.uAreaCapacity = 3;
    ledger.aDepth = {depth};
    return ledger;
}

void expectSameLedger(const RunLedger::Ledger& a, const RunLedger::Ledger& b)
{
    EXPECT_EQ(RunLedger::toBytes(a), RunLedger::toBytes(b));
    ASSERT_EQ(a.aStage.size(), b.aStage.size());
    for (size_t s = 0; s < a.aStage.size(); ++s)
    {
        EXPECT_EQ(a.aStage[s].stage, b.aStage[s].stage);
        EXPECT_EQ(a.aStage[s].runs(), b.aStage[s].runs());
        EXPECT_EQ(a.aStage[s].keys(), b.aStage[s].keys());
    }
}
}

// Dummy runs (length 0, the polyphase's) are counted apart and take no part
// in the fewest, average and most keys.
TEST(RunLedgerTest, AFilesEntryCountsItsRunsAndDummies)
{
    const RunLedger::FileRuns file = RunLedger::fileRuns(4, std::deque<uint32_t>{0, 16, 4, 0, 28});
    EXPECT_EQ(file.iFile, 4u);
    EXPECT_EQ(file.uRuns, 3u);
    EXPECT_EQ(file.uDummyRuns, 2u);
    EXPECT_EQ(file.uKeys, 48u);
    EXPECT_EQ(file.uFewestKeys, 4u);
    EXPECT_EQ(file.uMostKeys, 28u);
    EXPECT_DOUBLE_EQ(file.averageKeys(), 16.0);

    const RunLedger::FileRuns empty = RunLedger::fileRuns(0, std::deque<uint32_t>{});
    EXPECT_EQ(empty.uRuns, 0u);
    EXPECT_EQ(empty.uFewestKeys, 0u);
    EXPECT_DOUBLE_EQ(empty.averageKeys(), 0.0);
}

// Steps at a depth add up; a deeper step before any shallower one (which
// cannot happen in a sort) still finds its row.
TEST(RunLedgerTest, StepsAddUpByDepth)
{
    RunLedger::beginSort(3);
    RunLedger::addPartitionStep(0, 100, 3);
    RunLedger::addPartitionStep(1, 60, 3);
    RunLedger::addPartitionStep(1, 37, 3);
    RunLedger::addPartitionStep(3, 5, 3);
    const RunLedger::Ledger ledger = RunLedger::take();
    EXPECT_EQ(ledger.uCapacity, 3u);
    ASSERT_EQ(ledger.aDepth.size(), 4u);
    EXPECT_EQ(ledger.aDepth[1].uSteps, 2u);
    EXPECT_EQ(ledger.aDepth[1].uKeys, 97u);
    EXPECT_EQ(ledger.aDepth[2].uSteps, 0u);
    EXPECT_EQ(ledger.aDepth[3].uDepth, 3u);
    // Taken is forgotten.
    EXPECT_TRUE(RunLedger::current().isEmpty());
    EXPECT_EQ(RunLedger::current().uCapacity, 0u);
}

TEST(RunLedgerTest, ALedgerGoesThroughBytesWhole)
{
    const RunLedger::Ledger ledger = sampleLedger();
    RunLedger::Ledger read;
    ASSERT_TRUE(RunLedger::fromBytes(RunLedger::toBytes(ledger), read));
    expectSameLedger(read, ledger);
    EXPECT_EQ(read.aStage[0].aFile[0].uDummyRuns, 1u);
    EXPECT_EQ(read.aDepth[0].uAreaCapacity, 3u);
}

// Bytes cut short, with a byte too many, with a stage out of range or with
// a list length larger than the bytes could hold are refused, and leave
// the ledger given as it was.
TEST(RunLedgerTest, BytesThatAreNotAWholeLedgerAreRefused)
{
    const std::vector<unsigned char> aByte = RunLedger::toBytes(sampleLedger());
    std::vector<std::vector<unsigned char>> aDamaged;
    aDamaged.push_back(std::vector<unsigned char>(aByte.begin(), aByte.end() - 1));
    aDamaged.push_back(std::vector<unsigned char>(aByte.begin(), aByte.begin() + 8));
    aDamaged.push_back(aByte);
    aDamaged.back().push_back(0);
    // The first stage's kind, after the capacity and the stage count.
    aDamaged.push_back(aByte);
    aDamaged.back()[16] = 0x7f;
    // The stage count.
    aDamaged.push_back(aByte);
    aDamaged.back()[15] = 0x7f;
    aDamaged.push_back({});
    for (const std::vector<unsigned char>& aBad : aDamaged)
    {
        RunLedger::Ledger kept = sampleLedger();
        EXPECT_FALSE(RunLedger::fromBytes(aBad, kept)) << aBad.size();
        expectSameLedger(kept, sampleLedger());
    }
}
