// The stages a sort reports while it runs, against figures known before it
// starts: the multiway merge's pass count, keys per stage, and keys moved;
// the whole sort's size once each method knows its work left, and the time
// left it gives on a fixed clock.
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

#include "jobs/methods.h"
#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "runtime/sortcounters.h"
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

// Replacement selection knows its passes once its runs are made: a
// balanced three-way merge's, and with them every key it moves. The
// polyphase knows its phases and keys from its plan once its runs are
// dealt: the plan's schedule, run on the tables, counts what each phase
// then counts from its own. Each stage still ends with every key it moves
// counted.
TEST_F(SortProgressTest, MergesKnowTheirWholeSortOnceTheirRunsAreMade)
{
    const uint64_t uMoved = sort(SortJob::Method::ReplacementSelection, 5000, 400, 16);
    ASSERT_GT(aFinished.size(), 2u);
    EXPECT_EQ(aFinished[0].stage, SortProgress::Stage::RunGeneration);
    const uint64_t uPasses = aFinished.size() - 1;
    uint64_t uSum = aFinished[0].uKeysDone;
    for (size_t i = 1; i < aFinished.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(aFinished[i].stage, SortProgress::Stage::MergePass);
        EXPECT_EQ(aFinished[i].uStep, i);
        EXPECT_EQ(aFinished[i].uSteps, uPasses);
        EXPECT_EQ(aFinished[i].uSortKeysTotal, 2 * 5000 * (1 + uPasses));
        EXPECT_FALSE(aFinished[i].isSortTotalEstimated);
        uSum += aFinished[i].uKeysDone;
    }
    EXPECT_EQ(uSum, uMoved);
    // What a buffer reads ahead at most is all the total leaves out.
    EXPECT_NEAR(double(uMoved), double(2 * 5000 * (1 + uPasses)), 16.0);

    aFinished.clear();
    sort(SortJob::Method::Polyphase, 20000, 100, 8);
    ASSERT_GT(aFinished.size(), 2u);
    uint64_t uPlanned = aFinished[0].uKeysDone;
    for (size_t i = 1; i < aFinished.size(); ++i)
        uPlanned += aFinished[i].uKeysTotal;
    for (size_t i = 1; i < aFinished.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(aFinished[i].uSortKeysTotal, uPlanned);
        EXPECT_FALSE(aFinished[i].isSortTotalEstimated);
    }
}

// The quicksort's total is an estimate from its stretches still to
// partition, renewed at every step: never below what it has moved, close
// to the keys it moves from its first step on random keys, and equal to
// them once the last step is done.
TEST_F(SortProgressTest, TheQuicksortsEstimateFollowsItsStepsToTheKeysMoved)
{
    const uint64_t uMoved = sort(SortJob::Method::Quicksort, 50000, 400, 16);
    ASSERT_GT(aFinished.size(), 2u);
    for (size_t i = 0; i < aFinished.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(aFinished[i].stage, SortProgress::Stage::Partition);
        EXPECT_EQ(aFinished[i].uSteps, 0u);
        EXPECT_TRUE(aFinished[i].isSortTotalEstimated);
        EXPECT_GE(aFinished[i].uSortKeysTotal, aFinished[i].uSortKeysDone);
    }
    EXPECT_NEAR(double(aFinished.front().uSortKeysTotal), double(uMoved), 0.05 * double(uMoved));
    EXPECT_EQ(aFinished.back().uSortKeysDone, uMoved);
    EXPECT_EQ(aFinished.back().uSortKeysTotal, uMoved);
}

// The estimate by hand, with an area of 101 keys (100 settle in a step):
// 1000 keys move 2000, then 2 * 450, 4 * 175 and 8 * 37.5 keys are read
// and written, 5800 in all. A step that leaves pieces of 100 and 800 keys
// puts them in its place: 100 fit the area (200), 800 move 1600, then 2 *
// 350, 4 * 125 and 8 * 12.5 (4200). After 2000 keys, 6400 are expected:
// 31.2% done, and on a clock that read 10 s, 22 s left.
TEST(SortProgressEstimate, TheQuicksortsEstimateTakesThePiecesEachStepLeaves)
{
    const struct
    {
        uint64_t uKeys;
        uint64_t uArea;
        uint64_t uMoves;
    } CASES[] = {
        {0, 101, 0},
        {1, 101, 0},
        {2, 101, 4},
        {100, 101, 200},
        {101, 101, 202},
        {800, 101, 4200},
        {1000, 101, 5800},
        // The smallest area settles a key a step: 5 keys, then two pieces
        // of 2.
        {5, 2, 10 + 2 * 4},
    };
    for (const auto& testCase : CASES)
        EXPECT_EQ(SortProgress::expectedPartitionMoves(testCase.uKeys, testCase.uArea), testCase.uMoves)
            << testCase.uKeys << " keys, an area of " << testCase.uArea;

    IoCount::reset();
    SortProgress::reset();
    SortProgress::beginPartitions(1000, 101);
    SortProgress::beginStage(SortProgress::Stage::Partition, 1, 0, 2000);
    EXPECT_EQ(SortProgress::current().uSortKeysTotal, 5800u);
    EXPECT_TRUE(SortProgress::current().isSortTotalEstimated);
    IoCount::addRead(1000);
    IoCount::addWritten(1000);
    SortProgress::partitioned(1000, 100, 800);
    const SortProgress::State state = SortProgress::current();
    EXPECT_EQ(state.uSortKeysDone, 2000u);
    EXPECT_EQ(state.uSortKeysTotal, 6400u);
    EXPECT_EQ(SortProgress::sortPerMille(state), 312);
    EXPECT_EQ(SortProgress::secondsLeft(state, 10.0), 22);
    SortProgress::reset();
    EXPECT_FALSE(SortProgress::current().isSortTotalEstimated);
    EXPECT_EQ(SortProgress::current().uSortKeysTotal, 0u);
    IoCount::reset();
}

// The passes of a balanced merge, counted in integers at the powers.
TEST(SortProgressEstimate, ABalancedMergesPassesFromItsRuns)
{
    const struct
    {
        uint64_t uRuns;
        uint64_t uPasses;
    } CASES[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {9, 2}, {10, 3}, {27, 3}, {28, 4}, {3486784401u, 20}};
    for (const auto& testCase : CASES)
        EXPECT_EQ(SortProgress::mergePasses(testCase.uRuns, 3), testCase.uPasses) << testCase.uRuns;
}

// On a fixed clock, one second for every thousand keys moved, the time
// left as each stage ends is the clock's own: to the second for the merges
// once their runs are made, within a twentieth for the quicksort's estimate
// halfway through. Before the merges' runs are made, none is given, and
// the share done is the stage's alone.
TEST_F(SortProgressTest, TheTimeLeftOfEachMethodOnAFixedClock)
{
    // Sizes that give each method several stages; a method missing here
    // fails rather than goes untimed.
    const struct
    {
        SortJob::Method method;
        uint32_t uKeys;
        uint32_t uMemorySize;
    } SIZES[] = {
        {SortJob::Method::Multiway, 5000, 400},
        {SortJob::Method::ReplacementSelection, 5000, 400},
        {SortJob::Method::Polyphase, 20000, 100},
        {SortJob::Method::Quicksort, 50000, 400},
    };
    for (SortJob::Method method : SortJob::ALL_METHODS)
    {
        SCOPED_TRACE(SortJob::methodName(method));
        const auto size = std::find_if(std::begin(SIZES), std::end(SIZES),
                                       [method](const auto& entry) { return entry.method == method; });
        if (size == std::end(SIZES))
        {
            ADD_FAILURE() << SortJob::methodName(method) << " has no size to sort here";
            continue;
        }
        aFinished.clear();
        const uint64_t uMoved = sort(method, size->uKeys, size->uMemorySize, 16);
        ASSERT_FALSE(aFinished.empty());
        // Partition steps leave stretches whose steps are not known ahead:
        // their total is an estimate.
        const bool isEstimate = SortJob::methodRow(method).stepStage == SortProgress::Stage::Partition;
        bool isHalfwayChecked = false;
        for (size_t i = 0; i + 1 < aFinished.size(); ++i)
        {
            SCOPED_TRACE(i);
            const SortProgress::State& state = aFinished[i];
            const double seconds = double(state.uSortKeysDone) / 1000.0;
            const double truth = double(uMoved - state.uSortKeysDone) / 1000.0;
            const int64_t iLeft = SortProgress::secondsLeft(state, seconds);
            ASSERT_GE(iLeft, 1);
            EXPECT_GE(SortProgress::sortPerMille(state), 0);
            if (!isEstimate)
                EXPECT_NEAR(double(iLeft), truth, 1.0);
            else if (!isHalfwayChecked && state.uSortKeysDone * 2 >= uMoved)
            {
                EXPECT_NEAR(double(iLeft), truth, 0.05 * truth + 1.0);
                isHalfwayChecked = true;
            }
        }
        EXPECT_TRUE(isHalfwayChecked || !isEstimate);
    }

    // A merge's run generation, before its runs are made: the stage's
    // share alone, and no time left.
    IoCount::reset();
    SortProgress::reset();
    SortProgress::beginStage(SortProgress::Stage::RunGeneration, 0, 0, 2000);
    IoCount::addRead(900);
    const SortProgress::State state = SortProgress::current();
    EXPECT_EQ(SortProgress::stagePercent(state), 45);
    EXPECT_EQ(SortProgress::sortPerMille(state), -1);
    EXPECT_EQ(SortProgress::secondsLeft(state, 10.0), -1);
    SortProgress::reset();
    IoCount::reset();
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

// Each job hands back its stages' times and keys: named as its row says
// (run generation for a method that makes runs, then its kind of step,
// counted from 1), timed within the job's own time, and moving between
// them every key the figures count. Which kinds each method has is pinned
// by the tests above.
TEST_F(SortProgressTest, JobsTimeTheirStagesWithinTheSortAndCountEveryKeyMoved)
{
    for (SortJob::Method method : SortJob::ALL_METHODS)
    {
        SCOPED_TRACE(SortJob::methodName(method));
        const SortJob::MethodRow& row = SortJob::methodRow(method);
        const SortProgress::Stage firstStage = row.isMakingRuns ? SortProgress::Stage::RunGeneration : row.stepStage;
        writeFile("input.bin", KeyFile::makeKeys(5000, KeyFile::Distribution::Random, 43));
        const auto start = std::chrono::steady_clock::now();
        const SortJob::Outcome outcome = SortJob::run(method, "input.bin", 5000, 400, 16);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
        ASSERT_GT(outcome.aStage.size(), 2u);
        EXPECT_EQ(outcome.aStage.front().stage, firstStage);
        uint64_t uRead = 0;
        uint64_t uWritten = 0;
        double stageSeconds = 0.0;
        for (size_t i = 0; i < outcome.aStage.size(); ++i)
        {
            const SortProgress::StageTime& time = outcome.aStage[i];
            SCOPED_TRACE(i);
            if (i > 0)
            {
                EXPECT_EQ(time.stage, row.stepStage);
            }
            // Steps count from 1, run generation is step 0.
            EXPECT_EQ(time.uStep, row.isMakingRuns ? i : i + 1);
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
