#include "jobs/expectedfigures.h"

#include <algorithm>
#include <cmath>

#include "sorters/balancedmerge_multipath.h"
#include "sorters/balancedmerge_replacementselection.h"
#include "sorters/polyphasemerge.h"
#include "sorters/polyphaseplan.h"
#include "sorters/quicksort.h"

namespace SortJob
{
namespace
{
// Files merged at once by a balanced merge pass.
const uint64_t MERGE_ORDER = 3;

// ceil(a / b) for b > 0.
uint64_t ceilDivide(uint64_t a, uint64_t b)
{
    return a / b + (a % b != 0);
}

// ceil(log3 runs), counted in integers: the passes that take the runs to
// one; none for a single run.
uint64_t balancedPasses(uint64_t uRuns)
{
    uint64_t uPasses = 0;
    for (uint64_t uJoined = 1; uJoined < uRuns; uJoined *= MERGE_ORDER)
        ++uPasses;
    return uPasses;
}

// Replacement selection on random keys: runs of about twice the heap (the
// textbook's snow plough), and one run when the heap holds every key.
void replacementRuns(ExpectedFigures& expected)
{
    expected.isForRandomKeys = true;
    expected.uRunKeys = 2 * expected.uCapacity;
    expected.isInMemory = expected.uKeys <= expected.uCapacity;
    if (expected.uKeys == 0)
        expected.uRuns = 0;
    else if (expected.isInMemory)
        expected.uRuns = 1;
    else
        expected.uRuns = ceilDivide(expected.uKeys, expected.uRunKeys);
}
}

double ExpectedFigures::movedPerKey() const
{
    return uKeys == 0 ? 0.0 : keysWritten / double(uKeys);
}

double ExpectedFigures::keysMoved() const
{
    return 2.0 * keysWritten;
}

ExpectedFigures expectedFigures(Method method, uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t uBufferSize)
{
    ExpectedFigures expected;
    expected.method = method;
    expected.uKeys = uKeyQuantity;
    const double keys = double(uKeyQuantity);
    switch (method)
    {
    case Method::Multiway:
        expected.uCapacity = BalancedMerge_Multipath::ChunkSize(uMemorySize);
        expected.uRunKeys = expected.uCapacity;
        expected.uRuns = ceilDivide(expected.uKeys, expected.uCapacity);
        expected.isInMemory = expected.uKeys <= expected.uCapacity;
        expected.uPasses = balancedPasses(expected.uRuns);
        expected.keysWritten = keys * double(1 + expected.uPasses);
        break;
    case Method::ReplacementSelection:
        expected.uCapacity = BalancedMerge_ReplacementSelection::HeapPlaces(uMemorySize, uBufferSize);
        replacementRuns(expected);
        expected.uPasses = balancedPasses(expected.uRuns);
        expected.keysWritten = keys * double(1 + expected.uPasses);
        break;
    case Method::Polyphase:
    {
        expected.uCapacity = PolyphaseMerge::HeapPlaces(uMemorySize, uBufferSize);
        replacementRuns(expected);
        // Run j goes to tmpfile(j mod 2).
        expected.uRuns0 = ceilDivide(expected.uRuns, 2);
        expected.uRuns1 = expected.uRuns / 2;
        expected.keysWritten = keys;
        if (expected.uRuns > 1)
        {
            const PolyphasePlan::Plan plan =
                PolyphasePlan::PlanMerge(uint32_t(expected.uRuns0), uint32_t(expected.uRuns1));
            expected.uPasses = uint64_t(plan.iPhases);
            expected.uDummyRuns = plan.uDummies2 +
                                  uint64_t(std::count(plan.aIsReal0.begin(), plan.aIsReal0.end(), false)) +
                                  uint64_t(std::count(plan.aIsReal1.begin(), plan.aIsReal1.end(), false));
            // The plan counts in runs' worth, every run as long as the others.
            expected.keysWritten += double(plan.uMoved) * keys / double(expected.uRuns);
        }
        break;
    }
    case Method::Quicksort:
        expected.uCapacity = Quicksort::AreaCapacity(uMemorySize, uBufferSize);
        // A stretch of fewer keys than the area holds is read whole and
        // written back sorted by one step.
        expected.isInMemory = expected.uKeys < expected.uCapacity;
        if (uKeyQuantity > 1)
            expected.levels = std::max(1.0, std::log2(keys / double(expected.uCapacity)));
        expected.keysWritten = keys * expected.levels;
        break;
    }
    return expected;
}

std::vector<Note> notesOn(const ExpectedFigures& expected, const SortStatistics::Figures& measured)
{
    std::vector<Note> aNote;
    if (expected.isInMemory || expected.uKeys == 0)
        return aNote;
    if (methodRow(expected.method).stepStage == SortProgress::Stage::Partition)
    {
        if (measured.uPasses == 1)
            aNote.push_back(Note::OneStep);
        else if (2.0 * double(measured.uKeysWritten) < expected.keysWritten)
            aNote.push_back(Note::FewerMoves);
        return aNote;
    }
    if (!expected.isForRandomKeys)
        return aNote;
    const uint64_t uRuns = measured.uInitialRuns;
    const double heap = double(expected.uCapacity);
    if (uRuns == 1 && expected.uKeys > expected.uRunKeys)
        aNote.push_back(Note::InputSorted);
    else if (uRuns >= 2)
    {
        const double averageKeys = double(expected.uKeys) / double(uRuns);
        // Random keys' runs average near 2H, the first one near 1.7H; a
        // reversed input's are H, the last one shorter.
        if (uRuns >= 3 && averageKeys >= 0.7 * heap && averageKeys <= 1.2 * heap)
            aNote.push_back(Note::RunsOfHeap);
        else if (2 * uRuns < expected.uRuns)
            aNote.push_back(Note::LongerRuns);
    }
    return aNote;
}
}
