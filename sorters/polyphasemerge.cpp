// The merge phase.
//
// Run generation deals its runs one to one onto tmpfile0 and tmpfile1; the
// plan (sorters/polyphaseplan.h) puts dummy runs (entries of length 0,
// which cost no I/O) among them and at the front of tmpfile2. The first
// phase appends its merged runs after tmpfile2's dummies. From there each
// phase merges run pairs from the two files that hold runs onto the empty
// one, until one input runs out; that file, emptied, receives the next
// phase. A dummy merged with a real run copies it; two dummies make a
// dummy. Each input file keeps its read position between phases. The merge
// needs two read buffers of the run-generation size and one run writer.
#include "sorters/polyphasemerge.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>

#include "buffers/blockwriter.h"
#include "buffers/buffer.h"
#include "runtime/eventpump.h"
#include "runtime/runledger.h"
#include "runtime/sortcounters.h"
#include "runtime/sortfailure.h"
#include "runtime/sortprogress.h"
#include "runtime/workfileset.h"
#include "sorters/mergeinput.h"
#include "sorters/polyphaseplan.h"
#include "sorters/replacementselection.h"
#include "sorters/runwriter.h"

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
    RunLedger::beginSort(HeapPlaces(uMemorySize, uBufferSize));

    SortProgress::beginStage(SortProgress::Stage::RunGeneration, 0, 0, 2 * uint64_t(uExpectedKeys));
    InitialRun(inputFile, aTmpFile, aPartitionTable, uExpectedKeys, uMemorySize, uBufferSize);
    SortStatistics::setInitialRuns(ReplacementSelection::GetPartitionCount(aPartitionTable));
    if (ReplacementSelection::GetPartitionCount(aPartitionTable) > 1)
        MergePhase(workFiles, aPartitionTable, uKeyQuantity, uMemorySize, uBufferSize);
    else
        recordStage(SortProgress::Stage::RunGeneration, 0, aPartitionTable);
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

// The runs on the three files, dummies included, as a stage ends.
void PolyphaseMerge::recordStage(SortProgress::Stage stage, uint64_t uStep,
                                 const std::vector<PartitionTable>& aPartitionTable)
{
    std::vector<RunLedger::FileRuns> aRuns;
    for (unsigned f = 0; f < aPartitionTable.size(); ++f)
        aRuns.push_back(RunLedger::fileRuns(f, aPartitionTable[f].aPartitionSize));
    RunLedger::addStage(stage, uStep, aRuns);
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

// The keys all the phases merge, from the tables as the plan laid them out:
// the phases of MergePhase, run on the run lengths alone, so that the whole
// sort's size is known before the first phase.
uint64_t keysInPhases(std::vector<PartitionTable> aTable)
{
    const uint8_t FILES = 3;
    uint64_t uKeys = 0;
    for (bool isFirstPhase = true; ReplacementSelection::GetPartitionCount(aTable) > 1; isFirstPhase = false)
    {
        uint8_t iOutput = isFirstPhase ? 2 : 0;
        while (!isFirstPhase && iOutput < FILES && !aTable[iOutput].aPartitionSize.empty())
            ++iOutput;
        if (iOutput == FILES)
            break;
        PartitionTable& input0 = aTable[iOutput == 0 ? 1 : 0];
        PartitionTable& input1 = aTable[iOutput == 2 ? 1 : 2];
        std::deque<uint32_t>& aIn0 = input0.aPartitionSize;
        std::deque<uint32_t>& aIn1 = input1.aPartitionSize;
        if (aIn0.empty() || aIn1.empty())
            break;
        uKeys += keysInPhase(input0, input1);
        for (; !aIn0.empty() && !aIn1.empty(); aIn0.pop_front(), aIn1.pop_front())
            aTable[iOutput].aPartitionSize.push_back(aIn0.front() + aIn1.front());
    }
    return uKeys;
}

// A key of a run the table counted; a work file that ends before it is an
// error, never a shorter run.
bool readCounted(Buffer& buffer, Key& key)
{
    if (!buffer.read(key))
        throwSystemError(EIO, "a work file ended before its runs did");
    return true;
}
}

void PolyphaseMerge::MergePhase(WorkFileSet& workFiles, std::vector<PartitionTable>& aPartitionTable,
                                uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t uBufferSize)
{
    std::vector<std::fstream*> aTmpFile = workFiles.streams(0, TAPE_QUANTITY);
    const uint32_t uRuns0 = uint32_t(aPartitionTable[0].aPartitionSize.size());
    const uint32_t uRuns1 = uint32_t(aPartitionTable[1].aPartitionSize.size());
    const PolyphasePlan::Plan plan = PolyphasePlan::PlanMerge(uRuns0, uRuns1);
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
    // The distribution the phases start from: run generation's runs as the
    // plan placed them among its dummies.
    recordStage(SortProgress::Stage::RunGeneration, 0, aPartitionTable);

    for (std::fstream* file : aTmpFile)
        WorkFileSet::rewind(*file);
    // The plan fixes every phase: the keys left to move are known now.
    SortProgress::setKeysLeft(2 * keysInPhases(aPartitionTable));
    bool isFirstPhase = true;
    while (ReplacementSelection::GetPartitionCount(aPartitionTable) > 1)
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
        recordStage(SortProgress::Stage::MergePhase, uMergeSteps, aPartitionTable);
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
uint64_t mergeReadAhead(Buffer* aReadBuffer, BlockWriter& writer, uint32_t* aLeft, Key* aHead, uint64_t* aConsumed)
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
        writer.write(Key(isSecond ? head1 : head0));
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
        const std::unique_ptr<BlockWriter> writer = RunWriter::open(&outputFile, uSize);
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
                    const uint64_t uMerged = mergeReadAhead(aReadBuffer, *writer, aLeft, aHead, aConsumed);
                    if (uMerged != 0)
                    {
                        uWritten += uint32_t(uMerged);
                        continue;
                    }
                }
                const int f = !aHasHead[0] || (aHasHead[1] && aHead[1].getKey() < aHead[0].getKey()) ? 1 : 0;
                writer->write(aHead[f]);
                ++uWritten;
                aHasHead[f] = --aLeft[f] > 0 && readCounted(aReadBuffer[f], aHead[f]);
                if (aHasHead[f])
                    ++aConsumed[f];
                EventPump::pumpEvents();
            }
        }
        writer->flush();
    }
    // The read buffers read ahead: put each input back after what it used.
    for (int f = 0; f < 2; ++f)
    {
        aInputFile[f]->clear();
        errno = 0;
        aInputFile[f]->seekg(aStart[f] + std::streamoff(2 * aConsumed[f]));
        if (aStart[f] < 0 || aInputFile[f]->fail())
            throwStreamFailure(*aInputFile[f], "cannot seek in a work file");
    }
    WorkFileSet::rewind(outputFile);
}

uint32_t PolyphaseMerge::GetPartitionCount(std::vector<PartitionTable>& aPartitionTable)
{
    return ReplacementSelection::GetPartitionCount(aPartitionTable);
}

size_t PolyphaseMerge::findMinorKey(std::vector<KeyContainer>& aKey)
{
    return ReplacementSelection::findLeastKey(aKey, false);
}
