/*
 * Turns a progress state and a count of seconds into text, keeping nothing between calls. line()
 * puts the pieces in order, taking the stage's words from stage() and the remaining time from
 * timeLeft(). Percentages and durations come from SortProgress.
 */
#include "tools/statustext.h"

#include <cstdint>

namespace StatusText
{
namespace
{
std::string stepText(const char* sName, const SortProgress::State& state)
{
    std::string sText = std::string(sName) + " " + std::to_string(state.uStep);
    // A total of 0 means unknown: step 2 then reads "merge pass 2", without "of 0".
    if (state.uSteps > 0)
        sText += " of " + std::to_string(state.uSteps);
    return sText;
}
}

std::string stage(const SortProgress::State& state)
{
    switch (state.stage)
    {
    case SortProgress::Stage::None:
        break;
    case SortProgress::Stage::RunGeneration:
        return "run generation";
    case SortProgress::Stage::MergePass:
        return stepText("merge pass", state);
    case SortProgress::Stage::MergePhase:
        return stepText("merge phase", state);
    case SortProgress::Stage::Partition:
        return "partition step " + std::to_string(state.uStep);
    }
    // Stage::None breaks out of the switch to here.
    return "starting";
}

std::string timeLeft(const SortProgress::State& state, double seconds)
{
    // The window shows the same figure, from the same code.
    const int64_t iLeft = SortProgress::secondsLeft(state, seconds);
    // Only a negative value means unknown; 0 still yields text.
    if (iLeft < 0)
        return "";
    return "about " + SortProgress::durationText(iLeft) + " left";
}

std::string line(const char* sMethod, const SortProgress::State& state, double seconds, bool isFinished)
{
    std::string sLine = std::string(sMethod) + " | " + stage(state);
    // A finished sort skips stagePercent(), whose negative result would drop the percentage.
    const int iPercent = isFinished ? 100 : SortProgress::stagePercent(state);
    if (iPercent >= 0)
        sLine += " | " + std::to_string(iPercent) + "%";
    sLine += " | " + SortProgress::elapsedText(seconds);
    const std::string sLeft = isFinished ? "" : timeLeft(state, seconds);
    if (!sLeft.empty())
        sLine += " | " + sLeft;
    return sLine;
}
}
