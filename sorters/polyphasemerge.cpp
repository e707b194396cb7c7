// The merge phase.
//
// Run generation leaves a runs on tmpfile0 and b runs on tmpfile1, with
// a == b or a == b + 1, and tmpfile2 empty. A polyphase merge over three
// files ends in one run only from a Fibonacci distribution, and dealing the
// runs one to one is far from one (the textbook puts about 1.6 times as many
// runs on one file as on the other). Padding both files up to a Fibonacci
// pair (F(k) >= a, F(k-1) >= b) costs one more phase for most run counts.
//
// The first phase is free to start elsewhere: dummy runs (entries of length
// 0, which cost no I/O) also go at the front of tmpfile2, and the first
// phase appends its merged runs after them. From there each phase merges
// run pairs from the two files that hold runs onto the empty one, until one
// input runs out; that file, emptied, receives the next phase. A dummy
// merged with a real run copies it; two dummies make a dummy. Each input
// file keeps its read position between phases. The merge needs only three
// buffers of the run-generation size.
//
// So the counts on the three files when the first phase starts fix the whole
// schedule, and with it how often the run in each place is merged. The plan
// takes the fewest phases, and of those the schedule and the places for the
// real runs that move the fewest keys: each real run goes where it is merged
// least often, wherever that is in its file. Counting the phases back from
// the single run, the state after each phase is (left, merged): the runs
// left on the input that did not run out and those on the phase's output.
// One phase back it was (left + merged, merged) or, when some were left,
// (merged, left + merged); the first phase's own state ends such a chain.
// The Fibonacci padding is one of these chains, but often not the cheapest:
// in many of the cheapest a phase's output is used up by the very next one.
#include "sorters/polyphasemerge.h"

#include <algorithm>
#include <cerrno>
#include <deque>

#include "buffers/buffer.h"
#include "runtime/eventpump.h"
#include "sorters/replacementselection.h"
#include "runtime/sortfailure.h"
#include "runtime/sortprogress.h"
#include "runtime/sortcounters.h"
#include "sorters/mergeinput.h"
#include "runtime/workfileset.h"

PolyphaseMerge::PolyphaseMerge() : uMergeSteps(0) {}

uint32_t PolyphaseMerge::HeapPlaces(uint32_t uMemorySize, uint32_t uBufferSize)
{
    return ReplacementSelection::clampHeapPlaces((int64_t(uMemorySize) - int64_t(uBufferSize)) / 4);
}

uint32_t PolyphaseMerge::BufferSize(uint32_t uBufferSize)
{
    uint32_t uSize = uBufferSize;
    if (uSize > 2)
        uSize /= 2;
    if (uSize >= ACTIVE_TAPE_QUANTITY)
        uSize = uSize / ACTIVE_TAPE_QUANTITY + 1;
    return std::max<uint32_t>(uSize, 1);
}

uint32_t PolyphaseMerge::MergeStepCount() const
{
    return uMergeSteps;
}

void PolyphaseMerge::Sort(const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t uBufferSize)
{
    uMergeSteps = 0;
    MergeInput input(sFileName, uKeyQuantity, TAPE_QUANTITY);
    const uint32_t uExpectedKeys = input.keyCount();
    WorkFileSet workFiles(TAPE_QUANTITY);
    std::fstream& inputFile = input.stream();
    std::vector<std::fstream*> aTmpFile = workFiles.streams(0, TAPE_QUANTITY);
    std::vector<PartitionTable> aPartitionTable(TAPE_QUANTITY);

    SortProgress::beginStage(SortProgress::Stage::RunGeneration, 0, 0, 2 * uint64_t(uExpectedKeys));
    uKeyQuantity = InitialRun(inputFile, aTmpFile, aPartitionTable, uExpectedKeys, uMemorySize, uBufferSize);
    SortStatistics::setInitialRuns(GetPartitionCount(aPartitionTable));
    if (GetPartitionCount(aPartitionTable) > 1)
        MergePhase(workFiles, aPartitionTable, uKeyQuantity, uMemorySize, uBufferSize);
    for (unsigned i = 0; i < TAPE_QUANTITY; ++i)
    {
        if (aPartitionTable[i].aPartitionSize.size() == 1)
        {
            input.publish(workFiles, i);
            return;
        }
    }
    throwSystemError(EIO, "the merge did not end in one run");
}

uint32_t PolyphaseMerge::InitialRun(std::fstream& inputFile, std::vector<std::fstream*>& aOutputFile,
                                    std::vector<PartitionTable>& aOutputFile_PartitionTable, uint32_t uKeyQuantity,
                                    uint32_t uMemorySize, uint32_t uBufferSize)
{
    ReplacementSelection::RunSettings settings;
    settings.uHeapPlaces = HeapPlaces(uMemorySize, uBufferSize);
    settings.uBufferSize = BufferSize(uBufferSize);
    settings.uActiveFiles = ACTIVE_TAPE_QUANTITY;
    // A run generation that pumps nothing would freeze the window for as
    // long as it reads the input.
    settings.isPumping = true;
    return ReplacementSelection::InitialRun(inputFile, aOutputFile, aOutputFile_PartitionTable, uKeyQuantity, settings);
}

namespace
{
// The keys a phase merges: the runs of as many pairs as the shorter table
// lists, on both inputs.
uint64_t keysInPhase(const PartitionTable& table0, const PartitionTable& table1)
{
    const size_t uPairs = std::min(table0.aPartitionSize.size(), table1.aPartitionSize.size());
    uint64_t uKeys = 0;
    for (size_t i = 0; i < uPairs; ++i)
        uKeys += uint64_t(table0.aPartitionSize[i]) + table1.aPartitionSize[i];
    return uKeys;
}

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

PolyphaseMerge::Plan PolyphaseMerge::PlanMerge(uint32_t uRuns0, uint32_t uRuns1)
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
            const uint64_t uPlaces = uPairs + endState.uLeft + endState.uMerged;
            for (int iSide = 0; iSide < 2; ++iSide)
            {
                const bool isLeftOn0 = iSide == 0;
                const uint64_t uMoved0 = leastTotal(isLeftOn0 ? aWithLeft : aPaired, uRuns0);
                const uint64_t uMoved1 = leastTotal(isLeftOn0 ? aPaired : aWithLeft, uRuns1);
                if (uMoved0 == UINT64_MAX || uMoved1 == UINT64_MAX)
                    continue;
                const uint64_t uMoved = uMoved0 + uMoved1;
                if (uMoved < best.uMoved || (uMoved == best.uMoved && uPlaces < best.uPlaces))
                    best = Choice{uMoved, uPlaces, endState, uPairs, isLeftOn0};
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

void PolyphaseMerge::MergePhase(WorkFileSet& workFiles, std::vector<PartitionTable>& aPartitionTable,
                                uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t uBufferSize)
{
    std::vector<std::fstream*> aTmpFile = workFiles.streams(0, TAPE_QUANTITY);
    const uint32_t uRuns0 = uint32_t(aPartitionTable[0].aPartitionSize.size());
    const uint32_t uRuns1 = uint32_t(aPartitionTable[1].aPartitionSize.size());
    const Plan plan = PlanMerge(uRuns0, uRuns1);
    // The real runs take the places the plan picked, in the order they were
    // written; every other place is a dummy.
    for (int iFile = 0; iFile < 2; ++iFile)
    {
        const std::vector<bool>& aIsReal = iFile == 0 ? plan.aIsReal0 : plan.aIsReal1;
        std::deque<uint32_t> aReal;
        aReal.swap(aPartitionTable[iFile].aPartitionSize);
        for (bool isReal : aIsReal)
        {
            aPartitionTable[iFile].aPartitionSize.push_back(isReal ? aReal.front() : 0);
            if (isReal)
                aReal.pop_front();
        }
    }
    aPartitionTable[2].aPartitionSize.assign(plan.uDummies2, 0);

    for (std::fstream* file : aTmpFile)
        WorkFileSet::rewind(*file);
    bool isFirstPhase = true;
    while (GetPartitionCount(aPartitionTable) > 1)
    {
        // The first phase writes after tmpfile2's dummies; later ones onto
        // the file that ran empty.
        uint8_t iOutput = isFirstPhase ? 2 : 0;
        while (!isFirstPhase && iOutput < TAPE_QUANTITY && !aPartitionTable[iOutput].aPartitionSize.empty())
            ++iOutput;
        if (iOutput == TAPE_QUANTITY)
            break;  // cannot happen with a planned distribution
        isFirstPhase = false;
        std::vector<std::fstream*> aInputFile;
        std::vector<PartitionTable*> aInputTable;
        for (uint8_t i = 0; i < TAPE_QUANTITY; ++i)
        {
            if (i != iOutput)
            {
                aInputFile.push_back(aTmpFile[i]);
                aInputTable.push_back(&aPartitionTable[i]);
            }
        }
        if (aInputTable[0]->aPartitionSize.empty() || aInputTable[1]->aPartitionSize.empty())
            break;  // cannot happen with a planned distribution
        // The receiving file's keys were all consumed by earlier phases (its
        // dummies, if any, hold none).
        EventPump::pumpEventsNow();
        SortProgress::beginStage(SortProgress::Stage::MergePhase, uMergeSteps + 1, uint64_t(plan.iPhases),
                                 2 * keysInPhase(*aInputTable[0], *aInputTable[1]));
        workFiles.truncate(iOutput);
        MergeFromTwoFiles(aInputFile, *aTmpFile[iOutput], aInputTable, aPartitionTable[iOutput], uKeyQuantity,
                          uMemorySize, uBufferSize);
        ++uMergeSteps;
        SortStatistics::addPass();
    }
}

namespace
{
// Merges the heads of two runs, taking each next key in place from its
// buffer's read-ahead queue, for as long as both runs have keys there;
// returns the keys written. aLeft counts each run's keys with its head;
// aConsumed, the keys read from each file, counts those taken.
// Which run gives the next key is a coin toss on random keys, so the step
// chooses by selects, not by a branch; of equal keys run 0's comes first.
uint64_t mergeReadAhead(Buffer* aReadBuffer, Buffer& writeBuffer, uint32_t* aLeft, Key* aHead, uint64_t* aConsumed)
{
    const key_type* const aStart[2] = {aReadBuffer[0].readAhead(), aReadBuffer[1].readAhead()};
    const key_type* p0 = aStart[0];
    const key_type* p1 = aStart[1];
    size_t n0 = std::min<size_t>(aLeft[0] - 1, aReadBuffer[0].readAheadCount());
    size_t n1 = std::min<size_t>(aLeft[1] - 1, aReadBuffer[1].readAheadCount());
    if (n0 == 0 || n1 == 0)
        return 0;
    key_type head0 = aHead[0].getKey();
    key_type head1 = aHead[1].getKey();
    do
    {
        const bool isSecond = head1 < head0;
        writeBuffer.write(Key(isSecond ? head1 : head0));
        const key_type next = *(isSecond ? p1 : p0);
        head0 = isSecond ? head0 : next;
        head1 = isSecond ? next : head1;
        p0 += !isSecond;
        p1 += isSecond;
        n0 -= !isSecond;
        n1 -= isSecond;
        EventPump::pumpEvents();
    } while (n0 != 0 && n1 != 0);
    const size_t aTaken[2] = {size_t(p0 - aStart[0]), size_t(p1 - aStart[1])};
    for (int f = 0; f < 2; ++f)
    {
        aReadBuffer[f].skipRead(aTaken[f]);
        aLeft[f] -= uint32_t(aTaken[f]);
        aConsumed[f] += aTaken[f];
    }
    aHead[0].setKey(head0);
    aHead[1].setKey(head1);
    return aTaken[0] + aTaken[1];
}
}

// Merges as many run pairs as the shorter input table lists, the front run
// of each input file into one run on outputFile (of equal keys the first
// file's go first). Leaves each input stream just after the keys it
// consumed, and outputFile flushed and rewound for reading.
void PolyphaseMerge::MergeFromTwoFiles(std::vector<std::fstream*>& aInputFile, std::fstream& outputFile,
                                       std::vector<PartitionTable*>& aInputFile_PartitionTable,
                                       PartitionTable& outputFile_PartitionTable, uint32_t /*uKeyQuantity*/,
                                       uint32_t /*uMemorySize*/, uint32_t uBufferSize)
{
    const uint32_t uSize = BufferSize(uBufferSize);
    std::deque<uint32_t>& aSize0 = aInputFile_PartitionTable[0]->aPartitionSize;
    std::deque<uint32_t>& aSize1 = aInputFile_PartitionTable[1]->aPartitionSize;
    const std::streamoff aStart[2] = {std::streamoff(aInputFile[0]->tellg()), std::streamoff(aInputFile[1]->tellg())};
    uint64_t aConsumed[2] = {0, 0};
    {
        Buffer aReadBuffer[2] = {Buffer(aInputFile[0], uSize), Buffer(aInputFile[1], uSize)};
        Buffer writeBuffer(&outputFile, uSize);
        const size_t uPairs = std::min(aSize0.size(), aSize1.size());
        for (size_t uPair = 0; uPair < uPairs; ++uPair)
        {
            uint32_t aLeft[2] = {aSize0.front(), aSize1.front()};
            aSize0.pop_front();
            aSize1.pop_front();
            outputFile_PartitionTable.aPartitionSize.push_back(0);
            uint32_t& uWritten = outputFile_PartitionTable.aPartitionSize.back();
            Key aHead[2];
            bool aHasHead[2];
            for (int f = 0; f < 2; ++f)
            {
                aHasHead[f] = aLeft[f] > 0 && readCounted(aReadBuffer[f], aHead[f]);
                if (aHasHead[f])
                    ++aConsumed[f];
            }
            while (aHasHead[0] || aHasHead[1])
            {
                if (aHasHead[0] && aHasHead[1])
                {
                    const uint64_t uMerged = mergeReadAhead(aReadBuffer, writeBuffer, aLeft, aHead, aConsumed);
                    if (uMerged != 0)
                    {
                        uWritten += uint32_t(uMerged);
                        continue;
                    }
                }
                const int f = !aHasHead[0] || (aHasHead[1] && aHead[1].getKey() < aHead[0].getKey()) ? 1 : 0;
                writeBuffer.write(aHead[f]);
                ++uWritten;
                aHasHead[f] = --aLeft[f] > 0 && readCounted(aReadBuffer[f], aHead[f]);
                if (aHasHead[f])
                    ++aConsumed[f];
                EventPump::pumpEvents();
            }
        }
        writeBuffer.flush();
    }
    // The read buffers read ahead: put each input back after what it used.
    for (int f = 0; f < 2; ++f)
    {
        aInputFile[f]->clear();
        errno = 0;
        aInputFile[f]->seekg(aStart[f] + std::streamoff(2 * aConsumed[f]));
        if (aStart[f] < 0 || aInputFile[f]->fail())
            throwSystemError("cannot seek in a work file");
    }
    WorkFileSet::rewind(outputFile);
}

// A key of a run the table counted; a work file that ends before it is an
// error, never a shorter run.
bool PolyphaseMerge::readCounted(Buffer& buffer, Key& key)
{
    if (!buffer.read(key))
        throwSystemError(EIO, "a work file ended before its runs did");
    return true;
}

uint32_t PolyphaseMerge::GetPartitionCount(std::vector<PartitionTable>& aPartitionTable)
{
    return ReplacementSelection::GetPartitionCount(aPartitionTable);
}

size_t PolyphaseMerge::findMinorKey(std::vector<KeyContainer>& aKey)
{
    return ReplacementSelection::findMinorKey(aKey, false);
}
