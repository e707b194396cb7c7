// The textbook's figures for each method against the formulas, worked out
// here for a table of sizes and settings, against what the sorters measure
// where the figures are exact (the multiway's runs and passes) or close on
// random keys (replacement selection's runs of 2H), and the notes on
// sorts far from them.
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "jobs/expectedfigures.h"
#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "runtime/runledger.h"
#include "sortharness.h"

class ExpectedFiguresTest : public SortHarnessTest
{
};

namespace
{
struct Case
{
    SortJob::Method method;
    uint32_t uKeys;
    uint32_t uMemorySize;
    uint32_t uBufferSize;
    uint64_t uCapacity;  // S = budget / 2, H = budget / 4 - setting / 2 (polyphase: (budget - setting) / 4),
                         // M = (budget - setting) / 24
    uint64_t uRuns;      // ceil(N / S), ceil(N / 2H)
    uint64_t uPasses;    // ceil(log3 runs), the plan's phases
    double movedPerKey;  // 1 + passes; the polyphase's from its plan; log2(N / M)
    bool isInMemory;
};

std::ostream& operator<<(std::ostream& out, const Case& c)
{
    return out << SortJob::methodName(c.method) << " N=" << c.uKeys << " budget " << c.uMemorySize << " setting "
               << c.uBufferSize;
}

const SortJob::Method MULTIWAY = SortJob::Method::Multiway;
const SortJob::Method REPLACEMENT = SortJob::Method::ReplacementSelection;
const SortJob::Method POLYPHASE = SortJob::Method::Polyphase;
const SortJob::Method QUICKSORT = SortJob::Method::Quicksort;

const Case CASES[] = {
    // S = 50: one chunk up to 50 keys, then a pass per power of three.
    {MULTIWAY, 0, 100, 8, 50, 0, 0, 0.0, true},
    {MULTIWAY, 50, 100, 8, 50, 1, 0, 1.0, true},
    {MULTIWAY, 51, 100, 8, 50, 2, 1, 2.0, false},
    {MULTIWAY, 150, 100, 8, 50, 3, 1, 2.0, false},
    {MULTIWAY, 151, 100, 8, 50, 4, 2, 3.0, false},
    {MULTIWAY, 450, 100, 8, 50, 9, 2, 3.0, false},
    {MULTIWAY, 451, 100, 8, 50, 10, 3, 4.0, false},
    // The budget is the chunk whatever the setting: 150 M keys at 100 mb.
    {MULTIWAY, 150000000, 100000000, 1, 50000000, 3, 1, 2.0, false},
    // H = 25 - 4 = 21, runs of 42.
    {REPLACEMENT, 21, 100, 8, 21, 1, 0, 1.0, true},
    {REPLACEMENT, 42, 100, 8, 21, 1, 0, 1.0, false},
    {REPLACEMENT, 43, 100, 8, 21, 2, 1, 2.0, false},
    {REPLACEMENT, 1000, 100, 8, 21, 24, 3, 4.0, false},
    // A heap below the floor of 16 places is raised to it.
    {REPLACEMENT, 1000, 40, 8, 16, 32, 4, 5.0, false},
    // At 100 mb, H = 25 M: runs of 50 M keys, as long as the multiway's chunks.
    {REPLACEMENT, 150000000, 100000000, 8192, 24995904, 4, 2, 3.0, false},
    // H = 23, runs of 46: 13 runs dealt 7 and 6, which the plan merges in
    // 6 phases writing 52 runs' worth.
    {POLYPHASE, 598, 100, 8, 23, 13, 6, 1.0 + 52.0 / 13.0, false},
    // 2 runs, 1 and 1: one phase writes both.
    {POLYPHASE, 47, 100, 8, 23, 2, 1, 2.0, false},
    {POLYPHASE, 23, 100, 8, 23, 1, 0, 1.0, true},
    // M = 92 / 24 = 3; 2400 / 24 = 100.
    {QUICKSORT, 1000, 100, 8, 3, 0, 0, std::log2(1000.0 / 3.0), false},
    {QUICKSORT, 800, 2400, 0, 100, 0, 0, 3.0, false},
    {QUICKSORT, 100, 2400, 0, 100, 0, 0, 1.0, false},
    {QUICKSORT, 99, 2400, 0, 100, 0, 0, 1.0, true},
    {QUICKSORT, 1, 2400, 0, 100, 0, 0, 0.0, true},
};
}

TEST_F(ExpectedFiguresTest, FiguresFollowTheTextbooksFormulas)
{
    for (const Case& c : CASES)
    {
        SCOPED_TRACE(::testing::PrintToString(c));
        const SortJob::ExpectedFigures expected =
            SortJob::expectedFigures(c.method, c.uKeys, c.uMemorySize, c.uBufferSize);
        EXPECT_EQ(expected.uKeys, c.uKeys);
        EXPECT_EQ(expected.uCapacity, c.uCapacity);
        EXPECT_EQ(expected.uRuns, c.uRuns);
        EXPECT_EQ(expected.uPasses, c.uPasses);
        EXPECT_NEAR(expected.movedPerKey(), c.movedPerKey, 1e-9);
        EXPECT_NEAR(expected.keysMoved(), 2.0 * c.movedPerKey * c.uKeys, 1e-6 * c.uKeys + 1e-9);
        EXPECT_EQ(expected.isInMemory, c.isInMemory);
        EXPECT_EQ(expected.isForRandomKeys, c.method == REPLACEMENT || c.method == POLYPHASE);
    }
}

// The polyphase deals run j onto tmpfile(j mod 2); the plan adds dummies
// where the distribution is not one that ends in one run.
TEST_F(ExpectedFiguresTest, ThePolyphasesRunsAreDealtOneToOne)
{
    const SortJob::ExpectedFigures expected = SortJob::expectedFigures(POLYPHASE, 598, 100, 8);
    EXPECT_EQ(expected.uRuns0, 7u);
    EXPECT_EQ(expected.uRuns1, 6u);
    EXPECT_EQ(expected.uDummyRuns, 2u);
}

// The multiway's figures do not depend on the keys: measured and expected
// are the same on both sides of every power of three.
TEST_F(ExpectedFiguresTest, TheMultiwayMeasuresWhatItExpects)
{
    const uint32_t uBudget = 20;  // S = 10
    for (uint32_t uKeys : {0u, 1u, 10u, 11u, 30u, 31u, 90u, 91u, 270u, 271u})
    {
        SCOPED_TRACE(uKeys);
        const std::vector<int16_t> aKey = KeyFile::makeKeys(uKeys, KeyFile::Distribution::Random, uKeys + 1);
        writeFile("input.bin", aKey);
        const SortJob::Outcome outcome = SortJob::run(MULTIWAY, "input.bin", uKeys, uBudget, 1);
        ASSERT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
        const SortJob::ExpectedFigures expected = SortJob::expectedFigures(MULTIWAY, uKeys, uBudget, 1);
        EXPECT_EQ(outcome.figures.uInitialRuns, expected.uRuns);
        EXPECT_EQ(outcome.figures.uPasses, expected.uPasses);
        EXPECT_DOUBLE_EQ(double(outcome.figures.uKeysWritten), expected.keysWritten);
        EXPECT_EQ(outcome.runs.uCapacity, expected.uCapacity);
        // A stage per pass after run generation, each holding every key.
        ASSERT_EQ(outcome.runs.aStage.size(), 1 + expected.uPasses);
        EXPECT_EQ(outcome.runs.aStage.front().runs(), expected.uRuns);
        for (const RunLedger::StageRuns& stage : outcome.runs.aStage)
            EXPECT_EQ(stage.keys(), uKeys);
        EXPECT_TRUE(SortJob::notesOn(expected, outcome.figures).empty());
    }
}

// On random keys replacement selection's runs average twice the heap (the
// textbook's snow plough), within 5%, in both methods that use it; every
// run but the last two ends when the heap is all marked, so none is
// shorter than H but those.
TEST_F(ExpectedFiguresTest, ReplacementRunsOnRandomKeysAverageTwiceTheHeap)
{
    const uint32_t uKeys = 400000;
    const std::vector<int16_t> aKey = KeyFile::makeKeys(uKeys, KeyFile::Distribution::Random, 41);
    for (SortJob::Method method : {REPLACEMENT, POLYPHASE})
    {
        SCOPED_TRACE(SortJob::methodName(method));
        // H = 1000 for both: 4016 / 4 - 8 / 2, and (4008 - 8) / 4.
        const uint32_t uBudget = method == REPLACEMENT ? 4016 : 4008;
        writeFile("input.bin", aKey);
        const SortJob::Outcome outcome = SortJob::run(method, "input.bin", uKeys, uBudget, 8);
        ASSERT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
        ASSERT_EQ(outcome.runs.uCapacity, 1000u);
        ASSERT_FALSE(outcome.runs.aStage.empty());
        const RunLedger::StageRuns& generation = outcome.runs.aStage.front();
        EXPECT_EQ(generation.stage, SortProgress::Stage::RunGeneration);
        EXPECT_EQ(generation.keys(), uKeys);
        EXPECT_EQ(generation.runs(), outcome.figures.uInitialRuns);
        const double averageKeys = double(generation.keys()) / double(generation.runs());
        EXPECT_NEAR(averageKeys, 2000.0, 100.0);
        const SortJob::ExpectedFigures expected = SortJob::expectedFigures(method, uKeys, uBudget, 8);
        EXPECT_NEAR(double(generation.runs()), double(expected.uRuns), 0.05 * double(expected.uRuns));
        EXPECT_EQ(outcome.figures.uPasses, expected.uPasses);
        EXPECT_TRUE(SortJob::notesOn(expected, outcome.figures).empty());
    }
}

// The notes name what made a sort's figures far from random keys'.
TEST_F(ExpectedFiguresTest, NotesNameWhatTheKeysOrderDid)
{
    struct NoteCase
    {
        SortJob::Method method;
        KeyFile::Distribution distribution;
        std::vector<SortJob::Note> aNote;
    };
    const std::vector<NoteCase> aCase = {
        {REPLACEMENT, KeyFile::Distribution::Sorted, {SortJob::Note::InputSorted}},
        {POLYPHASE, KeyFile::Distribution::Equal, {SortJob::Note::InputSorted}},
        {REPLACEMENT, KeyFile::Distribution::Reversed, {SortJob::Note::RunsOfHeap}},
        {POLYPHASE, KeyFile::Distribution::Reversed, {SortJob::Note::RunsOfHeap}},
        // Rising stretches of 4096 keys: runs about as long, not 2H.
        {REPLACEMENT, KeyFile::Distribution::Sawtooth, {SortJob::Note::LongerRuns}},
        {MULTIWAY, KeyFile::Distribution::Sorted, {}},
        {REPLACEMENT, KeyFile::Distribution::Random, {}},
        {QUICKSORT, KeyFile::Distribution::Random, {}},
        {QUICKSORT, KeyFile::Distribution::Sorted, {SortJob::Note::OneStep}},
        {QUICKSORT, KeyFile::Distribution::Reversed, {SortJob::Note::OneStep}},
        {QUICKSORT, KeyFile::Distribution::FewDistinct, {SortJob::Note::FewerMoves}},
    };
    const uint32_t uKeys = 40000;
    for (const NoteCase& c : aCase)
    {
        SCOPED_TRACE(std::string(SortJob::methodName(c.method)) + " " + KeyFile::distributionName(c.distribution));
        writeFile("input.bin", KeyFile::makeKeys(uKeys, c.distribution, 7));
        const SortJob::Outcome outcome = SortJob::run(c.method, "input.bin", uKeys, 800, 8);
        ASSERT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
        const SortJob::ExpectedFigures expected = SortJob::expectedFigures(c.method, uKeys, 800, 8);
        EXPECT_EQ(SortJob::notesOn(expected, outcome.figures), c.aNote);
    }
}

// A sort that fits in memory is what its figures say it is: no note.
TEST_F(ExpectedFiguresTest, ASortInMemoryHasNoNote)
{
    for (SortJob::Method method : SortJob::ALL_METHODS)
    {
        SCOPED_TRACE(SortJob::methodName(method));
        const SortJob::ExpectedFigures expected = SortJob::expectedFigures(method, 10, 2400, 8);
        EXPECT_TRUE(expected.isInMemory);
        SortStatistics::Figures measured;
        measured.uInitialRuns = 1;
        measured.uPasses = 1;
        measured.uKeysWritten = 10;
        EXPECT_TRUE(SortJob::notesOn(expected, measured).empty());
    }
}
