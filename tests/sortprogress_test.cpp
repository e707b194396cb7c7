// The stages a sort reports while it runs, against figures known before it
// starts: the multiway merge's pass count, keys per stage, and keys moved.
#include <gtest/gtest.h>

#include <vector>

#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "runtime/sortprogress.h"
#include "testfiles.h"

namespace
{
std::vector<SortProgress::State> aFinished;

void recordStage(const SortProgress::State& finished)
{
    aFinished.push_back(finished);
}
}

class SortProgressTest : public WorkingDirectoryTest
{
protected:
    void SetUp() override
    {
        WorkingDirectoryTest::SetUp();
        aFinished.clear();
        SortProgress::setStageObserver(recordStage);
    }
    void TearDown() override
    {
        SortProgress::setStageObserver(nullptr);
        WorkingDirectoryTest::TearDown();
    }

    // Sorts uKeys random keys and returns the keys the sort moved in all.
    uint64_t sort(SortJob::Method method, uint32_t uKeys, uint32_t uMemorySize, uint32_t uBufferSize)
    {
        writeFile("input.bin", KeyFile::makeKeys(uKeys, KeyFile::Distribution::Random, 41));
        const SortJob::Outcome outcome = SortJob::run(method, "input.bin", uKeys, uMemorySize, uBufferSize);
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
        return outcome.figures.uKeysRead + outcome.figures.uKeysWritten;
    }
};

// N = 1000 keys in chunks of S = 10: ceil(log3(100)) = 5 merge passes, each
// stage reading and writing every key once, and the sort's total known
// from the start.
TEST_F(SortProgressTest, MultiwayReportsRunGenerationThenEveryPassOfAKnownCount)
{
    const uint64_t uMoved = sort(SortJob::Method::Multiway, 1000, 20, 1);
    ASSERT_EQ(aFinished.size(), 6u);
    EXPECT_EQ(aFinished[0].stage, SortProgress::Stage::RunGeneration);
    uint64_t uSum = 0;
    for (size_t i = 0; i < aFinished.size(); ++i)
    {
        SCOPED_TRACE(i);
        if (i > 0)
        {
            EXPECT_EQ(aFinished[i].stage, SortProgress::Stage::MergePass);
            EXPECT_EQ(aFinished[i].uStep, i);
            EXPECT_EQ(aFinished[i].uSteps, 5u);
        }
        EXPECT_EQ(aFinished[i].uKeysTotal, 2000u);
        EXPECT_EQ(aFinished[i].uKeysDone, 2000u);
        EXPECT_EQ(SortProgress::stagePercent(aFinished[i]), 100);
        EXPECT_EQ(aFinished[i].uSortKeysTotal, 12000u);
        uSum += aFinished[i].uKeysDone;
    }
    EXPECT_EQ(uSum, uMoved);
}

// Replacement selection cannot tell its passes in advance; the quicksort
// not its steps. Each stage still ends with every key it moves counted.
TEST_F(SortProgressTest, UnknownCountsStayUnknownAndStagesSumToTheKeysMoved)
{
    const struct
    {
        SortJob::Method method;
        SortProgress::Stage stage;
    } CASES[] = {
        {SortJob::Method::ReplacementSelection, SortProgress::Stage::MergePass},
        {SortJob::Method::Quicksort, SortProgress::Stage::Partition},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(SortJob::methodName(testCase.method));
        aFinished.clear();
        const uint64_t uMoved = sort(testCase.method, 5000, 400, 16);
        ASSERT_GT(aFinished.size(), 2u);
        uint64_t uSum = 0;
        uint64_t uStep = 0;
        for (const SortProgress::State& state : aFinished)
        {
            EXPECT_EQ(state.uSteps, 0u);
            EXPECT_EQ(state.uSortKeysTotal, 0u);
            if (state.stage == testCase.stage)
            {
                EXPECT_EQ(state.uStep, ++uStep);
            }
            uSum += state.uKeysDone;
        }
        EXPECT_EQ(uSum, uMoved);
    }
}

// The polyphase merge announces the plan's phase count and counts each
// phase's keys from its run tables.
TEST_F(SortProgressTest, PolyphaseReportsThePlansPhases)
{
    const uint64_t uMoved = sort(SortJob::Method::Polyphase, 20000, 100, 8);
    ASSERT_GT(aFinished.size(), 2u);
    EXPECT_EQ(aFinished[0].stage, SortProgress::Stage::RunGeneration);
    const uint64_t uPhases = aFinished.size() - 1;
    uint64_t uSum = aFinished[0].uKeysDone;
    for (size_t i = 1; i < aFinished.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(aFinished[i].stage, SortProgress::Stage::MergePhase);
        EXPECT_EQ(aFinished[i].uStep, i);
        EXPECT_EQ(aFinished[i].uSteps, uPhases);
        // Read-ahead may take a block more than the phase merges.
        EXPECT_GE(aFinished[i].uKeysDone, aFinished[i].uKeysTotal);
        uSum += aFinished[i].uKeysDone;
    }
    EXPECT_EQ(uSum, uMoved);
}
