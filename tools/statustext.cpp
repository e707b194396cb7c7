/*
 * Builds the status line's text from a SortProgress::State: line joins the method, the stage, the
 * share done, the elapsed time and the time left with " | ", and leaves out the share or the time
 * left when its helper returns an empty string.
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
    // A total of 0 means it is not known, giving "merge pass 2" instead of "merge pass 2 of 3".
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
    // Reached for Stage::None, before a first stage is under way.
    return "starting";
}

std::string share(const SortProgress::State& state, bool isFinished)
{
    if (isFinished)
        return "100%";
    // Negative means unknown. The division rounds down, so 999 per mille shows as 99% and an
    // unfinished sort does not reach 100% early.
    const int iPerMille = SortProgress::sortPerMille(state);
    if (iPerMille >= 0)
        return std::string(state.isSortTotalEstimated ? "about " : "") + std::to_string(iPerMille / 10) + "%";
    // The sort's size not known yet: the stage's share, named as such.
    const int iPercent = SortProgress::stagePercent(state);
    return iPercent >= 0 ? std::to_string(iPercent) + "% of this stage" : "";
}

std::string timeLeft(const SortProgress::State& state, double seconds)
{
    // The window shows the same figure, from the same code.
    const int64_t iLeft = SortProgress::secondsLeft(state, seconds);
    if (iLeft < 0)
        return "";
    return "about " + SortProgress::durationText(iLeft) + " left";
}

std::string line(const char* sMethod, const SortProgress::State& state, double seconds, bool isFinished)
{
    std::string sLine = std::string(sMethod) + " | " + stage(state);
    const std::string sShare = share(state, isFinished);
    if (!sShare.empty())
        sLine += " | " + sShare;
    sLine += " | " + SortProgress::elapsedText(seconds);
    // A finished sort has no time left to tell, so the estimate is not even asked for.
    const std::string sLeft = isFinished ? "" : timeLeft(state, seconds);
    if (!sLeft.empty())
        sLine += " | " + sLeft;
    return sLine;
}
}
