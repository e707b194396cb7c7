// Run generation leaves a runs on tmpfile0 and b runs on tmpfile1, with
// a == b or a == b + 1, and tmpfile2 empty. A polyphase merge over three
// files ends in one run only from a Fibonacci distribution, and dealing the
// runs one to one is far from one (the textbook puts about 1.6 times as many
// runs on one file as on the other). Padding both files up to a Fibonacci
// pair (F(k) >= a, F(k-1) >= b) costs one more phase for most run counts.
//
// The first phase is free to start elsewhere: dummy runs (entries of length
// 0, which cost no I/O) also go at the front of tmpfile2, and the first
// phase appends its merged runs after them; the merge phase then runs as
// sorters/polyphasemerge.cpp says. So the counts on the three files when
// the first phase starts fix the whole schedule, and with it how often the
// run in each place is merged. The plan takes the fewest phases, and of
// those the schedule and the places for the real runs that move the fewest
// keys: each real run goes where it is merged least often, wherever that is
// in its file. Counting the phases back from the single run, the state
// after each phase is (left, merged): the runs left on the input that did
// not run out and those on the phase's output. One phase back it was
// (left + merged, merged) or, when some were left, (merged, left + merged);
// the first phase's own state ends such a chain. The Fibonacci padding is
// one of these chains, but often not the cheapest: in many of the cheapest
// a phase's output is used up by the very next one.
#include "sorters/polyphaseplan.h"

#include <algorithm>
#include <deque>

namespace PolyphasePlan
{
namespace
{
// The state after a phase: uLeft runs on the input that did not run out,
// uMerged on the phase's output, the third file empty.
struct PhaseEnd
{
    uint64_t uLeft;
    uint64_t uMerged;
};

// Whether a state iSteps phases before endState can hold the first phase's
// uPairs pairs and uRuns runs on one input file. Taking (merged, left +
// merged) at every step back gives the most runs of both kinds, so a chain
// whose largest state falls short can be dropped whole.
bool canHold(PhaseEnd endState, int iSteps, uint64_t uPairs, uint64_t uRuns)
{
    for (; iSteps > 0; --iSteps)
        endState = PhaseEnd{endState.uMerged, endState.uLeft + endState.uMerged};
    return endState.uMerged >= uPairs && endState.uLeft + endState.uMerged >= uRuns;
}

// The places, summed over the states weighed, beyond which the plan weighs
// no more states: each place costs a simulated merge and a few counts. Run
// counts up to several thousand stay far below it and get the exact
// optimum; a far larger count (a tiny budget on a huge file) gets the
// fewest phases and the best of the states weighed, in a fraction of a
// second.
const uint64_t MAX_PLACES_WEIGHED = uint64_t(1) << 22;

// Every state after the first phase from which the merge ends in one run in
// exactly iSteps more phases and that has room for the runs, until their
// places exceed MAX_PLACES_WEIGHED (counted in uPlaces).
void collectFirstPhaseEnds(PhaseEnd endState, int iSteps, uint64_t uPairs, uint64_t uRuns, std::vector<PhaseEnd>& aEnd,
                           uint64_t& uPlaces)
{
    if (uPlaces > MAX_PLACES_WEIGHED || !canHold(endState, iSteps, uPairs, uRuns))
        return;
    if (iSteps == 0)
    {
        aEnd.push_back(endState);
        uPlaces += endState.uLeft + endState.uMerged;
        return;
    }
    collectFirstPhaseEnds(PhaseEnd{endState.uLeft + endState.uMerged, endState.uMerged}, iSteps - 1, uPairs, uRuns,
                          aEnd, uPlaces);
    if (endState.uLeft > 0)
        collectFirstPhaseEnds(PhaseEnd{endState.uMerged, endState.uLeft + endState.uMerged}, iSteps - 1, uPairs, uRuns,
                              aEnd, uPlaces);
}

// How many times each run of the state after the first phase is merged
// before one run is left, in file order: aLeft for the input left over,
// aMerged for the first phase's output file (its dummies first). Runs the
// schedule on a tree of merges, each run pointing at the merge it goes into.
void mergeCounts(PhaseEnd endState, std::vector<uint8_t>& aLeft, std::vector<uint8_t>& aMerged)
{
    // Every run and merge has a 32-bit number: a state holds fewer than
    // 2^31 places (it has at most about 1.6 times as many as there are runs).
    std::vector<uint32_t> aInto(endState.uLeft + endState.uMerged, UINT32_MAX);
    std::deque<uint32_t> aFile[3];
    for (uint32_t i = 0; i < aInto.size(); ++i)
        aFile[i < endState.uLeft ? 0 : 2].push_back(i);
    while (aFile[0].size() + aFile[1].size() + aFile[2].size() > 1)
    {
        int iEmpty = 0;
        while (!aFile[iEmpty].empty())
            ++iEmpty;
        std::deque<uint32_t>& aIn0 = aFile[(iEmpty + 1) % 3];
        std::deque<uint32_t>& aIn1 = aFile[(iEmpty + 2) % 3];
        while (!aIn0.empty() && !aIn1.empty())
        {
            const uint32_t iMerge = uint32_t(aInto.size());
            aInto[aIn0.front()] = iMerge;
            aInto[aIn1.front()] = iMerge;
            aIn0.pop_front();
            aIn1.pop_front();
            aFile[iEmpty].push_back(iMerge);
            aInto.push_back(UINT32_MAX);
        }
    }
    // A merge is made after the runs it takes: count from the last one down.
    std::vector<uint8_t> aCount(aInto.size(), 0);
    for (size_t i = aInto.size(); i-- > 0;)
    {
        if (aInto[i] != UINT32_MAX)
            aCount[i] = uint8_t(aCount[aInto[i]] + 1);
    }
    aLeft.assign(aCount.begin(), aCount.begin() + endState.uLeft);
    aMerged.assign(aCount.begin() + endState.uLeft, aCount.begin() + endState.uLeft + endState.uMerged);
}

// The least total of uRuns places taken from a histogram of merge counts;
// UINT64_MAX when it has fewer places.
uint64_t leastTotal(const std::vector<uint64_t>& aPlaces, uint64_t uRuns)
{
    uint64_t uTotal = 0;
    for (size_t uCount = 0; uCount < aPlaces.size() && uRuns > 0; ++uCount)
    {
        const uint64_t uTaken = std::min(uRuns, aPlaces[uCount]);
        uTotal += uTaken * uCount;
        uRuns -= uTaken;
    }
    return uRuns > 0 ? UINT64_MAX : uTotal;
}

// The uRuns places merged least often (the first of equals), as the plan's
// real places of one file.
std::vector<bool> leastMerged(const std::vector<uint8_t>& aCount, uint64_t uRuns)
{
    std::vector<size_t> aOrder(aCount.size());
    for (size_t i = 0; i < aOrder.size(); ++i)
        aOrder[i] = i;
    std::stable_sort(aOrder.begin(), aOrder.end(), [&](size_t i, size_t j) { return aCount[i] < aCount[j]; });
    std::vector<bool> aIsReal(aCount.size(), false);
    for (uint64_t i = 0; i < uRuns; ++i)
        aIsReal[aOrder[i]] = true;
    return aIsReal;
}
}

Plan PlanMerge(uint32_t uRuns0, uint32_t uRuns1)
{
    // The fewest phases: the first count of phases after the first one for
    // which some state has room for the runs (each file needs one run at
    // least, for the first phase to merge).
    const uint64_t uPairsNeeded = std::max<uint64_t>(std::min(uRuns0, uRuns1), 1);
    const uint64_t uRunsNeeded = std::max(uRuns0, uRuns1);
    std::vector<PhaseEnd> aEnd;
    uint64_t uPlaces = 0;
    int iSteps = 0;
    for (; aEnd.empty(); ++iSteps)
        collectFirstPhaseEnds(PhaseEnd{0, 1}, iSteps, uPairsNeeded, uRunsNeeded, aEnd, uPlaces);
    --iSteps;

    // The first phase merges uPairs pairs, the last uPairs places of its
    // output; the left-over input holds uLeft places more, on either file.
    // Every (state, uPairs, side) is one schedule: keep the one that moves
    // the fewest keys, then the one with the fewest dummies.
    struct Choice
    {
        uint64_t uMoved = UINT64_MAX;
        uint64_t uPlaces = 0;
        PhaseEnd endState = PhaseEnd{0, 0};
        uint64_t uPairs = 0;
        bool isLeftOn0 = true;
    } best;
    std::vector<uint8_t> aLeft;
    std::vector<uint8_t> aMerged;
    for (const PhaseEnd& endState : aEnd)
    {
        mergeCounts(endState, aLeft, aMerged);
        // Merge counts of the places of one file: the pairs alone, and the
        // pairs with the left-over places.
        std::vector<uint64_t> aPaired(size_t(iSteps) + 2, 0);
        std::vector<uint64_t> aWithLeft(size_t(iSteps) + 2, 0);
        for (uint8_t uCount : aLeft)
            ++aWithLeft[uCount];
        for (uint64_t uPairs = 1; uPairs <= endState.uMerged; ++uPairs)
        {
            const uint8_t uCount = uint8_t(aMerged[endState.uMerged - uPairs] + 1);
            ++aPaired[uCount];
            ++aWithLeft[uCount];
            const uint64_t uSchedulePlaces = uPairs + endState.uLeft + endState.uMerged;
            for (int iSide = 0; iSide < 2; ++iSide)
            {
                const bool isLeftOn0 = iSide == 0;
                const uint64_t uMoved0 = leastTotal(isLeftOn0 ? aWithLeft : aPaired, uRuns0);
                const uint64_t uMoved1 = leastTotal(isLeftOn0 ? aPaired : aWithLeft, uRuns1);
                if (uMoved0 == UINT64_MAX || uMoved1 == UINT64_MAX)
                    continue;
                const uint64_t uMoved = uMoved0 + uMoved1;
                if (uMoved < best.uMoved || (uMoved == best.uMoved && uSchedulePlaces < best.uPlaces))
                    best = Choice{uMoved, uSchedulePlaces, endState, uPairs, isLeftOn0};
            }
        }
    }

    mergeCounts(best.endState, aLeft, aMerged);
    std::vector<uint8_t> aPairCount(best.uPairs);
    for (uint64_t i = 0; i < best.uPairs; ++i)
        aPairCount[i] = uint8_t(aMerged[best.endState.uMerged - best.uPairs + i] + 1);
    std::vector<uint8_t> aWithLeftCount = aPairCount;
    aWithLeftCount.insert(aWithLeftCount.end(), aLeft.begin(), aLeft.end());
    Plan plan;
    plan.aIsReal0 = leastMerged(best.isLeftOn0 ? aWithLeftCount : aPairCount, uRuns0);
    plan.aIsReal1 = leastMerged(best.isLeftOn0 ? aPairCount : aWithLeftCount, uRuns1);
    plan.uDummies2 = best.endState.uMerged - best.uPairs;
    plan.iPhases = 1 + iSteps;
    plan.uMoved = best.uMoved;
    return plan;
}
}
