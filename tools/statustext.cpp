#include "tools/statustext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace StatusText
{
namespace
{
std::string stepText(const char* sName, const SortProgress::State& state)
{
    std::string sText = std::string(sName) + " " + std::to_string(state.uStep);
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
    return "starting";
}

std::string timeLeft(const SortProgress::State& state, double seconds)
{
    if (state.uSortKeysTotal == 0 || state.uSortKeysDone == 0 || state.uSortKeysDone >= state.uSortKeysTotal)
        return "";
    const double left =
        seconds * double(state.uSortKeysTotal - state.uSortKeysDone) / double(state.uSortKeysDone);
    // Whole seconds, at least one: a sort that is not done has time left.
    const long long iLeft = std::max(1LL, std::llround(left));
    char sText[64];
    if (iLeft < 60)
        std::snprintf(sText, sizeof sText, "about %lld s left", iLeft);
    else if (iLeft < 3600)
        std::snprintf(sText, sizeof sText, "about %lld min %02lld s left", iLeft / 60, iLeft % 60);
    else
        std::snprintf(sText, sizeof sText, "about %lld h %02lld min left", iLeft / 3600, iLeft % 3600 / 60);
    return sText;
}

std::string line(const char* sMethod, const SortProgress::State& state, double seconds, bool isFinished)
{
    std::string sLine = std::string(sMethod) + " | " + stage(state);
    const int iPercent = isFinished ? 100 : SortProgress::stagePercent(state);
    if (iPercent >= 0)
        sLine += " | " + std::to_string(iPercent) + "%";
    char sSeconds[32];
    std::snprintf(sSeconds, sizeof sSeconds, " | %.1f s", seconds);
    sLine += sSeconds;
    const std::string sLeft = isFinished ? "" : timeLeft(state, seconds);
    if (!sLeft.empty())
        sLine += " | " + sLeft;
    return sLine;
}
}
