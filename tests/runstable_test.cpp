// sortbench-cli sort --runs and compare's runs CSV, through the built
// binary: the runs on the work files after every stage, against tables
// worked out by hand for small files whose runs are known in advance
// (chunks of S keys; a reversed input, whose replacement-selection runs
// are exactly H keys), and the expected line and note beside them.
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "testfiles.h"
#include "toolrunner.h"

class RunsTableTest : public ToolsTest
{
};

namespace
{
// n keys in strictly descending order.
std::vector<int16_t> reversedKeys(int n)
{
    std::vector<int16_t> aKey;
    for (int i = n; i > 0; --i)
        aKey.push_back(int16_t(i - 5000));
    return aKey;
}

// n distinct keys (n below 30011) in no order.
std::vector<int16_t> shuffledKeys(int n)
{
    std::vector<int16_t> aKey;
    for (int i = 0; i < n; ++i)
        aKey.push_back(int16_t((i * 7919) % 30011 - 15000));
    return aKey;
}

// The table's rows, from its header to the expected line, each with its
// blanks squeezed to one: "run generation tmpfile0.bin 4 10 10.0 10".
std::vector<std::string> tableRows(const std::string& sOut, const std::string& sHeader)
{
    std::vector<std::string> aRow;
    std::istringstream lines(sOut);
    std::string sLine;
    bool isInTable = false;
    while (std::getline(lines, sLine))
    {
        if (sLine.rfind(sHeader, 0) == 0)
        {
            isInTable = true;
            continue;
        }
        if (!isInTable)
            continue;
        if (sLine.rfind("expected:", 0) == 0)
            break;
        std::istringstream words(sLine);
        std::string sWord;
        std::string sRow;
        while (words >> sWord)
            sRow += (sRow.empty() ? "" : " ") + sWord;
        aRow.push_back(sRow);
    }
    return aRow;
}

std::string lineStartingWith(const std::string& sOut, const std::string& sStart)
{
    const size_t iStart = sOut.find("\n" + sStart);
    if (iStart == std::string::npos)
        return "";
    return sOut.substr(iStart + 1, sOut.find('\n', iStart + 1) - iStart - 1);
}
}

// 100 keys in chunks of S = 10 keys (a budget of 20 bytes): 10 runs, dealt
// 4, 3, 3 over tmpfile0..2. Pass 1 merges them three by three, the tenth
// alone, onto tmpfile3..5: 30 + 10, 30, 30. Pass 2 merges those into 90 on
// tmpfile0 and 10 on tmpfile1, and pass 3, the last, all 100 onto tmpfile3
// (which becomes the output): ceil(log3 10) = 3 passes.
TEST_F(RunsTableTest, AMultiwayOfThreePassesListsEachFilesRuns)
{
    writeFile("keys.bin", shuffledKeys(100));
    const Outcome outcome = cli({"sort", "-m", "multiway", "--memory", "20", "--buffer", "1", "--runs", "keys.bin"});
    ASSERT_EQ(outcome.iStatus, 0) << outcome.sErr;
    const std::vector<std::string> aExpected = {
        "run generation tmpfile0.bin 4 10 10.0 10", "run generation tmpfile1.bin 3 10 10.0 10",
        "run generation tmpfile2.bin 3 10 10.0 10", "merge pass 1 tmpfile3.bin 2 10 20.0 30",
        "merge pass 1 tmpfile4.bin 1 30 30.0 30",   "merge pass 1 tmpfile5.bin 1 30 30.0 30",
        "merge pass 2 tmpfile0.bin 1 90 90.0 90",   "merge pass 2 tmpfile1.bin 1 10 10.0 10",
        "merge pass 2 tmpfile2.bin 0 0 0.0 0",      "merge pass 3 tmpfile3.bin 1 100 100.0 100"};
    EXPECT_EQ(tableRows(outcome.sOut, "stage "), aExpected) << outcome.sOut;
    EXPECT_EQ(lineStartingWith(outcome.sOut, "expected:"),
              "expected: S = 10 keys a chunk, runs ceil(N / S) = 10, passes ceil(log3 10) = 3, moved/N 4.00");
    EXPECT_EQ(lineStartingWith(outcome.sOut, "note:"), "");
    // The table comes after the result line.
    EXPECT_LT(outcome.sOut.find("multiway: 100 keys in"), outcome.sOut.find("stage "));
}

// 208 reversed keys with a heap of H = 16 ((66 - 2) / 4): 13 runs of 16
// keys, dealt 7 and 6 onto tmpfile0 and tmpfile1. The plan for 7 and 6
// takes 6 phases: a dummy at tmpfile0's seventh place and one in front of
// tmpfile2. Phase 1 merges six pairs onto tmpfile2 (32 keys each, after
// its dummy), leaving the dummy and one run on tmpfile0; phase 2 merges
// those with tmpfile2's dummy and its first run onto tmpfile1 (a dummy and
// 48); phase 3 joins them with two runs of 32 onto tmpfile0 (32 and 80);
// phase 4 those with two more onto tmpfile1 (64, 112); phase 5 the 64 with
// the last 32 onto tmpfile0 (96); phase 6 all 208 onto tmpfile2. Each real
// run is merged four times on average: 832 keys written by the phases.
TEST_F(RunsTableTest, APolyphaseOfThirteenRunsListsEachPhase)
{
    writeFile("keys.bin", reversedKeys(208));
    const Outcome outcome = cli({"sort", "-m", "polyphase", "--memory", "66", "--buffer", "2", "--runs", "keys.bin"});
    ASSERT_EQ(outcome.iStatus, 0) << outcome.sErr;
    const std::vector<std::string> aExpected = {
        "run generation tmpfile0.bin 7 1 16 16.0 16",       "run generation tmpfile1.bin 6 0 16 16.0 16",
        "run generation tmpfile2.bin 0 1 0 0.0 0",          "polyphase phase 1 tmpfile0.bin 1 1 16 16.0 16",
        "polyphase phase 1 tmpfile1.bin 0 0 0 0.0 0",       "polyphase phase 1 tmpfile2.bin 6 1 32 32.0 32",
        "polyphase phase 2 tmpfile0.bin 0 0 0 0.0 0",       "polyphase phase 2 tmpfile1.bin 1 1 48 48.0 48",
        "polyphase phase 2 tmpfile2.bin 5 0 32 32.0 32",    "polyphase phase 3 tmpfile0.bin 2 0 32 56.0 80",
        "polyphase phase 3 tmpfile1.bin 0 0 0 0.0 0",       "polyphase phase 3 tmpfile2.bin 3 0 32 32.0 32",
        "polyphase phase 4 tmpfile0.bin 0 0 0 0.0 0",       "polyphase phase 4 tmpfile1.bin 2 0 64 88.0 112",
        "polyphase phase 4 tmpfile2.bin 1 0 32 32.0 32",    "polyphase phase 5 tmpfile0.bin 1 0 96 96.0 96",
        "polyphase phase 5 tmpfile1.bin 1 0 112 112.0 112", "polyphase phase 5 tmpfile2.bin 0 0 0 0.0 0",
        "polyphase phase 6 tmpfile0.bin 0 0 0 0.0 0",       "polyphase phase 6 tmpfile1.bin 0 0 0 0.0 0",
        "polyphase phase 6 tmpfile2.bin 1 0 208 208.0 208"};
    EXPECT_EQ(tableRows(outcome.sOut, "stage "), aExpected) << outcome.sOut;
    EXPECT_NE(outcome.sOut.find("\ninitial runs: 13, passes: 6, keys read: 1040, written: 1040, moved/N: 5.00\n"),
              std::string::npos)
        << outcome.sOut;
    // On random keys the same heap makes runs of about 2H: 7 runs (4 and
    // 3), for which the plan takes 4 phases.
    EXPECT_EQ(lineStartingWith(outcome.sOut, "expected:"),
              "expected: H = 16 heap places, runs about N / 2H = 7 on random keys (4 + 3, 0 dummy), phases 4 by "
              "the plan, keys written 832, moved/N 4.00");
    EXPECT_EQ(lineStartingWith(outcome.sOut, "note:"),
              "note: runs of about H keys, not 2H: the input is in reverse order");
}

// Replacement selection on a reversed input: every key read is below the
// one just written, so each run holds exactly the heap's H = 16 keys
// (80 / 4 - 8 / 2). 100 keys: 84 steps make five runs and four keys of a
// sixth, whose heap then holds 12 more of it and the last 4 keys, a
// seventh run: 16, 16, 16, 16, 16, 16, 4, dealt over tmpfile0..2. Each
// pass joins one run of each file: 48, 48 and 4, then all 100.
TEST_F(RunsTableTest, AReplacementOnReversedKeysMakesRunsOfTheHeap)
{
    writeFile("keys.bin", reversedKeys(100));
    const Outcome outcome = cli({"sort", "-m", "replacement", "--memory", "80", "--buffer", "8", "--runs", "keys.bin"});
    ASSERT_EQ(outcome.iStatus, 0) << outcome.sErr;
    const std::vector<std::string> aExpected = {
        "run generation tmpfile0.bin 3 4 12.0 16",   "run generation tmpfile1.bin 2 16 16.0 16",
        "run generation tmpfile2.bin 2 16 16.0 16",  "merge pass 1 tmpfile3.bin 1 48 48.0 48",
        "merge pass 1 tmpfile4.bin 1 48 48.0 48",    "merge pass 1 tmpfile5.bin 1 4 4.0 4",
        "merge pass 2 tmpfile0.bin 1 100 100.0 100", "merge pass 2 tmpfile1.bin 0 0 0.0 0",
        "merge pass 2 tmpfile2.bin 0 0 0.0 0"};
    EXPECT_EQ(tableRows(outcome.sOut, "stage "), aExpected) << outcome.sOut;
    EXPECT_EQ(lineStartingWith(outcome.sOut, "expected:"),
              "expected: H = 16 heap places, runs about N / 2H = 4 on random keys, passes ceil(log3 4) = 2, "
              "moved/N 3.00");
    EXPECT_EQ(lineStartingWith(outcome.sOut, "note:"),
              "note: runs of about H keys, not 2H: the input is in reverse order");
}

// A merge's run generation that leaves one run from more keys than random
// keys' runs hold says why: the input was sorted (by a quicksort before,
// say). The same quicksort on its own sorted output settles it in one step.
TEST_F(RunsTableTest, ASortedInputIsNamedForWhatItIs)
{
    writeFile("keys.bin", shuffledKeys(1000));
    const Outcome quicksort =
        cli({"sort", "-m", "quicksort", "--memory", "2400", "--buffer", "8", "--runs", "keys.bin"});
    ASSERT_EQ(quicksort.iStatus, 0) << quicksort.sErr;
    EXPECT_EQ(tableRows(quicksort.sOut, "depth ").front().substr(0, 4), "0 1 ") << quicksort.sOut;
    EXPECT_EQ(lineStartingWith(quicksort.sOut, "expected:"),
              "expected: M = 99 keys in the area, about 2N log2(N / M) = 6,673 keys read and written, moved/N 3.34");
    EXPECT_EQ(lineStartingWith(quicksort.sOut, "note:"), "");

    const Outcome replacement =
        cli({"sort", "-m", "replacement", "--memory", "400", "--buffer", "8", "--runs", "keys.bin"});
    ASSERT_EQ(replacement.iStatus, 0) << replacement.sErr;
    EXPECT_EQ(lineStartingWith(replacement.sOut, "note:"), "note: input already sorted: 1 run");
    const Outcome again = cli({"sort", "-m", "quicksort", "--memory", "2400", "--buffer", "8", "--runs", "keys.bin"});
    ASSERT_EQ(again.iStatus, 0) << again.sErr;
    EXPECT_EQ(tableRows(again.sOut, "depth "), std::vector<std::string>{"0 1 1,000 99"}) << again.sOut;
    EXPECT_EQ(lineStartingWith(again.sOut, "note:"),
              "note: one partition step: the input is in order, in reverse order or all equal");
}

// The quicksort's steps by depth add up to its partition steps: one step
// over the whole range at depth 0, and each deeper level partitions fewer
// keys than the one above (the area's keys are settled at every step).
TEST_F(RunsTableTest, TheQuicksortsStepsByDepthAddUpToItsSteps)
{
    writeFile("keys.bin", shuffledKeys(5000));
    const Outcome outcome = cli({"sort", "-m", "quicksort", "--memory", "400", "--buffer", "16", "--runs", "keys.bin"});
    ASSERT_EQ(outcome.iStatus, 0) << outcome.sErr;
    const std::vector<std::string> aRow = tableRows(outcome.sOut, "depth ");
    ASSERT_GE(aRow.size(), 3u) << outcome.sOut;
    EXPECT_EQ(aRow.front(), "0 1 5,000 16");
    unsigned long long uSteps = 0;
    unsigned long long uLastKeys = 5001;
    for (const std::string& sRow : aRow)
    {
        std::string sDigits;
        for (char c : sRow)
        {
            if (c != ',')
                sDigits += c;
        }
        unsigned uDepth = 0;
        unsigned long long uRowSteps = 0;
        unsigned long long uKeys = 0;
        unsigned long long uArea = 0;
        ASSERT_EQ(std::sscanf(sDigits.c_str(), "%u %llu %llu %llu", &uDepth, &uRowSteps, &uKeys, &uArea), 4) << sRow;
        EXPECT_EQ(uArea, 16u) << sRow;
        EXPECT_LT(uKeys, uLastKeys) << sRow;
        uLastKeys = uKeys;
        uSteps += uRowSteps;
    }
    EXPECT_NE(outcome.sOut.find("partition steps: " + std::to_string(uSteps) + ","), std::string::npos) << outcome.sOut;
}

// compare --csv PATH puts the runs beside it, in PATH-runs.csv: a row per
// sort, stage and work file (or depth), each with its sort's expected
// figures; the keys of a stage's rows add up to the keys sorted.
TEST_F(RunsTableTest, CompareSavesTheRunsBesideItsCsv)
{
    writeFile("keys.bin", shuffledKeys(100));
    const Outcome outcome = cli({"compare", "--methods", "multiway,quicksort", "--memory", "20", "--buffer", "1",
                                 "--csv", "results.csv", "keys.bin"});
    ASSERT_EQ(outcome.iStatus, 0) << outcome.sErr;
    const std::string sCsv = slurp("results-runs.csv");
    std::istringstream lines(sCsv);
    std::string sLine;
    ASSERT_TRUE(std::getline(lines, sLine));
    EXPECT_EQ(sLine,
              "file,method,stage,step,work_file,runs,dummy_runs,fewest_keys,average_keys,most_keys,steps,keys_"
              "partitioned,area_capacity,capacity,expected_runs,expected_passes,expected_moved_per_key");
    std::vector<std::string> aLine;
    while (std::getline(lines, sLine))
        aLine.push_back(sLine);
    ASSERT_GT(aLine.size(), 10u) << sCsv;
    EXPECT_EQ(aLine[0], "keys.bin,multiway,run_generation,0,tmpfile0.bin,4,0,10,10.0,10,,,,10,10,3,4.000");
    EXPECT_EQ(aLine[3], "keys.bin,multiway,merge_pass,1,tmpfile3.bin,2,0,10,20.0,30,,,,10,10,3,4.000");
    EXPECT_EQ(aLine[9], "keys.bin,multiway,merge_pass,3,tmpfile3.bin,1,0,100,100.0,100,,,,10,10,3,4.000");
    // A budget of 20 bytes and a setting of 1 leave the area its 2 keys:
    // the range fits no step, which settles one key of it, then a piece of
    // 99 keys, one level deeper, and so on.
    EXPECT_EQ(aLine[10].substr(0, std::string("keys.bin,quicksort,partition_depth,0,,,,,,,1,100,2,2,").size()),
              "keys.bin,quicksort,partition_depth,0,,,,,,,1,100,2,2,")
        << sCsv;
}
