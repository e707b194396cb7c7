// The status line's words for each stage, the whole sort's share, and the
// time left only where the sort's size and progress tell it.
#include <gtest/gtest.h>
#include <string>

#include "progressstate.h"
#include "tools/statustext.h"

namespace
{
// The quicksort's state: its total is an estimate.
SortProgress::State estimated(SortProgress::State state)
{
    state.isSortTotalEstimated = true;
    return state;
}
}

TEST(StatusText, NamesTheStageAndGivesTheSortsShareAndTimeLeftOnceItsSizeIsKnown)
{
    typedef SortProgress::Stage Stage;
    const struct
    {
        const char* sMethod;
        SortProgress::State state;
        double seconds;
        bool isFinished;
        const char* sLine;
    } CASES[] = {
        // The whole sort's size known: its share done, and the time left
        // that follows from it.
        {"multiway", progressState(Stage::MergePass, 2, 3, 38, 100, 600, 1000), 14.0, false,
         "multiway | merge pass 2 of 3 | 60% | 14.0 s | about 9 s left"},
        {"multiway", progressState(Stage::RunGeneration, 0, 0, 45, 100, 90, 800), 1.0, false,
         "multiway | run generation | 11% | 1.0 s | about 8 s left"},
        {"replacement", progressState(Stage::MergePass, 1, 2, 30, 100, 130, 300), 6.0, false,
         "replacement | merge pass 1 of 2 | 43% | 6.0 s | about 8 s left"},
        {"polyphase", progressState(Stage::MergePhase, 3, 9, 1, 3, 250, 1000), 2.5, false,
         "polyphase | merge phase 3 of 9 | 25% | 2.5 s | about 8 s left"},
        // The quicksort's is an estimate, and says so.
        {"quicksort", estimated(progressState(Stage::Partition, 12, 0, 38, 100, 4000, 10000)), 3.1, false,
         "quicksort | partition step 12 | about 40% | 3.1 s | about 5 s left"},
        // The sort's size not known yet (a merge before its runs are made):
        // the stage's share, named, and no time left.
        {"replacement", progressState(Stage::RunGeneration, 0, 0, 45, 100, 45), 6.0, false,
         "replacement | run generation | 45% of this stage | 6.0 s"},
        {"polyphase", progressState(Stage::MergePhase, 3, 9, 1, 3), 2.5, false,
         "polyphase | merge phase 3 of 9 | 33% of this stage | 2.5 s"},
        // A stage whose size is not known shows no percent.
        {"polyphase", progressState(Stage::RunGeneration, 0, 0, 7, 0), 0.2, false,
         "polyphase | run generation | 0.2 s"},
        {"multiway", progressState(Stage::None, 0, 0, 0, 0), 0.0, false, "multiway | starting | 0.0 s"},
        // Nothing done yet: no figure to estimate from.
        {"multiway", progressState(Stage::RunGeneration, 0, 0, 0, 100, 0, 1000), 0.1, false,
         "multiway | run generation | 0% | 0.1 s"},
        // Read-ahead past a stage's end stops at 100% of it; one that
        // reaches the sort's total before the sort ends is not done.
        {"polyphase", progressState(Stage::MergePhase, 2, 3, 130, 100), 5.0, false,
         "polyphase | merge phase 2 of 3 | 100% of this stage | 5.0 s"},
        {"multiway", progressState(Stage::MergePass, 1, 1, 130, 100, 1000, 1000), 5.0, false,
         "multiway | merge pass 1 of 1 | 99% | 5.0 s"},
        // A finished sort is done, whatever its figures said.
        {"quicksort", progressState(Stage::Partition, 31, 0, 10, 0, 5000), 7.24, true,
         "quicksort | partition step 31 | 100% | 7.2 s"},
        {"multiway", progressState(Stage::MergePass, 3, 3, 99, 100, 990, 1000), 20.0, true,
         "multiway | merge pass 3 of 3 | 100% | 20.0 s"},
    };
    for (const auto& testCase : CASES)
        EXPECT_EQ(StatusText::line(testCase.sMethod, testCase.state, testCase.seconds, testCase.isFinished),
                  testCase.sLine);
}

TEST(StatusText, TheTimeLeftIsGivenInSecondsMinutesOrHours)
{
    const struct
    {
        uint64_t uDone;
        uint64_t uTotal;
        double seconds;
        const char* sLeft;
    } CASES[] = {
        {1, 2, 10.0, "about 10 s left"},
        {999, 1000, 10.0, "about 1 s left"},
        {1, 4, 40.0, "about 2 min 00 s left"},
        {1, 100, 1.5, "about 2 min 29 s left"},
        {1, 10, 3600.0, "about 9 h 00 min left"},
        {1000, 1000, 10.0, ""},
        {0, 1000, 10.0, ""},
        {5, 0, 10.0, ""},
    };
    for (const auto& testCase : CASES)
    {
        const SortProgress::State now =
            progressState(SortProgress::Stage::MergePass, 1, 1, 0, 0, testCase.uDone, testCase.uTotal);
        EXPECT_EQ(StatusText::timeLeft(now, testCase.seconds), testCase.sLeft)
            << testCase.uDone << " of " << testCase.uTotal;
    }
}
