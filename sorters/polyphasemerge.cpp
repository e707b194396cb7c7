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
// phase appends its B merged runs after them. Plan chooses the counts
// A >= a, B >= b and C such that the first phase, which merges the B pairs
// of tmpfile0 and tmpfile1 onto tmpfile2, leaves the Fibonacci pair
// (A - B, 0, C + B), and the whole merge takes the fewest phases (then the
// fewest dummies). From there each phase merges run pairs from the two files
// that hold runs onto the empty one, until one input runs out; that file,
// emptied, receives the next phase. A dummy merged with a real run copies
// it; two dummies make a dummy. Each input file keeps its read position
// between phases. The merge needs only three buffers of the run-generation
// size.
#include "sorters/polyphasemerge.h"

#include <algorithm>
#include <cerrno>

#include "buffers/buffer.h"
#include "sorters/eventpump.h"
#include "sorters/replacementselection.h"
#include "sorters/sortfailure.h"
#include "sorters/sortstatistics.h"
#include "sorters/mergeinput.h"
#include "sorters/workfileset.h"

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
    return ReplacementSelection::InitialRun(inputFile, aOutputFile, aOutputFile_PartitionTable, uKeyQuantity,
                                            settings);
}

namespace
{
// The phases a three-file merge takes from run counts c0, c1, c2, one of
// them 0, each phase merging pairs from the two non-empty files onto the
// empty one until an input runs out; -1 if it never ends in one run.
int phasesFrom(uint64_t c0, uint64_t c1, uint64_t c2)
{
    uint64_t aCount[3] = {c0, c1, c2};
    int iPhases = 0;
    while (aCount[0] + aCount[1] + aCount[2] > 1)
    {
        int iEmpty = -1;
        int iNonEmpty = 0;
        for (int i = 0; i < 3; ++i)
        {
            if (aCount[i] == 0)
                iEmpty = i;
            else
                ++iNonEmpty;
        }
        if (iEmpty < 0 || iNonEmpty != 2)
            return -1;
        const uint64_t uPairs = std::min(aCount[(iEmpty + 1) % 3], aCount[(iEmpty + 2) % 3]);
        aCount[(iEmpty + 1) % 3] -= uPairs;
        aCount[(iEmpty + 2) % 3] -= uPairs;
        aCount[iEmpty] = uPairs;
        ++iPhases;
    }
    return iPhases;
}
}

PolyphaseMerge::Plan PolyphaseMerge::PlanMerge(uint32_t uRuns0, uint32_t uRuns1)
{
    Plan best;
    best.iPhases = -1;
    // Consecutive Fibonacci numbers, from (0, 1): the pairs the first phase
    // may leave behind, in either order.
    uint64_t uLow = 0;
    uint64_t uHigh = 1;
    for (int iLevel = 0; iLevel < 60; ++iLevel)
    {
        for (int iOrder = 0; iOrder < 2; ++iOrder)
        {
            const uint64_t uLeft = iOrder == 0 ? uLow : uHigh;   // A - B, left on tmpfile0
            const uint64_t uMerged = iOrder == 0 ? uHigh : uLow; // C + B, on tmpfile2
            const uint64_t uPairs = std::max<uint64_t>(uRuns1, uRuns0 > uLeft ? uRuns0 - uLeft : 0);
            if (uPairs == 0 || uPairs > uMerged)
                continue;
            const int iPhases = phasesFrom(uLeft, 0, uMerged);
            if (iPhases < 0)
                continue;
            Plan plan;
            plan.uRuns0 = uPairs + uLeft;
            plan.uRuns1 = uPairs;
            plan.uDummies2 = uMerged - uPairs;
            plan.iPhases = 1 + iPhases;
            const uint64_t uDummies = plan.uRuns0 - uRuns0 + plan.uRuns1 - uRuns1 + plan.uDummies2;
            const uint64_t uBestDummies =
                best.iPhases < 0 ? 0 : best.uRuns0 - uRuns0 + best.uRuns1 - uRuns1 + best.uDummies2;
            if (best.iPhases < 0 || plan.iPhases < best.iPhases ||
                (plan.iPhases == best.iPhases && uDummies < uBestDummies))
                best = plan;
        }
        if (best.iPhases >= 0 && uLow > uRuns0 + uRuns1)
            break;  // larger pairs only add dummies and phases
        const uint64_t uNext = uLow + uHigh;
        uLow = uHigh;
        uHigh = uNext;
    }
    return best;
}

void PolyphaseMerge::MergePhase(WorkFileSet& workFiles, std::vector<PartitionTable>& aPartitionTable,
                                uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t uBufferSize)
{
    std::vector<std::fstream*> aTmpFile = workFiles.streams(0, TAPE_QUANTITY);
    const uint32_t uRuns0 = uint32_t(aPartitionTable[0].aPartitionSize.size());
    const uint32_t uRuns1 = uint32_t(aPartitionTable[1].aPartitionSize.size());
    const Plan plan = PlanMerge(uRuns0, uRuns1);
    // Dummies go first on each file: two dummies merge for free.
    aPartitionTable[0].aPartitionSize.insert(aPartitionTable[0].aPartitionSize.begin(), plan.uRuns0 - uRuns0, 0);
    aPartitionTable[1].aPartitionSize.insert(aPartitionTable[1].aPartitionSize.begin(), plan.uRuns1 - uRuns1, 0);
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
        workFiles.truncate(iOutput);
        MergeFromTwoFiles(aInputFile, *aTmpFile[iOutput], aInputTable, aPartitionTable[iOutput], uKeyQuantity,
                          uMemorySize, uBufferSize);
        ++uMergeSteps;
        SortStatistics::addPass();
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
