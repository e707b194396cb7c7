/*
 * Builds the phrases that differ from one sorting method to the next. Most are picked by the
 * method's row or kind, while expectedFigures switches on the method itself because the formulas
 * differ. The functions keep no state and only return text, so they can be called in any order.
 */
#include "tools/methodwords.h"

#include <cmath>

#include "tools/numberformat.h"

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
    // uPasses is one counter with two meanings, and the row's stage decides whether it is shown as
    // passes or as partition steps.
    switch (row.stepStage)
    {
    case SortProgress::Stage::MergePass:
    case SortProgress::Stage::MergePhase:
        sShape += "passes: " + std::to_string(figures.uPasses) + ", ";
        break;
    case SortProgress::Stage::Partition:
        sShape += "partition steps: " + std::to_string(figures.uPasses) + ", ";
        break;
    // These stages add nothing, so a method that makes 12 runs and has no step stage gives just
    // "initial runs: 12, ". With no default here, a compiler that checks enum switches can point
    // out a new stage.
    case SortProgress::Stage::None:
    case SortProgress::Stage::RunGeneration:
        break;
    }
    return sShape;
}

const char* resultNote(SortJob::Method method)
{
    // Both results are string literals, so the pointer stays valid and nobody has to free it.
    return SortJob::methodRow(method).isInPlace ? " (sorted in place)" : "";
}

std::string expectedFigures(const SortJob::ExpectedFigures& expected)
{
    using Cli::fixed;
    using Cli::grouped;
    // Used by the two methods whose passes follow the log3 formula; for 10 runs it would read
    // "passes ceil(log3 10) = 3", as 9 < 10 <= 27. Polyphase shows uPasses as phases instead.
    const std::string sPasses = "passes ceil(log3 " + grouped(expected.uRuns) + ") = " + grouped(expected.uPasses);
    const std::string sMoved = ", moved/N " + fixed(expected.movedPerKey(), 2);
    switch (expected.method)
    {
    case SortJob::Method::Multiway:
        return "S = " + grouped(expected.uCapacity) + " keys a chunk, runs ceil(N / S) = " + grouped(expected.uRuns) +
               ", " + sPasses + sMoved;
    case SortJob::Method::ReplacementSelection:
        return "H = " + grouped(expected.uCapacity) + " heap places, runs about N / 2H = " + grouped(expected.uRuns) +
               " on random keys, " + sPasses + sMoved;
    case SortJob::Method::Polyphase:
        return "H = " + grouped(expected.uCapacity) + " heap places, runs about N / 2H = " + grouped(expected.uRuns) +
               " on random keys (" + grouped(expected.uRuns0) + " + " + grouped(expected.uRuns1) + ", " +
               grouped(expected.uDummyRuns) + " dummy), phases " + grouped(expected.uPasses) +
               " by the plan, keys written " + grouped(uint64_t(std::llround(expected.keysWritten))) + sMoved;
    // llround gives a whole number for grouped(), with halves going away from zero: 2.5 is shown
    // as 3.
    case SortJob::Method::Quicksort:
        return "M = " + grouped(expected.uCapacity) +
               " keys in the area, about 2N log2(N / M) = " + grouped(uint64_t(std::llround(expected.keysMoved()))) +
               " keys read and written" + sMoved;
    }
    return "";
}
}
