// The stages a sort reports while it runs, against figures known before it
// starts: the multiway merge's pass count, keys per stage, and keys moved.
#include <gtest/gtest.h>

#include <chrono>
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

// Each job hands back its stages' times and keys: named as the method goes
// (run generation then passes or phases; partition steps from 1), timed
// within the job's own time, and moving between them every key the
// figures count.
TEST_F(SortProgressTest, JobsTimeTheirStagesWithinTheSortAndCountEveryKeyMoved)
{
    const struct
    {
        SortJob::Method method;
        SortProgress::Stage firstStage;
        SortProgress::Stage laterStage;
    } CASES[] = {
        {SortJob::Method::Multiway, SortProgress::Stage::RunGeneration, SortProgress::Stage::MergePass},
        {SortJob::Method::ReplacementSelection, SortProgress::Stage::RunGeneration, SortProgress::Stage::MergePass},
        {SortJob::Method::Polyphase, SortProgress::Stage::RunGeneration, SortProgress::Stage::MergePhase},
        {SortJob::Method::Quicksort, SortProgress::Stage::Partition, SortProgress::Stage::Partition},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(SortJob::methodName(testCase.method));
        writeFile("input.bin", KeyFile::makeKeys(5000, KeyFile::Distribution::Random, 43));
        const auto start = std::chrono::steady_clock::now();
        const SortJob::Outcome outcome = SortJob::run(testCase.method, "input.bin", 5000, 400, 16);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
        ASSERT_GT(outcome.aStage.size(), 2u);
        EXPECT_EQ(outcome.aStage.front().stage, testCase.firstStage);
        uint64_t uRead = 0;
        uint64_t uWritten = 0;
        double stageSeconds = 0.0;
        for (size_t i = 0; i < outcome.aStage.size(); ++i)
        {
            const SortProgress::StageTime& time = outcome.aStage[i];
            SCOPED_TRACE(i);
            if (i > 0)
            {
                EXPECT_EQ(time.stage, testCase.laterStage);
            }
            // Steps count from 1, run generation is step 0.
            EXPECT_EQ(time.uStep, testCase.firstStage == SortProgress::Stage::RunGeneration ? i : i + 1);
            EXPECT_GE(time.seconds, 0.0);
            uRead += time.uKeysRead;
            uWritten += time.uKeysWritten;
            stageSeconds += time.seconds;
        }
        EXPECT_EQ(uRead, outcome.figures.uKeysRead);
        EXPECT_EQ(uWritten, outcome.figures.uKeysWritten);
        EXPECT_LE(stageSeconds, SortJob::sortingSeconds(seconds, outcome.figures));
        // Summed in another order: equal to rounding.
        EXPECT_NEAR(SortJob::firstStageSeconds(outcome.aStage) + SortJob::laterStagesSeconds(outcome.aStage),
                    stageSeconds, 1e-9);
        // A stage that ended is taken once: the next job starts afresh.
        EXPECT_TRUE(SortProgress::takeStageTimes().empty());
    }
}

// A quicksort's steps go together by powers of two; other stages stay
// one a row.
TEST(SortJobStageGroups, QuicksortStepsGoTogetherByPowersOfTwo)
{
    std::vector<SortProgress::StageTime> aStep;
    for (uint64_t uStep = 1; uStep <= 10; ++uStep)
    {
        SortProgress::StageTime time;
        time.stage = SortProgress::Stage::Partition;
        time.uStep = uStep;
        time.seconds = 1.0;
        time.uKeysRead = uStep;
        time.uKeysWritten = 2 * uStep;
        aStep.push_back(time);
    }
    const std::vector<SortJob::StageGroup> aGroup = SortJob::groupStages(aStep);
    const struct
    {
        uint64_t uFirst, uLast, uRead;
        double seconds;
    } EXPECTED[] = {{1, 1, 1, 1.0}, {2, 3, 5, 2.0}, {4, 7, 22, 4.0}, {8, 10, 27, 3.0}};
    ASSERT_EQ(aGroup.size(), 4u);
    for (size_t i = 0; i < aGroup.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(aGroup[i].uFirstStep, EXPECTED[i].uFirst);
        EXPECT_EQ(aGroup[i].uLastStep, EXPECTED[i].uLast);
        EXPECT_EQ(aGroup[i].uKeysRead, EXPECTED[i].uRead);
        EXPECT_EQ(aGroup[i].uKeysWritten, 2 * EXPECTED[i].uRead);
        EXPECT_DOUBLE_EQ(aGroup[i].seconds, EXPECTED[i].seconds);
    }

    std::vector<SortProgress::StageTime> aMerge(3);
    aMerge[0].stage = SortProgress::Stage::RunGeneration;
    for (uint64_t i = 1; i < 3; ++i)
    {
        aMerge[i].stage = SortProgress::Stage::MergePass;
        aMerge[i].uStep = i;
    }
    EXPECT_EQ(SortJob::groupStages(aMerge).size(), 3u);
}
