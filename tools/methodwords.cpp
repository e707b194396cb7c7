#include "tools/methodwords.h"

namespace MethodWords
{
std::string outputRefusal(SortJob::Method method)
{
    return std::string("--output is for the merge methods; the ") + SortJob::methodName(method) +
           " sorts FILE in place";
}

std::string interruptedText(SortJob::Method method, const std::string& sShownFile)
{
    return SortJob::isMergeMethod(method) ? "interrupted; no result was written"
                                          : "interrupted; " + sShownFile + " keeps all its keys";
}

// A method that makes no runs shows none, rather than a 0 that reads as a
// figure.
std::string shapeText(SortJob::Method method, const SortStatistics::Figures& figures)
{
    const SortJob::MethodRow& row = SortJob::methodRow(method);
    std::string sShape = row.isMakingRuns ? "initial runs: " + std::to_string(figures.uInitialRuns) + ", " : "";
    switch (row.stepStage)
    {
    case SortProgress::Stage::MergePass:
    case SortProgress::Stage::MergePhase:
        sShape += "passes: " + std::to_string(figures.uPasses) + ", ";
        break;
    case SortProgress::Stage::Partition:
        sShape += "partition steps: " + std::to_string(figures.uPasses) + ", ";
        break;
    case SortProgress::Stage::None:
    case SortProgress::Stage::RunGeneration:
        break;
    }
    return sShape;
}

const char* resultNote(SortJob::Method method)
{
    return SortJob::methodRow(method).isInPlace ? " (sorted in place)" : "";
}
}
